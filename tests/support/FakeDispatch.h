#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/Dispatch.h"
#include "support/RefCounted.h"

namespace kora486 {
namespace testing {

/// What a test's IDispatch has in common: made on the heap and counted (see RefCounted), it
/// answers IUnknown, IDispatch and, while `answers` is set, `extraIid` (an events interface, say),
/// and has no type information. What Invoke does is up to the test.
class DispatchBase : public RefCounted<IDispatch> {
public:
    HResult QueryInterface(const IID& iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch ||
            (answers && iid == extraIid && iid != GUID_NULL)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HResult GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HResult GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HResult GetIDsOfNames(const IID&, const char* const*, uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }

    IID extraIid{};
    bool answers = true;
};

}  // namespace testing

// A heap-made IDispatch for tests: counts its references, logs every Invoke into a shared log
// under its own tag, and may run a hook inside Invoke (to change connections while firing).
class FakeDispatch final : public testing::DispatchBase {
public:
    // Starts with one reference, which the maker releases.
    explicit FakeDispatch(int tag = 0, std::vector<int>* log = nullptr) : tag_(tag), log_(log) {}

    HResult Invoke(DISPID id, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        lastId = id;
        lastArgCount = params ? params->cArgs : 0;
        if (log_) {
            log_->push_back(tag_);
        }
        if (onInvoke) {
            onInvoke();
        }
        return invokeResult;
    }

    HResult invokeResult = S_OK;
    std::function<void()> onInvoke;
    DISPID lastId = 0;
    uint32_t lastArgCount = 0;
    bool* destroyed = nullptr;

private:
    ~FakeDispatch() override {
        if (destroyed) {
            *destroyed = true;
        }
    }

    int tag_;
    std::vector<int>* log_;
};

}  // namespace kora486
