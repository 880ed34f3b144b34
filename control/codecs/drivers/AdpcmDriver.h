#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "codecs/BlockConverter.h"
#include "codecs/CodecDriver.h"

namespace kora486 {

/// The ADPCM layouts of WAV files: 4-bit codes in blocks that start with a header per channel,
/// to and from 16-bit PCM of the same rate and channels, the samples per block in the record's
/// first two extra bytes. Formats, suggestions, queries and opening are the same for every
/// layout; a layout supplies its tag, how its blocks hold samples, its extra bytes and its block
/// coders.
class AdpcmDriver : public CodecDriver {
public:
    /// More channels than this are no WAV file anyone writes; the limit keeps the coders' state
    /// arrays fixed.
    static constexpr uint16_t MaxChannels = 8;

    std::span<const uint16_t> Tags() const final { return tags_; }
    std::string_view TagName(uint16_t tag) const final;
    CodecResult CheckFormat(const FormatRecord& format) const final;
    /// The record's samples per block.
    uint32_t FramesPerBlock(const FormatRecord& format) const final;
    std::vector<FormatRecord> Formats(uint16_t tag) const final;
    uint32_t MaxFormatSize() const final;
    CodecResult Suggest(const FormatRecord& source, const SuggestRequest& request,
                        FormatRecord& suggestion) const final;
    CodecResult Query(const FormatRecord& source, const FormatRecord& destination) const final;
    CodecResult Open(const FormatRecord& source, const FormatRecord& destination,
                     std::unique_ptr<CodecConverter>& converter) const final;

    /// The block align we offer for a rate: 256 bytes per channel up to 11025 Hz, doubling with
    /// the rate, so that a block lasts 23 to 85 ms.
    static uint16_t StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec);

protected:
    /// extraBytes: the size of the extra bytes of the records the layout writes.
    AdpcmDriver(uint16_t tag, std::string_view tagName, uint32_t extraBytes);

    /// The layout's record with this block align.
    virtual FormatRecord MakeFormat(uint16_t channels, uint32_t samplesPerSec,
                                    uint16_t blockAlign) const = 0;

    /// The layout's checks of a record whose tag, bits per sample, channels (at most
    /// MaxChannels) and first two extra bytes have passed: block align, samples per block and any
    /// further extra bytes.
    virtual bool CheckLayout(const FormatRecord& format) const = 0;

    /// Converters of a checked record of the layout: to PCM and from PCM.
    virtual std::unique_ptr<CodecConverter> MakeDecoder(const FormatRecord& adpcm) const = 0;
    virtual std::unique_ptr<CodecConverter> MakeEncoder(const FormatRecord& adpcm) const = 0;

    /// A record of 4 bits per sample whose byte rate follows from the samples per block, with
    /// extraBytes extra bytes, samplesPerBlock in the first two; the layout fills in the rest.
    static FormatRecord MakeRecord(uint16_t tag, uint16_t channels, uint32_t samplesPerSec,
                                   uint16_t blockAlign, uint32_t samplesPerBlock,
                                   size_t extraBytes);

private:
    std::array<uint16_t, 1> tags_;
    std::string_view tagName_;
    uint32_t extraBytes_;
};

/// The block shape of one ADPCM stream, from its record.
struct AdpcmShape {
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t samplesPerBlock;

    static AdpcmShape Of(const FormatRecord& adpcm);

    /// Bytes of 16-bit PCM one block holds.
    uint32_t PcmBlockBytes() const { return samplesPerBlock * 2 * channels; }
};

/// ADPCM blocks to 16-bit PCM. A layout supplies the decoding of one block and how many frames a
/// cut-off last block still gives.
class AdpcmDecoder : public BlockConverter {
protected:
    explicit AdpcmDecoder(const AdpcmShape& shape);

    /// Decodes frames (at most the block's samples) of one block into interleaved PCM; the block
    /// holds the headers and every code those frames need.
    virtual void DecodeBlock(const uint8_t* block, uint32_t frames, uint8_t* pcm) const = 0;

    /// Frames a cut-off last block of sourceBytes (less than a block) gives; 0 when it lacks
    /// its headers.
    virtual uint32_t PartialFrames(uint32_t sourceBytes) const = 0;

    const AdpcmShape shape_;

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) final;
    uint32_t PartialBlockBytes(uint32_t sourceBytes) const final;
    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) final;
};

/// 16-bit PCM to ADPCM blocks. A layout supplies the encoding of one whole block; a cut-off last
/// block is filled up with its last frame, which keeps the codes small.
class AdpcmEncoder : public BlockConverter {
protected:
    explicit AdpcmEncoder(const AdpcmShape& shape);

    /// Encodes one block's worth of interleaved PCM into one block.
    virtual void EncodeBlock(const uint8_t* pcm, uint8_t* block) = 0;

    const AdpcmShape shape_;

private:
    void ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) final;
    uint32_t PartialBlockBytes(uint32_t sourceBytes) const final;
    void ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                             uint8_t* destination) final;

    std::vector<uint8_t> padded_;  // the filled-up last block, sized when the stream opens
};

}  // namespace kora486
