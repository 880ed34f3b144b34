/*
 * Shared helpers for codec drivers: a display name built from a format header, and the Query and
 * Suggest logic for a codec that converts only between its own formats and 16-bit PCM of the same
 * channels and rate.
 */
#include "codecs/CodecDriver.h"

#include <cstdio>

namespace kora486 {

std::string CodecDriver::StandardFormatName(const WaveFormatEx& format) {
    char text[96];
    // Only one and two channels get a word; any other count, zero included, is printed as a
    // number.
    const char* channels = format.channels == 1 ? "Mono" : format.channels == 2 ? "Stereo" : "";
    if (*channels != '\0') {
        // The rate goes out as whole kHz plus a three-digit remainder: 44100 gives "44.100" and
        // 8000 gives "8.000".
        std::snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %s", format.samplesPerSec / 1000,
                      format.samplesPerSec % 1000, unsigned{format.bitsPerSample}, channels);
    } else {
        std::snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %u Channels",
                      format.samplesPerSec / 1000, format.samplesPerSec % 1000,
                      unsigned{format.bitsPerSample}, unsigned{format.channels});
    }
    return text;
}

bool CodecDriver::IsPcm16Of(const FormatRecord& pcm, const FormatRecord& codec) {
    return pcm.IsPcm16() && pcm.header.channels == codec.header.channels &&
           pcm.header.samplesPerSec == codec.header.samplesPerSec;
}

bool CodecDriver::KeepsChannelsAndRate(const FormatRecord& source, const SuggestRequest& request) {
    return (request.channels == 0 || request.channels == source.header.channels) &&
           (request.samplesPerSec == 0 || request.samplesPerSec == source.header.samplesPerSec);
}

CodecResult CodecDriver::QueryCodecAndPcm(const FormatRecord& source,
                                          const FormatRecord& destination) const {
    // The side that CheckFormat accepts decides which side must be PCM, so two formats of the
    // driver's own are never converted into each other.
    if (CheckFormat(source) == CodecResult::Ok) {
        return IsPcm16Of(destination, source) ? CodecResult::Ok : CodecResult::NotPossible;
    }
    if (CheckFormat(destination) == CodecResult::Ok) {
        return IsPcm16Of(source, destination) ? CodecResult::Ok : CodecResult::NotPossible;
    }
    return CodecResult::NotPossible;
}

CodecResult CodecDriver::SuggestPcm16Of(const FormatRecord& codec, const SuggestRequest& request,
                                        FormatRecord& suggestion) {
    // Zero request fields leave the choice open; a non-zero tag other than PCM, or bits other than
    // 16, rules the suggestion out.
    if (!KeepsChannelsAndRate(codec, request) ||
        (request.formatTag != 0 && request.formatTag != WaveFormatPcm) ||
        (request.bitsPerSample != 0 && request.bitsPerSample != 16)) {
        return CodecResult::NotPossible;
    }
    suggestion = FormatRecord::Pcm(codec.header.channels, codec.header.samplesPerSec, 16);
    return CodecResult::Ok;
}

}  // namespace kora486
