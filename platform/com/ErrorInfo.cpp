/*
 * Implements a per-thread error object. CreateErrorInfo makes one ErrorObject, which its maker
 * fills through ICreateErrorInfo and a caller reads through IErrorInfo. SetErrorInfo stores it in
 * a thread_local slot, and GetErrorInfo hands it out once and clears the slot. The slot owns one
 * reference to what it holds and releases it when the object is replaced or the thread ends.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <new>
#include <string>

namespace kora486 {

namespace {

// One object answers both interfaces: the maker fills it through ICreateErrorInfo and the
// caller reads it through IErrorInfo.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
public:
    HResult QueryInterface(const IID& iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        // IUnknown is always answered with the ICreateErrorInfo base, so every IUnknown query
        // gives the same pointer.
        if (iid == IID_IUnknown || iid == IID_ICreateErrorInfo) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else if (iid == IID_IErrorInfo) {
            *object = static_cast<IErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count is atomic, so AddRef and Release calls on different threads do not lose updates;
    // the Release that brings it to 0 deletes the object.
    uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = references_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HResult SetGUID(const Guid& iid) override {
        iid_ = iid;
        return S_OK;
    }
    HResult SetSource(const char* source) override { return Assign(source_, source); }
    HResult SetDescription(const char* description) override {
        return Assign(description_, description);
    }
    HResult SetHelpFile(const char* helpFile) override { return Assign(helpFile_, helpFile); }
    HResult SetHelpContext(uint32_t helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

    HResult GetGUID(Guid* iid) override {
        if (!iid) {
            return E_POINTER;
        }
        *iid = iid_;
        return S_OK;
    }
    HResult GetSource(BSTR* source) override { return Give(source_, source); }
    HResult GetDescription(BSTR* description) override { return Give(description_, description); }
    HResult GetHelpFile(BSTR* helpFile) override { return Give(helpFile_, helpFile); }
    HResult GetHelpContext(uint32_t* helpContext) override {
        if (!helpContext) {
            return E_POINTER;
        }
        *helpContext = helpContext_;
        return S_OK;
    }

private:
    // The destructor is private, so the object can only end through Release.
    ~ErrorObject() = default;

    // Strings come in as C strings (null for none); every getter hands out a new copy.
    static HResult Assign(std::string& field, const char* text) {
        field = text ? text : "";
        return S_OK;
    }
    // Each call allocates a new BSTR for the caller to free; a null result from the allocation
    // becomes E_OUTOFMEMORY.
    static HResult Give(const std::string& field, BSTR* out) {
        if (!out) {
            return E_POINTER;
        }
        *out = SysAllocString(field);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // The count starts at 1, which is the reference CreateErrorInfo hands out.
    std::atomic<uint32_t> references_{1};
    Guid iid_;
    std::string source_;
    std::string description_;
    std::string helpFile_;
    uint32_t helpContext_ = 0;
};

// The calling thread's error object, released when the thread ends.
class ThreadErrorSlot {
public:
    ~ThreadErrorSlot() {
        if (IErrorInfo* old = Exchange(nullptr)) {
            old->Release();
        }
    }
    ThreadErrorSlot() = default;
    ThreadErrorSlot(const ThreadErrorSlot&) = delete;
    ThreadErrorSlot& operator=(const ThreadErrorSlot&) = delete;

    // Stores `info` (its reference taken over) and gives back the one before.
    IErrorInfo* Exchange(IErrorInfo* info) {
        IErrorInfo* old = info_;
        info_ = info;
        return old;
    }

private:
    IErrorInfo* info_ = nullptr;
};

// Each thread gets its own slot, and the slot's destructor releases what it still holds when that
// thread exits.
thread_local ThreadErrorSlot currentError;

}  // namespace

HResult CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) {
        return E_POINTER;
    }
    *info = new (std::nothrow) ErrorObject;
    return *info ? S_OK : E_OUTOFMEMORY;
}

HResult SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    if (info) {
        // The slot keeps a reference of its own; the caller still owns the one it passed in.
        info->AddRef();
    }
    // Released after the new one is in place, so a release that sets an error of its own
    // does not disturb the slot.
    IErrorInfo* old = currentError.Exchange(info);
    if (old) {
        old->Release();
    }
    return S_OK;
}

HResult GetErrorInfo(uint32_t reserved, IErrorInfo** info) {
    if (!info) {
        return E_POINTER;
    }
    *info = nullptr;
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    *info = currentError.Exchange(nullptr);
    return *info ? S_OK : S_FALSE;
}

std::optional<std::string> TakeErrorDescription() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) {
        return std::nullopt;
    }
    BSTR text = nullptr;
    const HResult hr = info->GetDescription(&text);
    // The object is released at once, since the BSTR returned is a separate copy.
    info->Release();
    if (Failed(hr) || text == nullptr) {
        return std::nullopt;
    }
    return TakeBstr(text);
}

}  // namespace kora486
