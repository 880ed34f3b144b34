/*
 * Loads the control's shared library and reaches its classes through its exported
 * DllGetClassObject, as a host loads an in-process server. ChoosePath picks the file, Load opens
 * it and resolves both entry points, and the destructor unloads the library only when
 * DllCanUnloadNow answers S_OK.
 */
#include "ControlLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kora486 {

std::string ControlLibrary::ChoosePath(const std::optional<std::string>& option) {
    if (option) {
        return *option;
    }
    const char* variable = std::getenv(PathVariable);
    if (variable != nullptr && *variable != '\0') {
        return variable;
    }
    // Each filesystem call reports through an error code, so an unreadable /proc/self/exe or a
    // failed check falls through to the bare name instead of throwing.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For a program at /b/container/host this gives /b/control/libkora486.so.
        const auto built = program.parent_path().parent_path() / "control" / "libkora486.so";
        if (std::filesystem::exists(built, error)) {
            return built.string();
        }
    }
    return "libkora486.so";
}

std::variant<std::unique_ptr<ControlLibrary>, std::string> ControlLibrary::Load(
    const std::string& path) {
    // Local symbols: the control's code stays its own, as with any plug-in.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
    }
    auto getClassObject =
        reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    // DllCanUnloadNow may be missing; a null pointer only means the library is never unloaded.
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    // Without DllGetClassObject no class can be created, so the handle is closed and the load
    // fails.
    if (getClassObject == nullptr) {
        dlclose(handle);
        return path + " has no DllGetClassObject";
    }
    return std::unique_ptr<ControlLibrary>(
        new ControlLibrary(handle, getClassObject, canUnloadNow));
}

ControlLibrary::ControlLibrary(void* handle, GetClassObjectFunction getClassObject,
                               CanUnloadNowFunction canUnloadNow)
    : handle_(handle), getClassObject_(getClassObject), canUnloadNow_(canUnloadNow) {}

ControlLibrary::~ControlLibrary() {
    // A library with objects still alive stays loaded: unloading it would pull their code away.
    if (canUnloadNow_ != nullptr && canUnloadNow_() == S_OK) {
        dlclose(handle_);
    }
}

HResult ControlLibrary::GetClassObject(const CLSID& clsid, IClassFactory** factory) const {
    *factory = nullptr;
    return getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
}

void* ControlLibrary::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace kora486
