#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonvale {

/// The user's settings, as the program holds them while it runs. Each field is kept in the
/// registry under its own name; the initialisers are the defaults of a first run.
struct AppSettings {
    bool ShowOnStartup = true;
    /// Of new files: rate in Hz, 1 mono or 2 stereo, and the format code (16, 8, 106 A-law,
    /// 107 mu-law, or 100 for the compressed format AcmFormat describes).
    int32_t SampleRate = 44100;
    int32_t Channels = 2;
    int32_t BitsPerSample = 16;
    std::vector<uint8_t> AcmFormat = std::vector<uint8_t>(1, 0);
    /// The format of MP3 files, and its row in the MP3 format list (from 1).
    std::vector<uint8_t> MP3Format = std::vector<uint8_t>(32, 0);
    int32_t MP3FormatIndex = 1;
    /// Tones at the start and end of a recording and the recording time limit, in seconds.
    double PreTone = 0.0;
    double PostTone = 0.0;
    double MaxRecord = 0.0;
    bool UseMaxRecord = false;
    /// The tray icon's one-click action, 0 to 4.
    int32_t DefaultItem = 0;
    /// Device numbers; -1 is the default device.
    int32_t RecordDevice = -1;
    int32_t PlayDevice = -1;
    bool UseVox = false;
    bool UseInsertMode = false;
    /// 0 left, 1 right, 2 both.
    int32_t VoxChannel = 2;
    /// dB levels, and the seconds of quiet before VOX pauses.
    double VoxPauseLevel = -15.0;
    double VoxRestartLevel = -10.0;
    double VoxPauseTime = 1.0;
    /// Open existing files play-only.
    bool ReadOnly = false;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

/// The registry key of the settings, under HKEY_CURRENT_USER.
inline constexpr const char* SettingsKeyPath = "Software\\Tolvenmark\\Sonvale";

/// The longest AcmFormat or MP3Format the registry keeps: loading reads through a buffer of
/// this size.
inline constexpr size_t MaxFormatBytes = 512;

/// The shortest of each: a shorter value loads padded with zeros.
inline constexpr size_t MinAcmFormatBytes = 1;
inline constexpr size_t MinMP3FormatBytes = 32;

/// The control's counts of recording and playback devices, which saved and typed device numbers
/// must stay below.
struct DeviceCounts {
    int32_t Record = 0;
    int32_t Playback = 0;
};

}  // namespace sonvale
