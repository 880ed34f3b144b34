#include "surface/Kora486ClassFactory.h"

#include "surface/Kora486CtrlObject.h"
#include "surface/ModuleLock.h"

namespace kora486 {

uint32_t Kora486ClassFactory::AddRef() {
    LockModule();
    return 2;
}

uint32_t Kora486ClassFactory::Release() {
    UnlockModule();
    return 1;
}

HResult Kora486ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    return Kora486CtrlObject::Create(devices_(), outer, iid, object);
}

HResult Kora486ClassFactory::LockServer(bool lock) {
    if (lock) {
        LockModule();
    } else {
        UnlockModule();
    }
    return S_OK;
}

}  // namespace kora486
