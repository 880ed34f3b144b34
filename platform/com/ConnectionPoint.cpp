#include "platform/com/ConnectionPoints.h"

#include <limits>
#include <new>
#include <utility>

namespace kora486 {

ConnectionPoint::ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container,
                                 const IID& iid)
    : owner_(owner), container_(container), iid_(iid) {}

ConnectionPoint::~ConnectionPoint() {
    UnadviseAll();
}

uint32_t ConnectionPoint::AddRef() {
    return owner_.AddRef();
}

uint32_t ConnectionPoint::Release() {
    return owner_.Release();
}

HResult ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) {
        return E_POINTER;
    }
    *iid = iid_;
    return S_OK;
}

HResult ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) {
        return E_POINTER;
    }
    container_.AddRef();
    *container = &container_;
    return S_OK;
}

HResult ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    if (!sink) {
        return E_POINTER;
    }
    // The reference kept is the one to the outgoing interface, which is what firing calls.
    void* connection = nullptr;
    if (Failed(sink->QueryInterface(iid_, &connection)) || !connection) {
        return CONNECT_E_CANNOTCONNECT;
    }
    auto* held = static_cast<IUnknown*>(connection);
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot].sink) {
        ++slot;
    }
    if (slot >= std::numeric_limits<uint32_t>::max()) {
        held->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    const Slot filled{held, ++connections_};
    if (slot == slots_.size()) {
        try {
            slots_.push_back(filled);
        } catch (const std::bad_alloc&) {
            held->Release();
            return E_OUTOFMEMORY;
        }
    } else {
        slots_[slot] = filled;
    }
    *cookie = static_cast<uint32_t>(slot + 1);
    return S_OK;
}

HResult ConnectionPoint::Unadvise(uint32_t cookie) {
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1].sink) {
        return CONNECT_E_NOCONNECTION;
    }
    // Emptied before the release, which may run the sink's code and reach this point again.
    IUnknown* sink = std::exchange(slots_[cookie - 1], Slot{}).sink;
    sink->Release();
    return S_OK;
}

HResult ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) {
        *connections = nullptr;
    }
    return E_NOTIMPL;
}

IUnknown* ConnectionPoint::SinkAt(size_t slot) const {
    if (slot >= slots_.size() || !slots_[slot].sink) {
        return nullptr;
    }
    slots_[slot].sink->AddRef();
    return slots_[slot].sink;
}

void ConnectionPoint::FireInvoke(DISPID id, DISPPARAMS* params) {
    // A sink may advise or unadvise during its call, so the vector is indexed afresh each time
    // and nothing in it is held across a call.
    const size_t count = slots_.size();
    const uint64_t lastConnection = connections_;
    for (size_t slot = 0; slot < count && slot < slots_.size(); ++slot) {
        IUnknown* sink = slots_[slot].sink;
        if (!sink || slots_[slot].connection > lastConnection) {
            continue;
        }
        sink->AddRef();
        // Advise kept the sink's outgoing interface, a dispatch interface for every point that
        // fires.
        static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                              params, nullptr, nullptr, nullptr);
        sink->Release();
    }
}

void ConnectionPoint::UnadviseAll() {
    // Taken out first: a release may run a sink's code that advises again.
    std::vector<Slot> slots;
    slots.swap(slots_);
    for (const Slot& slot : slots) {
        if (slot.sink) {
            slot.sink->Release();
        }
    }
}

}  // namespace kora486
