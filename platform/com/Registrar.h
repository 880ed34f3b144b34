#pragma once

#include <string>
#include <vector>

#include "platform/com/HResult.h"

namespace kora486 {

/// One line of a registration script: a key below the class root and, unless `keyOnly`, one of
/// its text values (the default value when `name` is empty).
struct RegistrarEntry {
    std::string key;
    std::string name;
    std::string value;
    bool keyOnly = false;
};

/// What a module writes into the class root for its classes or its type library, and takes away
/// again.
struct RegistrarScript {
    /// Written in order; a key's parents are made as needed.
    std::vector<RegistrarEntry> entries;
    /// Deleted with everything below them before the entries are written, and again when the
    /// script is unregistered.
    std::vector<std::string> replacedKeys;
    /// Shared with other modules, so never deleted (such as "CLSID").
    std::vector<std::string> keptKeys;
};

/// Deletes the replaced keys, then writes every entry. The first registry failure ends it and is
/// answered as an HRESULT of the Win32 kind (HResultFromWin32), the code itself unchanged.
HResult RegisterScript(const RegistrarScript& script);

/// Deletes the replaced keys with everything below them, then each other key of the entries,
/// deepest first, as long as nothing else is below it; kept keys stay. Keys already gone are no
/// failure; any other registry failure ends it as RegisterScript answers it.
HResult UnregisterScript(const RegistrarScript& script);

}  // namespace kora486
