#pragma once

#include <cstdint>

#include "codecs/CodecDriver.h"

namespace kora486 {

/// A converter that works on fixed blocks: every whole source block of sourceBlockBytes becomes
/// one destination block of destinationBlockBytes. It carries out the flags and the sizes of
/// CodecConverter; a codec supplies the block conversion and, when it can convert a partial last
/// block at the end of a stream, that too.
class BlockConverter : public CodecConverter {
public:
    BlockConverter(uint32_t sourceBlockBytes, uint32_t destinationBlockBytes);

    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) final;
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const final;
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const final;

protected:
    /// Converts count whole blocks, source and destination laid end to end.
    virtual void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) = 0;

    /// Bytes a partial last block of sourceBytes (less than a block) gives; 0 when the codec
    /// cannot use such a fragment, which the end of a stream then drops.
    virtual uint32_t PartialBlockBytes(uint32_t sourceBytes) const {
        (void)sourceBytes;
        return 0;
    }

    /// Converts a partial last block; writes PartialBlockBytes(sourceBytes) bytes.
    virtual void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                                     uint8_t* destination) {
        (void)source;
        (void)sourceBytes;
        (void)destination;
    }

    /// Drops what the converter carries from block to block (called at the start of a stream);
    /// a result other than Ok fails that conversion.
    virtual CodecResult Reset() { return CodecResult::Ok; }

private:
    uint32_t sourceBlockBytes_;
    uint32_t destinationBlockBytes_;
};

}  // namespace kora486
