#include "codecs/drivers/GsmDecoder.h"

#include <gsm.h>

#include <algorithm>
#include <cstring>

namespace kora486 {

GsmDecoder::GsmDecoder(GsmState state)
    : GsmConverter(std::move(state), GsmBlockBytes, GsmPcmBlockBytes) {}

void GsmDecoder::DecodeFrame(const uint8_t* frame, uint32_t bytes, uint8_t* pcm) {
    // libgsm reads 33 bytes for the first frame of a block and 32 for the second; a copy keeps it
    // inside the block whichever it is.
    std::memcpy(frame_.data(), frame, bytes);
    std::fill(frame_.begin() + bytes, frame_.end(), uint8_t{0});
    if (gsm_decode(State(), frame_.data(), samples_.data()) != 0) {
        samples_.fill(0);
    }
    std::memcpy(pcm, samples_.data(), sizeof samples_);
}

void GsmDecoder::ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) {
    constexpr uint32_t halfPcm = GsmPcmBlockBytes / 2;
    for (uint32_t block = 0; block < count; ++block) {
        DecodeFrame(source, GsmFirstFrameBytes, destination);
        // The second frame's 32 bytes end the block; the 33rd read byte is never used.
        DecodeFrame(source + GsmFirstFrameBytes, GsmBlockBytes - GsmFirstFrameBytes,
                    destination + halfPcm);
        source += GsmBlockBytes;
        destination += GsmPcmBlockBytes;
    }
}

// A truncated last block: its first frame still plays when all of it is there.
uint32_t GsmDecoder::PartialBlockBytes(uint32_t sourceBytes) const {
    return sourceBytes >= GsmFirstFrameBytes ? GsmPcmBlockBytes / 2 : 0;
}

void GsmDecoder::ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                                     uint8_t* destination) {
    (void)sourceBytes;
    DecodeFrame(source, GsmFirstFrameBytes, destination);
}

}  // namespace kora486
