#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codecs/CodecDriver.h"

struct mpg123_handle_struct;

namespace kora486 {

/// MPEG audio frames to 16-bit PCM through mpg123 in feed mode. Made by Mp3Driver::Open.
///
/// Output is always at the stream's record rate and channel count: mpg123 mixes a stream of the
/// other channel count to it and resamples one of another rate. Bytes before the first frame and
/// between frames are skipped however many there are; a frame cut short at the end of the
/// stream gives nothing.
class Mp3Decoder final : public CodecConverter {
public:
    /// A decoder for this output; feedBytes is how much source it takes in at a time (about a
    /// frame). Null when mpg123 cannot be set up.
    static std::unique_ptr<Mp3Decoder> Create(uint32_t samplesPerSec, uint16_t channels,
                                              uint32_t feedBytes);
    ~Mp3Decoder() override;

    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    /// Fills destination with whole sample frames, taking source a piece at a time only while
    /// mpg123 needs more, so that what the caller reads and what plays stay close. ConvertStart
    /// on a decoder that has already decoded starts a new stream.
    CodecResult Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        uint32_t flags, ConvertCounts& counts) override;
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const override;
    /// The longest frames that fill destinationBytes, a part of the last one included; NotPossible
    /// below one sample frame.
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const override;

private:
    Mp3Decoder(mpg123_handle_struct* handle, uint32_t samplesPerSec, uint16_t channels,
               uint32_t feedBytes);
    bool Restart();

    mpg123_handle_struct* handle_;
    uint32_t samplesPerSec_;
    uint16_t channels_;
    uint32_t feedBytes_;
    bool used_ = false;
};

}  // namespace kora486
