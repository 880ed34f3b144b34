/*
 * Implements CodecConverter for codecs that turn each fixed source block into a fixed destination
 * block, leaving the per-block work to ConvertBlocks and ConvertPartialBlock. Convert first drains
 * held output, then completes a gathered source block, then lets ConvertRest convert as many whole
 * blocks as both buffers allow. ConvertOneBlock and ConvertLastPart write into the destination
 * when a block fits, and into the held output only when the call has written nothing yet. While
 * heldOutputEnd_ is above zero, nothing new is converted.
 */
#include "codecs/BlockConverter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kora486 {

BlockConverter::BlockConverter(uint32_t sourceBlockBytes, uint32_t destinationBlockBytes)
    : sourceBlockBytes_(sourceBlockBytes),
      destinationBlockBytes_(destinationBlockBytes),
      heldOutput_(destinationBlockBytes),
      heldInput_(sourceBlockBytes) {}

// Once all held bytes are given, both indices return to zero, so heldOutputEnd_ > 0 alone means
// output is still pending.
uint32_t BlockConverter::GiveHeldOutput(std::span<uint8_t> destination) {
    const auto count =
        static_cast<uint32_t>(std::min<size_t>(destination.size(), heldOutputEnd_ - heldOutputAt_));
    if (count > 0) {
        std::memcpy(destination.data(), heldOutput_.data() + heldOutputAt_, count);
        heldOutputAt_ += count;
    }
    if (heldOutputAt_ == heldOutputEnd_) {
        heldOutputAt_ = heldOutputEnd_ = 0;
    }
    return count;
}

bool BlockConverter::ConvertOneBlock(const uint8_t* block, std::span<uint8_t> destination,
                                     ConvertCounts& counts) {
    const std::span<uint8_t> room = destination.subspan(counts.destinationUsed);
    if (room.size() >= destinationBlockBytes_) {
        ConvertBlocks(block, room.data(), 1);
        counts.destinationUsed += destinationBlockBytes_;
        return true;
    }
    // A destination that already holds output never gets a block split across calls; the block
    // stays unused and goes out whole on the next call.
    if (counts.destinationUsed > 0) {
        return false;  // a destination that took something waits for the next call
    }
    // Example: a 4096-byte output block into 1000 bytes of room gives 1000 bytes now and holds
    // 3096; the source block still counts as used.
    ConvertBlocks(block, heldOutput_.data(), 1);
    heldOutputAt_ = 0;
    heldOutputEnd_ = destinationBlockBytes_;
    counts.destinationUsed += GiveHeldOutput(room);
    return true;
}

bool BlockConverter::ConvertLastPart(const uint8_t* part, uint32_t sourceBytes,
                                     std::span<uint8_t> destination, ConvertCounts& counts) {
    const uint32_t bytes = PartialBlockBytes(sourceBytes);
    // Reporting a dropped fragment as handled lets callers count its source bytes as used, so the
    // stream moves past it.
    if (bytes == 0 || bytes > heldOutput_.size()) {
        return true;  // dropped
    }
    const std::span<uint8_t> room = destination.subspan(counts.destinationUsed);
    if (bytes <= room.size()) {
        ConvertPartialBlock(part, sourceBytes, room.data());
        counts.destinationUsed += bytes;
        return true;
    }
    if (counts.destinationUsed > 0) {
        return false;
    }
    ConvertPartialBlock(part, sourceBytes, heldOutput_.data());
    heldOutputAt_ = 0;
    heldOutputEnd_ = bytes;
    counts.destinationUsed += GiveHeldOutput(room);
    return true;
}

