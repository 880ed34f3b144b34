/*
 * Builds the registrar script that records a type library and its interfaces; RegisterTypeLib and
 * UnRegisterTypeLib both run that one script, the first to write it and the second to take it
 * away. Each interface points to one of two automation marshallers, depending on whether it is
 * dispatch-only or dual.
 */
#include "platform/com/TypeLibRegistration.h"

namespace kora486 {

namespace {

// The automation marshallers: of dispatch-only interfaces, and of dual ones.
constexpr Guid PSDispatch{0x00020420, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid PSOAInterface{0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Example: version 1.0 gives "1.0".
std::string Version(const TypeLibDescription& library) {
    return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Examples: "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/", and "x.so" with no slash
    // gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

RegistrarScript TypeLibScript(const TypeLibDescription& library, const std::string& modulePath) {
    const std::string libid = GuidToString(library.libid);
    const std::string versionKey = "TypeLib\\" + libid + "\\" + Version(library);
    RegistrarScript script;
    script.keptKeys = {"TypeLib", "Interface"};
    script.replacedKeys.push_back(versionKey);
    // Each entry is key, value name, data; an empty value name sets the key's default value.
    script.entries = {
        {versionKey, "", library.helpString},
        {versionKey + "\\FLAGS", "", "0"},
        {versionKey + "\\0\\linux64", "", modulePath},
        {versionKey + "\\HELPDIR", "", FolderOf(modulePath)},
    };
    for (const TypeLibDescription::Interface& interface : library.interfaces) {
        const std::string key = "Interface\\" + GuidToString(interface.iid);
        // Dispatch-only interfaces get PSDispatch, dual ones PSOAInterface, written under both the
        // ProxyStubClsid and ProxyStubClsid32 names.
        const std::string marshaller =
            GuidToString(interface.dispatchOnly ? PSDispatch : PSOAInterface);
        script.replacedKeys.push_back(key);
        script.entries.push_back({key, "", interface.name});
        script.entries.push_back({key + "\\ProxyStubClsid", "", marshaller});
        script.entries.push_back({key + "\\ProxyStubClsid32", "", marshaller});
        script.entries.push_back({key + "\\TypeLib", "", libid});
        script.entries.push_back({key + "\\TypeLib", "Version", Version(library)});
    }
    return script;
}

HResult RegisterTypeLib(const TypeLibDescription& library, const std::string& modulePath) {
    return RegisterScript(TypeLibScript(library, modulePath));
}

HResult UnRegisterTypeLib(const TypeLibDescription& library) {
    // The module path only fills entry values, never keys, so an empty path yields the same keys
    // to take away.
    return UnregisterScript(TypeLibScript(library, ""));
}

}  // namespace kora486
