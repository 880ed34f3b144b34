#include "codecs/drivers/GsmEncoder.h"

#include <gsm.h>

#include <algorithm>
#include <cstring>

#include "codecs/drivers/GsmDriver.h"

namespace kora486 {

std::unique_ptr<GsmEncoder> GsmEncoder::Create() {
    gsm_state* state = MakeGsmWav49State();
    if (state == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<GsmEncoder>(new GsmEncoder(state));
}

GsmEncoder::~GsmEncoder() {
    gsm_destroy(state_);
}

void GsmEncoder::EncodeBlock(const uint8_t* pcm, size_t bytes, uint8_t* block) {
    samples_.fill(0);
    std::memcpy(samples_.data(), pcm, std::min<size_t>(bytes, GsmPcmBlockBytes));
    // In the WAV49 layout the first frame takes 32 bytes and half of the 33rd, the second the rest.
    gsm_encode(state_, samples_.data(), block);
    gsm_encode(state_, samples_.data() + GsmSamplesPerBlock / 2, block + 32);
}

CodecResult GsmEncoder::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                uint32_t flags, ConvertCounts& counts) {
    if ((flags & ConvertStart) != 0 && used_) {
        // A stream that starts again starts from silence, as a fresh encoder would.
        gsm_state* fresh = MakeGsmWav49State();
        if (fresh == nullptr) {
            return CodecResult::NoMemory;
        }
        gsm_destroy(state_);
        state_ = fresh;
        used_ = false;
    }
    size_t used = 0;
    size_t produced = 0;
    while (source.size() - used >= GsmPcmBlockBytes &&
           destination.size() - produced >= GsmBlockBytes) {
        EncodeBlock(source.data() + used, GsmPcmBlockBytes, destination.data() + produced);
        used += GsmPcmBlockBytes;
        produced += GsmBlockBytes;
    }
    const size_t rest = source.size() - used;
    if ((flags & ConvertEnd) != 0 && rest > 0 && rest < GsmPcmBlockBytes &&
        destination.size() - produced >= GsmBlockBytes) {
        EncodeBlock(source.data() + used, rest, destination.data() + produced);
        used += rest;
        produced += GsmBlockBytes;
    }
    used_ = used_ || used > 0;
    counts.sourceUsed = static_cast<uint32_t>(used);
    counts.destinationUsed = static_cast<uint32_t>(produced);
    return CodecResult::Ok;
}

CodecResult GsmEncoder::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    const uint64_t blocks = (uint64_t{sourceBytes} + GsmPcmBlockBytes - 1) / GsmPcmBlockBytes;
    destinationBytes =
        static_cast<uint32_t>(std::min<uint64_t>(blocks * GsmBlockBytes, UINT32_MAX));
    return CodecResult::Ok;
}

CodecResult GsmEncoder::SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const {
    const uint64_t blocks = destinationBytes / GsmBlockBytes;
    if (blocks == 0) {
        return CodecResult::NotPossible;
    }
    sourceBytes = static_cast<uint32_t>(std::min<uint64_t>(blocks * GsmPcmBlockBytes, UINT32_MAX));
    return CodecResult::Ok;
}

}  // namespace kora486