CodecResult BlockConverter::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                    uint32_t flags, ConvertCounts& counts) {
    if ((flags & ConvertStart) != 0) {
        heldOutputAt_ = heldOutputEnd_ = 0;
        heldInputBytes_ = 0;
        if (const CodecResult result = Reset(); result != CodecResult::Ok) {
            return result;
        }
    }
    counts = {};
    // With no room nothing is taken, not even a short source to gather.
    if (destination.empty()) {
        return CodecResult::Ok;
    }
    counts.destinationUsed = GiveHeldOutput(destination);
    if (heldOutputEnd_ > 0) {
        return CodecResult::Ok;  // the destination is full
    }
    // Gathered bytes must be converted before any newer source to keep the stream in order, so the
    // source first only tops the held block up.
    if (heldInputBytes_ > 0) {
        const auto take = static_cast<uint32_t>(
            std::min<size_t>(source.size(), sourceBlockBytes_ - heldInputBytes_));
        std::memcpy(heldInput_.data() + heldInputBytes_, source.data(), take);
        heldInputBytes_ += take;
        counts.sourceUsed = take;
        if (heldInputBytes_ < sourceBlockBytes_) {
            // The source ran out before the block was whole.
            if ((flags & ConvertEnd) != 0 &&
                ConvertLastPart(heldInput_.data(), heldInputBytes_, destination, counts)) {
                heldInputBytes_ = 0;
            }
            return CodecResult::Ok;
        }
        // On false, the full held block and the counted take both stay; the next call takes
        // nothing more and converts that block.
        if (!ConvertOneBlock(heldInput_.data(), destination, counts)) {
            return CodecResult::Ok;  // the whole block waits for room
        }
        heldInputBytes_ = 0;
        if (heldOutputEnd_ > 0) {
            return CodecResult::Ok;
        }
    }
    ConvertRest(source, destination, flags, counts);
    return CodecResult::Ok;
}

void BlockConverter::ConvertRest(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                 uint32_t flags, ConvertCounts& counts) {
    const std::span<const uint8_t> input = source.subspan(counts.sourceUsed);
    const std::span<uint8_t> room = destination.subspan(counts.destinationUsed);
    // Example: with 256-byte source blocks and 1000-byte output blocks, 600 bytes of source and
    // 2500 of room give two blocks, using 512 and 2000 bytes, with 88 source bytes left over.
    const auto sourceBlocks = static_cast<uint32_t>(input.size() / sourceBlockBytes_);
    const auto roomBlocks = static_cast<uint32_t>(room.size() / destinationBlockBytes_);
    const uint32_t blocks = std::min(sourceBlocks, roomBlocks);
    ConvertBlocks(input.data(), room.data(), blocks);
    counts.sourceUsed += blocks * sourceBlockBytes_;
    counts.destinationUsed += blocks * destinationBlockBytes_;
    const uint8_t* next = source.data() + counts.sourceUsed;
    if (blocks < sourceBlocks) {
        // A destination smaller than a block takes the next block in parts.
        if (ConvertOneBlock(next, destination, counts)) {
            counts.sourceUsed += sourceBlockBytes_;
        }
        return;
    }
    // Every whole source block went through by now; rest is the tail shorter than a block, such as
    // the 88 bytes above.
    const auto rest = static_cast<uint32_t>(source.size() - counts.sourceUsed);
    if (rest == 0) {
        return;
    }
    // A partial block is the stream's last only when everything before it went through.
    if ((flags & ConvertEnd) != 0) {
        if (ConvertLastPart(next, rest, destination, counts)) {
            counts.sourceUsed += rest;
        }
    } else if (source.size() < sourceBlockBytes_) {
        // A source that can never hold a block is gathered here until one is whole.
        std::memcpy(heldInput_.data(), next, rest);
        // The tail of a longer source is not gathered but left unused, for the caller to offer
        // again together with more bytes.
        heldInputBytes_ = rest;
        counts.sourceUsed += rest;
    }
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
    if (destinationBytes == 0) {
        return CodecResult::NotPossible;
    }
    // A destination smaller than one block still asks for one block, whose output then comes out
    // in parts: 1000 bytes against 4096-byte blocks gives one source block.
    const uint64_t blocks = std::max<uint64_t>(destinationBytes / destinationBlockBytes_, 1);
    const uint64_t size = blocks * sourceBlockBytes_;
    if (size > std::numeric_limits<uint32_t>::max()) {
        return CodecResult::NotPossible;
    }
    sourceBytes = static_cast<uint32_t>(size);
    return CodecResult::Ok;
}

}  // namespace kora486
