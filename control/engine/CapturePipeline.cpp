#include "engine/CapturePipeline.h"

#include <unistd.h>

#include <algorithm>

#include "engine/ToneGenerator.h"
#include "files/WavFile.h"
#include "format/G711.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/files/LittleEndian.h"
#include "platform/shell/TemporaryFiles.h"

namespace kora486 {

namespace {

// A tone is rendered and written in pieces of this many frames, so a long one takes bounded
// memory.
constexpr int32_t TonePieceFrames = 48000;

// A recording's file is brought up to date every half second of sound, so that a process killed
// even in the middle of a refresh loses less than a second; it is made durable every five seconds.
constexpr int RefreshEveryBuffers = RingBufferCount / 2;
constexpr int SyncEveryRefreshes = 10;

}  // namespace

void CapturePipeline::BeginRecording() {
    RecorderState& s = context_.state;
    s.DeviceFormat = BuildDeviceFormat(s.Layout.WaveFormat);
    s.BytePosition.store(-1);

    if (s.Layout.AcmActive != 0) {
        // Streams that will not open again cannot encode a byte: the start fails.
        if (s.Layout.Conversion.PlayOnly || s.Layout.Conversion.Resume() != CodecResult::Ok) {
            context_.SuspendConversion();
            context_.SetEngineState(EngineRecordFailed);
            return;
        }
        encoder_.Start();
        StartAtBlock();
        if (DecodeWaveFormat(s.Layout.Conversion.AcmFileFormat).formatTag == WaveFormatMpegLayer3) {
            AlignToMpegFrame();
        }
    }

    insert_ = s.Insert.load() != 0;
    if (insert_ && !OpenInsertFile()) {
        context_.SuspendConversion();
        context_.SetEngineState(EngineRecordFailed);
        return;
    }

    if (context_.devices.OpenInput(s.RecordDevice.load(), s.DeviceFormat, context_.engineQueue,
                                   waveIn_) != MmNoError) {
        waveIn_.reset();
        CloseInsertFile(false);
        context_.SuspendConversion();
        context_.SetEngineState(EngineRecordFailed);
        return;
    }

    BufferRing& ring = context_.ring;
    ring.Allocate(BufferRing::BufferBytesFor(s.DeviceFormat), context_.IsG711());
    if (ring.PrepareAll(*waveIn_) != MmNoError) {
        ReleaseStart(false);
        return;
    }
    for (int i = 0; i < RingBufferCount; ++i) {
        waveIn_->AddBuffer(ring[i]);
    }
    context_.BuffersOutstanding = RingBufferCount;
    s.ToneDue = 1;
    buffersSinceRefresh_ = 0;
    refreshesSinceSync_ = 0;
    if (waveIn_->Start() != MmNoError) {
        // A device that takes the buffers but will not run would never give them back.
        ReleaseStart(true);
        return;
    }
    sync_ = std::make_unique<BackgroundSync>();
    context_.SetEngineState(EngineRecording);
}

bool CapturePipeline::OpenInsertFile() {
    RecorderState& s = context_.state;
    // The inserted sound is a WAV file of its own, kept up to date like the recording, so that
    // whatever becomes of the merge the user can get it back.
    const std::optional<std::string> name = CreateUniqueTemporaryFile("TVM", ".wav");
    if (!name) {
        return false;
    }
    insertFileName_ = *name;
    insertFile_ = RiffFile::Open(insertFileName_, FileOpenMode::Create);
    insertLayout_.WaveFormat = s.Layout.WaveFormat;
    if (!insertFile_ ||
        WriteWavHeader(*insertFile_, insertLayout_, FileFormatRecord(s.Layout),
                       s.Layout.AcmActive != 0) != ErrNone ||
        insertFile_->Flush() != 0 ||
        RefreshWavSizes(*insertFile_, insertLayout_, 0, 0) != ErrNone) {
        CloseInsertFile(false);
        return false;
    }
    insertFrom_ = insertLayout_.DataChunk.dataOffset;
    insertStart_ = s.CurrentSamplePosition.load();
    insertBytes_ = context_.Arithmetic().FramesToBytes(insertStart_);
    return true;
}

bool CapturePipeline::RefreshInsertFile() {
    const int64_t written = insertFile_->Seek(0, SeekOrigin::Current) - insertFrom_;
    const int32_t frames = context_.state.CurrentSamplePosition.load() - insertStart_;
    return insertFile_->Flush() == 0 &&
           RefreshWavSizes(*insertFile_, insertLayout_, written, frames) == ErrNone;
}

void CapturePipeline::CloseInsertFile(bool keep) {
    if (insertFile_) {
        insertFile_->Close();
        insertFile_.reset();
    }
    if (!insertFileName_.empty() && !keep) {
        unlink(insertFileName_.c_str());
    }
    insertFileName_.clear();
}

void CapturePipeline::ReleaseStart(bool queued) {
    context_.ReleaseFailedStart(waveIn_, queued, MmWimData);
    CloseInsertFile(false);
    context_.SuspendConversion();
    context_.SetEngineState(EngineRecordFailed);
}

void CapturePipeline::StartAtBlock() {
    RecorderState& s = context_.state;
    std::lock_guard position(s.PositionLock);
    // A recording replaces whole blocks: it starts where the block holding the position starts.
    const FrameArithmetic blocks = context_.Arithmetic();
    const int64_t start = blocks.BlockStart(blocks.BlockOf(s.CurrentSamplePosition.load()));
    s.CurrentSamplePosition.store(
        static_cast<int32_t>(std::clamp<int64_t>(start, 0, s.CurrentSamplePosition.load())));
}

void CapturePipeline::AlignToMpegFrame() {
    RecorderState& s = context_.state;
    std::lock_guard position(s.PositionLock);
    const FrameArithmetic arithmetic = context_.Arithmetic();
    const std::vector<uint8_t>& format = s.Layout.Conversion.AcmFileFormat;
    // nBlockSize of the MPEG Layer-3 record: the length of one frame in bytes.
    const int64_t frameBytes = format.size() >= 26 ? ReadLe16(format.data() + 24) : 0;
    const int64_t offset =
        s.Layout.DataChunk.dataOffset + arithmetic.FramesToBytes(s.CurrentSamplePosition.load());
    const int64_t limit = offset + 2 * frameBytes;
    const int64_t end = s.Layout.DataChunk.dataOffset + s.Layout.DataChunk.size;
    MmioFile* file = s.FileHandle;

    int64_t result = offset;
    if (offset < end && file != nullptr && file->Seek(offset, SeekOrigin::Start) >= 0) {
        // The first 0xFF that another byte follows, within two frames of the start.
        const int64_t scan = std::min(limit, end) - offset;
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(scan, 0)));
        const int32_t got =
            bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<int32_t>(scan));
        const int64_t read = std::max(got, 0);
        int64_t found = -1;
        for (int64_t i = 1; i < read && found < 0; ++i) {
            if (bytes[static_cast<size_t>(i - 1)] == 0xFF) {
                found = offset + i - 1;
            }
        }
        if (found >= 0) {
            result = found;
        } else if (read < scan) {
            result = offset + read;  // where the read failed
        } else {
            result = end < limit ? end : offset;
        }
        if (result == limit) {
            result = offset;
        }
    }
    if (file != nullptr) {
        file->Seek(result, SeekOrigin::Start);
    }
    s.BytePosition.store(result);
    s.CurrentSamplePosition.store(
        static_cast<int32_t>(arithmetic.BytesToFrames(result - s.Layout.DataChunk.dataOffset)));
}

