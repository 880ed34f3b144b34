#pragma once

#include <cstdint>

#include "platform/com/Unknown.h"

namespace kora486::testing {

/// An outer object that aggregates another: it answers IUnknown itself and hands every other
/// interface to the inner unknown it holds. It lives on the test's stack, so its counts are only
/// counted.
class OuterUnknown final : public IUnknown {
public:
    HResult QueryInterface(const IID& iid, void** object) override {
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }

    IUnknown* inner = nullptr;
    uint32_t references = 1;
};

}  // namespace kora486::testing
