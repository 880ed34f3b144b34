#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace kora486 {

/// The root of every COM-style interface: identity, interface discovery and a reference count.
/// Objects are released through Release, never deleted by their users.
class IUnknown {
public:
    /// Answers the object's interface `iid` in `object` (with a reference added), or
    /// E_NOINTERFACE with `object` set to null; E_POINTER when `object` is null.
    virtual HResult QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

/// An object with one interface besides IUnknown: QueryInterface answers the object as
/// `Interface` for IID_IUnknown and `InterfaceId`, and E_NOINTERFACE for anything else. The
/// object still counts its own references.
template <typename Interface, const IID& InterfaceId>
class SingleInterface : public Interface {
public:
    HResult QueryInterface(const IID& iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == InterfaceId) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

protected:
    ~SingleInterface() = default;
};

/// A SingleInterface object on the heap that counts its own references, from any thread: it
/// starts with one, which its maker holds, and the last Release deletes it.
template <typename Interface, const IID& InterfaceId>
class CountedInterface : public SingleInterface<Interface, InterfaceId> {
public:
    uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = references_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    virtual ~CountedInterface() = default;

private:
    std::atomic<uint32_t> references_{1};
};

/// Makes the objects of one class.
class IClassFactory : public IUnknown {
public:
    /// Creates a new object and answers its interface `iid`. With `outer` non-null the object is
    /// made inside that outer object (aggregation), and `iid` must then be IID_IUnknown.
    virtual HResult CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    /// Keeps the module loaded (true) or lets it go again (false).
    virtual HResult LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

}  // namespace kora486
