// The library's entry points, with C linkage: hosts find them with dlsym.

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>

#include "kora486/IKora486Ctrl.h"
#include "sound/SoundDevices.h"
#include "surface/HostFormatChooser.h"
#include "surface/Kora486ClassFactory.h"
#include "surface/Kora486Registration.h"
#include "surface/ModuleLock.h"

using namespace kora486;

extern "C" HResult DllGetClassObject(const CLSID& clsid, const IID& iid, void** factory) {
    // A null out pointer is refused before anything is written.
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    // The property page class is matched first. Its factory is a function-local static, made on
    // the first request and shared by every later one.
    if (clsid == CLSID_KORA486CtrlProp) {
        static Kora486PropertyPageFactory pages;
        return pages.QueryInterface(iid, factory);
    }
    // Any other class gets CLASS_E_CLASSNOTAVAILABLE, with *factory already null.
    if (clsid != CLSID_KORA486Ctrl) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The factory receives a function that answers SystemSoundDevices() when called, rather than
    // the devices themselves.
    static Kora486ClassFactory controls(
        []() -> SoundDeviceService& { return SystemSoundDevices(); });
    return controls.QueryInterface(iid, factory);
}

// While any module lock is held the answer is S_FALSE, which keeps the library loaded.
extern "C" HResult DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" void Kora486SetFormatChooser(Kora486FormatChooser chooser, void* context) {
    CodecManager& manager = CodecManager::System();
    manager.SetFormatChooser(MakeHostFormatChooser(manager, chooser, context));
}

namespace {

// The full path of the file this code was loaded from, which hosts are to load again.
std::string ModulePath() {
    // dladdr on this function's own address finds the file that holds it. Failure, or a missing
    // file name, gives an empty path.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    // If realpath fails, the name as dladdr gave it is returned, which may be relative.
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

constexpr Kora486VersionString VersionStrings[] = {
    {"FileDescription", "KORA486 Module"}, {"FileVersion", "2.10.4820"},
    {"InternalName", "KORA486"},           {"OriginalFilename", "KORA486.OCX"},
    {"ProductName", "KORA486 Module"},     {"ProductVersion", "2.10"},
};

constexpr Kora486ModuleVersion Version{
    {2, 10, 4820, 0}, {2, 10, 0, 0}, VersionStrings, std::size(VersionStrings)};

}  // namespace

extern "C" HResult DllRegisterServer() {
    const std::string path = ModulePath();
    return path.empty() ? E_UNEXPECTED : RegisterKora486(path);
}

extern "C" HResult DllUnregisterServer() {
    return UnregisterKora486();
}

// Version is a static object, so the pointer stays valid while the library is loaded.
extern "C" const Kora486ModuleVersion* Kora486GetModuleVersion() {
    return &Version;
}
