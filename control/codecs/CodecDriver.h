#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/CodecTypes.h"
#include "format/FormatRecord.h"

namespace kora486 {

// What every driver may assume: the manager hands it only records that FormatRecord::Parse
// accepted (the extra bytes are all there), with any tag; the driver checks the rest of the
// record itself (its own tag, channels, rates, block align, extra bytes) and refuses what it
// does not convert. A converter's Convert gets flags within ConvertKnownFlags and buffers that
// exist for their whole length.

/// One conversion stream's state between a source and a destination format.
///
/// Created by CodecDriver::Open when a stream opens; destroyed when it closes. Convert and the
/// size questions are called on the thread that converts (the engine's).
///
/// A converter makes its buffers when it opens, so Convert allocates nothing of its own. The codec
/// libraries may allocate inside it: LAME and mpg123 size buffers of their own as they encode,
/// are fed, decode and reopen their feed (mostly on the first calls of a stream), and ConvertStart
/// on a GSM converter or MP3 encoder that has already converted makes a new libgsm or LAME state,
/// since neither library can reset one.
class CodecConverter {
public:
    virtual ~CodecConverter() = default;

    /// Converts the front of source into destination and tells what it used and produced.
    ///
    /// - ConvertStart: the first call of a stream; state from an earlier run is dropped.
    /// - ConvertWholeBlocks: only whole source blocks are used; a partial block at the end stays
    ///   unused for the caller to carry over. Without ConvertEnd a block-based codec never uses a
    ///   partial block, whatever the flags.
    /// - ConvertEnd: the stream ends with this source; a partial block is converted too (encoders
    ///   pad it, decoders give the samples it holds) and state held inside is flushed. A converter
    ///   whose pending output does not fit gives the rest on the next calls.
    ///
    /// Output that does not fit into destination is held and given first on the next call; a
    /// block codec also gathers a source too short for one block (BlockConverter says how).
    virtual CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                uint32_t flags, ConvertCounts& counts) = 0;

    /// Destination bytes that converting sourceBytes of source give with ConvertEnd (at most).
    virtual CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const = 0;

    /// Source bytes of whole blocks whose conversion fits into destinationBytes, at least one
    /// block (its output then comes in parts); NotPossible for no room at all.
    virtual CodecResult SizeByDestination(uint32_t destinationBytes,
                                          uint32_t& sourceBytes) const = 0;
};

/// A codec: the format tags it handles, their formats and the conversions between them and PCM.
///
/// Drivers are stateless and shared; every stream gets its own CodecConverter. All members may
/// be called on any thread.
class CodecDriver {
public:
    virtual ~CodecDriver() = default;

    /// The driver's name, e.g. "IMA ADPCM codec".
    virtual std::string_view Name() const = 0;

    /// The format tags the driver handles, PCM (1) included only when it is the PCM converter.
    virtual std::span<const uint16_t> Tags() const = 0;

    /// Display name of one of Tags(), e.g. "IMA ADPCM"; empty for a tag the driver lacks.
    virtual std::string_view TagName(uint16_t tag) const = 0;

    /// Display name of one of the driver's formats. The default wording is the one all our
    /// drivers share: "44.100 kHz, 4 Bit, Stereo" (see StandardFormatName).
    virtual std::string FormatName(const FormatRecord& format) const {
        return StandardFormatName(format.header);
    }

    /// Ok when format is a record of one of Tags() that the driver converts (its channels, rate,
    /// block align and extra bytes make sense); BadFormat otherwise.
    virtual CodecResult CheckFormat(const FormatRecord& format) const = 0;

    /// Frames one block of a format of the driver's holds when the format fixes it (ADPCM's
    /// samples per block, GSM's 320); 0 when it does not, and frames then follow from the byte
    /// rate.
    virtual uint32_t FramesPerBlock(const FormatRecord& format) const {
        (void)format;
        return 0;
    }

    /// The formats of one of Tags() that the driver offers, for enumeration and the chooser.
    virtual std::vector<FormatRecord> Formats(uint16_t tag) const = 0;

    /// Longest record among the driver's formats, 18 + cbSize.
    virtual uint32_t MaxFormatSize() const = 0;

    /// Suggests a format that source converts to and from, keeping the non-zero fields of
    /// request: for a source of one of Tags() the format it decodes to (PCM when request asks for
    /// tag 1), for a PCM source a format of the driver's it encodes to. NotPossible when the
    /// driver has none.
    virtual CodecResult Suggest(const FormatRecord& source, const SuggestRequest& request,
                                FormatRecord& suggestion) const = 0;

    /// Ok when the driver converts source to destination; opens nothing.
    virtual CodecResult Query(const FormatRecord& source,
                              const FormatRecord& destination) const = 0;

    /// Opens a converter from source to destination; answers as Query does when it cannot.
    virtual CodecResult Open(const FormatRecord& source, const FormatRecord& destination,
                             std::unique_ptr<CodecConverter>& converter) const = 0;

    /// "44.100 kHz, 16 Bit, Mono": the rate with three decimals, the bits per sample, and
    /// "Mono", "Stereo" or "N Channels".
    static std::string StandardFormatName(const WaveFormatEx& format);

protected:
    /// Whether pcm is 16-bit PCM of codec's channels and rate, the PCM every codec here converts
    /// to and from.
    static bool IsPcm16Of(const FormatRecord& pcm, const FormatRecord& codec);

    /// Whether request keeps the channels and rate of source (or leaves them to the driver).
    static bool KeepsChannelsAndRate(const FormatRecord& source, const SuggestRequest& request);

    /// Query for a codec that converts only between its own formats and PCM: Ok when one side is
    /// a format of the driver's (CheckFormat) and the other 16-bit PCM of its channels and rate.
    CodecResult QueryCodecAndPcm(const FormatRecord& source, const FormatRecord& destination) const;

    /// The decoding half of Suggest for a codec that decodes to 16-bit PCM of its own channels
    /// and rate: that PCM format, or NotPossible when the request asks for another shape or tag.
    static CodecResult SuggestPcm16Of(const FormatRecord& codec, const SuggestRequest& request,
                                      FormatRecord& suggestion);
};

}  // namespace kora486
