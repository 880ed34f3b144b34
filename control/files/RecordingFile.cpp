#include "files/RecordingFile.h"

#include <unistd.h>

#include <algorithm>

#include "files/DeleteSound.h"
#include "files/Repack.h"

namespace kora486 {

ErrorCode RecordingFile::Create(const std::string& path, bool dataOnly,
                                std::span<const uint8_t> formatRecord, bool compressed) {
    file_ = RiffFile::Open(path, FileOpenMode::Create);
    if (!file_) {
        Discard();
        return ErrFileOpen;
    }
    dataOnly_ = dataOnly;
    layout_.Headerless = dataOnly;
    if (!dataOnly) {
        // Sizes written at once make the empty file whole: it opens even if the process ends
        // before the first recording's sizes are refreshed.
        if (WriteWavHeader(*file_, layout_, formatRecord, compressed) != ErrNone ||
            FinishRecordingFile(*file_, layout_, 0, 0, false) != ErrNone) {
            // The header written so far stays on disk; the file is not kept open.
            Discard();
            return ErrFileWrite;
        }
    } else {
        layout_.DataChunk = {};
        layout_.RiffChunk = {};
        layout_.TrailingChunks.clear();
        layout_.HasFactChunk = layout_.WaveFormat.formatTag == WaveFormatPcm ? 0 : 1;
    }
    if (compressed) {
        layout_.HasFactChunk = 1;
    }
    name_ = path;
    unfinished_ = false;
    cut_ = false;
    return ErrNone;
}

ErrorCode RecordingFile::Open(const std::string& path, bool readOnly, bool dataOnly) {
    file_ = RiffFile::Open(path, readOnly ? FileOpenMode::Read : FileOpenMode::ReadWrite);
    if (!file_) {
        return ErrFileOpen;
    }
    name_ = path;
    dataOnly_ = dataOnly;
    layout_.Headerless = dataOnly;
    unfinished_ = false;
    cut_ = false;
    return ErrNone;
}

std::optional<int64_t> RecordingFile::Length() {
    const int64_t length = file_->Seek(0, SeekOrigin::End);
    if (length < 0 || file_->Seek(0, SeekOrigin::Start) != 0) {
        return std::nullopt;
    }
    return length;
}

int64_t RecordingFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
    if (file_->Seek(offset, SeekOrigin::Start) != offset) {
        return -1;
    }
    size_t done = 0;
    while (done < out.size()) {
        const auto want = static_cast<int32_t>(std::min<size_t>(out.size() - done, INT32_MAX));
        const int32_t got = file_->Read(out.data() + done, want);
        if (got < 0) {
            file_->Seek(0, SeekOrigin::Start);
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    file_->Seek(0, SeekOrigin::Start);
    return static_cast<int64_t>(done);
}

void RecordingFile::UseAsData(uint32_t dataBytes, uint32_t dataOffset) {
    layout_.RiffChunk = {};
    layout_.TrailingChunks.clear();
    layout_.DataChunk = {};
    layout_.DataChunk.dataOffset = dataOffset;
    layout_.DataChunk.size = dataBytes;
}

ErrorCode RecordingFile::Finish(int32_t& numSamples, int32_t position) {
    if (!file_ || !unfinished_) {
        return ErrNone;
    }
    unfinished_ = false;
    const ErrorCode result = FinishRecordingFile(*file_, layout_, numSamples, position, dataOnly_);
    if (result != ErrNone) {
        // Sound the disk refused is not counted: the sizes say what the file holds.
        const int64_t onDisk = FramesOnDisk(*file_, layout_);
        if (onDisk >= 0 && onDisk < numSamples) {
            numSamples = static_cast<int32_t>(onDisk);
            FinishRecordingFile(*file_, layout_, numSamples, std::min(position, numSamples),
                                dataOnly_);
        }
    }
    return result;
}

ErrorCode RecordingFile::MergeInsert(const PendingInsert& insert, int32_t frames) {
    // The new file is built from the one on disk: what this one still buffers goes there first.
    if (file_->Flush() != 0 || !kora486::MergeInsert(name_, insert, layout_, frames)) {
        return ErrFileWrite;
    }
    // The name holds the new file now; this handle still reads the old one, whose blocks are
    // freed when it closes: a tenth of a second per GiB, which nobody needs to wait for.
    const int old = file_->Release();
    if (old >= 0) {
        oldFileRelease_ = std::jthread([old] { ::close(old); });
    }
    file_ = RiffFile::Open(name_, FileOpenMode::ReadWrite);
    if (!file_) {
        return ErrFileOpen;
    }
    ::unlink(insert.path.c_str());
    return ErrNone;
}

ErrorCode RecordingFile::Delete(int32_t position, int32_t& numSamples, int32_t frames) {
    // The cut works from the sizes of the last recording, not the stale ones on disk.
    Finish(numSamples, position);
    position = std::min(position, numSamples);
    const int32_t before = numSamples;
    const ErrorCode result = DeleteFrames(*file_, layout_, position, numSamples, frames, dataOnly_);
    cut_ = cut_ || (dataOnly_ && numSamples < before);
    return result;
}

std::optional<int64_t> RecordingFile::RepackedLength(int32_t numSamples, int32_t position) {
    Finish(numSamples, position);
    const std::optional<int64_t> length = kora486::RepackedLength(*file_, layout_, dataOnly_);
    MoveToFrame(position);
    return length;
}

ErrorCode RecordingFile::Close(int32_t numSamples, bool playOnly, bool remove) {
    unfinished_ = false;
    bool written = true;
    // Worked out before the conversion is released: compressed frames lie in whole blocks.
    const int64_t soundEnd = layout_.DataChunk.dataOffset + DataBytesOfFrames(layout_, numSamples);
    if (!dataOnly_) {
        written = FixUpWavFileForClose(*file_, layout_, numSamples, playOnly) == ErrNone;
    } else if (cut_ && !remove) {
        // Only the cut's old tail goes: the sound is made durable before the file is cut, so a
        // crash leaves either the whole old file or the new one.
        written = file_->ShortenTo(soundEnd) == 0;
    }
    cut_ = false;
    // After the fix-up, which places frame numSamples through the compressed blocks.
    ReleaseConversion();
    // The close writes back what the fix-up left buffered; a failure there loses it too.
    written = file_->Close() == 0 && written;
    file_.reset();
    if (remove) {
        ::unlink(name_.c_str());
    }
    name_.clear();
    return written ? ErrNone : ErrFileWrite;
}

void RecordingFile::Discard() {
    ReleaseConversion();
    if (file_) {
        file_->Close();
        file_.reset();
    }
    name_.clear();
}

void RecordingFile::ReleaseConversion() {
    layout_.Conversion.Release();
    layout_.AcmActive = 0;
}

void RecordingFile::MoveToFrame(int32_t position) {
    file_->Seek(layout_.DataChunk.dataOffset + DataBytesOfFrames(layout_, position),
                SeekOrigin::Start);
}

}  // namespace kora486
