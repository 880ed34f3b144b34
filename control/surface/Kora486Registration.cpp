/*
 * Builds the registry scripts for the control class and its property page, describes the type
 * library, and registers or removes all three. Each script keeps the shared CLSID root and
 * replaces its own class key whole. It lists the ProgID entries first and the class-key entries
 * after them. RegisterKora486 runs the control script, then the page script, then the type
 * library, and stops at the first failure. UnregisterKora486 rebuilds the same scripts with an
 * empty module path and removes them before the type library.
 */
#include "surface/Kora486Registration.h"

#include "kora486/IKora486Ctrl.h"

namespace kora486 {

namespace {

// What the content aspect asks of a container: set the client site first, activate when
// visible, inside-out, cannot link inside, recompose on resize (0x20191).
constexpr const char* ContentMiscStatus = "131473";

// A class's ProgID pair: the versioned one and the version-independent one naming it current.
void AddProgIds(RegistrarScript& script, const std::string& name, const std::string& description,
                const std::string& clsid) {
    // For "KORA486.KORA486Ctrl" this gives "KORA486.KORA486Ctrl.1" with the description and CLSID.
    // The plain name gets the same, plus a CurVer entry naming the versioned one.
    const std::string versioned = name + ".1";
    script.entries.push_back({versioned, "", description});
    script.entries.push_back({versioned + "\\CLSID", "", clsid});
    script.entries.push_back({name, "", description});
    script.entries.push_back({name + "\\CLSID", "", clsid});
    script.entries.push_back({name + "\\CurVer", "", versioned});
}

}  // namespace

RegistrarScript ControlClassScript(const std::string& modulePath) {
    const std::string clsid = GuidToString(CLSID_KORA486Ctrl);
    const std::string key = "CLSID\\" + clsid;
    RegistrarScript script;
    // Only this class's own key is replaced whole; the CLSID root it sits under is kept for the
    // other classes.
    script.keptKeys = {"CLSID"};
    script.replacedKeys = {key};
    // The ProgID entries go in ahead of the class key's entries.
    AddProgIds(script, "KORA486.KORA486Ctrl", "KORA486Ctrl Class", clsid);
    const std::vector<RegistrarEntry> classEntries = {
        {key, "", "KORA486Ctrl Class"},
        {key + "\\ProgID", "", "KORA486.KORA486Ctrl.1"},
        {key + "\\VersionIndependentProgID", "", "KORA486.KORA486Ctrl"},
        {key + "\\Programmable", "", "", true},
        {key + "\\InprocServer32", "", modulePath},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {key + "\\Control", "", "", true},
        {key + "\\Insertable", "", "", true},
        {key + "\\ToolboxBitmap32", "", modulePath + ", 101"},
        {key + "\\MiscStatus", "", "0"},
        {key + "\\MiscStatus\\1", "", ContentMiscStatus},
        {key + "\\TypeLib", "", GuidToString(LIBID_KORA486Lib)},
        {key + "\\Version", "", "1.0"},
    };
    // The class entries are appended after the five ProgID entries.
    script.entries.insert(script.entries.end(), classEntries.begin(), classEntries.end());
    return script;
}

// The page gets a name, its server and its threading model only: no Control, Insertable,
// MiscStatus, TypeLib or Version entries.
RegistrarScript PageClassScript(const std::string& modulePath) {
    const std::string clsid = GuidToString(CLSID_KORA486CtrlProp);
    const std::string key = "CLSID\\" + clsid;
    RegistrarScript script;
    script.keptKeys = {"CLSID"};
    script.replacedKeys = {key};
    AddProgIds(script, "KORA486.KORA486CtrlProp", "KORA486CtrlProp Class", clsid);
    const std::vector<RegistrarEntry> classEntries = {
        {key, "", "KORA486CtrlProp Class"},
        {key + "\\Programmable", "", "", true},
        {key + "\\InprocServer32", "", modulePath},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
    };
    script.entries.insert(script.entries.end(), classEntries.begin(), classEntries.end());
    return script;
}

TypeLibDescription Kora486TypeLib() {
    return {LIBID_KORA486Lib,
            1,
            0,
            "KORA486 Version 1.0 module",
            {{DIID__IKORA486CtrlEvents, "_IKORA486CtrlEvents", true},
             {IID_IKORA486Ctrl, "IKORA486Ctrl", false}}};
}

// Both scripts are built before either is registered. A failure in the control's script returns
// before the page script or the type library is tried.
HResult RegisterKora486(const std::string& modulePath) {
    for (const RegistrarScript& script :
         {ControlClassScript(modulePath), PageClassScript(modulePath)}) {
        if (const HResult hr = RegisterScript(script); Failed(hr)) {
            return hr;
        }
    }
    // The type library is registered only after both class scripts succeeded, and its result is
    // the answer.
    return RegisterTypeLib(Kora486TypeLib(), modulePath);
}

// The module path is empty here. The classes are removed first, and the type library only if both
// removals succeeded.
HResult UnregisterKora486() {
    for (const RegistrarScript& script : {ControlClassScript(""), PageClassScript("")}) {
        if (const HResult hr = UnregisterScript(script); Failed(hr)) {
            return hr;
        }
    }
    return UnRegisterTypeLib(Kora486TypeLib());
}

}  // namespace kora486
