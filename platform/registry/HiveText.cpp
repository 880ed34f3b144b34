/*
 * Converts a hive tree to and from the text of a registry export. Parsing runs through one
 * LineReader a physical line at a time. The last key header sets the current key, and each value
 * line goes to ParseData, which may pull wrapped lines from the same reader. The first fault stops
 * the parse and names its line, and the keys and values read before it stay in the result.
 * Formatting writes the first line, then every key depth first with its values. Each value is
 * written in quoted, dword or hex form, depending on its type and bytes.
 */
#include "platform/registry/HiveText.h"

#include <cstdio>

#include "platform/registry/Registry.h"
#include "platform/registry/Unicode.h"

namespace kora486 {

namespace {

constexpr std::string_view kFirstLine = "Windows Registry Editor Version 5.00";
// The UTF-8 byte order mark is taken off only at the very start of the text, before lines are
// counted, so it never shifts line numbers.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// AppendHexLine keeps every hex line within this many columns, the trailing '\' included.
constexpr size_t kWrapColumn = 80;

// The physical lines of a text, each checked for length and encoding; the line end (LF, or
// CRLF) is not part of a line.
class LineReader {
public:
    // The text is viewed, not copied, so it must outlive the reader.
    explicit LineReader(std::string_view text) : rest_(text) {}

    /// The line's number, 1-based, of the line Next answered last.
    size_t Number() const { return number_; }
    /// Whether Next stopped at a fault of the line it was reading.
    bool Failed() const { return failed_; }

