/*
 * Describes and checks MPEG Layer III format records and opens converters between them and 16-bit
 * PCM. A record is usable only when its tag, channel count and whole kilobit rate match the MPEG
 * rate and bit-rate tables below. Formats lists those tables, and Suggest picks a bit rate for a
 * PCM source. Open must pass Query before it builds either an Mp3Decoder fed one longest frame at
 * a time or an Mp3Encoder at the destination's bit rate. MakeFormat and MaxFrameBytes share the
 * same frame-length arithmetic.
 */
#include "codecs/drivers/Mp3Driver.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "codecs/drivers/Mp3Decoder.h"
#include "codecs/drivers/Mp3Encoder.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

// The only tag this driver serves; Formats answers nothing for any other tag, and TagName answers
// an empty name.
constexpr std::array<uint16_t, 1> Mp3Tags = {WaveFormatMpegLayer3};

// Layer III bit rates in kbit/s, without free format (index 0) and the forbidden index 15.
constexpr std::array<uint32_t, 14> Mpeg1BitRates = {32,  40,  48,  56,  64,  80,  96,
                                                    112, 128, 160, 192, 224, 256, 320};
// Shared by the MPEG-2 and MPEG 2.5 rates: BitRates picks this table for every rate that
// IsMpeg1Rate rejects.
constexpr std::array<uint32_t, 14> Mpeg2BitRates = {8,  16, 24, 32,  40,  48,  56,
                                                    64, 80, 96, 112, 128, 144, 160};

// From high to low, the order the formats are offered in.
constexpr std::array<uint32_t, 9> MpegRates = {48000, 44100, 32000, 24000, 22050,
                                               16000, 12000, 11025, 8000};

bool IsMpeg1Rate(uint32_t rate) {
    return rate == 32000 || rate == 44100 || rate == 48000;
}

bool IsMpegRate(uint32_t rate) {
    return std::find(MpegRates.begin(), MpegRates.end(), rate) != MpegRates.end();
}

// Chosen by rate alone, so a rate outside MpegRates also gets the MPEG-2 table; IsStandardBitRate
// therefore checks IsMpegRate first.
std::span<const uint32_t> BitRates(uint32_t rate) {
    return IsMpeg1Rate(rate) ? std::span<const uint32_t>(Mpeg1BitRates)
                             : std::span<const uint32_t>(Mpeg2BitRates);
}

uint32_t KbitPerSec(const WaveFormatEx& h) {
    // Whole kilobits, truncated: 16000 bytes/s gives 128000 / 1000 = 128. IsUsable refuses byte
    // rates whose bit count is not a multiple of 1000, so a usable record loses nothing here.
    return h.avgBytesPerSec * 8 / 1000;
}

// The bit rate a PCM stream is suggested to become: CD-like quality for MPEG-1, speech-like
// below.
uint32_t SuggestedBitRate(uint32_t rate, uint16_t channels) {
    // 44100 Hz stereo gives 64 * 2 = 128 kbit/s, 22050 Hz mono gives 32, and 11025 Hz stereo gives
    // 16 * 2 = 32; for one or two channels each result is in the table for its rate.
    const uint32_t perChannel = IsMpeg1Rate(rate) ? 64 : rate >= 16000 ? 32 : 16;
    return perChannel * channels;
}

}  // namespace

std::span<const uint16_t> Mp3Driver::Tags() const {
    return Mp3Tags;
}

std::string_view Mp3Driver::TagName(uint16_t tag) const {
    return tag == WaveFormatMpegLayer3 ? "MPEG Layer-3" : "";
}

std::string Mp3Driver::FormatName(const FormatRecord& format) const {
    const WaveFormatEx& h = format.header;
    char text[80];
    // Kilohertz are printed with three decimals from integer parts, so 22050 becomes "22.050 kHz";
    // any channel count other than one is called Stereo.
    std::snprintf(text, sizeof text, "%u kBit/s, %u.%03u kHz, %s", KbitPerSec(h),
                  h.samplesPerSec / 1000, h.samplesPerSec % 1000,
                  h.channels == 1 ? "Mono" : "Stereo");
    return text;
}

CodecResult Mp3Driver::CheckFormat(const FormatRecord& format) const {
    return IsUsable(format) ? CodecResult::Ok : CodecResult::BadFormat;
}

std::vector<FormatRecord> Mp3Driver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (tag != WaveFormatMpegLayer3) {
        return formats;
    }
    // Nine rates times two channel counts times fourteen bit rates give 252 records, and the
    // reverse iteration lists the bit rates from high to low.
    for (const uint32_t rate : MpegRates) {
        for (const uint16_t channels : {uint16_t{2}, uint16_t{1}}) {
            const auto rates = BitRates(rate);
            for (auto kbit = rates.rbegin(); kbit != rates.rend(); ++kbit) {
                formats.push_back(MakeFormat(rate, channels, *kbit));
            }
        }
    }
    return formats;
}

