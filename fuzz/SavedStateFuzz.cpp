// Any bytes as a control's saved state, loaded the way a host loads one: through
// IPersistStreamInit::Load of a control made by its class factory. No crash; whatever loaded,
// the control saves again in 84 bytes.
//
//   saved_state_fuzz -max_len=256 CORPUS
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/OleControl.h"
#include "platform/com/Storage.h"

namespace {

using namespace kora486;

// One control for the whole run: making one starts an engine thread. It is never released: the
// control must go before its thread's windows, which a static object would outlive at exit.
IPersistStreamInit& Control() {
    static IPersistStreamInit* persist = [] {
        setenv("KORA486_AUDIO", "virtual", 1);
        ComPtr<IClassFactory> factory;
        IPersistStreamInit* made = nullptr;
        if (Failed(DllGetClassObject(CLSID_KORA486Ctrl, IID_IClassFactory, factory.PutVoid())) ||
            Failed(factory->CreateInstance(nullptr, IID_IPersistStreamInit,
                                           reinterpret_cast<void**>(&made)))) {
            std::abort();
        }
        return made;
    }();
    return *persist;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IPersistStreamInit& control = Control();
    ComPtr<IStream> in;
    CreateMemoryStream({data, size}, in.Put());
    control.Load(in.Get());
    ComPtr<IStream> out;
    CreateMemoryStream({}, out.Put());
    if (Failed(control.Save(out.Get(), true))) {
        std::abort();
    }
    uint64_t saved = 0;
    out->GetSize(&saved);
    if (saved != 84) {
        std::abort();
    }
    return 0;
}