void CapturePipeline::WriteRecordedBuffer(const WaveHeader& header, uint32_t frames) {
    RecorderState& s = context_.state;
    const uint32_t n = header.bytesRecorded;

    if (s.Paused.load() != 0 || s.VoxPaused.load() != 0) {
        // A pause ends the stretch of sound; the next buffer written opens a new one.
        if (s.ToneDue == 0) {
            const bool toneWritten = WriteTone(s.PostToneDuration.load(), true);
            s.ToneDue = 1;
            if (!toneWritten) {
                StopWithError(ErrRecordWrite);
            }
        }
        return;
    }

    const int32_t limit = s.RecordLimit.load();
    if (limit > 0 && s.RecordedSamples.load() >= limit) {
        StopWithError(ErrRecordLimit);
        return;
    }

    std::unique_lock position(s.PositionLock);
    // The file's sizes must stay what their 32 bits can say: a buffer that would not fit, with
    // the tone that would open its stretch, ends the recording as the record limit does.
    const int64_t toneFrames =
        s.ToneDue == 1 ? ToneFrames(s.PreToneDuration.load(), s.Layout.WaveFormat.samplesPerSec)
                       : 0;
    if (int64_t{frames} + toneFrames > RoomFrames()) {
        position.unlock();
        StopWithError(ErrRecordLimit);
        return;
    }
    if (s.ToneDue == 1) {
        position.unlock();
        const bool toneWritten = WriteTone(s.PreToneDuration.load(), false);
        s.ToneDue = 0;
        if (!toneWritten) {
            StopWithError(ErrRecordWrite);
            return;
        }
        position.lock();
    }

    SeekForWrite(WritePosition());
    if (s.Layout.AcmActive != 0) {
        const bool encoded = EncodeRecordedBuffer(header) && RefreshAfterBuffer();
        position.unlock();
        if (!encoded) {
            StopWithError(ErrRecordWrite);
        }
        return;
    }
    int64_t written;
    if (context_.IsG711()) {
        const uint32_t m = n / 2;
        const auto* samples = reinterpret_cast<const int16_t*>(header.data);
        uint8_t* const codes = context_.ring.Codes();
        if (s.Layout.WaveFormat.formatTag == WaveFormatALaw) {
            EncodeALaw(samples, codes, m);
        } else {
            EncodeMuLaw(samples, codes, m);
        }
        const int32_t w = WriteSound(codes, static_cast<int32_t>(m));
        s.BytePosition.fetch_add(m);
        written = w > 0 ? 2 * int64_t{w} : w;
    } else {
        written = WriteSound(header.data, static_cast<int32_t>(n));
        s.BytePosition.fetch_add(n);
    }
    s.Layout.DataChunk.flags |= ChunkDirty;
    s.Layout.RiffChunk.flags |= ChunkDirty;

    if (written == n) {
        s.RecordedSamples.fetch_add(static_cast<int32_t>(frames));
        AdvanceAfterWrite(static_cast<int32_t>(frames));
        if (RefreshAfterBuffer()) {
            return;
        }
    } else if (written > 0) {
        // The whole frames of a short write are on disk and stay part of the recording.
        const auto kept = static_cast<int32_t>(written * int64_t{frames} / n);
        s.RecordedSamples.fetch_add(kept);
        AdvanceAfterWrite(kept);
        s.BytePosition.store(-1);
    }
    position.unlock();
    StopWithError(ErrRecordWrite);
}