FormatRecord Mp3Driver::MakeFormat(uint32_t samplesPerSec, uint16_t channels, uint32_t kbitPerSec,
                                   uint32_t paddingFlags) {
    WaveFormatEx header;
    header.formatTag = WaveFormatMpegLayer3;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    // The inverse of KbitPerSec: 128 kbit/s becomes 16000 bytes/s.
    header.avgBytesPerSec = kbitPerSec * 1000 / 8;
    header.blockAlign = 1;
    header.bitsPerSample = 0;
    // The bytes after the 18-byte header, twelve for the 30-byte record, written little-endian at
    // the offsets below.
    std::vector<uint8_t> extra(Mp3FormatSize - WaveFormatExSize);
    // Frame length without padding. At 44100 Hz and 128 kbit/s it is 1152 / 8 * 128 * 1000 / 44100
    // = 18432000 / 44100 = 417 bytes. Both frame sizes are multiples of 8, so dividing by 8 first
    // loses nothing. A zero rate gives 0 rather than a division by zero.
    const uint32_t blockSize =
        samplesPerSec == 0 ? 0
                           : SamplesPerFrame(samplesPerSec) / 8 * kbitPerSec * 1000 / samplesPerSec;
    WriteLe16(&extra[0], 1);  // wID: MPEG
    WriteLe32(&extra[2], paddingFlags);
    WriteLe16(&extra[6], static_cast<uint16_t>(blockSize));
    WriteLe16(&extra[8], 1);      // nFramesPerBlock
    WriteLe16(&extra[10], 1393);  // nCodecDelay
    return FormatRecord::Make(header, std::move(extra));
}

bool Mp3Driver::IsStandardBitRate(uint32_t samplesPerSec, uint32_t kbitPerSec) {
    if (!IsMpegRate(samplesPerSec)) {
        return false;
    }
    const auto rates = BitRates(samplesPerSec);
    return std::find(rates.begin(), rates.end(), kbitPerSec) != rates.end();
}

// The bit rate must be exact: 16001 bytes/s is 128008 bits, not a multiple of 1000, so it is
// refused even though KbitPerSec would truncate it to 128.
bool Mp3Driver::IsUsable(const FormatRecord& format) {
    const WaveFormatEx& h = format.header;
    return h.formatTag == WaveFormatMpegLayer3 && (h.channels == 1 || h.channels == 2) &&
           h.blockAlign >= 1 && h.avgBytesPerSec * 8 % 1000 == 0 &&
           IsStandardBitRate(h.samplesPerSec, KbitPerSec(h));
}

uint32_t Mp3Driver::SamplesPerFrame(uint32_t samplesPerSec) {
    return IsMpeg1Rate(samplesPerSec) ? 1152 : 576;
}

uint32_t Mp3Driver::MaxFrameBytes(uint32_t samplesPerSec, uint32_t kbitPerSec) {
    if (samplesPerSec == 0) {
        return 0;
    }
    // One byte more than MakeFormat's block size, for the padding byte: 418 at 44100 Hz and 128
    // kbit/s.
    return SamplesPerFrame(samplesPerSec) / 8 * kbitPerSec * 1000 / samplesPerSec + 1;
}

CodecResult Mp3Driver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                               FormatRecord& suggestion) const {
    // An MPEG source is decoded, so the suggestion is 16-bit PCM of it; otherwise the only
    // suggestion made is PCM toward MPEG.
    if (IsUsable(source)) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    const WaveFormatEx& h = source.header;
    if (h.formatTag != WaveFormatPcm || request.formatTag != WaveFormatMpegLayer3 ||
        request.bitsPerSample != 0 || !KeepsChannelsAndRate(source, request)) {
        return CodecResult::NotPossible;
    }
    FormatRecord mp3 =
        MakeFormat(h.samplesPerSec, h.channels, SuggestedBitRate(h.samplesPerSec, h.channels));
    // The made record is refused for a PCM rate that is not an MPEG rate or a channel count other
    // than one or two, and the source must also pass IsPcm16Of against it.
    if (!IsUsable(mp3) || !IsPcm16Of(source, mp3)) {
        return CodecResult::NotPossible;
    }
    suggestion = std::move(mp3);
    return CodecResult::Ok;
}

CodecResult Mp3Driver::Query(const FormatRecord& source, const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination);
}

CodecResult Mp3Driver::Open(const FormatRecord& source, const FormatRecord& destination,
                            std::unique_ptr<CodecConverter>& converter) const {
    // Any refusal from Query is returned unchanged, before either library is touched.
    if (const CodecResult check = Query(source, destination); check != CodecResult::Ok) {
        return check;
    }
    if (source.header.formatTag == WaveFormatMpegLayer3) {
        const WaveFormatEx& h = source.header;
        // The decoder takes source one longest frame at a time, for example 418 bytes at 44100 Hz
        // and 128 kbit/s.
        converter = Mp3Decoder::Create(h.samplesPerSec, h.channels,
                                       MaxFrameBytes(h.samplesPerSec, KbitPerSec(h)));
    } else {
        const WaveFormatEx& h = destination.header;
        converter = Mp3Encoder::Create(h.samplesPerSec, h.channels, KbitPerSec(h));
    }
    // Both libraries refuse only for want of memory once the format has passed the checks.
    return converter ? CodecResult::Ok : CodecResult::NoMemory;
}

}  // namespace kora486
