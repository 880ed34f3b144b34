/*
 * Turns one line of a script into a ScriptCommand or a syntax error. LineReader walks the line
 * with one position, skipping white space before most tokens, treating '#' as the start of a
 * comment and keeping only the first error it meets. ParseScriptLine reads the leading name and
 * picks the command's kind from it: a Host command with plain words, pump, waitfor, a write with
 * '=', a call with '(' or else a read. Values are quoted strings with escapes, decimal or hex
 * integers, reals, or bytes(...).
 */
#include "ScriptParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace kora486 {
namespace {

// Names use ASCII letters, digits and '_' only, and may not start with a digit.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// An ASCII-only comparison that ignores case; lengths must match, so "Pump" equals "pump" but
// "pumps" does not.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A thrown-free reader over one line: every Read* answers nothing and leaves `error` set when
// the text there is not what it should be.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::string error;

    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) {
            ++pos_;
        }
    }
    bool AtEnd() {
        SkipSpace();
        // A '#' ends the line's content, so everything after it counts as a comment.
        return pos_ == text_.size() || text_[pos_] == '#';
    }
    bool Take(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char Peek() {
        SkipSpace();
        // '\0' at the end matches none of the characters callers look for.
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    std::string_view Rest() {
        SkipSpace();
        return text_.substr(pos_);
    }

    std::optional<std::string> ReadName() {
        SkipSpace();
        if (pos_ == text_.size() || !IsNameStart(text_[pos_])) {
            return Fail("expected a name at \"" + Shown(Rest()) + "\"");
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<ScriptValue> ReadValue() {
        const char c = Peek();
        if (c == '"') {
            auto text = ReadString();
            return text ? std::optional<ScriptValue>(std::move(*text)) : std::nullopt;
        }
        // A leading sign, point or digit goes to ReadNumber, so ".5" and "+3" are numbers while
        // "-x" fails inside it.
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            return ReadNumber();
        }
        if (IsNameStart(c)) {
            const size_t start = pos_;
            const auto word = ReadName();
            // A name is a value only when it is the word bytes, in any case, followed by '(';
            // otherwise the position goes back so the error shows the whole word.
            if (word && SameWord(*word, "bytes") && Peek() == '(') {
                return ReadBytes();
            }
            pos_ = start;
            // Drops any message from the attempt so the "expected a value" message below is the
            // one kept.
            error.clear();
        }
        return Fail("expected a value at \"" + Shown(Rest()) + "\"");
    }

    /// A "quoted" string, or the characters up to the next space or comment.
    std::optional<std::string> ReadWord() {
        // Unquoted text stops at a space or '#', so "a#b" gives "a"; ParseScriptLine calls this
        // only when AtEnd is false, so there the unquoted word is never empty.
        if (Peek() == '"') {
            return ReadString();
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '#') {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<double> ReadSeconds(std::string_view command) {
        const auto value = ReadValue();
        if (!value) {
            // When ReadValue fails, a command name replaces its message with one about seconds;
            // with an empty name the value's own message stays.
            error = command.empty() ? error : std::string(command) + " needs a number of seconds";
            return std::nullopt;
        }
        double seconds = -1.0;
        if (const auto* integer = std::get_if<int64_t>(&*value)) {
            seconds = static_cast<double>(*integer);
        } else if (const auto* real = std::get_if<double>(&*value)) {
            seconds = *real;
        } else {
            return Fail(std::string(command) + " needs a number of seconds");
        }
        // A day is far beyond any script's wait and keeps the time arithmetic in range.
        if (!(seconds >= 0.0 && seconds <= 86400.0)) {
            return Fail(std::string(command) + " needs a number of seconds from 0 to 86400");
        }
        return seconds;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;

    // Only the first failure is kept, so the message names where reading first went wrong; callers
    // that want a later message clear `error` first.
    std::nullopt_t Fail(std::string message) {
        if (error.empty()) {
            error = std::move(message);
        }
        return std::nullopt;
    }

    static std::string Shown(std::string_view rest) {
        constexpr size_t limit = 20;
        // A rest of 25 characters is shown as its first 20 followed by "...".
        return rest.size() > limit ? std::string(rest.substr(0, limit)) + "..." : std::string(rest);
    }

    std::optional<ScriptValue> ReadNumber() {
        const size_t start = pos_;
        // The token runs over everything a number can hold, so that "12abc" is one bad number
        // and not 12 followed by junk.
        while (pos_ < text_.size() &&
               (IsNameChar(text_[pos_]) || text_[pos_] == '.' ||
                ((text_[pos_] == '-' || text_[pos_] == '+') &&
                 (pos_ == start || text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
            ++pos_;
        }
        // Signs join the token only at its start or right after an e or E, so "1e-5" is one token
        // while "3-4" stops before the '-' and leaves "-4" to be refused as trailing text.
        const std::string_view token = text_.substr(start, pos_ - start);
        std::string_view digits = token;
        bool negative = false;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        // Hex needs a digit after the prefix; "0x" alone falls to the decimal path and fails on
        // the x. The sign applies after parsing, so "-0x10" is -16, and any magnitude above
        // INT64_MAX is out of range even with a minus.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            uint64_t magnitude = 0;
            const auto* end = digits.data() + digits.size();
            const auto [ptr, ec] = std::from_chars(digits.data() + 2, end, magnitude, 16);
            if (ec == std::errc::result_out_of_range ||
                (ec == std::errc() && magnitude > uint64_t{INT64_MAX})) {
                return Fail("number out of range: " + std::string(token));
            }
            if (ec != std::errc() || ptr != end) {
                return Fail("not a number: " + std::string(token));
            }
            const auto value = static_cast<int64_t>(magnitude);
            return ScriptValue(negative ? -value : value);
        }
        // A leading '+' is skipped because from_chars does not take it, while a '-' stays for
        // from_chars to read.
        const auto* begin = token.data() + (token.size() > 0 && token[0] == '+' ? 1 : 0);
        const auto* end = token.data() + token.size();
        int64_t integer = 0;
        const auto [intEnd, intError] = std::from_chars(begin, end, integer);
        // Integers come first: "42" and "-7" become int64_t, while "1.5" stops at the point and
        // goes on to the real path.
        if (intError == std::errc() && intEnd == end) {
            return ScriptValue(integer);
        }
        // A run of digits too large for int64_t is an error, not a double.
        if (intError == std::errc::result_out_of_range && intEnd == end) {
            return Fail("number out of range: " + std::string(token));
        }
        // Only digits, a point and an exponent: from_chars would also take "inf" and "nan".
        for (const char c : digits) {
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' ||
                  c == '+')) {
                return Fail("not a number: " + std::string(token));
            }
        }
        double real = 0.0;
        const auto [realEnd, realError] = std::from_chars(begin, end, real);
        if (realError == std::errc::result_out_of_range) {
            return Fail("number out of range: " + std::string(token));
        }
        // "1.2.3" reads as 1.2 and fails here because realEnd stops before the second point.
        if (realError != std::errc() || realEnd != end || !std::isfinite(real)) {
            return Fail("not a number: " + std::string(token));
        }
        return ScriptValue(real);
    }

    std::optional<std::string> ReadString() {
        // Entered only with pos_ on a quote, since ReadValue and ReadWord check for it first.
        ++pos_;  // the opening quote
        std::string text;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return text;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            // A backslash as the last character ends the loop, and the missing closing quote is
            // reported.
            if (pos_ == text_.size()) {
                break;
            }
            const char escaped = text_[pos_++];
            switch (escaped) {
                case '"':
                case '\\':
                    text += escaped;
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 'x': {
                    // Exactly two hex digits follow \x: "\x41" adds one byte of 4 × 16 + 1 = 65.
                    const int high = pos_ < text_.size() ? HexDigit(text_[pos_]) : -1;
                    const int low = pos_ + 1 < text_.size() ? HexDigit(text_[pos_ + 1]) : -1;
                    if (high < 0 || low < 0) {
                        return Fail("\\x in a string needs two hex digits");
                    }
                    text += static_cast<char>(high * 16 + low);
                    pos_ += 2;
                    break;
                }
                default:
                    return Fail(std::string("unknown escape \\") + escaped + " in a string");
            }
        }
        return Fail("string without its closing quote");
    }

    std::optional<ScriptValue> ReadBytes() {
        // Consumes the '(' that ReadValue peeked at.
        Take('(');
        ByteVector vector;
        while (!Take(')')) {
            if (AtEnd()) {
                return Fail("bytes( without its closing )");
            }
            // ReadNumber is called directly because AtEnd has already skipped the space; a quote
            // or a name inside the parentheses comes out as a bad token.
            const auto value = ReadNumber();
            const auto* integer = value ? std::get_if<int64_t>(&*value) : nullptr;
            if (!integer || *integer < 0 || *integer > 255) {
                // Clears ReadNumber's own message so that one message covers every bad element,
                // such as bytes(300) or bytes(-1).
                error.clear();
                return Fail("bytes() holds integers from 0 to 255");
            }
            vector.bytes.push_back(static_cast<uint8_t>(*integer));
            // The comma is optional, so "bytes(1 2 3)" and "bytes(1, 2,)" are both accepted.
            Take(',');
        }
        return ScriptValue(std::move(vector));
    }
};

// Turns the reader's first recorded message into the syntax error the parser returns.
std::variant<ScriptCommand, ScriptSyntaxError> Failed(LineReader& reader) {
    return ScriptSyntaxError{reader.error};
}

}  // namespace

std::variant<ScriptCommand, ScriptSyntaxError> ParseScriptLine(std::string_view line) {
    LineReader reader(line);
    ScriptCommand command;
    // An empty or comment-only line yields a default-constructed command.
    if (reader.AtEnd()) {
        return command;
    }
    const auto name = reader.ReadName();
    if (!name) {
        return Failed(reader);
    }
    command.name = *name;

    // Host command names match in any case and are stored in their listed spelling, so
    // HostCommands sees one form; the rest of the line becomes words, quoted or not.
    const auto host = std::find_if(std::begin(HostCommandNames), std::end(HostCommandNames),
                                   [&](const char* word) { return SameWord(command.name, word); });
    if (host != std::end(HostCommandNames)) {
        command.kind = CommandKind::Host;
        command.name = *host;
        while (!reader.AtEnd()) {
            auto word = reader.ReadWord();
            if (!word) {
                return Failed(reader);
            }
            command.words.push_back(std::move(*word));
        }
        return command;
    }
    if (SameWord(command.name, "pump")) {
        command.kind = CommandKind::Pump;
        // pump carries no name, only its seconds.
        command.name.clear();
        const auto seconds = reader.ReadSeconds("pump");
        if (!seconds) {
            return Failed(reader);
        }
        command.seconds = *seconds;
    } else if (SameWord(command.name, "waitfor")) {
        command.kind = CommandKind::WaitFor;
        const auto event = reader.ReadName();
        if (!event) {
            // The event must be a name; without the optional seconds DefaultWaitSeconds applies.
            return ScriptSyntaxError{"waitfor needs an event name"};
        }
        command.name = *event;
        command.seconds = DefaultWaitSeconds;
        if (!reader.AtEnd()) {
            const auto seconds = reader.ReadSeconds("waitfor");
            if (!seconds) {
                return Failed(reader);
            }
            command.seconds = *seconds;
        }
    } else if (reader.Take('=')) {
        command.kind = CommandKind::Write;
        const auto value = reader.ReadValue();
        if (!value) {
            return Failed(reader);
        }
        command.arguments.push_back(*value);
    } else if (reader.Take('(')) {
        command.kind = CommandKind::Call;
        if (!reader.Take(')')) {
            do {
                const auto value = reader.ReadValue();
                if (!value) {
                    return Failed(reader);
                }
                command.arguments.push_back(*value);
            } while (reader.Take(','));
            // A list such as "f(1 2)" ends up here, because the values are not separated by
            // commas.
            if (!reader.Take(')')) {
                return ScriptSyntaxError{"expected , or ) at \"" + std::string(reader.Rest()) +
                                         "\""};
            }
        }
    } else {
        command.kind = CommandKind::Read;
    }

    // Any leftover text other than a comment is an error; for a bare read it names the property,
    // so "x y" reports unexpected "y" after x.
    if (!reader.AtEnd()) {
        return ScriptSyntaxError{
            "unexpected \"" + std::string(reader.Rest()) + "\" after " +
            (command.kind == CommandKind::Read ? command.name : "the command")};
    }
    return command;
}

}  // namespace kora486
