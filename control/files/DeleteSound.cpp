#include "files/DeleteSound.h"

#include <algorithm>
#include <memory>

#include "files/WavFile.h"
#include "format/SampleFormat.h"

namespace kora486 {

namespace {

// Moves count bytes from `from` down to `to` (to < from), front to back, so that overlapping
// ranges are safe. False at the first read or write that moves fewer bytes than asked.
bool MoveBytesDown(MmioFile& file, int64_t from, int64_t to, int64_t count) {
    const auto piece = std::make_unique<uint8_t[]>(EditPieceBytes);
    while (count > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, EditPieceBytes));
        if (file.Seek(from, SeekOrigin::Start) != from || file.Read(piece.get(), n) != n ||
            file.Seek(to, SeekOrigin::Start) != to || file.Write(piece.get(), n) != n) {
            return false;
        }
        from += n;
        to += n;
        count -= n;
    }
    return true;
}

}  // namespace

ErrorCode DeleteFrames(MmioFile& file, WavLayout& layout, int32_t position, int32_t& numSamples,
                       int32_t frames, bool dataOnly) {
    if (frames <= 0) {
        return ErrNone;
    }
    const bool compressed = layout.AcmActive != 0;
    const double perBlock = layout.Conversion.SamplesPerBlock;
    // Compressed files are cut in whole codec blocks.
    const auto wholeBlocks = [&](int64_t count) {
        return perBlock > 0.0
                   ? RoundHalfUp(static_cast<double>(RoundHalfUp(count / perBlock)) * perBlock)
                   : 0;
    };
    if (compressed) {
        frames = static_cast<int32_t>(std::min<int64_t>(wholeBlocks(frames), INT32_MAX));
    }
    const int64_t total = numSamples;
    const int64_t base = layout.DataChunk.dataOffset;
    if (frames < total - position) {
        // Each offset is worked out on its own: compressed files round each to whole blocks.
        const int64_t to = DataBytesOfFrames(layout, position);
        const int64_t from = to + DataBytesOfFrames(layout, frames);
        const int64_t end = DataBytesOfFrames(layout, total);
        if (!MoveBytesDown(file, base + from, base + to, end - from)) {
            file.Seek(base + to, SeekOrigin::Start);
            return ErrOperationFailed;
        }
        const int64_t left = compressed ? wholeBlocks(total - frames) : total - frames;
        numSamples = static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
    } else {
        numSamples = static_cast<int32_t>(std::min<int64_t>(position, total));
    }
    layout.RiffChunk.flags |= ChunkDirty;
    layout.DataChunk.flags |= ChunkDirty;
    return FinishRecordingFile(file, layout, numSamples, position, dataOnly) == ErrNone
               ? ErrNone
               : ErrOperationFailed;
}

}  // namespace kora486
