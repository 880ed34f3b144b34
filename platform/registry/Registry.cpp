/*
 * Implements part of the Win32 registry API over two hive files, one for each predefined root.
 * Every call takes the mutex of the one Registry object and checks the handle against the two
 * static root keys and the set of handles it allocated. It then reads the key's hive through
 * HiveFile::Current, or edits it inside HiveFile::Change with a callback that finds the key again
 * by path. A handle holds only a root and a path, so each call looks its key up afresh. Deletions
 * mark affected open handles, so their later calls answer ERROR_KEY_DELETED. The files' folder
 * comes from environment variables or the password database.
 */
#include "platform/registry/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/registry/Hive.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/Unicode.h"

namespace kora486 {

// Selects which of the two hive files a handle's path lives in.
enum class RegistryRoot { ClassesRoot, CurrentUser };

/// An open key: its root and the path to it. The key is looked up again on every call, so a
/// key deleted by another process is noticed; deleted stays set once it was.
struct RegistryKey {
    RegistryRoot root;
    // The names from the root down, spelled as the hive stores them when the key was opened or
    // created.
    KeyPath path;
    // Set once, at open, from the access mask; calls that change the hive refuse with
    // ERROR_ACCESS_DENIED when it is false.
    bool mayWrite = true;
    // Once set, it stays set: every later call on the handle answers ERROR_KEY_DELETED.
    bool deleted = false;
};

namespace {

// The predefined roots: their path is empty, so they are never deleted.
RegistryKey classesRootKey{RegistryRoot::ClassesRoot, {}, true, false};
// A root handle has an empty path. RegDeleteKey refuses an empty target, and RegDeleteTree on a
// root keeps the root, so MarkDeleted never marks these.
RegistryKey currentUserKey{RegistryRoot::CurrentUser, {}, true, false};

// The largest data RegSetValueEx takes, 1 MiB.
constexpr uint32_t kMaxValueBytes = 1u << 20;
constexpr REGSAM kDelete = 0x10000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
// A handle opened with any of these bits may write; one opened with none of them only reads.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kDelete | kMaximumAllowed | kGenericAll | kGenericWrite;

// The registry's own state: one lock for every call, the open handles, the two hive files.
struct Registry {
    // Held for the whole of every API call, so handles and both files are never used by two
    // threads at once.
    std::mutex mutex;
    // Handles from Open, allocated with new, owned here until RegCloseKey deletes them.
    std::unordered_set<RegistryKey*> handles;
    HiveFile classesRootFile{"HKEY_CLASSES_ROOT"};
    HiveFile currentUserFile{"HKEY_CURRENT_USER"};

