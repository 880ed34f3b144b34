#include "codecs/BlockConverter.h"

#include <algorithm>
#include <limits>

namespace kora486 {

BlockConverter::BlockConverter(uint32_t sourceBlockBytes, uint32_t destinationBlockBytes)
    : sourceBlockBytes_(sourceBlockBytes), destinationBlockBytes_(destinationBlockBytes) {}

CodecResult BlockConverter::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                    uint32_t flags, ConvertCounts& counts) {
    if ((flags & ConvertStart) != 0) {
        if (const CodecResult result = Reset(); result != CodecResult::Ok) {
            return result;
        }
    }
    const auto sourceBlocks = static_cast<uint32_t>(source.size() / sourceBlockBytes_);
    const auto roomBlocks = static_cast<uint32_t>(destination.size() / destinationBlockBytes_);
    const uint32_t blocks = std::min(sourceBlocks, roomBlocks);
    ConvertBlocks(source.data(), destination.data(), blocks);
    counts.sourceUsed = blocks * sourceBlockBytes_;
    counts.destinationUsed = blocks * destinationBlockBytes_;

    // A partial block is the stream's last only when everything before it went through.
    const auto rest = static_cast<uint32_t>(source.size() - counts.sourceUsed);
    if ((flags & ConvertEnd) == 0 || blocks < sourceBlocks || rest == 0) {
        return CodecResult::Ok;
    }
    const uint32_t partial = PartialBlockBytes(rest);
    if (partial > destination.size() - counts.destinationUsed) {
        return CodecResult::Ok;
    }
    if (partial > 0) {
        ConvertPartialBlock(source.data() + counts.sourceUsed, rest,
                            destination.data() + counts.destinationUsed);
    }
    counts.sourceUsed += rest;
    counts.destinationUsed += partial;
    return CodecResult::Ok;
}

CodecResult BlockConverter::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    const uint64_t size = uint64_t{sourceBytes / sourceBlockBytes_} * destinationBlockBytes_ +
                          PartialBlockBytes(sourceBytes % sourceBlockBytes_);
    if (size > std::numeric_limits<uint32_t>::max()) {
        return CodecResult::NotPossible;
    }
    destinationBytes = static_cast<uint32_t>(size);
    return CodecResult::Ok;
}

CodecResult BlockConverter::SizeByDestination(uint32_t destinationBytes,
                                              uint32_t& sourceBytes) const {
    const uint64_t size = uint64_t{destinationBytes / destinationBlockBytes_} * sourceBlockBytes_;
    if (size == 0 || size > std::numeric_limits<uint32_t>::max()) {
        return CodecResult::NotPossible;
    }
    sourceBytes = static_cast<uint32_t>(size);
    return CodecResult::Ok;
}

}  // namespace kora486