bool CapturePipeline::EncodeRecordedBuffer(const WaveHeader& header) {
    RecorderState& s = context_.state;
    const EncodeOutcome outcome = encoder_.Feed({header.data, header.bytesRecorded}, *this);
    s.Layout.DataChunk.flags |= ChunkDirty;
    s.Layout.RiffChunk.flags |= ChunkDirty;
    return outcome == EncodeOutcome::Done;
}

bool CapturePipeline::WriteEncoded(std::span<const uint8_t> bytes) {
    RecorderState& s = context_.state;
    const auto count = static_cast<int32_t>(bytes.size());
    if (WriteSound(bytes.data(), count) != count) {
        return false;
    }
    // Frames follow from the bytes written so far, so the position never drifts from the data
    // however the pieces fall.
    const FrameArithmetic arithmetic = context_.Arithmetic();
    const int64_t before = s.BytePosition.fetch_add(count) - s.Layout.DataChunk.dataOffset;
    const auto frames = static_cast<int32_t>(arithmetic.BytesToFrames(before + count) -
                                             arithmetic.BytesToFrames(before));
    if (countRecorded_) {
        s.RecordedSamples.fetch_add(frames);
    }
    if (insert_) {
        // The sound grows by the inserted bytes: its frames are counted from the old data's
        // end, so the total stays what the whole data chunk holds.
        s.CurrentSamplePosition.fetch_add(frames);
        const int64_t end = int64_t{s.Layout.DataChunk.size} + before - insertBytes_;
        s.NumSamples.fetch_add(static_cast<int32_t>(arithmetic.BytesToFrames(end + count) -
                                                    arithmetic.BytesToFrames(end)));
    } else {
        AdvanceAfterWrite(frames);
    }
    return true;
}