    // Checked before any handle is dereferenced; the static roots are open without being in the
    // set.
    bool IsOpen(HKEY key) const {
        return key == &classesRootKey || key == &currentUserKey ||
               (key != nullptr && handles.contains(key));
    }
    HiveFile& FileOf(const RegistryKey& key) {
        return key.root == RegistryRoot::ClassesRoot ? classesRootFile : currentUserFile;
    }
    HKEY Open(RegistryRoot root, KeyPath path, REGSAM access) {
        // New handles start writable or not from the access mask, and never deleted.
        auto* key = new RegistryKey{root, std::move(path), (access & kWriteRights) != 0};
        handles.insert(key);
        return key;
    }
    // Marks every handle of that root at or below path (strictly below when keepPath) deleted.
    void MarkDeleted(RegistryRoot root, const KeyPath& path, bool keepPath) {
        // Deleting A\B marks handles on A\B and A\B\C; with keepPath only A\B\C is marked.
        for (RegistryKey* key : handles) {
            if (key->root == root && PathStartsWith(key->path, path) &&
                (!keepPath || key->path.size() > path.size())) {
                key->deleted = true;
            }
        }
    }
};

Registry& TheRegistry() {
    // Built on first use, so the hive files' objects exist only once a registry call runs.
    static Registry registry;
    return registry;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as "", the same as an empty one.
    return value ? value : "";
}

// "A\B\C" as names; null or "" is no names; nothing for an empty name or a leading '\'. One
// trailing '\' is allowed, as Win32 allows it.
std::optional<KeyPath> SplitSubKey(const char* subKey) {
    KeyPath path;
    // No subKey means the key itself: an empty path.
    if (subKey == nullptr || *subKey == '\0') {
        return path;
    }
    std::string_view rest(subKey);
    // "A\B\" gives A and B. "A\B\\" still ends in an empty name once one '\' is dropped, and a
    // leading "\A" starts with one, so both answer nothing.
    if (rest.ends_with('\\')) {
        rest.remove_suffix(1);
    }
    for (;;) {
        const size_t next = rest.find('\\');
        const std::string_view name = rest.substr(0, next);
        if (name.empty()) {
            return std::nullopt;
        }
        path.emplace_back(name);
        if (next == std::string_view::npos) {
            return path;
        }
        rest.remove_prefix(next + 1);
    }
}

KeyPath Joined(const KeyPath& base, const KeyPath& more) {
    KeyPath path = base;
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// The handle's key in a hive about to be changed; marks the handle deleted and answers null
// when the key is gone.
HiveKey* Resolve(RegistryKey& key, Hive& hive) {
    // Used inside Change callbacks on the hive being edited, which may differ from what an earlier
    // read saw.
    HiveKey* found = hive.Find(key.path);
    if (!found) {
        key.deleted = true;
    }
    return found;
}

// The handle's key as its file holds it now, to read; null with the status saying why when
// there is none. A hive with a fault was read only in part, so a key missing from it is not
// known to be deleted: it may come back when the file is mended.
const HiveKey* KeyToRead(Registry& registry, RegistryKey& key, LSTATUS& status) {
    // The sticky flag answers without touching the file.
    if (key.deleted) {
        status = ERROR_KEY_DELETED;
        return nullptr;
    }
    const HiveState& state = registry.FileOf(key).Current(RegistryFolder());
    const HiveKey* found = state.hive.Find(key.path);
    if (!found) {
        // Only a hive read without a fault proves the key gone; otherwise the handle stays live
        // and the call answers ERROR_FILE_NOT_FOUND.
        key.deleted = state.fault.empty();
        status = key.deleted ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    }
    return found;
}

bool IsTextType(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string_view ValueName(const char* name) {
    return name ? std::string_view(name) : std::string_view();
}

// Copies a name with its zero into a buffer of *size bytes; *size becomes the name's length, or
// on ERROR_MORE_DATA the size needed.
LSTATUS CopyName(const std::string& text, char* buffer, uint32_t* size) {
    // The buffer needs room for the zero: "Run" needs 4. With *size 3 the call answers
    // ERROR_MORE_DATA and sets *size to 4; with 4 it copies and sets *size to 3.
    if (*size < text.size() + 1) {
        *size = static_cast<uint32_t>(text.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = static_cast<uint32_t>(text.size());
    return ERROR_SUCCESS;
}

// Copies data as RegQueryValueEx does: data null answers the size only.
LSTATUS CopyData(const HiveValue& value, uint32_t* type, uint8_t* data, uint32_t* size) {
    // The type is written even when the data doesn't fit.
    if (type) {
        *type = value.type;
    }
    const auto needed = static_cast<uint32_t>(value.data.size());
    LSTATUS status = ERROR_SUCCESS;
    // Callers have made sure size is not null whenever data isn't.
    if (data) {
        if (*size < needed) {
            status = ERROR_MORE_DATA;
        } else if (needed > 0) {
            std::memcpy(data, value.data.data(), needed);
        }
    }
    // *size becomes the full length both on success and on ERROR_MORE_DATA, so a caller can retry
    // with a buffer that size.
    if (size) {
        *size = needed;
    }
    return status;
}

}  // namespace

// The predefined handles are the addresses of the two static keys, which IsOpen accepts without a
// set lookup.
HKEY const HKEY_CLASSES_ROOT = &classesRootKey;
HKEY const HKEY_CURRENT_USER = &currentUserKey;

// The order is KORA486_REGISTRY as given, then an absolute XDG_CONFIG_HOME, then HOME, then the
// password entry's home. "" means no folder was found.
std::string RegistryFolder() {
    if (std::string folder = Env("KORA486_REGISTRY"); !folder.empty()) {
        return folder;
    }
    // XDG asks that a relative XDG_CONFIG_HOME be ignored.
    if (std::string config = Env("XDG_CONFIG_HOME"); config.starts_with('/')) {
        return config + "/kora486/registry";
    }
    std::string home = Env("HOME");
    if (home.empty()) {
        passwd entry{};
        passwd* user = nullptr;
        // If the entry's strings need more than this buffer, getpwuid_r fails and home stays
        // empty.
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &user) == 0 && user &&
            user->pw_dir) {
            home = user->pw_dir;
        }
    }
    return home.empty() ? "" : home + "/.config/kora486/registry";
}

std::string RegistryFault(HKEY root) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(root)) {
        return "not an open registry key";
    }
    // Works for any open handle: it answers the fault of the file of that handle's root.
    return registry.FileOf(*root).Current(RegistryFolder()).fault;
}

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, uint32_t /*options*/, REGSAM access,
                     HKEY* result) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<KeyPath> parts = SplitSubKey(subKey);
    if (!result || !parts) {
        // A missing result pointer, or a subKey that SplitSubKey refuses, is a parameter error.
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    LSTATUS status = ERROR_SUCCESS;
    // Opening only reads the hive; the file is never written.
    const HiveKey* base = KeyToRead(registry, *key, status);
    if (!base) {
        return status;
    }
    KeyPath path = key->path;
    for (const std::string& name : *parts) {
        base = base->FindSubkey(name);
        if (!base) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Stores the name as the hive holds it, not as the caller spelled it.
        path.push_back(base->name);
    }
    *result = registry.Open(key->root, std::move(path), access);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, uint32_t reserved, const char* /*cls*/,
                       uint32_t /*options*/, REGSAM access, const void* /*security*/, HKEY* result,
                       uint32_t* disposition) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<KeyPath> parts = SplitSubKey(subKey);
    // reserved must be zero.
    if (!result || reserved != 0 || !parts) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    // Names are checked before the hive is read, so a bad name answers ERROR_INVALID_PARAMETER
    // even where such a key exists.
    for (const std::string& name : *parts) {
        if (!IsValidKeyName(name)) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    // The whole path, the handle's part included, must fit the same limit that ParseKeyPath
    // applies to headers.
    if (KeyPathBytes(Joined(key->path, *parts)) > kMaxKeyPathBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    // A key that is there already is opened without touching the file, so that this works on a
    // hive that may not be changed too.
    LSTATUS status = ERROR_SUCCESS;
    const HiveKey* walk = KeyToRead(registry, *key, status);
    // ERROR_FILE_NOT_FOUND, a key missing from a hive with a fault, does not stop here: walk stays
    // null and creation goes on through Change.
    if (!walk && status == ERROR_KEY_DELETED) {
        return status;
    }
    KeyPath path = key->path;
    for (const std::string& name : *parts) {
        // walk turns null at the first missing name and stays null; from there the path takes the
        // names as requested.
        walk = walk ? walk->FindSubkey(name) : nullptr;
        path.push_back(walk ? walk->name : name);
    }
    if (walk) {
        *result = registry.Open(key->root, std::move(path), access);
        if (disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    }
    // Write rights matter only when something must be created.
    if (!key->mayWrite) {
        return ERROR_ACCESS_DENIED;
    }
    bool created = false;
    // The callback edits the hive as Change holds it; status is the callback's answer, or whatever
    // Change itself answers.
    status = registry.FileOf(*key).Change(RegistryFolder(), [&](Hive& hive) {
        HiveKey* node = Resolve(*key, hive);
        if (!node) {
            return ERROR_KEY_DELETED;
        }
        // The path is rebuilt from the hive being edited, so it carries that hive's spellings.
        path = key->path;
        for (const std::string& name : *parts) {
            // A missing name makes every later one missing too, so the last name alone tells
            // whether anything was created.
            created = node->FindSubkey(name) == nullptr;
            node = &node->SubkeyOrAdd(name);
            path.push_back(node->name);
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = registry.Open(key->root, std::move(path), access);
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The root handles are never freed, and closing them always succeeds.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    // An unknown handle, or one already closed, is not in the set and answers
    // ERROR_INVALID_HANDLE.
    if (!registry.handles.erase(key)) {
        return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, uint32_t* reserved, uint32_t* type,
                        uint8_t* data, uint32_t* size) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    // reserved must be null, and a data buffer needs its size.
    if (reserved || (data && !size)) {
        return ERROR_INVALID_PARAMETER;
    }
    LSTATUS status = ERROR_SUCCESS;
    const HiveKey* found = KeyToRead(registry, *key, status);
    if (!found) {
        return status;
    }
    // A null name looks up the default value, whose name is "".
    const HiveValue* value = found->FindValue(ValueName(name));
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    return CopyData(*value, type, data, size);
}

LSTATUS RegSetValueEx(HKEY key, const char* name, uint32_t reserved, uint32_t type,
                      const uint8_t* data, uint32_t size) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string_view valueName = ValueName(name);
    // Null data gives an empty view, so the UTF-8 check sees no bytes.
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    // Parameters are checked before access rights, so bad arguments answer ERROR_INVALID_PARAMETER
    // even on a read-only handle. Text types must be valid UTF-8.
    if (reserved != 0 || (!data && size > 0) || size > kMaxValueBytes ||
        !IsValidValueName(valueName) || (type == REG_DWORD && size != 4) ||
        (IsTextType(type) && !IsValidUtf8(text))) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!key->mayWrite) {
        return ERROR_ACCESS_DENIED;
    }
    // Catches handles already known to be deleted; Resolve inside the callback catches keys
    // removed since.
    if (key->deleted) {
        return ERROR_KEY_DELETED;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return registry.FileOf(*key).Change(RegistryFolder(), [&](Hive& hive) {
        HiveKey* found = Resolve(*key, hive);
        if (!found) {
            return ERROR_KEY_DELETED;
        }
        found->SetValue(valueName, type, bytes);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, const char* name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!key->mayWrite) {
        return ERROR_ACCESS_DENIED;
    }
    if (key->deleted) {
        return ERROR_KEY_DELETED;
    }
    return registry.FileOf(*key).Change(RegistryFolder(), [&](Hive& hive) {
        HiveKey* found = Resolve(*key, hive);
        if (!found) {
            return ERROR_KEY_DELETED;
        }
        // A value that isn't there answers ERROR_FILE_NOT_FOUND and leaves the hive unchanged.
        return found->RemoveValue(ValueName(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteKey(HKEY key, const char* subKey) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<KeyPath> parts = SplitSubKey(subKey);
    // A null subKey is refused. "" deletes the handle's own key, which is refused only for a root.
    if (!subKey || !parts) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!key->mayWrite) {
        return ERROR_ACCESS_DENIED;
    }
    if (key->deleted) {
        return ERROR_KEY_DELETED;
    }
    const KeyPath target = Joined(key->path, *parts);
    if (target.empty()) {
        return ERROR_ACCESS_DENIED;  // a root is never deleted
    }
    const LSTATUS status = registry.FileOf(*key).Change(RegistryFolder(), [&](Hive& hive) {
        if (!Resolve(*key, hive)) {
            return ERROR_KEY_DELETED;
        }
        // target is not empty here, so dropping its last name is well defined.
        HiveKey* parent = hive.Find(KeyPath(target.begin(), target.end() - 1));
        const HiveKey* doomed = parent ? parent->FindSubkey(target.back()) : nullptr;
        if (!doomed) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Only a key without subkeys can be deleted this way; RegDeleteTree removes whole
        // branches.
        if (!doomed->subkeys.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        parent->RemoveSubkey(target.back());
        return ERROR_SUCCESS;
    });
    if (status == ERROR_SUCCESS) {
        // Marks the deleted key and every open handle beneath it.
        registry.MarkDeleted(key->root, target, false);
    }
    return status;
}

LSTATUS RegDeleteTree(HKEY key, const char* subKey) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::optional<KeyPath> parts = SplitSubKey(subKey);
    if (!parts) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!key->mayWrite) {
        return ERROR_ACCESS_DENIED;
    }
    if (key->deleted) {
        return ERROR_KEY_DELETED;
    }
    const KeyPath target = Joined(key->path, *parts);
    // An empty subKey empties the handle's own key but keeps it. Only handles strictly below are
    // marked, and a root handle (empty target) never reaches the end()-1 step.
    const bool keepKey = parts->empty();
    const LSTATUS status = registry.FileOf(*key).Change(RegistryFolder(), [&](Hive& hive) {
        HiveKey* found = Resolve(*key, hive);
        if (!found) {
            return ERROR_KEY_DELETED;
        }
        if (keepKey) {
            found->values.clear();
            found->subkeys.clear();
            return ERROR_SUCCESS;
        }
        HiveKey* parent = hive.Find(KeyPath(target.begin(), target.end() - 1));
        return parent && parent->RemoveSubkey(target.back()) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status == ERROR_SUCCESS) {
        registry.MarkDeleted(key->root, target, keepKey);
    }
    return status;
}

LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* reserved,
                     char* cls, uint32_t* clsSize, void* lastWriteTime) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!name || !nameSize || reserved || (cls && !clsSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    LSTATUS status = ERROR_SUCCESS;
    const HiveKey* found = KeyToRead(registry, *key, status);
    if (!found) {
        return status;
    }
    // Subkeys are indexed in the order the hive holds them.
    if (index >= found->subkeys.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    status = CopyName(found->subkeys[index].name, name, nameSize);
    // Keys have no class name. A given cls buffer of size 0 answers ERROR_MORE_DATA with 1 needed;
    // otherwise cls gets "" and *clsSize 0.
    if (clsSize) {
        if (cls && *clsSize == 0) {
            status = ERROR_MORE_DATA;
            *clsSize = 1;
        } else {
            if (cls) {
                cls[0] = '\0';
            }
            *clsSize = 0;
        }
    }
    if (lastWriteTime) {
        // The last write time is always reported as 8 zero bytes.
        std::memset(lastWriteTime, 0, 8);
    }
    return status;
}

LSTATUS RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* reserved,
                     uint32_t* type, uint8_t* data, uint32_t* size) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsOpen(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!name || !nameSize || reserved || (data && !size)) {
        return ERROR_INVALID_PARAMETER;
    }
    LSTATUS status = ERROR_SUCCESS;
    const HiveKey* found = KeyToRead(registry, *key, status);
    if (!found) {
        return status;
    }
    if (index >= found->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const HiveValue& value = found->values[index];
    const LSTATUS named = CopyName(value.name, name, nameSize);
    const LSTATUS copied = CopyData(value, type, data, size);
    // The data is copied and its size set even when the name didn't fit, but the name's status
    // wins.
    return named != ERROR_SUCCESS ? named : copied;
}

}  // namespace kora486
