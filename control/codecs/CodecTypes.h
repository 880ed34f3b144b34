#pragma once

#include <cstdint>

namespace kora486 {

/// Result of every codec call. The numbers are those of the Windows audio compression manager
/// (MMRESULT), so a caller that maps them to its own codes can keep its tables: 0 is success,
/// anything else a refusal.
enum class CodecResult : uint32_t {
    Ok = 0,
    Error = 1,          ///< unspecified failure
    InvalidHandle = 5,  ///< a header used with a stream it was not prepared on
    NoMemory = 7,
    NotSupported = 8,       ///< the service lacks the feature (no format chooser registered)
    InvalidFlag = 10,       ///< a flag outside those the call knows
    InvalidParameter = 11,  ///< a malformed format record or buffer length
    BadFormat = 32,         ///< a format record no driver accepts
    NotPossible = 512,      ///< no driver converts between the two formats, or no suggestion
    Busy = 513,             ///< a header is still prepared
    Unprepared = 514,       ///< a header converted or unprepared without being prepared
    Cancelled = 515,        ///< the user cancelled the format chooser
};

/// Flags of a conversion call.
inline constexpr uint32_t ConvertWholeBlocks = 0x04;  ///< convert whole source blocks only
inline constexpr uint32_t ConvertStart = 0x10;        ///< first call of a stream: reset state
inline constexpr uint32_t ConvertEnd = 0x20;          ///< last call: flush partial blocks
inline constexpr uint32_t ConvertKnownFlags = ConvertWholeBlocks | ConvertStart | ConvertEnd;

/// Flags of a format suggestion: which fields of the destination record the caller has preset
/// and the suggestion must keep.
inline constexpr uint32_t SuggestKeepTag = 0x10000;
inline constexpr uint32_t SuggestKeepChannels = 0x20000;
inline constexpr uint32_t SuggestKeepSampleRate = 0x40000;
inline constexpr uint32_t SuggestKeepBitsPerSample = 0x80000;
inline constexpr uint32_t SuggestKnownFlags =
    SuggestKeepTag | SuggestKeepChannels | SuggestKeepSampleRate | SuggestKeepBitsPerSample;

/// What a conversion took and gave: the caller carries the source bytes not used over to the
/// next call.
struct ConvertCounts {
    uint32_t sourceUsed = 0;
    uint32_t destinationUsed = 0;
};

/// The fields a suggestion must keep; 0 leaves a field to the driver.
struct SuggestRequest {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint16_t bitsPerSample = 0;
};

}  // namespace kora486