void CapturePipeline::EndEncoderStream() {
    RecorderState& s = context_.state;
    std::lock_guard position(s.PositionLock);
    const int64_t start = WritePosition();
    SeekForWrite(start);
    if (encoder_.End(*this) != EncodeOutcome::Done) {
        RecordStopError(s, ErrRecordWrite);
    }
    // A stream that had nothing left to give leaves the file as it was.
    if (s.BytePosition.load() != start) {
        s.Layout.DataChunk.flags |= ChunkDirty;
        s.Layout.RiffChunk.flags |= ChunkDirty;
    }
}

bool CapturePipeline::WriteTone(double seconds, bool final) {
    RecorderState& s = context_.state;
    int32_t frames = ToneFrames(seconds, s.Layout.WaveFormat.samplesPerSec);
    if (frames <= 0) {
        return true;
    }

    std::lock_guard position(s.PositionLock);
    // A tone is cut short rather than let the file's sizes overflow.
    frames = static_cast<int32_t>(std::min<int64_t>(frames, RoomFrames()));
    if (frames <= 0) {
        return true;
    }
    SeekForWrite(WritePosition());
    if (s.Layout.AcmActive != 0) {
        // The tone goes through the encoder like recorded sound, after the PCM it still holds;
        // its own tail waits there for the sound that follows, or the final tone ends the stream.
        countRecorded_ = false;
        EncodeOutcome outcome = EncodeOutcome::Done;
        for (int32_t done = 0; done < frames && outcome == EncodeOutcome::Done;) {
            const int32_t piece = std::min(frames - done, TonePieceFrames);
            RenderTone(s.Layout.WaveFormat, done, piece, tone_);
            outcome = encoder_.Feed(tone_, *this);
            done += piece;
        }
        if (final && outcome == EncodeOutcome::Done) {
            outcome = encoder_.End(*this);
        }
        countRecorded_ = true;
        s.Layout.DataChunk.flags |= ChunkDirty;
        s.Layout.RiffChunk.flags |= ChunkDirty;
        // The position moved with every piece written; the encoder holds the rest, so the byte
        // position stays exact.
        return outcome == EncodeOutcome::Done;
    }
    bool written = true;
    int32_t done = 0;
    while (done < frames && written) {
        const int32_t piece = std::min(frames - done, TonePieceFrames);
        RenderTone(s.Layout.WaveFormat, done, piece, tone_);
        const auto bytes = static_cast<int32_t>(tone_.size());
        const int32_t moved = WriteSound(tone_.data(), bytes);
        written = moved == bytes;
        done += written ? piece : std::max(moved, 0) / s.Layout.WaveFormat.blockAlign;
    }
    s.Layout.DataChunk.flags |= ChunkDirty;
    s.Layout.RiffChunk.flags |= ChunkDirty;
    AdvanceAfterWrite(done);
    s.BytePosition.store(-1);
    // A tone the disk refused stops the recording like refused sound.
    return written;
}

