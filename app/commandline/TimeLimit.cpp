/*
 * Parses a typed time limit by moving one cursor, `at`, through the trimmed text. Each reader
 * advances it only over what it accepts, and a result comes only when the cursor ends exactly at
 * the end of the text.
 */
#include "app/commandline/TimeLimit.h"

#include <cstddef>

namespace sonvale {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1 to maxDigits digits at `at` into `value` and counts them into `digits`.
bool ReadNumber(std::string_view text, size_t& at, size_t maxDigits, int& value, size_t& digits) {
    value = 0;
    digits = 0;
    while (at < text.size() && IsDigit(text[at])) {
        // A digit beyond the limit fails at once instead of ending the number, so "123:00" is
        // rejected rather than read as 12 hours.
        if (++digits > maxDigits) {
            return false;
        }
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    // No digits at all is a failure, so ":30" and "1:" are rejected.
    return digits > 0;
}

bool ReadSeparator(std::string_view text, size_t& at, char separator) {
    if (at < text.size() && text[at] == separator) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

std::optional<double> ParseTimeLimit(std::string_view text) {
    // Only spaces and tabs are trimmed.
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    size_t at = 0;
    size_t digits = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int fraction = 0;
    size_t fractionDigits = 0;
    if (!ReadNumber(text, at, 2, hours, digits) || !ReadSeparator(text, at, ':') ||
        !ReadNumber(text, at, 2, minutes, digits)) {
        return std::nullopt;
    }
    // The fraction is tried only after seconds, so in "1:30.5" the cursor stops at the dot and the
    // end check below rejects it.
    if (ReadSeparator(text, at, ':')) {
        if (!ReadNumber(text, at, 2, seconds, digits)) {
            return std::nullopt;
        }
        if (ReadSeparator(text, at, '.') && !ReadNumber(text, at, 3, fraction, fractionDigits)) {
            return std::nullopt;
        }
    }
    // Trailing text such as "1:30x" leaves the cursor short of the end. Ranges are checked only
    // here, since two digits allow up to 99.
    if (at != text.size() || hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    // Indexed by the count of fraction digits, 0 to 3: "1:02:03.5" gives 3600 + 120 + 3 + 5/10 =
    // 3723.5, and with no fraction the count 0 divides a zero fraction by 1.
    constexpr double Scale[] = {1.0, 10.0, 100.0, 1000.0};
    return hours * 3600.0 + minutes * 60.0 + seconds + fraction / Scale[fractionDigits];
}

}  // namespace sonvale
