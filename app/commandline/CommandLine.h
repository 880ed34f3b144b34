#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commandline/LocalClock.h"
#include "app/messages/MessageBoxes.h"
#include "app/settings/AppSettings.h"

namespace sonvale {

/// What starts once the file is open.
enum class StartCommand { None, Play, Record };

/// What the program's arguments ask of it at start-up, in the order the window carries it out:
/// take the devices into the settings, open the file (or a new temporary file), write the time
/// limit, start, and show the error message last.
///
/// The arguments take these forms:
///   (none)                     a new temporary file
///   FILE                       open the file
///   /p[D] FILE                 open the file play-only, play it, quit when playback stops
///   /r[D] PATTERN              open or create the file the pattern names, record into it
///   /r[D] PATTERN TIME         the same for at most TIME (h:mm:ss), then quit
/// The switch is the first two characters of the first argument ("/p", "/P", "/r" or "/R"); when
/// that argument is exactly three characters long the third picks the device: "0" the default,
/// "1" the first, and so on. Any other form opens a new temporary file and is an error.
struct CommandLine {
    /// False only after a bad device digit: then no file is opened at all.
    bool OpenFile = true;
    /// The file to open; empty opens a new temporary file.
    std::string FileName = {};
    bool PlayOnly = false;
    /// Open with the MP3 settings.
    bool IsMp3 = false;
    StartCommand Start = StartCommand::None;
    /// A device picked on the command line, for AppSettings.PlayDevice or RecordDevice (-1 the
    /// default device). It reaches the registry only with a later save of the settings.
    std::optional<int32_t> PlayDevice = std::nullopt;
    std::optional<int32_t> RecordDevice = std::nullopt;
    /// The control's RecordTimeLimit in seconds, written after the file is open and before the
    /// recording starts; it stands for this run instead of the saved limit.
    std::optional<double> RecordTimeLimit = std::nullopt;
    /// Quit when playback, or recording, stops. A recording that ends at its time limit (code 13)
    /// or without error (0) then shows no message.
    bool QuitAfterPlayback = false;
    bool QuitAfterRecording = false;
    /// Show CommandLineErrorMessage() once the start-up is done.
    bool Error = false;

    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

/// Reads the program's arguments (without the program's name). The device counts are the
/// control's, for a device digit; the clock dates a recording's file-name pattern.
CommandLine ParseCommandLine(std::span<const std::string> arguments, const DeviceCounts& devices,
                             const LocalClock& clock);

/// "Error in command line parameters", titled "Sonvale", with the error icon.
Message CommandLineErrorMessage();

/// Whether the name's extension (from its last dot, in its last path part) is ".mp3" in any
/// case. A name without an extension is not an MP3 name.
bool IsMp3FileName(std::string_view fileName);

}  // namespace sonvale
