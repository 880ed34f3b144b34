/*
 * Google Test cases for ParseCommandLine and its helpers. A table of argument lists is parsed with
 * DeviceCounts and a fixed clock, and each result is compared whole with the expected CommandLine.
 * Further cases check that the clock is read only when a recording name holds a pattern, and check
 * the error message and the MP3 name rule. PrintTo lets a failed comparison print every field of a
 * CommandLine.
 */
#include "app/commandline/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sonvale {

// How a failed expectation shows a parsed command line.
void PrintTo(const CommandLine& line, std::ostream* stream) {
    // Google Test finds PrintTo by argument-dependent lookup, so it sits in namespace sonvale
    // rather than in the anonymous namespace below.
    std::ostream& out = *stream;
    // Writes an optional field only when it holds a value, so an empty PlayDevice leaves no trace
    // in the output.
    const auto optional = [&](const char* name, const auto& value) {
        if (value) {
            out << ' ' << name << '=' << *value;
        }
    };
    // Start is printed as its number.
    out << "{OpenFile=" << line.OpenFile << " FileName=\"" << line.FileName
        << "\" PlayOnly=" << line.PlayOnly << " IsMp3=" << line.IsMp3
        << " Start=" << static_cast<int>(line.Start);
    optional("PlayDevice", line.PlayDevice);
    optional("RecordDevice", line.RecordDevice);
    optional("RecordTimeLimit", line.RecordTimeLimit);
    out << " QuitAfterPlayback=" << line.QuitAfterPlayback
        << " QuitAfterRecording=" << line.QuitAfterRecording << " Error=" << line.Error << '}';
}

