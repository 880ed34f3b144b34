#pragma once

#include <cstdint>
#include <memory>

#include "codecs/CodecDriver.h"
#include "codecs/ConversionHeader.h"
#include "format/FormatRecord.h"

namespace kora486 {

/// An open conversion stream from one format to another (made by CodecManager::OpenStream).
/// Destroying it closes it; a header still prepared on it must not be converted afterwards.
///
/// Prepare, Unprepare, Convert and the sizes are called on the converting thread only.
class CodecStream {
public:
    CodecStream(FormatRecord source, FormatRecord destination,
                std::unique_ptr<CodecConverter> converter);

    const FormatRecord& Source() const { return source_; }
    const FormatRecord& Destination() const { return destination_; }

    /// Destination bytes that sourceBytes of source give (converted with ConvertEnd).
    CodecResult SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const;

    /// Source bytes of whole blocks whose conversion fits into destinationBytes, at least one
    /// block; NotPossible for no room at all.
    CodecResult SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const;

    /// Ties the header to this stream after checking that its lengths fit its buffers. Busy when
    /// it is prepared on a stream already.
    CodecResult Prepare(ConversionHeader& header) const;

    /// Releases the header; Unprepared when it was not prepared, InvalidHandle when it was
    /// prepared on another stream.
    CodecResult Unprepare(ConversionHeader& header) const;

    /// Converts header.sourceLength bytes of the source buffer into at most
    /// header.destinationLength bytes and sets sourceUsed and destinationUsed. Flags: any of
    /// ConvertWholeBlocks, ConvertStart, ConvertEnd (see CodecConverter::Convert). Allocates
    /// nothing itself; CodecConverter says what the codec libraries may.
    CodecResult Convert(ConversionHeader& header, uint32_t flags);

private:
    FormatRecord source_;
    FormatRecord destination_;
    std::unique_ptr<CodecConverter> converter_;
};

}  // namespace kora486
