/*
 * Converts between UTF-8 and UTF-16LE and checks text against the registry's rules. DecodeUtf8 is
 * the one strict decoder: IsValidUtf8 and Utf8ToUtf16Le both walk text with it, so they accept
 * exactly the same inputs. AppendUtf8 is the encoder that the UTF-16 reader uses. The decoder
 * refuses surrogate code points and the UTF-16 reader demands paired surrogates, so each direction
 * yields only scalar values that the other can encode.
 */
#include "platform/registry/Unicode.h"

namespace kora486 {

namespace {

// Decodes the code point at text[at], moving at past it; nothing when the bytes there are not
// a well-formed UTF-8 sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at) {
    // Callers keep at below text.size(). at moves only on success, so a failure leaves it at the
    // bad byte.
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    // The lead's high bits give the length and its payload bits. smallest is the least value that
    // needs this length, so overlong forms such as C0 80 (which decodes to 0) fail below.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) or F8..FF cannot start a sequence.
        return std::nullopt;
    }
    if (text.size() - at < length) {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // F4 90 80 80 decodes to 0x110000 and fails the upper bound; ED A0 80 decodes to the surrogate
    // 0xD800 and fails the range test.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    at += length;
    return code;
}

// Encodes one scalar value no higher than 0x10FFFF; for example, 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Writes one 16-bit unit, low byte first.
void AppendUnit(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        if (!DecodeUtf8(text, at)) {
            return false;
        }
    }
    return true;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Bytes from 0x80 up do not count, and neither does 0x7F, so the bytes of multi-byte UTF-8
        // never trip this.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<uint8_t>> Utf8ToUtf16Le(std::string_view text) {
    std::vector<uint8_t> out;
    // Two output bytes per input byte always suffice: sequences of one to three bytes give two,
    // and four bytes give four.
    out.reserve(text.size() * 2);
    size_t at = 0;
    while (at < text.size()) {
        const std::optional<char32_t> code = DecodeUtf8(text, at);
        if (!code) {
            return std::nullopt;
        }
        if (*code < 0x10000) {
            AppendUnit(out, *code);
        } else {
            // For U+1F600 the offset is 0xF600, which gives the high unit 0xD83D and the low unit
            // 0xDE00.
            const char32_t offset = *code - 0x10000;
            AppendUnit(out, 0xD800 | (offset >> 10));
            AppendUnit(out, 0xDC00 | (offset & 0x3FF));
        }
    }
    return out;
}

std::optional<std::string> Utf16LeToUtf8(const std::vector<uint8_t>& bytes) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = bytes[i] | (bytes[i + 1] << 8);
        // A low surrogate with no high one before it is unpaired.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Both bytes of the next unit must exist. The i += 2 below, together with the loop's
            // own step, skips the whole pair.
            if (i + 3 >= bytes.size()) {
                return std::nullopt;
            }
            const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::nullopt;
            }
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace kora486
