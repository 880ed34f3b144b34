#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kora486 {

/// One value of a key. The name "" is the key's default value. Text types (REG_SZ,
/// REG_EXPAND_SZ, REG_MULTI_SZ) hold well-formed UTF-8, with whatever terminating zeros the
/// writer gave; a REG_DWORD holds exactly 4 bytes (little-endian); every other type any bytes.
struct HiveValue {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const HiveValue&) const = default;
};

/// A key with its values and subkeys, each in the order they were added. Names are kept as
/// written and looked up without regard to ASCII case.
struct HiveKey {
    std::string name;
    std::vector<HiveValue> values;
    std::vector<HiveKey> subkeys;

    bool operator==(const HiveKey&) const = default;

    HiveKey* FindSubkey(std::string_view subkeyName);
    const HiveKey* FindSubkey(std::string_view subkeyName) const;
    /// The subkey of that name, added at the end when there is none.
    HiveKey& SubkeyOrAdd(std::string_view subkeyName);
    HiveValue* FindValue(std::string_view valueName);
    const HiveValue* FindValue(std::string_view valueName) const;
    /// Sets a value in place, or adds it at the end when there is none of that name.
    void SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data);
    /// Removes the subkey or value of that name; false when there is none.
    bool RemoveSubkey(std::string_view subkeyName);
    bool RemoveValue(std::string_view valueName);
};

/// The names from a root down to a key; empty for the root itself.
using KeyPath = std::vector<std::string>;

/// One root's tree of keys (HKEY_CURRENT_USER or HKEY_CLASSES_ROOT). The root key has no name.
struct Hive {
    HiveKey root;

    bool operator==(const Hive&) const = default;

    HiveKey* Find(const KeyPath& path);
    const HiveKey* Find(const KeyPath& path) const;
};

/// Whether two names are the same key or value name: ASCII letters compare without case, every
/// other byte exactly (so UTF-8 sequences, whose bytes are all above 0x7F, compare exactly).
bool SameName(std::string_view a, std::string_view b);

/// Whether path begins with prefix, name by name.
bool PathStartsWith(const KeyPath& path, const KeyPath& prefix);

/// Limits that keep every key header and value line of the text form within kMaxHiveLine.
inline constexpr size_t kMaxKeyNameChars = 255;      // code points
inline constexpr size_t kMaxKeyPathBytes = 16383;    // the names joined by '\'
inline constexpr size_t kMaxValueNameBytes = 16383;  // before escaping

/// A key name: 1 to 255 code points of UTF-8, no '\' and no control characters (tab aside).
bool IsValidKeyName(std::string_view name);
/// A value name: UTF-8 of up to 16383 bytes, no control characters (tab aside); "" is allowed.
bool IsValidValueName(std::string_view name);
/// The bytes of a key path joined by '\'.
size_t KeyPathBytes(const KeyPath& path);

}  // namespace kora486
