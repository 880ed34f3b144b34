/*
 * Wraps one driver-made converter together with the two records it converts between, and guards
 * the header handshake around it. A header must be prepared on this stream before Convert and
 * unprepared before another stream may take it. The size queries pass straight to the converter.
 * Convert checks the lengths again and only then hands the converter spans cut to sourceLength and
 * destinationLength.
 */
#include "codecs/CodecStream.h"

namespace kora486 {

CodecStream::CodecStream(FormatRecord source, FormatRecord destination,
                         std::unique_ptr<CodecConverter> converter)
    : source_(std::move(source)),
      destination_(std::move(destination)),
      converter_(std::move(converter)) {}

CodecResult CodecStream::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    return converter_->SizeBySource(sourceBytes, destinationBytes);
}

CodecResult CodecStream::SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const {
    return converter_->SizeByDestination(destinationBytes, sourceBytes);
}

CodecResult CodecStream::Prepare(ConversionHeader& header) const {
    // Busy is checked before the lengths, so a header already prepared on any stream, this one
    // included, is refused until Unprepare clears preparedOn.
    if (header.preparedOn != nullptr) {
        return CodecResult::Busy;
    }
    if (header.sourceLength > header.source.size() ||
        header.destinationLength > header.destination.size()) {
        return CodecResult::InvalidParameter;
    }
    header.preparedOn = this;
    return CodecResult::Ok;
}

CodecResult CodecStream::Unprepare(ConversionHeader& header) const {
    if (header.preparedOn == nullptr) {
        return CodecResult::Unprepared;
    }
    if (header.preparedOn != this) {
        return CodecResult::InvalidHandle;
    }
    header.preparedOn = nullptr;
    return CodecResult::Ok;
}

CodecResult CodecStream::Convert(ConversionHeader& header, uint32_t flags) {
    if (header.preparedOn == nullptr) {
        return CodecResult::Unprepared;
    }
    if (header.preparedOn != this) {
        return CodecResult::InvalidHandle;
    }
    // Flags are checked after the handshake, so an unprepared header with bad flags reports
    // Unprepared, not InvalidFlag.
    if ((flags & ~ConvertKnownFlags) != 0) {
        return CodecResult::InvalidFlag;
    }
    // The lengths may have changed since Prepare; never let a converter past the buffers.
    if (header.sourceLength > header.source.size() ||
        header.destinationLength > header.destination.size()) {
        return CodecResult::InvalidParameter;
    }
    ConvertCounts counts;
    const CodecResult result = converter_->Convert(
        std::span<const uint8_t>(header.source.data(), header.sourceLength),
        std::span<uint8_t>(header.destination.data(), header.destinationLength), flags, counts);
    // On any refusal both counts read 0 and whatever the converter counted is dropped, so a caller
    // carrying over unused source bytes carries over the whole input.
    header.sourceUsed = result == CodecResult::Ok ? counts.sourceUsed : 0;
    header.destinationUsed = result == CodecResult::Ok ? counts.destinationUsed : 0;
    return result;
}

}  // namespace kora486
