/*
 * Maps class names and identifiers to in-process servers found under the registry's class root.
 * CLSIDFromProgID follows CurVer links to a CLSID. CoGetClassObject reads the InprocServer32 path
 * for a CLSID, gets that library from a process-wide table, and calls its DllGetClassObject;
 * CoCreateInstance then calls the factory's CreateInstance. The table keeps each library open
 * under its path until CoFreeUnusedLibraries finds that its DllCanUnloadNow returns S_OK, and one
 * mutex guards it. A failed load puts the loader's message in the calling thread's error object.
 */
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"

namespace kora486 {

namespace {

using GetClassObjectFunction = HResult (*)(const CLSID&, const IID&, void**);
using CanUnloadNowFunction = HResult (*)();

// The default value of a key of the class root as text; nothing when either is missing or the
// value is not a string.
std::optional<std::string> DefaultText(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    uint32_t type = REG_NONE;
    uint32_t size = 0;
    std::string text;
    // The first query passes no buffer, so it only reports the type and the byte size; the second
    // query fills a buffer of that size.
    LSTATUS status = RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        text.resize(size);
        status = RegQueryValueEx(key, nullptr, nullptr, &type,
                                 reinterpret_cast<uint8_t*>(text.data()), &size);
        // If the second read fails, the text is left empty, and status carries the failure to the
        // check below.
        text.resize(status == ERROR_SUCCESS ? size : 0);
    }
    RegCloseKey(key);
    // A value of any other type also ends here, because only string types enter the branch above.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // The stored text ends in its NUL.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

// Tells the caller, through the thread's error object, what the loader said.
void ReportLoaderError(const std::string& what) {
    ComPtr<ICreateErrorInfo> info;
    if (Succeeded(CreateErrorInfo(info.Put()))) {
        // SetErrorInfo adds its own reference, so both ComPtrs can release theirs when they go out
        // of scope.
        info->SetSource("CoGetClassObject");
        info->SetDescription(what.c_str());
        ComPtr<IErrorInfo> error;
        if (Succeeded(info->QueryInterface(IID_IErrorInfo, error.PutVoid()))) {
            SetErrorInfo(0, error.Get());
        }
    }
}

// canUnloadNow stays null when the library does not export DllCanUnloadNow; FreeUnused then never
// unloads it.
struct LoadedModule {
    void* handle = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
};

// The modules this process has loaded for their classes, by path: each is loaded once.
class LoadedModules {
public:
    // A function-local static is built once, on first use, and C++ makes that initialisation
    // thread-safe.
    static LoadedModules& Instance() {
        static LoadedModules modules;
        return modules;
    }

    // The mutex is held across the whole load, so two threads asking for the same path cannot open
    // it twice or insert it twice.
    HResult Find(const std::string& path, GetClassObjectFunction* getClassObject) {
        const std::lock_guard lock(lock_);
        if (const auto found = modules_.find(path); found != modules_.end()) {
            *getClassObject = found->second.getClassObject;
            return S_OK;
        }
        // Checking with stat first tells a missing file apart from one that dlopen refuses, so the
        // two cases get different results.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            ReportLoaderError("cannot load " + path + ": no such file");
            return HRESULT_MOD_NOT_FOUND;
        }
        // Local symbols: each module's code stays its own.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            ReportLoaderError("cannot load " + path + ": " + (why ? why : "unknown error"));
            return HRESULT_BAD_EXE_FORMAT;
        }
        LoadedModule module{
            handle, reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject")),
            reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"))};
        // A library without the export is closed and not remembered, so a later call tries the
        // load again.
        if (module.getClassObject == nullptr) {
            dlclose(handle);
            ReportLoaderError(path + " has no DllGetClassObject");
            return HRESULT_PROC_NOT_FOUND;
        }
        // The entry is cached only after every check has passed, and its handle stays open for as
        // long as the entry exists.
        modules_.emplace(path, module);
        *getClassObject = module.getClassObject;
        return S_OK;
    }

    void FreeUnused() {
        const std::lock_guard lock(lock_);
        // erase returns the next iterator, so the walk goes on past each entry it removes.
        for (auto it = modules_.begin(); it != modules_.end();) {
            // A module that cannot say stays: unloading it could pull code from under an object.
            if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK) {
                dlclose(it->second.handle);
                it = modules_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::mutex lock_;
    std::map<std::string, LoadedModule> modules_;
};

}  // namespace

HResult CLSIDFromProgID(const char* progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) {
        return E_INVALIDARG;
    }
    *clsid = GUID_NULL;
    // The CLSID is cleared before any lookup, so every failure after the null checks leaves
    // GUID_NULL in it.
    std::string name = progId;
    if (name.empty()) {
        return CO_E_CLASSSTRING;
    }
    // A version-independent ProgID names its current version; a few steps at most, so that a
    // loop of CurVer keys ends.
    for (int step = 0; step < 8; ++step) {
        const std::optional<std::string> current = DefaultText(name + "\\CurVer");
        // The walk moves only to a version that has its own CLSID key. For example, if A\CurVer
        // names A.2 and A.2\CLSID exists, the name becomes A.2; if CurVer names something
        // unregistered, the name stays A.
        if (!current || current->empty() || !DefaultText(*current + "\\CLSID")) {
            break;
        }
        name = *current;
    }
    const std::optional<std::string> text = DefaultText(name + "\\CLSID");
    // A missing CLSID value and unparseable text both end in CO_E_CLASSSTRING.
    const std::optional<Guid> parsed = text ? ParseGuid(*text) : std::nullopt;
    if (!parsed) {
        return CO_E_CLASSSTRING;
    }
    *clsid = *parsed;
    return S_OK;
}

HResult CoGetClassObject(const CLSID& clsid, uint32_t context, void* /*reserved*/, const IID& iid,
                         void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;  // no other kind of server is ever registered here
    }
    const std::optional<std::string> path =
        DefaultText("CLSID\\" + GuidToString(clsid) + "\\InprocServer32");
    if (!path || path->empty()) {
        return REGDB_E_CLASSNOTREG;
    }
    GetClassObjectFunction getClassObject = nullptr;
    const HResult loaded = LoadedModules::Instance().Find(*path, &getClassObject);
    if (Failed(loaded)) {
        return loaded;
    }
    // The module's function fills object, and its result is returned unchanged.
    return getClassObject(clsid, iid, object);
}

HResult CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                         void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HResult found =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
    if (Failed(found)) {
        return found;
    }
    // The factory reference is released when the ComPtr goes out of scope, after CreateInstance
    // has returned.
    return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
    LoadedModules::Instance().FreeUnused();
}

}  // namespace kora486
