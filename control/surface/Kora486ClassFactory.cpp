#include "surface/Kora486ClassFactory.h"

#include "surface/Kora486CtrlObject.h"

namespace kora486 {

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
