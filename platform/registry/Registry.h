#pragma once

#include <cstdint>
#include <string>

namespace kora486 {

/// The registry: a typed tree of keys per root, with Win32's calls and result codes. Strings are
/// UTF-8. Each root's keys live in a text file in the registry-export format
/// (<RegistryFolder()>/HKEY_CURRENT_USER.reg, HKEY_CLASSES_ROOT.reg), saved atomically on every
/// change under a lock shared with other processes, and read again whenever it changed. Every
/// call is safe from any thread.

struct RegistryKey;  // opaque
using HKEY = RegistryKey*;

/// The predefined roots: always open; RegCloseKey on them answers ERROR_SUCCESS and does nothing.
extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;

using LSTATUS = int32_t;
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;   // a read-only handle, hive file or folder
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;  // not an open key
inline constexpr LSTATUS ERROR_OUTOFMEMORY = 14;    // the hive would outgrow its file limit
inline constexpr LSTATUS ERROR_WRITE_FAULT = 29;    // the hive file could not be saved
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;      // the buffer is too small
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;  // enumeration index past the end
inline constexpr LSTATUS ERROR_BADDB = 1009;         // the hive file does not parse
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;   // the handle's key was deleted

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

/// Access rights. They are kept with a handle but checked only as "may write": a handle opened
/// without KEY_SET_VALUE, KEY_CREATE_SUB_KEY, DELETE or a generic write right answers
/// ERROR_ACCESS_DENIED to every change.
using REGSAM = uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Key and value names compare without regard to ASCII case and keep the case they were created
// with. A subKey path separates names with '\'; null or "" names the key itself. A null or empty
// value name is the key's default value.

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, uint32_t options, REGSAM access, HKEY* result);
/// Opens the key, creating it and any missing keys above it. reserved must be 0; cls, options
/// and security are ignored. disposition (may be null) tells whether the key was new.
LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, uint32_t reserved, const char* cls,
                       uint32_t options, REGSAM access, const void* security, HKEY* result,
                       uint32_t* disposition);
LSTATUS RegCloseKey(HKEY key);
/// Copies the value's type and data; exactly the bytes that were set, *size in bytes. With data
/// null, answers only the size; with too small a buffer, ERROR_MORE_DATA and the needed size.
/// reserved must be null.
LSTATUS RegQueryValueEx(HKEY key, const char* name, uint32_t* reserved, uint32_t* type,
                        uint8_t* data, uint32_t* size);
/// Sets the value, keeping the type as given. A REG_DWORD must be 4 bytes; REG_SZ, REG_EXPAND_SZ
/// and REG_MULTI_SZ data must be UTF-8 (with the terminating zero the caller means to keep);
/// data is at most 1 MiB; names have no control characters but tab. Else ERROR_INVALID_PARAMETER.
LSTATUS RegSetValueEx(HKEY key, const char* name, uint32_t reserved, uint32_t type,
                      const uint8_t* data, uint32_t size);
LSTATUS RegDeleteValue(HKEY key, const char* name);
/// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some); subKey "" deletes
/// the key itself, a root never.
LSTATUS RegDeleteKey(HKEY key, const char* subKey);
/// Deletes the key and everything below it; subKey null or "" deletes every value and subkey of
/// the key, which stays.
LSTATUS RegDeleteTree(HKEY key, const char* subKey);
/// The index-th subkey's name. *nameSize is the buffer's size in bytes on entry and the name's
/// length without its zero on return; when too small, ERROR_MORE_DATA with the size needed
/// (zero included). Keys carry no class: cls gets "". lastWriteTime, when not null, points to an
/// 8-byte FILETIME, set to 0 (times are not kept). reserved must be null.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* reserved,
                     char* cls, uint32_t* clsSize, void* lastWriteTime);
/// The index-th value's name (as RegEnumKeyEx), type and data (as RegQueryValueEx). When either
/// buffer is too small: ERROR_MORE_DATA, with both sizes set to what is needed.
LSTATUS RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* reserved,
                     uint32_t* type, uint8_t* data, uint32_t* size);

/// The folder the hives live in, as the environment names it now: $KORA486_REGISTRY, else
/// $XDG_CONFIG_HOME/kora486/registry, else ~/.config/kora486/registry.
std::string RegistryFolder();

/// What is wrong with the hive file of this key's root, as "file:line: what"; empty when it
/// parses (or does not exist). A hive with a fault is read as far as it parses and never
/// overwritten: changes answer ERROR_BADDB until the file is mended.
std::string RegistryFault(HKEY root);

}  // namespace kora486
