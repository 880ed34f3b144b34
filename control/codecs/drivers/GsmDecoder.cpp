#include "codecs/drivers/GsmDecoder.h"

#include <gsm.h>

#include <algorithm>
#include <cstring>

#include "codecs/drivers/GsmDriver.h"

namespace kora486 {

std::unique_ptr<GsmDecoder> GsmDecoder::Create() {
    gsm_state* state = MakeGsmWav49State();
    if (state == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<GsmDecoder>(new GsmDecoder(state));
}

GsmDecoder::~GsmDecoder() {
    gsm_destroy(state_);
}

void GsmDecoder::DecodeFrame(const uint8_t* frame, uint8_t* pcm) {
    // libgsm reads 33 bytes for the first frame of a block and 32 for the second; a copy keeps it
    // inside the block whichever it is.
    std::memcpy(frame_.data(), frame, GsmFirstFrameBytes);
    if (gsm_decode(state_, frame_.data(), samples_.data()) != 0) {
        samples_.fill(0);
    }
    std::memcpy(pcm, samples_.data(), sizeof samples_);
}

CodecResult GsmDecoder::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                uint32_t flags, ConvertCounts& counts) {
    if ((flags & ConvertStart) != 0 && used_) {
        gsm_state* fresh = MakeGsmWav49State();
        if (fresh == nullptr) {
            return CodecResult::NoMemory;
        }
        gsm_destroy(state_);
        state_ = fresh;
        used_ = false;
    }
    constexpr size_t halfPcm = GsmPcmBlockBytes / 2;
    size_t used = 0;
    size_t produced = 0;
    while (source.size() - used >= GsmBlockBytes &&
           destination.size() - produced >= GsmPcmBlockBytes) {
        const uint8_t* block = source.data() + used;
        DecodeFrame(block, destination.data() + produced);
        // The second frame's 32 bytes end the block; the 33rd read byte is never used.
        std::memcpy(frame_.data(), block + GsmFirstFrameBytes, GsmBlockBytes - GsmFirstFrameBytes);
        frame_.back() = 0;
        if (gsm_decode(state_, frame_.data(), samples_.data()) != 0) {
            samples_.fill(0);
        }
        std::memcpy(destination.data() + produced + halfPcm, samples_.data(), sizeof samples_);
        used += GsmBlockBytes;
        produced += GsmPcmBlockBytes;
    }
    const size_t rest = source.size() - used;
    if ((flags & ConvertEnd) != 0 && rest > 0 && rest < GsmBlockBytes) {
        // A truncated last block: its first frame still plays when all of it is there.
        if (rest < GsmFirstFrameBytes) {
            used += rest;
        } else if (destination.size() - produced >= halfPcm) {
            DecodeFrame(source.data() + used, destination.data() + produced);
            used += rest;
            produced += halfPcm;
        }
    }
    used_ = used_ || used > 0;
    counts.sourceUsed = static_cast<uint32_t>(used);
    counts.destinationUsed = static_cast<uint32_t>(produced);
    return CodecResult::Ok;
}

CodecResult GsmDecoder::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    const uint64_t blocks = sourceBytes / GsmBlockBytes;
    const uint64_t half = sourceBytes % GsmBlockBytes >= GsmFirstFrameBytes ? 1 : 0;
    destinationBytes = static_cast<uint32_t>(
        std::min<uint64_t>(blocks * GsmPcmBlockBytes + half * GsmPcmBlockBytes / 2, UINT32_MAX));
    return CodecResult::Ok;
}

CodecResult GsmDecoder::SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const {
    const uint64_t blocks = destinationBytes / GsmPcmBlockBytes;
    if (blocks == 0) {
        return CodecResult::NotPossible;
    }
    sourceBytes = static_cast<uint32_t>(std::min<uint64_t>(blocks * GsmBlockBytes, UINT32_MAX));
    return CodecResult::Ok;
}

}  // namespace kora486