int64_t CapturePipeline::WritePosition() {
    RecorderState& s = context_.state;
    if (s.BytePosition.load() == -1) {
        const FrameArithmetic arithmetic = context_.Arithmetic();
        s.BytePosition.store(s.Layout.DataChunk.dataOffset +
                             arithmetic.FramesToBytes(s.CurrentSamplePosition.load()));
    }
    return s.BytePosition.load();
}

int64_t CapturePipeline::RoomFrames() const {
    const RecorderState& s = context_.state;
    const FrameArithmetic arithmetic = context_.Arithmetic();
    if (arithmetic.BlockAlign() == 0 || s.Layout.WaveFormat.blockAlign == 0) {
        return 0;
    }
    // The RIFF size counts everything after its own header: the chunks before the data, the
    // data with its pad byte, and the chunks kept after it.
    const int64_t riffRoom = s.Layout.MaxRiffSize + 8 - s.Layout.DataChunk.dataOffset - 1 -
                             static_cast<int64_t>(s.Layout.TrailingChunks.size());
    int64_t dataBytes = std::min<int64_t>(riffRoom, UINT32_MAX);
    if (s.Layout.AcmActive != 0) {
        // What the encoder still holds comes out at the stop: one conversion's worth is kept
        // free for it, and whole blocks are counted down from there.
        dataBytes -= s.Layout.Conversion.EncodedBufferBytes;
        dataBytes -= dataBytes % arithmetic.BlockAlign();
        if (dataBytes <= 0) {
            return 0;
        }
    }
    const int64_t maxFrames = std::min<int64_t>(
        s.Layout.MaxFrames, arithmetic.BytesToFrames(dataBytes) - (s.Layout.AcmActive ? 1 : 0));
    // An insert adds to the sound; an overwrite grows it only when it runs past the end.
    const int64_t end = insert_ ? s.NumSamples.load() : std::max(s.CurrentSamplePosition.load(), 0);
    return std::max<int64_t>(maxFrames - end, 0);
}

void CapturePipeline::AdvanceAfterWrite(int32_t frames) {
    RecorderState& s = context_.state;
    const int32_t position = s.CurrentSamplePosition.fetch_add(frames) + frames;
    if (insert_) {
        s.NumSamples.fetch_add(frames);
    } else {
        s.NumSamples.store(std::max(s.NumSamples.load(), position));
    }
}

bool CapturePipeline::RefreshAfterBuffer() {
    if (++buffersSinceRefresh_ < RefreshEveryBuffers) {
        return true;
    }
    buffersSinceRefresh_ = 0;
    RecorderState& s = context_.state;
    MmioFile* file = insert_ ? insertFile_.get() : s.FileHandle;
    if (insert_) {
        if (!RefreshInsertFile()) {
            return false;
        }
    } else if (file == nullptr || file->Flush() != 0) {
        // The sound first: sizes that reach the system before it would claim bytes it lacks.
        return false;
    } else if (!s.Layout.Headerless) {
        // The data reaches the write point when a recording runs past the old end.
        const int64_t written = WritePosition() - s.Layout.DataChunk.dataOffset;
        const int64_t dataBytes = std::max<int64_t>(s.Layout.DataChunk.size, written);
        if (RefreshWavSizes(*file, s.Layout, dataBytes, s.NumSamples.load()) != ErrNone) {
            return false;
        }
    }
    if (++refreshesSinceSync_ >= SyncEveryRefreshes) {
        refreshesSinceSync_ = 0;
        sync_->Request(file->Descriptor());
    }
    return !sync_->Failed();
}

void CapturePipeline::KeepFramesOnDisk() {
    RecorderState& s = context_.state;
    MmioFile* file = s.FileHandle;
    if (file == nullptr) {
        return;
    }
    const int64_t frames = FramesOnDisk(*file, s.Layout);
    std::lock_guard position(s.PositionLock);
    if (frames >= 0 && frames < s.NumSamples.load()) {
        s.NumSamples.store(static_cast<int32_t>(frames));
        s.CurrentSamplePosition.store(
            std::min(s.CurrentSamplePosition.load(), static_cast<int32_t>(frames)));
        s.BytePosition.store(-1);
    }
}

