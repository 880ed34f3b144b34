#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/com/Unknown.h"

namespace kora486 {

/// The control's library, loaded the way a host loads an in-process server: dlopen, then its
/// DllGetClassObject and DllCanUnloadNow. The library is unloaded when this goes, if it says it
/// may be.
class ControlLibrary {
public:
    /// The environment variable that names the library when no option does.
    static constexpr const char* PathVariable = "KORA486_LIBRARY";

    /// The library to load: `option` when given, else $KORA486_LIBRARY when set and not empty,
    /// else libkora486.so of the build tree the program was built in (control/ beside the
    /// program's container/ folder), else plain "libkora486.so" for the loader to find.
    static std::string ChoosePath(const std::optional<std::string>& option);

    /// Loads the library and finds its entry points; the error names the library and what the
    /// loader said.
    static std::variant<std::unique_ptr<ControlLibrary>, std::string> Load(const std::string& path);

    ~ControlLibrary();
    ControlLibrary(const ControlLibrary&) = delete;
    ControlLibrary& operator=(const ControlLibrary&) = delete;

    /// The library's class factory for `clsid`, or the error it answered.
    HResult GetClassObject(const CLSID& clsid, IClassFactory** factory) const;

    /// Another of the library's exports, such as DllRegisterServer; null when it has none.
    void* Symbol(const char* name) const;

private:
    using GetClassObjectFunction = HResult (*)(const CLSID&, const IID&, void**);
    using CanUnloadNowFunction = HResult (*)();

    ControlLibrary(void* handle, GetClassObjectFunction getClassObject,
                   CanUnloadNowFunction canUnloadNow);

    void* handle_;
    GetClassObjectFunction getClassObject_;
    CanUnloadNowFunction canUnloadNow_;
};

}  // namespace kora486
