/*
 * Converts GUIDs to and from the 8-4-4-4-12 hex text form. GuidToString always writes it braced
 * and in upper case. ParseGuid accepts the form with or without braces and in either case, checks
 * the dash positions, then reads each field with ReadHex.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace kora486 {

namespace {

int HexValue(char c) {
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

// Reads `digits` hex digits at `at`; false if any is not one.
bool ReadHex(std::string_view text, size_t at, size_t digits, uint32_t* value) {
    // The caller must keep at plus digits within text. For example, "1A" gives 1, then 1 shifted
    // left 4 OR 10, which is 0x1A; value is written only on success.
    uint32_t result = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) {
            return false;
        }
        result = result << 4 | static_cast<uint32_t>(digit);
    }
    *value = result;
    return true;
}

}  // namespace

std::string GuidToString(const Guid& guid) {
    // Holds the 38 characters of the braced form plus the terminating NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

std::optional<Guid> ParseGuid(std::string_view text) {
    // Braces are stripped only as a pair, so a leading brace without a closing one fails.
    if (!text.empty() && text.front() == '{') {
        if (text.back() != '}') {
            return std::nullopt;
        }
        text = text.substr(1, text.size() - 2);
    }
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return std::nullopt;
    }
    Guid guid;
    uint32_t value = 0;
    if (!ReadHex(text, 0, 8, &guid.data1)) {
        return std::nullopt;
    }
    if (!ReadHex(text, 9, 4, &value)) {
        return std::nullopt;
    }
    guid.data2 = static_cast<uint16_t>(value);
    if (!ReadHex(text, 14, 4, &value)) {
        return std::nullopt;
    }
    guid.data3 = static_cast<uint16_t>(value);
    // The first two bytes sit before the dash at 23, and the remaining six run from 24 in steps of
    // two.
    const size_t byteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, byteAt[i], 2, &value)) {
            return std::nullopt;
        }
        guid.data4[i] = static_cast<uint8_t>(value);
    }
    return guid;
}

}  // namespace kora486
