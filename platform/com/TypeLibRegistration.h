#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Registrar.h"

namespace kora486 {

/// What the class root learns of a type library: its identity and the interfaces it describes.
struct TypeLibDescription {
    struct Interface {
        Guid iid;
        std::string name;
        /// A dispatch-only interface (dispinterface); else a dual one.
        bool dispatchOnly = false;
    };

    Guid libid;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 0;
    std::string helpString;
    std::vector<Interface> interfaces;
};

/// The registration of a type library kept in the module at `modulePath`:
/// `TypeLib\{libid}\<major.minor>` with its help string, `FLAGS`, `HELPDIR` (the module's folder)
/// and `0\linux64` (the module: language neutral, this platform); and `Interface\{iid}` for each
/// interface with its name, the automation marshaller as `ProxyStubClsid` and `ProxyStubClsid32`,
/// and `TypeLib` naming the library and its version. The version key and the interface keys are
/// replaced; `TypeLib` and `Interface` are kept.
RegistrarScript TypeLibScript(const TypeLibDescription& library, const std::string& modulePath);

/// Registers the type library (RegisterScript of TypeLibScript).
HResult RegisterTypeLib(const TypeLibDescription& library, const std::string& modulePath);
/// Takes its registration away again; the library's key goes once no version is left below it.
HResult UnRegisterTypeLib(const TypeLibDescription& library);

}  // namespace kora486
