#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/Hive.h"

namespace kora486 {

/// The registry-export text form of a hive (regedit's "Windows Registry Editor Version 5.00"):
/// a header line, a blank line, then each key as "[ROOT\path]" followed by its values, one a
/// line, and a blank line. Pure: no files.

/// The longest line the reader takes, line end aside.
inline constexpr size_t kMaxHiveLine = 65536;

/// Where a hive text stops making sense: the 1-based line and what is wrong there.
struct HiveFault {
    size_t line = 0;
    std::string what;
};

/// A hive as far as its text parses: the keys and values before the first fault.
struct ParsedHive {
    Hive hive;
    std::optional<HiveFault> fault;
};

/// Reads the text of the hive of rootName ("HKEY_CURRENT_USER"). Takes LF or CRLF line ends,
/// a UTF-8 byte order mark, ';' comment lines, and hex values wrapped with '\' or not.
ParsedHive ParseHive(std::string_view text, std::string_view rootName);

/// The text of a hive, which ParseHive reads back as the same hive. Every key below the root is
/// written, empty or not; the root only when it holds values. Hex lines wrap at 80 columns.
std::string FormatHive(const Hive& hive, std::string_view rootName);

}  // namespace kora486
