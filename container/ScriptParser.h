#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ScriptValue.h"

namespace kora486 {

/// What one line of a script asks for.
enum class CommandKind {
    /// A blank line or a comment.
    Nothing,
    /// `Name`: read a property, or call a method that takes no argument.
    Read,
    /// `Name = value`: write a property.
    Write,
    /// `Name(arg, ...)`: call a method, or read a property that takes an argument.
    Call,
    /// `pump SECONDS`: dispatch notifications for that long.
    Pump,
    /// `waitfor EVENT [SECONDS]`: dispatch until that event fires.
    WaitFor,
    /// One of the host's own commands (HostCommandNames), with its words: `save FILE`,
    /// `draw 100 20 meter.ppm`, `page text 202 "12"`. The host checks the words.
    Host,
};

/// The commands the host itself carries out on the control, beside its members.
inline constexpr const char* HostCommandNames[] = {"save", "load",     "dirty",  "page",
                                                   "draw", "activate", "paints", "colors"};

/// One parsed line.
struct ScriptCommand {
    CommandKind kind = CommandKind::Nothing;
    /// The member or event name as written.
    std::string name;
    /// The value of a Write, the arguments of a Call.
    std::vector<ScriptValue> arguments;
    /// How long a Pump or WaitFor dispatches.
    double seconds = 0.0;
    /// The words after a Host command's name: bare, or "quoted" with the string escapes.
    std::vector<std::string> words;

    friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};

/// Why a line could not be read.
struct ScriptSyntaxError {
    std::string message;

    friend bool operator==(const ScriptSyntaxError&, const ScriptSyntaxError&) = default;
};

/// How long `waitfor` dispatches when the line gives no time.
inline constexpr double DefaultWaitSeconds = 10.0;

/// Reads one line of a script (without its line end). `#` outside a string starts a comment.
/// Values are integers (decimal or 0x hex), decimals (2.5, -1e-3), "strings" with the escapes
/// \" \\ \n \t \r \xNN, and byte vectors bytes(0x55 0 255 ...). Keywords are case-insensitive.
/// A host command's words are "strings" or runs of characters without spaces.
std::variant<ScriptCommand, ScriptSyntaxError> ParseScriptLine(std::string_view line);

}  // namespace kora486
