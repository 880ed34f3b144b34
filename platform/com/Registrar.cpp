/*
 * Registration scripts are applied to the class root. Registering wipes each replaced subtree and
 * then creates each entry's key and writes its text value. Unregistering wipes the replaced
 * subtrees again, then walks every entry key and each of its ancestor paths, deepest first,
 * deleting a key only when it has no subkeys. Kept keys and keys under replaced ones are skipped.
 * Key names are compared ignoring case, and a key that is already missing never counts as a
 * failure, so unregistering twice succeeds.
 */
#include "platform/com/Registrar.h"

#include <algorithm>
#include <cctype>

#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"

namespace kora486 {

namespace {

// True only for keys strictly below `parent`: the key is longer, a backslash follows the prefix,
// and the prefix matches ignoring case. "CLSID\X" is below "clsid"; "CLSIDX" and "CLSID" are not.
bool IsBelow(const std::string& key, const std::string& parent) {
    return key.size() > parent.size() && key[parent.size()] == '\\' &&
           std::equal(parent.begin(), parent.end(), key.begin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

bool SameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

LSTATUS WriteEntry(const RegistrarEntry& entry) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, entry.key.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // A keyOnly entry only makes sure the key exists; the status of creating it is returned.
    if (!entry.keyOnly) {
        // Text values are stored with their terminating NUL.
        status = RegSetValueEx(key, entry.name.empty() ? nullptr : entry.name.c_str(), 0, REG_SZ,
                               reinterpret_cast<const uint8_t*>(entry.value.c_str()),
                               static_cast<uint32_t>(entry.value.size() + 1));
    }
    // The key is closed whether or not the value write failed, and that write's status is the
    // result.
    RegCloseKey(key);
    return status;
}

LSTATUS DeleteTree(const std::string& path) {
    const LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
    // A missing tree counts as success, so replacing a key that was never written does not stop
    // registration.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Deletes a key that nothing else hangs below; one with subkeys of its own stays.
LSTATUS DeleteIfLeaf(const std::string& path) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    char name[256];
    uint32_t size = sizeof name;
    // Any answer but "no more items" counts as a subkey, an enumeration error included, and that
    // keeps the key.
    const bool hasSubkeys = RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                            ERROR_NO_MORE_ITEMS;
    RegCloseKey(key);
    if (hasSubkeys) {
        return ERROR_SUCCESS;
    }
    status = RegDeleteKey(HKEY_CLASSES_ROOT, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

HResult RegisterScript(const RegistrarScript& script) {
    // Replaced keys are wiped first, so the entries then write into empty subtrees.
    for (const std::string& key : script.replacedKeys) {
        if (const LSTATUS status = DeleteTree(key); status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
    }
    for (const RegistrarEntry& entry : script.entries) {
        if (const LSTATUS status = WriteEntry(entry); status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
    }
    return S_OK;
}

HResult UnregisterScript(const RegistrarScript& script) {
    for (const std::string& key : script.replacedKeys) {
        if (const LSTATUS status = DeleteTree(key); status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
    }
    // Every key the entries name, with the parents they made, deepest first.
    std::vector<std::string> keys;
    for (const RegistrarEntry& entry : script.entries) {
        // For "A\B\C" this collects "A\B\C", "A\B" and "A". The loop stops when rfind answers npos
        // or 0, so a leading backslash never yields an empty path.
        for (size_t end = entry.key.size(); end != std::string::npos && end > 0;
             end = entry.key.rfind('\\', end - 1)) {
            keys.push_back(entry.key.substr(0, end));
        }
    }
    // Keys with more backslashes come first, so children go before parents and a parent becomes a
    // leaf in time to be deleted. The stable sort keeps equal depths in entry order.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    // Shared parents are collected once per entry, and this list makes each one be tried only
    // once.
    std::vector<std::string> done;
    for (const std::string& key : keys) {
        const auto matches = [&key](const std::string& other) { return SameKey(key, other); };
        const auto below = [&key](const std::string& other) { return IsBelow(key, other); };
        // Keys below a replaced key were already removed with its tree.
        if (std::any_of(done.begin(), done.end(), matches) ||
            std::any_of(script.keptKeys.begin(), script.keptKeys.end(), matches) ||
            std::any_of(script.replacedKeys.begin(), script.replacedKeys.end(), below)) {
            continue;
        }
        done.push_back(key);
        if (const LSTATUS status = DeleteIfLeaf(key); status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
    }
    return S_OK;
}

}  // namespace kora486
