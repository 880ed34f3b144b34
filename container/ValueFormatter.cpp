/*
 * Turns a ScriptValue into text in the script's own notation. FormatValue visits the variant and
 * hands reals, strings and byte vectors to one helper each; empty, integer and opaque values are
 * written inline.
 */
#include "ValueFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace kora486 {
namespace {

// The shortest digits that read back as the same value, in the type the value has: a level of
// -12.0412 dB as a float prints as that, not as the 17 digits of its double.
template <typename Real>
std::string FormatReal(Real value) {
    // These are handled first because their text has neither a point nor an exponent. Without
    // them, the rule below would turn inf into inf.0.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // A real keeps a point, so that it reads as one.
    if (text.find_first_of(".e") == std::string::npos) {
        // For example, 3.0 comes out of to_chars as 3 and becomes 3.0 here, while 1e+20 already
        // has an exponent and stays as it is.
        text += ".0";
    }
    return text;
}

std::string FormatString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                // The cast keeps bytes of 0x80 and above, which are negative as a signed char, out
                // of this branch, so they pass through unchanged. Other control characters print
                // as, for example, \x1B.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string FormatBytes(const ByteVector& vector) {
    std::string text = "bytes(";
    for (size_t i = 0; i < vector.bytes.size(); ++i) {
        char byte[8];
        // Each byte is written as two uppercase hex digits after 0x, with a space before all but
        // the first. So {0x55, 0} gives bytes(0x55 0x00), and an empty vector gives bytes().
        std::snprintf(byte, sizeof byte, "%s0x%02X", i == 0 ? "" : " ", vector.bytes[i]);
        text += byte;
    }
    return text + ")";
}

}  // namespace

std::string FormatValue(const ScriptValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "(empty)";
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                return FormatReal(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return FormatString(v);
            } else if constexpr (std::is_same_v<T, ByteVector>) {
                return FormatBytes(v);
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "(variant type 0x%04X)", v.vt);
                return text;
            }
        },
        value);
}

}  // namespace kora486
