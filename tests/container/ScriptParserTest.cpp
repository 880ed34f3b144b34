/*
 * Checks ParseScriptLine, which turns one line of a container script into either a ScriptCommand
 * or a ScriptSyntaxError carrying a message. Two table-driven tests feed lines through it: each
 * good line must give a command equal to one built by the helpers below, and each bad line must
 * give an error whose message matches word for word. The expected values show the parser's rules:
 * blank and comment lines are Nothing, whole numbers stay int64_t while decimals and exponents
 * become double, and host keywords match in any case and come out lower-case.
 */
#include "ScriptParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora486 {
namespace {

// Builds the expected command in the order of ScriptCommand's fields: kind, name, arguments,
// seconds, words. The defaults match a line with no arguments, no time and no host words, as a
// plain Read such as "NumSamples" has.
ScriptCommand Command(CommandKind kind, std::string name, std::vector<ScriptValue> arguments = {},
                      double seconds = 0.0, std::vector<std::string> words = {}) {
    return ScriptCommand{kind, std::move(name), std::move(arguments), seconds, std::move(words)};
}

// Host lines carry their words as plain strings in `words`, never as arguments or seconds; for
// example "activate 100 20" gives the name "activate" and the words {"100", "20"}.
ScriptCommand Host(std::string name, std::vector<std::string> words = {}) {
    return Command(CommandKind::Host, std::move(name), {}, 0.0, std::move(words));
}

// Wraps raw bytes as the ByteVector alternative of ScriptValue, so that a bytes(...) value, even
// an empty one, compares equal to the parsed argument.
ScriptValue Bytes(std::vector<uint8_t> bytes) {
    return ByteVector{std::move(bytes)};
}

struct GoodLine {
    std::string line;
    ScriptCommand expected;
};

TEST(ScriptParserTest, ReadsEveryKindOfLine) {
    using K = CommandKind;
    // "#" ends a line even inside an unquoted word, so "/tmp/x#1.ppm" yields "/tmp/x", but not
    // inside quotes. "0x8000000F" stays an int64_t, while "1e4" becomes a double though it is
    // whole. A waitfor without seconds gets DefaultWaitSeconds, and pump leaves the name empty and
    // puts its time in seconds.
    const std::vector<GoodLine> cases = {
        {"", Command(K::Nothing, "")},
        {"   \t ", Command(K::Nothing, "")},
        {"# a comment", Command(K::Nothing, "")},
        {"NumSamples", Command(K::Read, "NumSamples")},
        {"  Status   # what state", Command(K::Read, "Status")},
        {"NumSegments = 0", Command(K::Write, "NumSegments", {int64_t{0}})},
        {"NumSegments=20", Command(K::Write, "NumSegments", {int64_t{20}})},
        {"RecordTimeLimit = 2.5", Command(K::Write, "RecordTimeLimit", {2.5})},
        {"VoxStartLevel = -30", Command(K::Write, "VoxStartLevel", {int64_t{-30}})},
        {"VoxStopLevel = -1e-3", Command(K::Write, "VoxStopLevel", {-1e-3})},
        {"CurrentTimePosition = .5", Command(K::Write, "CurrentTimePosition", {0.5})},
        {"Paused = +1", Command(K::Write, "Paused", {int64_t{1}})},
        {"BackColor = 0x8000000F", Command(K::Write, "BackColor", {int64_t{0x8000000F}})},
        {"SampleRate = 1e4", Command(K::Write, "SampleRate", {1e4})},
        {"OpenNewFile(\"/tmp/a b.wav\")",
         Command(K::Call, "OpenNewFile", {std::string("/tmp/a b.wav")})},
        {"OpenNewFile(\"say \\\"hi\\\" \\\\ \\t\\n\\x41 # not a comment\")",
         Command(K::Call, "OpenNewFile", {std::string("say \"hi\" \\ \t\nA # not a comment")})},
        {"GetLevels()", Command(K::Call, "GetLevels")},
        {"GetLevels ( )", Command(K::Call, "GetLevels")},
        {"RecordDeviceName(-1)", Command(K::Call, "RecordDeviceName", {int64_t{-1}})},
        {"ChooseSpecificAcmFormat(0, \"Format\", 16)",
         Command(K::Call, "ChooseSpecificAcmFormat",
                 {int64_t{0}, std::string("Format"), int64_t{16}})},
        {"AcmFormat = bytes(0x55 0x00 2, 255)",
         Command(K::Write, "AcmFormat", {Bytes({0x55, 0x00, 2, 255})})},
        {"AcmFormat = bytes()", Command(K::Write, "AcmFormat", {Bytes({})})},
        {"AcmFormat = BYTES( 1 )", Command(K::Write, "AcmFormat", {Bytes({1})})},
        {"OpenNewFile(\"\")", Command(K::Call, "OpenNewFile", {std::string()})},
        {"pump 2", Command(K::Pump, "", {}, 2.0)},
        {"Pump 0.25 # a quarter", Command(K::Pump, "", {}, 0.25)},
        {"waitfor PlaybackStopped", Command(K::WaitFor, "PlaybackStopped", {}, DefaultWaitSeconds)},
        {"WAITFOR RecordingStopped 3.5", Command(K::WaitFor, "RecordingStopped", {}, 3.5)},
        {"save /tmp/state.bin", Host("save", {"/tmp/state.bin"})},
        {"LOAD \"/tmp/a b.bin\" # the state", Host("load", {"/tmp/a b.bin"})},
        {"dirty", Host("dirty")},
        {"page text 202 \"1\\\"2\"", Host("page", {"text", "202", "1\"2"})},
        {"draw 100 20 meter.ppm", Host("draw", {"100", "20", "meter.ppm"})},
        {"Draw 1 4096 /tmp/x#1.ppm", Host("draw", {"1", "4096", "/tmp/x"})},
        {"draw 3 3 \"a b.ppm\" # quoted", Host("draw", {"3", "3", "a b.ppm"})},
        {"activate 100 20", Host("activate", {"100", "20"})},
        {"paints", Host("paints")},
        {"COLORS # the table", Host("colors")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = ParseScriptLine(c.line);
        // The streamed text is evaluated only when the assertion fails, and then prints the
        // parser's own message for the line it refused.
        ASSERT_TRUE(std::holds_alternative<ScriptCommand>(parsed))
            << std::get<ScriptSyntaxError>(parsed).message;
        EXPECT_EQ(std::get<ScriptCommand>(parsed), c.expected);
    }
}

struct BadLine {
    std::string line;
    std::string message;
};

TEST(ScriptParserTest, SaysWhatIsWrongWithABadLine) {
    // Messages quote the text where parsing stopped; for example "GetLevels(,)" stops at ",)".
    // Digits that overflow int64_t or double give "number out of range", trailing letters give
    // "not a number", and "inf" is not taken as a value at all.
    const std::vector<BadLine> cases = {
        {"= 5", "expected a name at \"= 5\""},
        {"5", "expected a name at \"5\""},
        {"NumSamples 5", "unexpected \"5\" after NumSamples"},
        {"NumSegments =", "expected a value at \"\""},
        {"NumSegments = 1 2", "unexpected \"2\" after the command"},
        {"NumSegments = abc", "expected a value at \"abc\""},
        {"NumSegments = 12abc", "not a number: 12abc"},
        {"NumSegments = inf", "expected a value at \"inf\""},
        {"NumSegments = 1e999", "number out of range: 1e999"},
        {"NumSegments = 99999999999999999999", "number out of range: 99999999999999999999"},
        {"NumSegments = 0xFFFFFFFFFFFFFFFFF", "number out of range: 0xFFFFFFFFFFFFFFFFF"},
        {"NumSegments = 0xZZ", "not a number: 0xZZ"},
        {"OpenNewFile(\"/tmp/a.wav\"", "expected , or ) at \"\""},
        {"OpenNewFile(\"/tmp/a.wav", "string without its closing quote"},
        {"OpenNewFile(\"\\q\")", "unknown escape \\q in a string"},
        {"OpenNewFile(\"\\x4\")", "\\x in a string needs two hex digits"},
        {"GetLevels(,)", "expected a value at \",)\""},
        {"GetLevels() x", "unexpected \"x\" after the command"},
        {"AcmFormat = bytes(256)", "bytes() holds integers from 0 to 255"},
        {"AcmFormat = bytes(-1)", "bytes() holds integers from 0 to 255"},
        {"AcmFormat = bytes(1.5)", "bytes() holds integers from 0 to 255"},
        {"AcmFormat = bytes(1 2", "bytes( without its closing )"},
        {"pump", "pump needs a number of seconds"},
        {"pump \"2\"", "pump needs a number of seconds"},
        {"pump -1", "pump needs a number of seconds from 0 to 86400"},
        {"pump 1e9", "pump needs a number of seconds from 0 to 86400"},
        {"pump 2 3", "unexpected \"3\" after the command"},
        {"waitfor", "waitfor needs an event name"},
        {"waitfor 5", "waitfor needs an event name"},
        {"waitfor PlaybackStopped soon", "waitfor needs a number of seconds"},
        {"draw 10 10 \"meter.ppm", "string without its closing quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = ParseScriptLine(c.line);
        // ASSERT ends this case before std::get runs, since std::get would throw
        // std::bad_variant_access if the line had parsed into a command.
        ASSERT_TRUE(std::holds_alternative<ScriptSyntaxError>(parsed));
        EXPECT_EQ(std::get<ScriptSyntaxError>(parsed).message, c.message);
    }
}

}  // namespace
}  // namespace kora486
