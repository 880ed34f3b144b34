#pragma once

#include <cstdint>
#include <vector>

#include "codecs/CodecDriver.h"

namespace kora486 {

/// A converter that works on fixed blocks: every whole source block of sourceBlockBytes becomes
/// one destination block of destinationBlockBytes. It carries out the flags and the sizes of
/// CodecConverter; a codec supplies the block conversion and, when it can convert a partial last
/// block at the end of a stream, that too.
///
/// Blocks may be longer than the buffers around them (an ADPCM block of two thousand frames
/// against a device buffer of a tenth of a second), so the converter holds what does not fit:
/// - a block whose output does not fit into a destination that has taken nothing yet is
///   converted into a block of its own and given out over the next calls, before anything else
///   (a destination that holds blocks still gets whole blocks only, as before);
/// - a source too short to hold one block is gathered inside until a block is whole (or the
///   stream ends), and counted as used.
/// A start drops both.
class BlockConverter : public CodecConverter {
public:
    BlockConverter(uint32_t sourceBlockBytes, uint32_t destinationBlockBytes);

    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) final;
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const final;
    /// At least one block's source: a destination smaller than a block takes its output in parts.
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const final;

protected:
    /// Converts count whole blocks, source and destination laid end to end.
    virtual void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) = 0;

    /// Bytes a partial last block of sourceBytes (less than a block) gives, at most a destination
    /// block; 0 when the codec cannot use such a fragment, which the end of a stream then drops.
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
    /// Gives out as much of the held output as fits; answers the bytes written.
    uint32_t GiveHeldOutput(std::span<uint8_t> destination);
    /// Converts one whole block at counts.destinationUsed: into the destination when it fits,
    /// else, when the call has given nothing yet, into the held output and from there what fits.
    /// False (nothing done) when it must wait for the next call; counts are brought up to date.
    bool ConvertOneBlock(const uint8_t* block, std::span<uint8_t> destination,
                         ConvertCounts& counts);
    /// The same for a partial last block of sourceBytes; true too when the codec drops it.
    bool ConvertLastPart(const uint8_t* part, uint32_t sourceBytes, std::span<uint8_t> destination,
                         ConvertCounts& counts);
    void ConvertRest(std::span<const uint8_t> source, std::span<uint8_t> destination,
                     uint32_t flags, ConvertCounts& counts);

    uint32_t sourceBlockBytes_;
    uint32_t destinationBlockBytes_;
    std::vector<uint8_t> heldOutput_;  // one destination block, sized when the stream opens
    uint32_t heldOutputAt_ = 0;
    uint32_t heldOutputEnd_ = 0;
    std::vector<uint8_t> heldInput_;  // one source block, likewise
    uint32_t heldInputBytes_ = 0;
};

}  // namespace kora486
