/*
 * Implements lookup and editing of an in-memory registry tree. Names are matched by SameName,
 * which folds only ASCII letters, and each key keeps its subkeys and values in vectors that are
 * searched from the front, so the first match wins. Hive::Find walks a KeyPath down from the root
 * one name at a time. The validity checks and KeyPathBytes measure names against the limits the
 * header sets.
 */
#include "platform/registry/Hive.h"

#include <algorithm>

#include "platform/registry/Unicode.h"

namespace kora486 {

namespace {

char FoldAscii(char c) {
    // Only A to Z fold: 'A' becomes 'a', while bytes of UTF-8 sequences stay as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename Items>
auto FindNamed(Items& items, std::string_view name) {
    return std::find_if(items.begin(), items.end(),
                        [name](const auto& item) { return SameName(item.name, name); });
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    // Folding never changes length, so sizes are compared first: "Key" and "KEY" go on to the byte
    // check, "Key" and "Keys" stop here.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

bool PathStartsWith(const KeyPath& path, const KeyPath& prefix) {
    // An empty prefix matches every path; {"Software"} matches {"software", "x"}.
    return path.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), path.begin(),
                      [](const std::string& a, const std::string& b) { return SameName(a, b); });
}

HiveKey* HiveKey::FindSubkey(std::string_view subkeyName) {
    const auto found = FindNamed(subkeys, subkeyName);
    return found == subkeys.end() ? nullptr : &*found;
}

const HiveKey* HiveKey::FindSubkey(std::string_view subkeyName) const {
    const auto found = FindNamed(subkeys, subkeyName);
    return found == subkeys.end() ? nullptr : &*found;
}

HiveKey& HiveKey::SubkeyOrAdd(std::string_view subkeyName) {
    if (HiveKey* found = FindSubkey(subkeyName)) {
        return *found;
    }
    // push_back may reallocate the vector, so pointers or references to sibling subkeys taken
    // earlier no longer hold after an add.
    subkeys.push_back(HiveKey{std::string(subkeyName), {}, {}});
    return subkeys.back();
}

HiveValue* HiveKey::FindValue(std::string_view valueName) {
    const auto found = FindNamed(values, valueName);
    return found == values.end() ? nullptr : &*found;
}

const HiveValue* HiveKey::FindValue(std::string_view valueName) const {
    const auto found = FindNamed(values, valueName);
    return found == values.end() ? nullptr : &*found;
}

void HiveKey::SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data) {
    if (HiveValue* found = FindValue(valueName)) {
        found->type = type;
        found->data = std::move(data);
    } else {
        // As with subkeys, adding may move the other values, so pointers from FindValue taken
        // before this call no longer hold.
        values.push_back(HiveValue{std::string(valueName), type, std::move(data)});
    }
}

bool HiveKey::RemoveSubkey(std::string_view subkeyName) {
    const auto found = FindNamed(subkeys, subkeyName);
    if (found == subkeys.end()) {
        return false;
    }
    subkeys.erase(found);
    return true;
}

bool HiveKey::RemoveValue(std::string_view valueName) {
    const auto found = FindNamed(values, valueName);
    if (found == values.end()) {
        return false;
    }
    values.erase(found);
    return true;
}

HiveKey* Hive::Find(const KeyPath& path) {
    HiveKey* key = &root;
    for (const std::string& name : path) {
        // An empty path skips the loop and returns the root itself; the first missing name ends
        // the walk.
        key = key->FindSubkey(name);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

const HiveKey* Hive::Find(const KeyPath& path) const {
    // Shares the non-const walk; the result is handed back as const, so nothing is changed through
    // it.
    return const_cast<Hive*>(this)->Find(path);
}

bool IsValidKeyName(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos || HasControlCharacter(name) ||
        !IsValidUtf8(name)) {
        return false;
    }
    // In well-formed UTF-8 every code point has exactly one byte that is not 10xxxxxx.
    const auto chars = std::count_if(name.begin(), name.end(), [](char c) {
        // Counts lead bytes only: "é" is C3 A9, where C3 counts and A9, a continuation byte, does
        // not, so it is one code point.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return static_cast<size_t>(chars) <= kMaxKeyNameChars;
}

bool IsValidValueName(std::string_view name) {
    // The empty name passes, since it is the key's default value.
    return name.size() <= kMaxValueNameBytes && !HasControlCharacter(name) && IsValidUtf8(name);
}

size_t KeyPathBytes(const KeyPath& path) {
    // One separator between each pair of names: {"A", "BC"} gives 1 + 1 + 2 = 4 bytes, the length
    // of "A\BC".
    size_t bytes = path.empty() ? 0 : path.size() - 1;
    for (const std::string& name : path) {
        bytes += name.size();
    }
    return bytes;
}

}  // namespace kora486