namespace {

// 15 July 2003, 14:05:09.
LocalDateTime Fixed() {
    // Every pattern expectation below is built from these six fields.
    return LocalDateTime{2003, 7, 15, 14, 5, 9};
}

TEST(CommandLineTest, EachFormSaysWhatToOpenWhatStartsAndWhetherToQuit) {
    using S = StartCommand;
    // One row: the arguments, the whole CommandLine expected, and the device counts to parse
    // against.
    struct Case {
        std::vector<std::string> arguments;
        CommandLine expected;
        // With DeviceCounts{2, 0}, /p1 fails, so play numbers are checked against the second
        // count. /r2 fails under {1, 2}, so record numbers are checked against the first. Digits
        // count from 1: /p2 and /r2 select index 1, /R1 selects index 0, and a 0 gives -1.
        DeviceCounts devices = DeviceCounts{2, 2};
    };
    // A rejected play switch leaves OpenFile false but still asks to quit after playback, and a
    // rejected record switch leaves OpenFile false with only Error set. Any other bad form keeps
    // OpenFile true, so a new temporary file opens. A time limit counts in seconds: 0:05:00 gives
    // 300 and the two-part 1:00 gives 3600, so two parts read as hours and minutes. An unreadable
    // time such as soon keeps the file and sets Error but starts nothing.
    const std::vector<Case> cases = {
        // No arguments, or a file alone: open and wait.
        {{}, {}},
        {{"take.wav"}, {.FileName = "take.wav"}},
        {{"/home/me/song.Mp3"}, {.FileName = "/home/me/song.Mp3", .IsMp3 = true}},
        {{"rec*d.wav"}, {.FileName = "rec*d.wav"}},
        {{"/p"}, {.FileName = "/p"}},

        // Play a file, then quit.
        {{"/p", "a.wav"},
         {.FileName = "a.wav", .PlayOnly = true, .Start = S::Play, .QuitAfterPlayback = true}},
        {{"/P", "a.mp3"},
         {.FileName = "a.mp3",
          .PlayOnly = true,
          .IsMp3 = true,
          .Start = S::Play,
          .QuitAfterPlayback = true}},
        {{"/p0", "a.wav"},
         {.FileName = "a.wav",
          .PlayOnly = true,
          .Start = S::Play,
          .PlayDevice = -1,
          .QuitAfterPlayback = true}},
        {{"/p2", "a.wav"},
         {.FileName = "a.wav",
          .PlayOnly = true,
          .Start = S::Play,
          .PlayDevice = 1,
          .QuitAfterPlayback = true}},
        {{"/play", "a.wav"},
         {.FileName = "a.wav", .PlayOnly = true, .Start = S::Play, .QuitAfterPlayback = true}},
        {{"/p3", "a.wav"}, {.OpenFile = false, .QuitAfterPlayback = true, .Error = true}},
        {{"/p1", "a.wav"},
         {.OpenFile = false, .QuitAfterPlayback = true, .Error = true},
         DeviceCounts{2, 0}},
        {{"/p/", "a.wav"}, {.OpenFile = false, .QuitAfterPlayback = true, .Error = true}},
        {{"/pa", "a.wav"}, {.OpenFile = false, .QuitAfterPlayback = true, .Error = true}},
        {{"/p\xC3\xA9", "a.wav"}, {.OpenFile = false, .QuitAfterPlayback = true, .Error = true}},

        // Record into a file named by a pattern.
        {{"/r", "rec*d-*t.wav"}, {.FileName = "rec20030715-140509.wav", .Start = S::Record}},
        {{"/R1", "take.wav"}, {.FileName = "take.wav", .Start = S::Record, .RecordDevice = 0}},
        {{"/r0", "take.wav"}, {.FileName = "take.wav", .Start = S::Record, .RecordDevice = -1}},
        {{"/r2", "take.wav"}, {.FileName = "take.wav", .Start = S::Record, .RecordDevice = 1}},
        {{"/r2", "take.wav"}, {.OpenFile = false, .Error = true}, DeviceCounts{1, 2}},
        {{"/r3", "take.wav"}, {.OpenFile = false, .Error = true}},
        {{"/r", "song.mp3"}, {.FileName = "song.mp3", .IsMp3 = true, .Start = S::Record}},
        {{"/r", "song-*t.MP3"}, {.FileName = "song-140509.MP3", .IsMp3 = true, .Start = S::Record}},
        {{"/r", "take.mp*3"}, {.FileName = "take.mp3", .Start = S::Record}},

        // Record for a time, then quit.
        {{"/r", "take.wav", "0:05:00"},
         {.FileName = "take.wav",
          .Start = S::Record,
          .RecordTimeLimit = 300.0,
          .QuitAfterRecording = true}},
        {{"/R2", "d*a.wav", "1:00"},
         {.FileName = "d15.wav",
          .Start = S::Record,
          .RecordDevice = 1,
          .RecordTimeLimit = 3600.0,
          .QuitAfterRecording = true}},
        {{"/r", "take.wav", "soon"}, {.FileName = "take.wav", .Error = true}},
        {{"/r4", "take.wav", "0:05:00"}, {.OpenFile = false, .Error = true}},

        // Anything else: a new temporary file and the error.
        {{"/x", "a.wav"}, {.Error = true}},
        {{"-p", "a.wav"}, {.Error = true}},
        {{"/", "a.wav"}, {.Error = true}},
        {{"", "a.wav"}, {.Error = true}},
        {{"a.wav", "b.wav"}, {.Error = true}},
        {{"/p", "a.wav", "0:05:00"}, {.Error = true}},
        {{"/x", "a.wav", "0:05:00"}, {.Error = true}},
        {{"/r", "a.wav", "0:05:00", "more"}, {.Error = true}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            // Each argument is shown in brackets, so an empty argument appears as [] in a failure.
            line += " [" + argument + "]";
        }
        SCOPED_TRACE("arguments" + line);
        // Passing Fixed as the clock makes each pattern expand to the same digits on every run. A
        // pattern expands only after /r or /R, so rec*d.wav opened alone stays as typed. IsMp3 is
        // judged on the name as typed, so take.mp*3 expands to take.mp3 yet is not MP3.
        EXPECT_EQ(ParseCommandLine(c.arguments, c.devices, Fixed), c.expected);
    }
}

TEST(CommandLineTest, TheClockIsReadOnlyForAPatternAndThenOnce) {
    int reads = 0;
    const LocalClock counting = [&] {
        ++reads;
        return Fixed();
    };
    const std::vector<std::string> open = {"take.wav"};
    // A plain file name never calls the clock.
    ParseCommandLine(open, DeviceCounts{}, counting);
    EXPECT_EQ(reads, 0);
    // Six pattern tokens in one name share a single clock read, so their digits cannot come from
    // two different instants.
    const std::vector<std::string> record = {"/r", "*y*m*a*h*n*s.wav"};
    EXPECT_EQ(ParseCommandLine(record, DeviceCounts{}, counting).FileName, "20030715140509.wav");
    EXPECT_EQ(reads, 1);
}

TEST(CommandLineTest, TheErrorMessage) {
    EXPECT_EQ(CommandLineErrorMessage(),
              (Message{"Sonvale", "Error in command line parameters", MessageIcon::Error,
                       MessageButtons::Ok, MessageAnswer::Ok}));
}

TEST(CommandLineTest, AnMp3NameHasTheExtensionMp3InAnyCase) {
    // Only the extension of the final path part counts, in any letter case. .mp3 alone qualifies,
    // while dir.mp3/, song.mp33 and song.mp3.wav do not.
    const std::vector<std::pair<std::string, bool>> cases = {{"song.mp3", true},
                                                             {"song.MP3", true},
                                                             {"/a/b.c/song.mP3", true},
                                                             {".mp3", true},
                                                             {"song.mp3.wav", false},
                                                             {"song.wav", false},
                                                             {"mp3", false},
                                                             {"song.mp", false},
                                                             {"song.mp33", false},
                                                             {"dir.mp3/song", false},
                                                             {"dir.mp3/", false},
                                                             {"", false},
                                                             {"song.", false},
                                                             {"song.m\xC3\xA9"
                                                              "3",
                                                              false}};
    for (const auto& [name, mp3] : cases) {
        EXPECT_EQ(IsMp3FileName(name), mp3) << name;
    }
}

}  // namespace
}  // namespace sonvale
