/*
 * Implements both class factories. The control factory asks its devices function for a
 * sound-device service at each creation, while the page factory needs none. Both send LockServer
 * to the shared module lock count.
 */
#include "surface/Kora486ClassFactory.h"

#include "surface/Kora486CtrlObject.h"
#include "surface/Kora486PropertyPage.h"

namespace kora486 {

HResult Kora486ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    return Kora486CtrlObject::Create(devices_(), outer, iid, object);
}

namespace {

HResult LockServer(bool lock) {
    if (lock) {
        LockModule();
    } else {
        UnlockModule();
    }
    return S_OK;
}

}  // namespace

HResult Kora486ClassFactory::LockServer(bool lock) {
    return kora486::LockServer(lock);
}

HResult Kora486PropertyPageFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    return Kora486PropertyPage::Create(outer, iid, object);
}

HResult Kora486PropertyPageFactory::LockServer(bool lock) {
    return kora486::LockServer(lock);
}

}  // namespace kora486
