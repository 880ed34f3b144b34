#include "app/commandline/CommandLine.h"

#include <cstddef>
#include <vector>

#include "app/commandline/FileNamePattern.h"
#include "app/commandline/TimeLimit.h"

namespace sonvale {

namespace {

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How many bytes a UTF-8 sequence with this first byte has; 1 for a byte that starts none.
size_t SequenceLength(char first) {
    const auto byte = static_cast<unsigned char>(first);
    if (byte >= 0xC0 && byte < 0xE0) {
        return 2;
    }
    if (byte >= 0xE0 && byte < 0xF0) {
        return 3;
    }
    if (byte >= 0xF0 && byte < 0xF8) {
        return 4;
    }
    return 1;
}

// The characters of a UTF-8 argument, each as its bytes. A byte that does not start a whole
// sequence counts as a character of its own.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = SequenceLength(text[at]);
        for (size_t i = 1; i < length; ++i) {
            if (at + i >= text.size() || !IsUtf8Continuation(text[at + i])) {
                length = 1;
                break;
            }
        }
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// The code of a character as Characters() splits it.
uint32_t CodePoint(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead;
    }
    uint32_t code = lead & (0x7Fu >> character.size());
    for (size_t i = 1; i < character.size(); ++i) {
        code = code << 6 | (static_cast<unsigned char>(character[i]) & 0x3Fu);
    }
    return code;
}

// What the switch argument says of the device: nothing when it picks none, else the device
// number (-1 the default), or a fault when its digit is out of range.
struct DevicePick {
    bool picks = false;
    bool valid = false;
    int32_t device = -1;
};

DevicePick PickDevice(std::string_view switchArgument, int32_t deviceCount) {
    const std::vector<std::string_view> characters = Characters(switchArgument);
    if (characters.size() != 3) {
        return {};
    }
    const int64_t digit = static_cast<int64_t>(CodePoint(characters[2])) - '0';
    if (digit < 0 || digit > deviceCount) {
        return {true, false, -1};
    }
    return {true, true, static_cast<int32_t>(digit - 1)};
}

}  // namespace

bool IsMp3FileName(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    const std::string_view lastPart =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = lastPart.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = lastPart.substr(dot);
    constexpr std::string_view Mp3 = ".MP3";
    if (extension.size() != Mp3.size()) {
        return false;
    }
    for (size_t i = 0; i < Mp3.size(); ++i) {
        char c = extension[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != Mp3[i]) {
            return false;
        }
    }
    return true;
}

CommandLine ParseCommandLine(std::span<const std::string> arguments, const DeviceCounts& devices,
                             const LocalClock& clock) {
    CommandLine line;
    const size_t n = arguments.size();
    if (n == 0) {
        return line;
    }
    if (n == 1) {
        line.FileName = arguments[0];
        line.IsMp3 = IsMp3FileName(arguments[0]);
        return line;
    }
    if (n >= 4) {
        line.Error = true;
        return line;
    }
    const std::string_view switchArgument = arguments[0];
    const std::string_view switchName = switchArgument.substr(0, 2);
    const bool play = switchName == "/p" || switchName == "/P";
    const bool record = switchName == "/r" || switchName == "/R";

    if (n == 2 && play) {
        // Set before the digit is looked at, so a bad digit still leaves it set.
        line.QuitAfterPlayback = true;
        const DevicePick pick = PickDevice(switchArgument, devices.Playback);
        if (pick.picks && !pick.valid) {
            line.OpenFile = false;
            line.Error = true;
            return line;
        }
        if (pick.picks) {
            line.PlayDevice = pick.device;
        }
        line.FileName = arguments[1];
        line.PlayOnly = true;
        line.IsMp3 = IsMp3FileName(arguments[1]);
        line.Start = StartCommand::Play;
        return line;
    }
    if (!record) {
        line.Error = true;
        return line;
    }

    const DevicePick pick = PickDevice(switchArgument, devices.Record);
    if (pick.picks && !pick.valid) {
        line.OpenFile = false;
        line.Error = true;
        return line;
    }
    if (pick.picks) {
        line.RecordDevice = pick.device;
    }
    // The pattern decides about MP3 before its codes are expanded.
    line.FileName = ExpandFileNamePattern(arguments[1], clock);
    line.IsMp3 = IsMp3FileName(arguments[1]);
    if (n == 3) {
        const std::optional<double> limit = ParseTimeLimit(arguments[2]);
        if (!limit) {
            // The file stays open, but nothing records.
            line.Error = true;
            return line;
        }
        line.RecordTimeLimit = *limit;
        line.QuitAfterRecording = true;
    }
    line.Start = StartCommand::Record;
    return line;
}

Message CommandLineErrorMessage() {
    return Message{"Sonvale", "Error in command line parameters", MessageIcon::Error,
                   MessageButtons::Ok, MessageAnswer::Ok};
}

}  // namespace sonvale