void CapturePipeline::StopWithError(ErrorCode code) {
    ResetDevice();
    context_.SetEngineState(EngineStopping);
    RecordStopError(context_.state, code);
}

void CapturePipeline::Requeue(WaveHeader& header) {
    header.flags &= ~WhdrDone;
    waveIn_->AddBuffer(header);
}

void CapturePipeline::ResetDevice() {
    if (waveIn_) {
        waveIn_->Reset();
    }
}

void CapturePipeline::EndRecording() {
    RecorderState& s = context_.state;
    context_.ring.UnprepareAll(*waveIn_);
    context_.CloseDevice(waveIn_);
    // A sync still running finishes before the files it covers are closed.
    sync_.reset();
    if (s.ToneDue == 0 && !WriteTone(s.PostToneDuration.load(), true)) {
        RecordStopError(s, ErrRecordWrite);
    }
    tone_.clear();
    tone_.shrink_to_fit();
    if (s.Layout.AcmActive != 0) {
        // Whatever the encoder still holds (a partial block, the frames an MP3 encoder keeps)
        // belongs to the recording; a final tone has ended the stream already.
        EndEncoderStream();
        context_.SuspendConversion();
    }
    if (insert_) {
        HandOverInsert();
    } else if (s.StopError.load() == ErrRecordWrite) {
        KeepFramesOnDisk();
    }
    insert_ = false;
    context_.SetEngineState(EngineIdle);
    context_.Notify(NotifyRecordingStopped);
}

void CapturePipeline::HandOverInsert() {
    RecorderState& s = context_.state;
    const FrameArithmetic arithmetic = context_.Arithmetic();
    int64_t bytes = std::max<int64_t>(insertFile_->Seek(0, SeekOrigin::End) - insertFrom_, 0);
    // Whole frames only: a write the disk took in part leaves its last frame out.
    if (arithmetic.BlockAlign() > 0) {
        bytes -= bytes % arithmetic.BlockAlign();
    }
    const int32_t counted = s.CurrentSamplePosition.load() - insertStart_;
    const auto frames =
        static_cast<int32_t>(std::min<int64_t>(arithmetic.BytesToFrames(bytes), counted));
    const auto rollBack = [&](int32_t kept) {
        s.NumSamples.fetch_sub(s.CurrentSamplePosition.load() - insertStart_ - kept);
        s.CurrentSamplePosition.store(insertStart_ + kept);
    };
    rollBack(frames);
    // The insert file is whole before it is handed over: should the merge not happen, it still
    // holds the inserted sound, a WAV file any player opens.
    if (bytes == 0 || !RefreshInsertFile()) {
        if (bytes > 0) {
            rollBack(0);
            RecordStopError(s, ErrRecordWrite);
        }
        CloseInsertFile(bytes > 0);
        return;
    }
    s.InsertToMerge =
        PendingInsert{insertFileName_,
                      insertFrom_,
                      bytes,
                      s.Layout.DataChunk.dataOffset + insertBytes_,
                      s.Layout.DataChunk.dataOffset + int64_t{s.Layout.DataChunk.size},
                      insertStart_,
                      frames};
    // The host merges it and deletes it.
    CloseInsertFile(true);
}

int64_t CapturePipeline::SeekForWrite(int64_t offset) {
    if (insert_) {
        return 0;
    }
    MmioFile* file = context_.state.FileHandle;
    return file ? file->Seek(offset, SeekOrigin::Start) : -1;
}

int32_t CapturePipeline::WriteSound(const void* bytes, int32_t count) {
    if (insert_) {
        return insertFile_->Write(bytes, count) == count ? count : -1;
    }
    MmioFile* file = context_.state.FileHandle;
    return file ? file->Write(bytes, count) : -1;
}

}  // namespace kora486
