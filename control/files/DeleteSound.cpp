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
    const int64_t total = numSamples;
    // The bytes [to, from) of the data go; those from `from` up to `end` move down onto them.
    int64_t to = 0;
    int64_t from = 0;
    int64_t end = 0;
    int64_t left = 0;
    bool keepsTail = false;
    if (layout.AcmActive != 0) {
        // Compressed files are cut in whole codec blocks, from the start of the block that holds
        // the position.
        const FrameArithmetic blocks = layout.Conversion.Arithmetic();
        const double perBlock = blocks.SamplesPerBlock();
        const int64_t first = blocks.BlockOf(position);
        const int64_t count = perBlock > 0.0 ? RoundHalfUp(frames / perBlock) : 0;
        const int64_t last = first + count;
        keepsTail = blocks.BlockStart(last) < total;
        to = first * blocks.BlockAlign();
        from = last * blocks.BlockAlign();
        end = blocks.EndBytes(total);
        // A sound of whole blocks stays whole blocks; one whose last block is filled in part
        // keeps that part.
        const int64_t totalBlocks = blocks.BlockOf(total);
        left = blocks.BlockStart(totalBlocks) == total
                   ? blocks.BlockStart(totalBlocks - count)
                   : total - (blocks.BlockStart(last) - blocks.BlockStart(first));
    } else {
        keepsTail = frames < total - position;
        to = DataBytesOfFrames(layout, position);
        from = to + DataBytesOfFrames(layout, frames);
        end = DataBytesOfFrames(layout, total);
        left = total - frames;
    }
    const int64_t base = layout.DataChunk.dataOffset;
    if (keepsTail) {
        if (from > to && !MoveBytesDown(file, base + from, base + to, end - from)) {
            file.Seek(base + to, SeekOrigin::Start);
            return ErrOperationFailed;
        }
        numSamples = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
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
