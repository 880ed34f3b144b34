/*
 * Sizes and owns a run's device buffers, all carved from one block.
 */
#include "engine/BufferRing.h"

namespace kora486 {

uint32_t BufferRing::BufferBytesFor(const WaveFormatEx& deviceFormat) {
    const uint32_t tenth = deviceFormat.avgBytesPerSec / 10;
    if (deviceFormat.blockAlign == 0) {
        return tenth;
    }
    // For example, 44100 bytes per second with blockAlign 4 gives a tenth of 4410, less 4410 % 4 =
    // 2, so 4408.
    return tenth - tenth % deviceFormat.blockAlign;
}

void BufferRing::Allocate(uint32_t bufferBytes, bool g711) {
    bufferBytes_ = bufferBytes;
    codes_.resize(g711 ? bufferBytes / 2 : 0);
    // Header i points i × bufferBytes into this single block.
    blocks_ = std::make_unique<uint8_t[]>(static_cast<size_t>(bufferBytes) * RingBufferCount);
    for (int i = 0; i < RingBufferCount; ++i) {
        WaveHeader& header = headers_[static_cast<size_t>(i)];
        header = {};
        header.data = blocks_.get() + static_cast<size_t>(i) * bufferBytes;
        header.bufferLength = bufferBytes;
    }
}

void BufferRing::Free() {
    headers_ = {};
    blocks_.reset();
    codes_.clear();
    codes_.shrink_to_fit();
    bufferBytes_ = 0;
}

}  // namespace kora486
