// The library's entry points, with C linkage: hosts find them with dlsym.

#include "kora486/IKora486Ctrl.h"
#include "sound/SoundDevices.h"
#include "surface/HostFormatChooser.h"
#include "surface/Kora486ClassFactory.h"
#include "surface/ModuleLock.h"

using namespace kora486;

extern "C" HResult DllGetClassObject(const CLSID& clsid, const IID& iid, void** factory) {
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    // The property page's class arrives with the property page.
    if (clsid != CLSID_KORA486Ctrl) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    static Kora486ClassFactory controls(
        []() -> SoundDeviceService& { return SystemSoundDevices(); });
    return controls.QueryInterface(iid, factory);
}

extern "C" HResult DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" void Kora486SetFormatChooser(Kora486FormatChooser chooser, void* context) {
    CodecManager& manager = CodecManager::System();
    manager.SetFormatChooser(MakeHostFormatChooser(manager, chooser, context));
}
