#pragma once

#include <cstdint>
#include <vector>

namespace kora486 {

class CodecStream;

/// A conversion's buffers and lengths (the stream header): the caller sizes the two buffers once,
/// sets how many source bytes to convert and how much room the destination has, and reads back
/// what the conversion used and produced. Prepared on one stream at a time.
struct ConversionHeader {
    std::vector<uint8_t> source;       ///< source buffer; its size is the most sourceLength may be
    std::vector<uint8_t> destination;  ///< destination buffer; likewise for destinationLength
    uint32_t sourceLength = 0;         ///< source bytes to convert, from the buffer's start
    uint32_t sourceUsed = 0;           ///< set by a conversion
    uint32_t destinationLength = 0;    ///< room in the destination buffer
    uint32_t destinationUsed = 0;      ///< set by a conversion
    const CodecStream* preparedOn = nullptr;  ///< set by Prepare, cleared by Unprepare
};

}  // namespace kora486
