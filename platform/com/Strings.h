#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kora486 {

/// A caller-owned string: UTF-8 bytes with their length kept in front and a terminating zero
/// behind, so it may hold zero bytes and still be passed as a C string. Null is the empty string.
/// Whoever receives one from a call frees it with SysFreeString.
using BSTR = char*;

/// A new string holding `text`; null only when memory runs out.
BSTR SysAllocString(std::string_view text);
/// Frees a string; null is allowed.
void SysFreeString(BSTR text);
/// The string's length in bytes; 0 for null.
uint32_t SysStringLen(const char* text);
/// The string as a std::string ("" for null).
std::string BstrToString(const char* text);
/// The string as a std::string ("" for null), freeing it: for a string a call handed over.
std::string TakeBstr(BSTR text);

}  // namespace kora486
