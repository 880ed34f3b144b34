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
    /// `draw WIDTH HEIGHT FILE`: draw the control through IViewObject into a PPM file.
    Draw,
    /// `activate WIDTH HEIGHT`: activate the control in place in a window of that size.
    Activate,
    /// `paints`: print how often the control's window has painted, with and without erase.
    Paints,
    /// `colors`: print the system colour table.
    Colors,
};

/// One parsed line.
struct ScriptCommand {
    CommandKind kind = CommandKind::Nothing;
    /// The member or event name as written.
    std::string name;
    /// The value of a Write, the arguments of a Call.
    std::vector<ScriptValue> arguments;
    /// How long a Pump or WaitFor dispatches.
    double seconds = 0.0;
    /// The size a Draw draws or an Activate gives the window.
    int32_t width = 0;
    int32_t height = 0;
    /// The file a Draw writes.
    std::string file;

    friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};

/// Why a line could not be read.
struct ScriptSyntaxError {
    std::string message;

    friend bool operator==(const ScriptSyntaxError&, const ScriptSyntaxError&) = default;
};

/// How long `waitfor` dispatches when the line gives no time.
inline constexpr double DefaultWaitSeconds = 10.0;

/// The largest width or height `draw` and `activate` take.
inline constexpr int32_t MaxDrawSize = 4096;

/// Reads one line of a script (without its line end). `#` outside a string starts a comment.
/// Values are integers (decimal or 0x hex), decimals (2.5, -1e-3), "strings" with the escapes
/// \" \\ \n \t \r \xNN, and byte vectors bytes(0x55 0 255 ...). Keywords are case-insensitive.
/// A file name is a "string" or a word without spaces.
std::variant<ScriptCommand, ScriptSyntaxError> ParseScriptLine(std::string_view line);

}  // namespace kora486
