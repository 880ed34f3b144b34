/*
 * Keeps strings as BSTRs: one malloc'd block holding a 4-byte length, the bytes and a zero
 * terminator, with the BSTR pointing just past the length. SysAllocString builds the block;
 * SysStringLen, SysFreeString and BstrToString step back to the length. Example: "ab" takes 7
 * bytes, length 2, then 'a', 'b', '\0'.
 */
#include "platform/com/Strings.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kora486 {

namespace {

// The length sits in the four bytes before the first character.
constexpr size_t PrefixSize = sizeof(uint32_t);

char* BlockOf(const char* text) {
    // Only valid for a pointer that SysAllocString returned.
    return const_cast<char*>(text) - PrefixSize;
}

}  // namespace

BSTR SysAllocString(std::string_view text) {
    // Keeps the whole block size, prefix and terminator included, within 32 bits.
    if (text.size() > std::numeric_limits<uint32_t>::max() - PrefixSize - 1) {
        return nullptr;
    }
    auto* block = static_cast<char*>(std::malloc(PrefixSize + text.size() + 1));
    if (!block) {
        return nullptr;
    }
    const auto length = static_cast<uint32_t>(text.size());
    // memcpy stores the length with no alignment needed at the block's start.
    std::memcpy(block, &length, PrefixSize);
    if (!text.empty()) {
        std::memcpy(block + PrefixSize, text.data(), text.size());
    }
    block[PrefixSize + text.size()] = '\0';
    return block + PrefixSize;
}

void SysFreeString(BSTR text) {
    if (text) {
        std::free(BlockOf(text));
    }
}

uint32_t SysStringLen(const char* text) {
    if (!text) {
        return 0;
    }
    uint32_t length = 0;
    std::memcpy(&length, BlockOf(text), PrefixSize);
    return length;
}

std::string BstrToString(const char* text) {
    // The stored length, not the terminator, bounds the copy, so embedded zero bytes are kept.
    return std::string(text ? text : "", SysStringLen(text));
}

std::string TakeBstr(BSTR text) {
    std::string result = BstrToString(text);
    SysFreeString(text);
    return result;
}

}  // namespace kora486
