/*
 * Feeds PCM to a compressed file's encode stream while keeping partial blocks between calls. Start
 * clears the encode header and sets the start flag. Feed copies PCM after whatever the codec left
 * last time and converts round by round, and End converts what remains with the end flag until the
 * codec gives nothing more. Each conversion goes through Convert, which resets the header's counts
 * and drops the start flag after use, and KeepHeldBytes, which slides unused source bytes to the
 * front. flags_ refers to the engine's EncodeFlags, so the start flag carries across calls.
 */
#include "engine/StreamEncoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/CodecTypes.h"

namespace kora486 {

void StreamEncoder::Start() {
    ConversionHeader& header = conversion_.EncodeHeader;
    header.sourceLength = 0;
    header.sourceUsed = 0;
    header.destinationLength = 0;
    header.destinationUsed = 0;
    flags_ = ConvertStart | ConvertWholeBlocks;
}

uint32_t StreamEncoder::HeldBytes() const {
    const ConversionHeader& header = conversion_.EncodeHeader;
    // The min makes the count 0 should sourceUsed exceed sourceLength.
    return header.sourceLength - std::min(header.sourceUsed, header.sourceLength);
}

uint32_t StreamEncoder::KeepHeldBytes() {
    ConversionHeader& header = conversion_.EncodeHeader;
    const uint32_t held = HeldBytes();
    if (held > 0 && header.sourceUsed > 0) {
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, held);
    }
    // The header now describes only the held bytes, so HeldBytes stays right even if no conversion
    // follows.
    header.sourceLength = held;
    header.sourceUsed = 0;
    return held;
}

CodecResult StreamEncoder::Convert(uint32_t sourceLength, uint32_t flags) {
    ConversionHeader& header = conversion_.EncodeHeader;
    header.sourceLength = sourceLength;
    header.sourceUsed = 0;
    // Each round may fill the whole encoded buffer. Its output is written to the sink before the
    // next round overwrites it.
    header.destinationLength = conversion_.EncodedBufferBytes;
    header.destinationUsed = 0;
    const CodecResult result = conversion_.EncodeStream->Convert(header, flags);
    flags_ = ConvertWholeBlocks;
    return result;
}

EncodeOutcome StreamEncoder::Feed(std::span<const uint8_t> pcm, EncodedSink& sink) {
    ConversionHeader& header = conversion_.EncodeHeader;
    const uint32_t capacity = conversion_.PcmBufferBytes;
    while (!pcm.empty()) {
        const uint32_t held = KeepHeldBytes();
        // The source buffer is filled up to PcmBufferBytes. Example: with 8192 bytes of room, 200
        // held and 10000 given, 7992 are taken now and the rest in later rounds.
        const auto take = static_cast<uint32_t>(std::min<size_t>(pcm.size(), capacity - held));
        if (take > 0) {
            std::memcpy(header.source.data() + held, pcm.data(), take);
            pcm = pcm.subspan(take);
        }
        if (Convert(held + take, static_cast<uint32_t>(flags_)) != CodecResult::Ok) {
            return EncodeOutcome::CodecFailed;
        }
        // A full source buffer the codec takes nothing from would never drain.
        if (header.sourceUsed == 0 && header.destinationUsed == 0 && held + take == capacity) {
            return EncodeOutcome::Stalled;
        }
        if (header.destinationUsed > 0 &&
            !sink.WriteEncoded({header.destination.data(), header.destinationUsed})) {
            return EncodeOutcome::WriteFailed;
        }
    }
    return EncodeOutcome::Done;
}

EncodeOutcome StreamEncoder::End(EncodedSink& sink) {
    ConversionHeader& header = conversion_.EncodeHeader;
    for (;;) {
        const uint32_t held = KeepHeldBytes();
        if (Convert(held, static_cast<uint32_t>(flags_) | ConvertEnd) != CodecResult::Ok) {
            return EncodeOutcome::CodecFailed;
        }
        if (header.destinationUsed > 0 &&
            !sink.WriteEncoded({header.destination.data(), header.destinationUsed})) {
            return EncodeOutcome::WriteFailed;
        }
        // A round that gives nothing ends the stream: done if it used every held byte, stalled if
        // it used none. Otherwise the loop converts again.
        if (header.destinationUsed == 0) {
            if (header.sourceUsed == held) {
                return EncodeOutcome::Done;
            }
            if (header.sourceUsed == 0) {
                return EncodeOutcome::Stalled;
            }
        }
    }
}

}  // namespace kora486
