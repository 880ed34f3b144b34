/*
 * Holds a wave format header together with its trailing extra bytes, and reads and writes it in
 * the little-endian byte layout. Make is the one path that ties cbSize to the length of the extra
 * bytes, and both Pcm and Parse go through it. Bytes writes the layout Parse reads, always
 * including the cbSize field, even for PCM. HasBasicFields and IsPcm check that the header fields
 * agree with each other.
 */
#include "platform/FormatRecord.h"

#include <algorithm>

#include "files/LittleEndian.h"

namespace kora486 {

// cbSize is overwritten from the extra vector, so a cbSize the caller passes never disagrees with
// the stored bytes.
FormatRecord FormatRecord::Make(const WaveFormatEx& header, std::vector<uint8_t> extra) {
    FormatRecord record{header, std::move(extra)};
    record.header.cbSize = static_cast<uint16_t>(record.extra.size());
    return record;
}

FormatRecord FormatRecord::Pcm(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    WaveFormatEx header;
    header.formatTag = WaveFormatPcm;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    header.bitsPerSample = bitsPerSample;
    // For example, 2 channels at 16 bits give a blockAlign of 4, and at 44100 Hz an avgBytesPerSec
    // of 176400.
    header.blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    header.avgBytesPerSec = samplesPerSec * header.blockAlign;
    return Make(header);
}

CodecResult FormatRecord::Parse(std::span<const uint8_t> bytes, FormatRecord& record) {
    // A PCM record may come as the 16-byte form without cbSize.
    if (bytes.size() < 16) {
        return CodecResult::InvalidParameter;
    }
    WaveFormatEx header;
    header.formatTag = ReadLe16(&bytes[0]);
    header.channels = ReadLe16(&bytes[2]);
    header.samplesPerSec = ReadLe32(&bytes[4]);
    header.avgBytesPerSec = ReadLe32(&bytes[8]);
    header.blockAlign = ReadLe16(&bytes[12]);
    header.bitsPerSample = ReadLe16(&bytes[14]);
    // PCM stops after 16 bytes, so any cbSize or extra bytes that follow are ignored and the
    // record gets no extra bytes.
    if (header.formatTag == WaveFormatPcm) {
        record = Make(header);
        return CodecResult::Ok;
    }
    if (bytes.size() < WaveFormatExSize) {
        return CodecResult::InvalidParameter;
    }
    const uint16_t cbSize = ReadLe16(&bytes[16]);
    // The subtraction cannot wrap because the size is at least WaveFormatExSize here; a cbSize
    // larger than the remaining bytes is refused.
    if (bytes.size() - WaveFormatExSize < cbSize) {
        return CodecResult::InvalidParameter;
    }
    const auto extra = bytes.subspan(WaveFormatExSize, cbSize);
    record = Make(header, std::vector<uint8_t>(extra.begin(), extra.end()));
    return CodecResult::Ok;
}

std::vector<uint8_t> FormatRecord::Bytes() const {
    std::vector<uint8_t> bytes(Size());
    WriteLe16(&bytes[0], header.formatTag);
    WriteLe16(&bytes[2], header.channels);
    WriteLe32(&bytes[4], header.samplesPerSec);
    WriteLe32(&bytes[8], header.avgBytesPerSec);
    WriteLe16(&bytes[12], header.blockAlign);
    WriteLe16(&bytes[14], header.bitsPerSample);
    WriteLe16(&bytes[16], static_cast<uint16_t>(extra.size()));
    std::copy(extra.begin(), extra.end(), bytes.begin() + WaveFormatExSize);
    return bytes;
}

bool FormatRecord::HasBasicFields() const {
    return header.channels >= 1 && header.samplesPerSec >= 1 && header.blockAlign >= 1 &&
           header.avgBytesPerSec >= 1;
}

bool FormatRecord::IsPcm() const {
    // The rate times blockAlign is widened to 64 bits, so a large product cannot wrap into a false
    // match.
    return header.formatTag == WaveFormatPcm && HasBasicFields() &&
           (header.bitsPerSample == 8 || header.bitsPerSample == 16) &&
           header.blockAlign == header.channels * (header.bitsPerSample / 8) &&
           header.avgBytesPerSec == uint64_t{header.samplesPerSec} * header.blockAlign;
}

}  // namespace kora486
