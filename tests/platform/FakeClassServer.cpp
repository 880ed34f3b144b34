// A class server for the class registry's tests: one class, FakeThing, whose objects can be
// aggregated, and a count of the objects and locks alive, which DllCanUnloadNow answers from.

#include <atomic>

#include "platform/FakeClassServer.h"

using namespace kora486;
using namespace kora486::testing;

namespace {

// Counts FakeThing objects alive plus server locks; DllCanUnloadNow answers S_OK only at zero.
std::atomic<int> alive{0};

// The object: its inner unknown counts its life; IFakeThing hands IUnknown's calls to the
// outer object when there is one.
class FakeThing final : public IFakeThing {
public:
    // With no outer object, IUnknown's calls go to its own inner unknown, so one path serves
    // standalone and aggregated objects.
    explicit FakeThing(IUnknown* outer) : outer_(outer ? outer : &inner_) { ++alive; }
    ~FakeThing() { --alive; }

    IUnknown* Inner() { return &inner_; }

    HResult QueryInterface(const IID& iid, void** object) override {
        return outer_->QueryInterface(iid, object);
    }
    uint32_t AddRef() override { return outer_->AddRef(); }
    uint32_t Release() override { return outer_->Release(); }
    int Answer() override { return 42; }

private:
    // Owns the object's life: its count is the object's count, and its last Release deletes the
    // FakeThing.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(FakeThing& thing) : thing_(thing) {}
        HResult QueryInterface(const IID& iid, void** object) override {
            if (iid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
            } else if (iid == IID_IFakeThing) {
                *object = static_cast<IFakeThing*>(&thing_);
            } else {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        uint32_t AddRef() override { return ++references_; }
        uint32_t Release() override {
            const uint32_t left = --references_;
            if (left == 0) {
                delete &thing_;
            }
            return left;
        }

    private:
        FakeThing& thing_;
        // Starts at 1 for the creation reference, which CreateInstance drops after its query.
        std::atomic<uint32_t> references_{1};
    };

    InnerUnknown inner_{*this};
    IUnknown* outer_;
};

class Factory final : public SingleInterface<IClassFactory, IID_IClassFactory> {
public:
    // The factory is a static object, so its counts are fixed and nothing deletes it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HResult CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        *object = nullptr;
        // An aggregated object can only be asked for IUnknown, which gives the outer object the
        // inner unknown.
        if (outer != nullptr && iid != IID_IUnknown) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* thing = new FakeThing(outer);
        const HResult hr = thing->Inner()->QueryInterface(iid, object);
        // A successful query has taken the caller's reference, leaving 1; if the query failed,
        // this drops the count to 0 and deletes the object.
        thing->Inner()->Release();
        return hr;
    }
    HResult LockServer(bool lock) override {
        // A lock counts like a live object, so a locked server cannot be unloaded.
        alive += lock ? 1 : -1;
        return S_OK;
    }
};

}  // namespace

extern "C" HResult DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    static Factory factory;
    if (clsid != CLSID_FakeThing) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(iid, object);
}

extern "C" HResult DllCanUnloadNow() {
    return alive.load() == 0 ? S_OK : S_FALSE;
}
