/*
 * Packs 16-bit mono PCM into 65-byte WAV49 blocks with two libgsm encode calls per block, using
 * the shared state taken from GsmConverter::State. Whole blocks go through ConvertBlocks, and a
 * short tail goes through the same EncodeBlock with silence after it.
 */
#include "codecs/drivers/GsmEncoder.h"

#include <gsm.h>

#include <algorithm>
#include <cstring>

namespace kora486 {

GsmEncoder::GsmEncoder(GsmState state)
    : GsmConverter(std::move(state), GsmPcmBlockBytes, GsmBlockBytes) {}

void GsmEncoder::EncodeBlock(const uint8_t* pcm, size_t bytes, uint8_t* block) {
    // Zeroing first makes a short tail end in silence: 100 bytes (50 samples) leave the other 270
    // samples at zero.
    samples_.fill(0);
    std::memcpy(samples_.data(), pcm, std::min<size_t>(bytes, GsmPcmBlockBytes));
    // In the WAV49 layout the first frame takes 32 bytes and half of the 33rd, the second the rest.
    gsm_state* state = State();
    gsm_encode(state, samples_.data(), block);
    gsm_encode(state, samples_.data() + GsmSamplesPerBlock / 2, block + 32);
}

void GsmEncoder::ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t block = 0; block < count; ++block) {
        EncodeBlock(source, GsmPcmBlockBytes, destination);
        source += GsmPcmBlockBytes;
        destination += GsmBlockBytes;
    }
}

uint32_t GsmEncoder::PartialBlockBytes(uint32_t sourceBytes) const {
    // Any nonempty tail, even a single byte, yields a whole 65-byte block.
    return sourceBytes > 0 ? GsmBlockBytes : 0;
}

void GsmEncoder::ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                                     uint8_t* destination) {
    EncodeBlock(source, sourceBytes, destination);
}

}  // namespace kora486
