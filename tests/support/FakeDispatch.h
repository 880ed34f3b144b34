#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/Dispatch.h"

namespace kora486 {

// A heap-made IDispatch for tests: counts its references, logs every Invoke into a shared log
// under its own tag, and may run a hook inside Invoke (to change connections while firing).
class FakeDispatch final : public IDispatch {
public:
    // Starts with one reference, which the maker releases.
    explicit FakeDispatch(int tag = 0, std::vector<int>* log = nullptr) : tag_(tag), log_(log) {}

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
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) {
            if (destroyed) {
                *destroyed = true;
            }
            delete this;
        }
        return left;
    }
    HResult GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HResult GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HResult GetIDsOfNames(const IID&, const char* const*, uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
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

    uint32_t References() const { return references_; }

    // A further interface this object answers (an event interface), when `answers` is set.
    IID extraIid{};
    bool answers = true;
    HResult invokeResult = S_OK;
    std::function<void()> onInvoke;
    DISPID lastId = 0;
    uint32_t lastArgCount = 0;
    bool* destroyed = nullptr;

private:
    ~FakeDispatch() = default;

    int tag_;
    std::vector<int>* log_;
    uint32_t references_ = 1;
};

}  // namespace kora486
