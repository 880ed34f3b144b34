/*
 * Describes GSM 6.10 records to the codec framework and opens converters for them. IsUsable is the
 * single gate for CheckFormat, FramesPerBlock and both branches of Suggest. Open runs Query first,
 * then makes a fresh WAV49 libgsm state and hands it to a decoder or encoder chosen by the source
 * tag. GsmConverter owns that state: State marks it used, and Reset replaces a used state with a
 * new one, since the old one cannot be rewound.
 */
#include "codecs/drivers/GsmDriver.h"

#include <gsm.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "codecs/drivers/GsmDecoder.h"
#include "codecs/drivers/GsmEncoder.h"

namespace kora486 {

namespace {

constexpr std::array<uint16_t, 1> GsmTags = {WaveFormatGsm610};

// The control's sampling rates; GSM itself is rate-blind, so any of them plays and records.
constexpr std::array<uint32_t, 12> AcceptedRates = {6000,  8000,  11025, 16000, 22050, 32000,
                                                    44100, 48000, 64000, 88200, 96000, 192000};

// The rates the classic codec offers.
constexpr std::array<uint32_t, 4> OfferedRates = {8000, 11025, 22050, 44100};

// The byte rate is rate × 65 / 320, truncated: 8000 Hz gives 1625, and 11025 Hz gives 2239 (from
// 2239.45).
uint32_t GsmBytesPerSec(uint32_t samplesPerSec) {
    return static_cast<uint32_t>(uint64_t{samplesPerSec} * GsmBlockBytes / GsmSamplesPerBlock);
}

}  // namespace

void GsmStateDeleter::operator()(gsm_state* state) const {
    gsm_destroy(state);
}

// The option is set only when gsm_create succeeded; a null state is returned as it is, and callers
// report NoMemory.
GsmState MakeGsmWav49State() {
    GsmState state(gsm_create());
    if (state) {
        int wav49 = 1;
        gsm_option(state.get(), GSM_OPT_WAV49, &wav49);
    }
    return state;
}

GsmConverter::GsmConverter(GsmState state, uint32_t sourceBlockBytes,
                           uint32_t destinationBlockBytes)
    : BlockConverter(sourceBlockBytes, destinationBlockBytes), state_(std::move(state)) {}

gsm_state* GsmConverter::State() {
    used_ = true;
    return state_.get();
}

// A state that has not coded anything is as fresh as a new one, so it is kept.
CodecResult GsmConverter::Reset() {
    if (!used_) {
        return CodecResult::Ok;
    }
    // A stream that starts again starts from silence, as a fresh converter would.
    GsmState fresh = MakeGsmWav49State();
    if (!fresh) {
        return CodecResult::NoMemory;
    }
    // The old state is replaced only once a new one exists; if creation fails, the old one stays
    // and used_ stays true, so the next Reset tries again.
    state_ = std::move(fresh);
    used_ = false;
    return CodecResult::Ok;
}

std::span<const uint16_t> GsmDriver::Tags() const {
    return GsmTags;
}

std::string_view GsmDriver::TagName(uint16_t tag) const {
    return tag == WaveFormatGsm610 ? "GSM 6.10" : "";
}

std::string GsmDriver::FormatName(const FormatRecord& format) const {
    const WaveFormatEx& h = format.header;
    char text[64];
    // For example, 11025 Hz prints as "11.025 kHz"; any channel count other than 1 prints as
    // Stereo.
    std::snprintf(text, sizeof text, "%u.%03u kHz, %s", h.samplesPerSec / 1000,
                  h.samplesPerSec % 1000, h.channels == 1 ? "Mono" : "Stereo");
    return text;
}

CodecResult GsmDriver::CheckFormat(const FormatRecord& format) const {
    return IsUsable(format) ? CodecResult::Ok : CodecResult::BadFormat;
}

uint32_t GsmDriver::FramesPerBlock(const FormatRecord& format) const {
    return IsUsable(format) ? GsmSamplesPerBlock : 0;
}

std::vector<FormatRecord> GsmDriver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (tag == WaveFormatGsm610) {
        // Only the four offered rates are listed, although IsUsable accepts more; any other tag
        // gives an empty list.
        for (const uint32_t rate : OfferedRates) {
            formats.push_back(MakeFormat(rate));
        }
    }
    return formats;
}

FormatRecord GsmDriver::MakeFormat(uint32_t samplesPerSec) {
    WaveFormatEx header;
    header.formatTag = WaveFormatGsm610;
    header.channels = 1;
    header.samplesPerSec = samplesPerSec;
    header.avgBytesPerSec = GsmBytesPerSec(samplesPerSec);
    header.blockAlign = GsmBlockBytes;
    header.bitsPerSample = 0;
    // 320 is stored little-endian as the bytes 0x40, 0x01.
    return FormatRecord::Make(header, {GsmSamplesPerBlock & 0xFF, GsmSamplesPerBlock >> 8});
}

bool GsmDriver::IsUsable(const FormatRecord& format) {
    const WaveFormatEx& h = format.header;
    if (h.formatTag != WaveFormatGsm610 || h.channels != 1 || h.blockAlign != GsmBlockBytes) {
        return false;
    }
    if (std::find(AcceptedRates.begin(), AcceptedRates.end(), h.samplesPerSec) ==
        AcceptedRates.end()) {
        return false;
    }
    // Writers round the byte rate either way; the block is what fixes it.
    const uint32_t bytesPerSec = GsmBytesPerSec(h.samplesPerSec);
    // One either side is allowed: at 11025 Hz the computed 2239 accepts 2238 to 2240.
    if (h.avgBytesPerSec + 1 < bytesPerSec || h.avgBytesPerSec > bytesPerSec + 1) {
        return false;
    }
    // wSamplesPerBlock must say 320; a record without it means the same layout.
    return format.extra.size() < 2 ||
           (format.extra[0] | format.extra[1] << 8) == static_cast<int>(GsmSamplesPerBlock);
}

CodecResult GsmDriver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                               FormatRecord& suggestion) const {
    // A usable GSM source is decoded, so the suggestion is 16-bit PCM of it; otherwise the source
    // is treated as PCM to encode.
    if (IsUsable(source)) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    if (request.formatTag != WaveFormatGsm610 || request.bitsPerSample != 0 ||
        !KeepsChannelsAndRate(source, request)) {
        return CodecResult::NotPossible;
    }
    FormatRecord gsm = MakeFormat(source.header.samplesPerSec);
    // IsUsable rejects rates outside the accepted list, such as 12000 Hz; IsPcm16Of tests the
    // source against the GSM record just made.
    if (!IsUsable(gsm) || !IsPcm16Of(source, gsm)) {
        return CodecResult::NotPossible;
    }
    suggestion = std::move(gsm);
    return CodecResult::Ok;
}

CodecResult GsmDriver::Query(const FormatRecord& source, const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination);
}

CodecResult GsmDriver::Open(const FormatRecord& source, const FormatRecord& destination,
                            std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult check = Query(source, destination); check != CodecResult::Ok) {
        return check;
    }
    GsmState state = MakeGsmWav49State();
    if (!state) {
        return CodecResult::NoMemory;
    }
    // Query has passed, so a GSM source means decoding and anything else means encoding.
    if (source.header.formatTag == WaveFormatGsm610) {
        converter = std::make_unique<GsmDecoder>(std::move(state));
    } else {
        converter = std::make_unique<GsmEncoder>(std::move(state));
    }
    return CodecResult::Ok;
}

}  // namespace kora486