    /// The next line into line: true; false at the end of the text, or on a fault, which is
    /// then in what.
    bool Next(std::string_view& line, std::string& what) {
        // A clean end leaves what untouched and failed_ as the last successful call left it
        // (false), which is how callers tell the end of the text from a fault.
        if (rest_.empty()) {
            return false;
        }
        // Set first so that every early return below reports a fault of this line; only the last
        // step clears it.
        failed_ = true;
        // Counted before any check, so Number() names the bad line when a check fails.
        ++number_;
        const size_t end = rest_.find('\n');
        const size_t length = end == std::string_view::npos ? rest_.size() : end;
        // Allows one byte more for the '\r' of a CRLF end: 65537 bytes before '\n' passes here and
        // fails below unless the last byte is '\r'. Because this runs before the line-end check,
        // an overlong final line without a line end is reported as too long.
        if (length > kMaxHiveLine + 1) {
            what = "a line longer than " + std::to_string(kMaxHiveLine) + " bytes";
            return false;
        }
        if (end == std::string_view::npos) {
            // Every line of a whole file ends with a line end; this one was cut off.
            what = "the last line has no line end (the file is cut short)";
            return false;
        }
        line = rest_.substr(0, length);
        // Consumes the line together with its '\n'.
        rest_.remove_prefix(length + 1);
        // Only one '\r' is dropped, so "a\r\r\n" gives the line "a\r".
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kMaxHiveLine) {
            what = "a line longer than " + std::to_string(kMaxHiveLine) + " bytes";
            return false;
        }
        if (line.find('\0') != std::string_view::npos) {
            what = "a zero byte";
            return false;
        }
        if (!IsValidUtf8(line)) {
            what = "not UTF-8 text";
            return false;
        }
        failed_ = false;
        return true;
    }

private:
    std::string_view rest_;
    size_t number_ = 0;
    bool failed_ = false;
};

// An empty line counts as blank, because find_first_not_of on "" answers npos.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

int HexDigit(char c) {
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

// A number of 1 to 8 hex digits.
std::optional<uint32_t> ParseHexNumber(std::string_view digits) {
    // At most 8 digits, so shifting 4 bits per digit can't overflow uint32_t ("FFFFFFFF" is the
    // largest). An empty string is refused.
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    uint32_t number = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit shifts the number one nibble left: "1A" goes 0, 1, then 0x1A (26).
        number = number << 4 | static_cast<uint32_t>(digit);
    }
    return number;
}

// The quoted string that starts at line[at] (a '"'), with \\ and \" unescaped; at moves past
// the closing quote. Answers what is wrong, or nothing.
std::optional<std::string> ParseQuoted(std::string_view line, size_t& at, std::string& text) {
    // Precondition: line[at] is the opening '"', which is skipped here.
    ++at;
    while (at < line.size()) {
        const char c = line[at++];
        // Success is the empty answer, with at already one past the closing quote.
        if (c == '"') {
            return std::nullopt;
        }
        if (c == '\\') {
            if (at == line.size() || (line[at] != '\\' && line[at] != '"')) {
                return "an escape other than \\\\ or \\\" in a quoted string";
            }
            text += line[at++];
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            return "a control character in a quoted string";
        } else {
            text += c;
        }
    }
    // The line ended before a closing quote.
    return "a quoted string without its closing quote";
}

// Comma-separated bytes of two hex digits each; "" is no bytes.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view list) {
    std::vector<uint8_t> bytes;
    // An empty list is a value of no bytes, as in "hex:".
    if (list.empty()) {
        return bytes;
    }
    // A byte takes three characters ("xx,"), the last only two, so size/3+1 is enough: "01,02" has
    // 5 characters and 2 bytes.
    bytes.reserve(list.size() / 3 + 1);
    size_t at = 0;
    for (;;) {
        // Fewer than two characters left means a byte cut short or a trailing comma: "01," fails
        // here once the comma is consumed.
        if (list.size() - at < 2) {
            return std::nullopt;
        }
        const int high = HexDigit(list[at]);
        const int low = HexDigit(list[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        at += 2;
        if (at == list.size()) {
            return bytes;
        }
        // Anything but a comma between bytes fails, so "01, 02" with a space is refused.
        if (list[at++] != ',') {
            return std::nullopt;
        }
    }
}

bool IsTextType(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The data after "name=" into value (type and data), reading wrapped hex lines from lines.
// Answers what is wrong, or nothing.
std::optional<std::string> ParseData(std::string_view data, LineReader& lines, HiveValue& value) {
    // The quoted form is always REG_SZ, stored with a terminating zero: "abc" gives 61 62 63 00.
    if (data.starts_with('"')) {
        size_t at = 0;
        std::string text;
        if (auto what = ParseQuoted(data, at, text)) {
            return what;
        }
        // The closing quote must end the line; at lands exactly at data.size().
        if (at != data.size()) {
            return "something after the closing quote";
        }
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return std::nullopt;
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = data.substr(6);
        const std::optional<uint32_t> number = ParseHexNumber(digits);
        // Exactly 8 digits are required, so "dword:1" is refused though it parses as a number.
        if (digits.size() != 8 || !number) {
            return "a dword that is not 8 hex digits";
        }
        value.type = REG_DWORD;
        // Stored little-endian: 0x12345678 becomes 78 56 34 12.
        value.data = {static_cast<uint8_t>(*number), static_cast<uint8_t>(*number >> 8),
                      static_cast<uint8_t>(*number >> 16), static_cast<uint8_t>(*number >> 24)};
        return std::nullopt;
    }
    if (data.starts_with("hex:")) {
        value.type = REG_BINARY;
        data.remove_prefix(4);
    } else if (data.starts_with("hex(")) {
        // The type between "hex(" and "):" is read as hex, so "hex(a):" is type 10. "hex():"
        // leaves no digits, which ParseHexNumber refuses.
        const size_t close = data.find("):");
        const std::optional<uint32_t> type = close == std::string_view::npos
                                                 ? std::nullopt
                                                 : ParseHexNumber(data.substr(4, close - 4));
        if (!type) {
            return "a hex type that is not hex(<hex digits>):";
        }
        // Any type number is taken, including ones this file has no name for.
        value.type = *type;
        data.remove_prefix(close + 2);
    } else if (data == "-") {
        return "a value deletion, which a hive does not hold";
    } else {
        return "an unknown kind of value (not \"text\", dword:, hex: or hex(n):)";
    }

    std::string joined;
    std::string what;
    // A trailing '\' continues the value on the next physical line. The '\' is dropped and the
    // next line's leading spaces and tabs are skipped, so "01,02,\" then "  03" join to
    // "01,02,03".
    while (data.ends_with('\\')) {
        joined += data.substr(0, data.size() - 1);
        // A clean end of text leaves what empty, meaning the value ran past the end. Otherwise the
        // reader's own fault is passed on, and lines.Failed() lets ParseHive report that line
        // instead.
        if (!lines.Next(data, what)) {
            return what.empty() ? "a wrapped hex value that goes on past the end of the file"
                                : what;
        }
        // The min handles an all-blank line, where find_first_not_of answers npos.
        data.remove_prefix(std::min(data.find_first_not_of(" \t"), data.size()));
    }
    joined += data;
    std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(joined);
    if (!bytes) {
        return "bad hex bytes (not two hex digits each, separated by commas)";
    }
    // Text types are stored as UTF-8, so their hex bytes must decode as UTF-16LE; a failed decode
    // is a fault.
    if (IsTextType(value.type)) {
        std::optional<std::string> text = Utf16LeToUtf8(*bytes);
        if (!text) {
            return "text of hex(" + std::to_string(value.type) + ") that is not UTF-16LE";
        }
        value.data.assign(text->begin(), text->end());
    } else {
        value.data = std::move(*bytes);
    }
    // A hex(4) value is held to the same 4 bytes as the dword: form.
    if (value.type == REG_DWORD && value.data.size() != 4) {
        return "a hex(4) dword that is not 4 bytes";
    }
    return std::nullopt;
}

// The key path of a header line's inside ("HKEY_CURRENT_USER\Software\Name"). Answers what is
// wrong, or nothing.
std::optional<std::string> ParseKeyPath(std::string_view inside, std::string_view rootName,
                                        KeyPath& path) {
    // A leading '-' is the export syntax for deleting a key.
    if (inside.starts_with('-')) {
        return "a key deletion, which a hive does not hold";
    }
    const size_t slash = inside.find('\\');
    // With no '\', substr takes the whole inside as the root name.
    const std::string_view root = inside.substr(0, slash);
    // A header naming any other root is a fault, so one text holds the keys of a single root.
    if (!SameName(root, rootName)) {
        return "a key of another root than " + std::string(rootName);
    }
    // "[HKEY_CURRENT_USER]" alone names the root itself and leaves path empty.
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = inside.substr(slash + 1);
    // The length is checked on the whole text after the root, before it is split.
    if (rest.size() > kMaxKeyPathBytes) {
        return "a key path longer than " + std::to_string(kMaxKeyPathBytes) + " bytes";
    }
    for (;;) {
        const size_t next = rest.find('\\');
        const std::string_view name = rest.substr(0, next);
        // Empty names come from "\\" inside a path or a trailing '\', and IsValidKeyName refuses
        // them.
        if (!IsValidKeyName(name)) {
            return "a key name that is empty, too long or holds a control character";
        }
        path.emplace_back(name);
        if (next == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(next + 1);
    }
}

// Escapes only '\' and '"', the two escapes ParseQuoted undoes: a"b becomes a\"b.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// regedit's wrapping: "xx," per byte, and before a byte that would pass the wrap column, a '\'
// and a new line indented by two spaces.
void AppendHexLine(std::string& out, std::string_view prefix, const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    size_t column = prefix.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Every byte except the last carries a comma.
        const size_t width = i + 1 < bytes.size() ? 3 : 2;
        // Wraps when the byte plus the '\' would pass column 80. At column 77 a 3-wide byte gives
        // 81 and wraps; at 76 it gives 80 and stays. The column > 2 test keeps at least one byte
        // after each fresh two-space indent.
        if (column > 2 && column + width + 1 > kWrapColumn) {
            out += "\\\n  ";
            column = 2;
        }
        // Lowercase digits, high nibble first.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
        if (width == 3) {
            out += ',';
        }
        column += width;
    }
    // A value with no bytes leaves just the prefix, such as "hex:", which ParseHexBytes reads back
    // as no bytes.
    out += '\n';
}

// REG_BINARY has its own "hex:" form; every other type writes its number in lowercase hex, so type
// 10 gives "hex(a):". The longest, "hex(ffffffff):", fits in 16 bytes with its zero.
std::string HexPrefix(uint32_t type) {
    if (type == REG_BINARY) {
        return "hex:";
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
    return prefix;
}

// A REG_SZ that the quoted form gives back exactly: one terminating zero, no other, and no
// character the line form cannot carry.
bool IsQuotable(const std::vector<uint8_t>& data) {
    // Exactly one zero, at the end; a REG_SZ without it can only go out as hex.
    if (data.empty() || data.back() != 0) {
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    return text.find('\0') == std::string_view::npos && !HasControlCharacter(text);
}

void AppendValue(std::string& out, const HiveValue& value) {
    // The empty name is the default value, written with '@'.
    const std::string name = value.name.empty() ? "@=" : '"' + Escape(value.name) + "\"=";
    // A REG_SZ that isn't quotable, or whose quoted line would pass kMaxHiveLine, falls through to
    // the hex form of text types.
    if (value.type == REG_SZ && IsQuotable(value.data)) {
        const std::string_view text(reinterpret_cast<const char*>(value.data.data()),
                                    value.data.size() - 1);
        std::string line = name + '"' + Escape(text) + '"';
        // The reader refuses longer lines; the hex form wraps, so it stays within the limit.
        if (line.size() <= kMaxHiveLine) {
            out += line;
            out += '\n';
            return;
        }
    }
    // Only a 4-byte REG_DWORD takes the dword: form.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // data[3] is cast first because uint8_t promotes to int, and a top byte of 0x80 or more
        // shifted by 24 would not fit in int.
        const uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                static_cast<uint32_t>(value.data[3]) << 24;
        char digits[16];
        // %08x always gives the 8 lowercase digits that ParseData requires.
        std::snprintf(digits, sizeof digits, "%08x", number);
        out += name + "dword:" + digits + '\n';
        return;
    }
    // Text types are held as UTF-8 and written as UTF-16LE hex; a failed conversion writes no
    // bytes.
    if (IsTextType(value.type)) {
        const std::string_view text(reinterpret_cast<const char*>(value.data.data()),
                                    value.data.size());
        AppendHexLine(out, name + HexPrefix(value.type),
                      Utf8ToUtf16Le(text).value_or(std::vector<uint8_t>{}));
        return;
    }
    AppendHexLine(out, name + HexPrefix(value.type), value.data);
}

// Each key's block ends with a blank line.
void AppendKey(std::string& out, const HiveKey& key, const std::string& header) {
    out += '[' + header + "]\n";
    for (const HiveValue& value : key.values) {
        AppendValue(out, value);
    }
    out += '\n';
}

// Depth first, parents before children. Each header carries the full path from the root, because
// every header is read from the root again.
void AppendSubkeys(std::string& out, const HiveKey& key, const std::string& header) {
    for (const HiveKey& subkey : key.subkeys) {
        const std::string path = header + '\\' + subkey.name;
        AppendKey(out, subkey, path);
        AppendSubkeys(out, subkey, path);
    }
}

}  // namespace

ParsedHive ParseHive(std::string_view text, std::string_view rootName) {
    ParsedHive parsed;
    LineReader lines(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
    std::string_view line;
    std::string what;
    // The current key: null until the first valid header, then the key that the last header named.
    HiveKey* key = nullptr;
    // Leaves the loop on the first fault, or when Next fails; in that second case what may hold
    // the reader's fault.
    while (what.empty() && lines.Next(line, what)) {
        const size_t number = lines.Number();
        // Only the first line is checked against kFirstLine; it is never taken as a key or value.
        if (number == 1) {
            if (line != kFirstLine) {
                what = "not a registry file (the first line is not \"" + std::string(kFirstLine) +
                       "\")";
            }
        } else if (IsBlank(line) || line.starts_with(';')) {
            // Blank lines and comments hold nothing.
        } else if (line.starts_with('[')) {
            KeyPath path;
            if (!line.ends_with(']')) {
                what = "a key header without its closing ']'";
            } else if (auto fault = ParseKeyPath(line.substr(1, line.size() - 2), rootName, path)) {
                what = std::move(*fault);
            } else {
                // Each header walks from the root, and SubkeyOrAdd creates missing keys along the
                // way. A header with no values still creates its key, and repeating a header
                // returns to the same key.
                key = &parsed.hive.root;
                for (const std::string& name : path) {
                    key = &key->SubkeyOrAdd(name);
                }
            }
        } else if (line.starts_with('"') || line.starts_with('@')) {
            HiveValue value;
            size_t at = 0;
            if (!key) {
                what = "a value before any key";
            } else if (line.starts_with('@')) {
                // '@' is the default value: its name stays empty and at points at the '=' that
                // must follow. "@x=" fails the check below.
                at = 1;
            } else if (auto fault = ParseQuoted(line, at, value.name)) {
                what = std::move(*fault);
            } else if (!IsValidValueName(value.name)) {
                what = "a value name longer than " + std::to_string(kMaxValueNameBytes) + " bytes";
            }
            if (what.empty() && (at == line.size() || line[at] != '=')) {
                what = "a value name without '=' after it";
            }
            if (what.empty()) {
                // ParseData may consume further lines of a wrapped value, which moves
                // lines.Number() on.
                if (auto fault = ParseData(line.substr(at + 1), lines, value)) {
                    what = std::move(*fault);
                } else {
                    key->SetValue(value.name, value.type, std::move(value.data));
                }
            }
        } else {
            what = "a line that is not a key, a value, a comment or blank";
        }
        if (!what.empty()) {
            // A wrapped value's fault is told at the line it began, unless a line of it is bad.
            parsed.fault = HiveFault{lines.Failed() ? lines.Number() : number, std::move(what)};
            return parsed;
        }
    }
    // Reached when Next failed on the loop test; Number() is then the line it was reading.
    if (!what.empty()) {
        parsed.fault = HiveFault{lines.Number(), std::move(what)};
    } else if (lines.Number() == 0) {
        parsed.fault = HiveFault{
            1, "an empty file, without the first line \"" + std::string(kFirstLine) + "\""};
    }
    return parsed;
}

std::string FormatHive(const Hive& hive, std::string_view rootName) {
    std::string out(kFirstLine);
    out += "\n\n";
    const std::string root(rootName);
    // The root's own block is written only when it has values; its subkeys' headers stand without
    // it.
    if (!hive.root.values.empty()) {
        AppendKey(out, hive.root, root);
    }
    AppendSubkeys(out, hive.root, root);
    return out;
}

}  // namespace kora486
