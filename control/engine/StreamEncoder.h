#pragma once

#include <cstdint>
#include <span>

#include "files/ConversionState.h"

namespace kora486 {

/// Takes the pieces an encoder produces; false when one could not be written.
class EncodedSink {
public:
    virtual bool WriteEncoded(std::span<const uint8_t> bytes) = 0;

protected:
    ~EncodedSink() = default;
};

/// How feeding the encoder ended.
enum class EncodeOutcome {
    Done,
    WriteFailed,  ///< the sink could not write a piece
    CodecFailed,  ///< the codec refused a conversion
    Stalled,      ///< the codec used nothing and produced nothing with bytes still waiting
};

/// Feeds PCM through the open compressed file's encode stream. The bytes the codec leaves unused
/// (a block codec takes whole blocks only) stay in the encode header and go first into the next
/// conversion, so a recording, the tones between its buffers and the end of the stream lose
/// nothing. Engine thread only, between ConversionState::Resume and Suspend.
class StreamEncoder {
public:
    /// flags: the engine's EncodeFlags, which carry the start flag into the first conversion.
    StreamEncoder(ConversionState& conversion, int32_t& flags)
        : conversion_(conversion), flags_(flags) {}

    /// Begins a stream: nothing held, the next conversion starts the codec afresh.
    void Start();

    /// Converts pcm, with what was held before it, into the sink in whole blocks; what does not
    /// make a whole block is held for the next call.
    EncodeOutcome Feed(std::span<const uint8_t> pcm, EncodedSink& sink);

    /// Ends the stream: converts what is held with the end flag (a partial block is padded) and
    /// takes everything the codec still gives into the sink.
    EncodeOutcome End(EncodedSink& sink);

    /// PCM bytes held for the next conversion.
    uint32_t HeldBytes() const;

private:
    /// Moves the bytes held to the front of the source buffer; answers how many they are.
    uint32_t KeepHeldBytes();
    CodecResult Convert(uint32_t sourceLength, uint32_t flags);

    ConversionState& conversion_;
    int32_t& flags_;
};

}  // namespace kora486
