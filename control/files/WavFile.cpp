#include "files/WavFile.h"

#include <algorithm>

#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/files/RiffChunks.h"

namespace kora486 {

namespace {

const uint32_t WaveForm = FourCC('W', 'A', 'V', 'E');
const uint32_t FmtId = FourCC('f', 'm', 't', ' ');
const uint32_t FactId = FourCC('f', 'a', 'c', 't');
const uint32_t DataId = FourCC('d', 'a', 't', 'a');

bool WriteAll(MmioFile& file, const void* bytes, size_t count) {
    return file.Write(bytes, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

// The end of a chunk with its pad byte, in 64 bits so that no size can wrap it.
int64_t ChunkEnd(const ChunkInfo& chunk) {
    return int64_t{chunk.dataOffset} + chunk.size + (chunk.size & 1);
}

// A file written by another program may keep chunks after its data; they are written back
// after the data chunk whenever the data chunk is finished.
bool RestoreTrailingChunks(MmioFile& file, const WavLayout& layout, bool dataChanged) {
    if (!dataChanged || layout.TrailingChunks.empty()) {
        return true;
    }
    const int64_t end = ChunkEnd(layout.DataChunk);
    return file.Seek(end, SeekOrigin::Start) == end &&
           WriteAll(file, layout.TrailingChunks.data(), layout.TrailingChunks.size());
}

FrameArithmetic ArithmeticOf(const WavLayout& layout) {
    return layout.AcmActive != 0 ? layout.Conversion.Arithmetic()
                                 : FrameArithmetic::Uncompressed(layout.WaveFormat);
}

}  // namespace

ErrorCode WriteWavHeader(MmioFile& file, WavLayout& layout, std::span<const uint8_t> formatRecord,
                         bool compressed) {
    layout.RiffChunk = {};
    layout.RiffChunk.formType = WaveForm;
    layout.FmtChunk = {FmtId};
    layout.FactChunk = {FactId};
    layout.DataChunk = {DataId};
    layout.TrailingChunks.clear();

    const bool pcm =
        !compressed && formatRecord.size() >= 2 && ReadLe16(formatRecord.data()) == WaveFormatPcm;
    if (CreateChunk(file, layout.RiffChunk, true) != 0 ||
        CreateChunk(file, layout.FmtChunk, false) != 0 ||
        !WriteAll(file, formatRecord.data(), formatRecord.size()) ||
        AscendChunk(file, layout.FmtChunk) != 0) {
        return ErrFileWrite;
    }
    if (!pcm) {
        const uint8_t zero[4] = {};
        if (CreateChunk(file, layout.FactChunk, false) != 0 || !WriteAll(file, zero, 4) ||
            AscendChunk(file, layout.FactChunk) != 0) {
            return ErrFileWrite;
        }
    }
    if (CreateChunk(file, layout.DataChunk, false) != 0) {
        return ErrFileWrite;
    }
    layout.HasFactChunk = pcm ? 0 : 1;
    return ErrNone;
}

std::vector<uint8_t> FileFormatRecord(const WavLayout& layout) {
    if (layout.AcmActive != 0) {
        return layout.Conversion.AcmFileFormat;
    }
    const auto record = EncodeWaveFormat(layout.WaveFormat);
    return {record.begin(), record.end()};
}

ErrorCode ReadWavHeader(MmioFile& file, WavLayout& layout, WavHeader& header) {
    header = {};
    layout.TrailingChunks.clear();
    const int64_t length = file.Seek(0, SeekOrigin::End);
    if (length < 0 || file.Seek(0, SeekOrigin::Start) != 0) {
        return ErrNotWave;
    }

    layout.RiffChunk = {};
    layout.RiffChunk.formType = WaveForm;
    if (DescendChunk(file, layout.RiffChunk, nullptr, ChunkSearch::RiffByForm) != 0) {
        return ErrNotWave;
    }

    layout.FmtChunk = {FmtId};
    if (DescendChunk(file, layout.FmtChunk, &layout.RiffChunk, ChunkSearch::ById) != 0 ||
        layout.FmtChunk.size > length - int64_t{layout.FmtChunk.dataOffset}) {
        return ErrNotWave;  // a body the file cannot hold is never allocated
    }
    header.formatBody.resize(layout.FmtChunk.size);
    if (file.Read(header.formatBody.data(), static_cast<int32_t>(layout.FmtChunk.size)) !=
            static_cast<int32_t>(layout.FmtChunk.size) ||
        AscendChunk(file, layout.FmtChunk) != 0) {
        return ErrNotWave;
    }
    const int64_t afterFmt = file.Seek(0, SeekOrigin::Current);

    layout.FactChunk = {FactId};
    if (DescendChunk(file, layout.FactChunk, &layout.RiffChunk, ChunkSearch::ById) == 0) {
        uint8_t value[4];
        if (file.Read(value, 4) != 4 || AscendChunk(file, layout.FactChunk) != 0) {
            return ErrNotWave;
        }
        header.hasFact = true;
        if (layout.FactChunk.size < 4) {
            return ErrNotWave;  // the value would be read from the next chunk's header
        }
        header.factValue = ReadLe32(value);
    } else if (file.Seek(afterFmt, SeekOrigin::Start) != afterFmt) {
        return ErrNotWave;
    }
    layout.HasFactChunk = header.hasFact ? 1 : 0;

    layout.DataChunk = {DataId};
    if (DescendChunk(file, layout.DataChunk, &layout.RiffChunk, ChunkSearch::ById) != 0) {
        return ErrNotWave;
    }
    // A file cut short (an interrupted download, a recording ended by a crash) claims more data
    // than it holds; only the bytes that are there are sound.
    const int64_t present = std::max<int64_t>(0, length - layout.DataChunk.dataOffset);
    if (layout.DataChunk.size > present) {
        layout.DataChunk.size = static_cast<uint32_t>(present);
    }
    const int64_t riffEnd =
        std::min<int64_t>(length, int64_t{layout.RiffChunk.dataOffset} + layout.RiffChunk.size);
    const int64_t dataEnd = ChunkEnd(layout.DataChunk);
    if (riffEnd > dataEnd) {
        layout.TrailingChunks.resize(static_cast<size_t>(riffEnd - dataEnd));
        if (file.Seek(dataEnd, SeekOrigin::Start) != dataEnd ||
            file.Read(layout.TrailingChunks.data(), static_cast<int32_t>(riffEnd - dataEnd)) !=
                riffEnd - dataEnd) {
            return ErrNotWave;
        }
    }
    const int64_t end = int64_t{layout.DataChunk.dataOffset} + layout.DataChunk.size;
    if (file.Seek(end, SeekOrigin::Start) != end) {
        return ErrNotWave;
    }
    return ErrNone;
}

ErrorCode AcceptUncompressedFormat(const WavHeader& header, WavLayout& layout, int32_t& frames) {
    WaveFormatEx format = DecodeWaveFormat(header.formatBody);
    format.cbSize = 0;
    // The file's channel count becomes NumChannels, a 16-bit signed value.
    if (!IsAcceptedSampleRate(format.samplesPerSec) || format.blockAlign == 0 ||
        format.channels == 0 || format.channels > INT16_MAX) {
        return ErrFormatUnusable;
    }
    layout.WaveFormat = format;
    const uint32_t present = layout.DataChunk.size / format.blockAlign;
    // The fact value counts the frames even where the data size says otherwise, but never
    // frames that are not in the file.
    const uint32_t counted = header.hasFact ? std::min(header.factValue, present) : present;
    frames = static_cast<int32_t>(std::min<uint32_t>(counted, INT32_MAX));
    return ErrNone;
}

bool IsCompleteFormatBody(std::span<const uint8_t> body) {
    return body.size() >= WaveFormatExSize &&
           body.size() >= WaveFormatExSize + size_t{ReadLe16(body.data() + 16)};
}

int64_t DataBytesOfFrames(const WavLayout& layout, int64_t frames) {
    return ArithmeticOf(layout).FramesToBytes(frames);
}

int64_t DataBytesOfSound(const WavLayout& layout, int64_t frames) {
    return ArithmeticOf(layout).EndBytes(frames);
}

int64_t CompressedFramesIn(const WavLayout& layout, int64_t dataBytes) {
    const ConversionState& conversion = layout.Conversion;
    const uint16_t blockAlign = conversion.FileBlockAlign();
    if (blockAlign == 0) {
        return 0;
    }
    return conversion.Arithmetic().BlockStart(dataBytes / blockAlign);
}

int64_t FramesOnDisk(MmioFile& file, const WavLayout& layout) {
    const int64_t length = file.Seek(0, SeekOrigin::End);
    if (length < 0) {
        return -1;
    }
    const int64_t bytes = std::max<int64_t>(length - layout.DataChunk.dataOffset, 0);
    if (layout.AcmActive != 0) {
        return CompressedFramesIn(layout, bytes);
    }
    return layout.WaveFormat.blockAlign == 0 ? 0 : bytes / layout.WaveFormat.blockAlign;
}

ErrorCode FinishRecordingFile(MmioFile& file, WavLayout& layout, int32_t numSamples,
                              int32_t position, bool dataOnly) {
    const int64_t end = layout.DataChunk.dataOffset + DataBytesOfSound(layout, numSamples);
    bool ok = file.Seek(end, SeekOrigin::Start) == end;
    if (dataOnly) {
        layout.DataChunk.size = static_cast<uint32_t>(end - layout.DataChunk.dataOffset);
    } else {
        const bool dataChanged = (layout.DataChunk.flags & ChunkDirty) != 0;
        bool ended = AscendChunk(file, layout.DataChunk) == 0;
        ended = RestoreTrailingChunks(file, layout, dataChanged) && ended;
        ended = AscendChunk(file, layout.RiffChunk) == 0 && ended;
        if (ended) {
            // Found again, so that the descriptors hold the sizes now on disk.
            file.Seek(0, SeekOrigin::Start);
            layout.RiffChunk = {};
            layout.RiffChunk.formType = WaveForm;
            ended = DescendChunk(file, layout.RiffChunk, nullptr, ChunkSearch::RiffByForm) == 0;
            layout.DataChunk = {DataId};
            ended =
                DescendChunk(file, layout.DataChunk, &layout.RiffChunk, ChunkSearch::ById) == 0 &&
                ended;
        } else {
            // The sizes on disk are stale: the descriptors keep their places, hold the sizes of
            // the sound written and stay dirty, so that the close writes them again.
            layout.DataChunk.size = static_cast<uint32_t>(end - layout.DataChunk.dataOffset);
            layout.DataChunk.flags |= ChunkDirty;
            layout.RiffChunk.flags |= ChunkDirty;
        }
        ok = ended && ok;
    }
    file.Seek(layout.DataChunk.dataOffset + DataBytesOfFrames(layout, position), SeekOrigin::Start);
    // Between recordings the file on disk is whole: its sizes match the sound written.
    ok = file.Flush() == 0 && ok;
    return ok ? ErrNone : ErrFileWrite;
}

ErrorCode RefreshWavSizes(MmioFile& file, const WavLayout& layout, int64_t dataBytes,
                          int32_t frames) {
    const int64_t back = file.Seek(0, SeekOrigin::Current);
    // Each size reaches the system on its own, in an order that never claims sound the file
    // does not hold: the RIFF size first, then the fact value, the data size last. A process
    // killed in between leaves the older data size, which the sound on disk covers.
    const auto writeLe32At = [&file](int64_t offset, uint32_t value) {
        uint8_t bytes[4];
        WriteLe32(bytes, value);
        return file.Seek(offset, SeekOrigin::Start) == offset && WriteAll(file, bytes, 4) &&
               file.Flush() == 0;
    };
    const ChunkInfo& data = layout.DataChunk;
    const ChunkInfo& riff = layout.RiffChunk;
    const auto size = static_cast<uint32_t>(std::clamp<int64_t>(dataBytes, 0, UINT32_MAX));
    // The RIFF chunk keeps what it held beyond the data (chunks after it) and grows with it.
    const int64_t riffEnd = std::max(int64_t{riff.dataOffset} + riff.size,
                                     int64_t{data.dataOffset} + size + (size & 1));
    bool ok = writeLe32At(4, static_cast<uint32_t>(std::min<int64_t>(riffEnd - 8, UINT32_MAX)));
    const ChunkInfo& fact = layout.FactChunk;
    if (ok && layout.HasFactChunk != 0 && fact.dataOffset != 0 &&
        fact.dataOffset < data.dataOffset && fact.size >= 4) {
        ok = writeLe32At(fact.dataOffset, static_cast<uint32_t>(std::max(frames, 0)));
    }
    ok = ok && writeLe32At(int64_t{data.dataOffset} - 4, size);
    file.Seek(back, SeekOrigin::Start);
    return ok ? ErrNone : ErrFileWrite;
}

ErrorCode FixUpWavFileForClose(MmioFile& file, WavLayout& layout, int32_t numSamples,
                               bool playOnly) {
    // The data ends at frame numSamples, wherever the last write stopped: a recording that
    // overwrote the middle of the file and was closed before its fix-up keeps its tail.
    file.Seek(layout.DataChunk.dataOffset + DataBytesOfSound(layout, numSamples),
              SeekOrigin::Start);
    const bool dataChanged = (layout.DataChunk.flags & ChunkDirty) != 0;
    bool ok = AscendChunk(file, layout.DataChunk) == 0;

    if (layout.HasFactChunk != 0 && !playOnly) {
        // The fact chunk lies before the data, even in a new file whose RIFF size is not on
        // disk yet: a recording closed before its sizes were finished keeps its frame count.
        ChunkInfo riff = layout.RiffChunk;
        riff.size = std::max(riff.size, layout.DataChunk.dataOffset - riff.dataOffset);
        file.Seek(int64_t{riff.dataOffset} + 4, SeekOrigin::Start);
        layout.FactChunk = {FactId};
        if (DescendChunk(file, layout.FactChunk, &riff, ChunkSearch::ById) == 0) {
            uint8_t value[4];
            WriteLe32(value, static_cast<uint32_t>(numSamples));
            ok = WriteAll(file, value, 4) && ok;
            ok = AscendChunk(file, layout.FactChunk) == 0 && ok;
        }
    }
    // Whatever the fact step did, the RIFF chunk ends behind the data chunk.
    file.Seek(ChunkEnd(layout.DataChunk), SeekOrigin::Start);
    ok = RestoreTrailingChunks(file, layout, dataChanged) && ok;
    ok = AscendChunk(file, layout.RiffChunk) == 0 && ok;
    return ok ? ErrNone : ErrFileWrite;
}

}  // namespace kora486
