#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kora486 {

/// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
/// U+10FFFF. Zero bytes are allowed (they are U+0000).
bool IsValidUtf8(std::string_view text);

/// Whether the text holds a control character other than tab (a byte below 0x20).
bool HasControlCharacter(std::string_view text);

/// The UTF-16LE bytes of well-formed UTF-8 text; nothing when the text is not well-formed.
std::optional<std::vector<uint8_t>> Utf8ToUtf16Le(std::string_view text);

/// The UTF-8 text of UTF-16LE bytes; nothing for an odd count or an unpaired surrogate. The
/// conversion is the inverse of Utf8ToUtf16Le, so text survives a round through UTF-16 unchanged.
std::optional<std::string> Utf16LeToUtf8(const std::vector<uint8_t>& bytes);

}  // namespace kora486
