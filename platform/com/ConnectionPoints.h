#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

namespace kora486 {

class IConnectionPoint;
class IEnumConnections;
class IEnumConnectionPoints;

/// An object that fires events: one connection point per outgoing interface.
class IConnectionPointContainer : public IUnknown {
public:
    virtual HResult EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    /// The connection point of outgoing interface `iid`, or CONNECT_E_NOCONNECTION.
    virtual HResult FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

/// One outgoing interface of a container, and the sinks connected to it.
class IConnectionPoint : public IUnknown {
public:
    virtual HResult GetConnectionInterface(IID* iid) = 0;
    virtual HResult GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    /// Connects `sink`, which must answer the outgoing interface; its cookie, never 0, is what
    /// Unadvise takes. CONNECT_E_CANNOTCONNECT for a sink that does not answer it.
    virtual HResult Advise(IUnknown* sink, uint32_t* cookie) = 0;
    /// CONNECT_E_NOCONNECTION for a cookie that is not connected.
    virtual HResult Unadvise(uint32_t cookie) = 0;
    virtual HResult EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

/// A connection point kept inside its container: references go to the container, sinks sit in
/// slots that Unadvise empties and Advise fills again, first free slot first. Used on the
/// container's thread only.
class ConnectionPoint final : public SingleInterface<IConnectionPoint, IID_IConnectionPoint> {
public:
    /// `owner` counts the references (the container's controlling unknown).
    ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult GetConnectionInterface(IID* iid) override;
    HResult GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HResult Advise(IUnknown* sink, uint32_t* cookie) override;
    HResult Unadvise(uint32_t cookie) override;
    /// Not offered: E_NOTIMPL.
    HResult EnumConnections(IEnumConnections** connections) override;

    const IID& Interface() const { return iid_; }
    /// Slots, empty ones included.
    size_t SlotCount() const { return slots_.size(); }
    /// The sink in `slot` with a reference added, or null for an empty slot or one past the end.
    IUnknown* SinkAt(size_t slot) const;
    /// Calls IDispatch::Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params) on
    /// every connected sink in slot order. The number of slots is read once, before the first
    /// call, so a sink connected during firing is not called this time; a sink disconnected
    /// during firing is not called any more. Results are ignored: a failing sink does not stop
    /// the others. The caller keeps the container alive across the call, since a sink may drop
    /// its last reference to it.
    void FireInvoke(DISPID id, DISPPARAMS* params);
    /// Disconnects every sink.
    void UnadviseAll();

private:
    // A connected sink and the number of its connection, so that firing can pass over sinks
    // connected after it began, even in a slot reused meanwhile.
    struct Slot {
        IUnknown* sink = nullptr;
        uint64_t connection = 0;
    };

    IUnknown& owner_;
    IConnectionPointContainer& container_;
    IID iid_;
    std::vector<Slot> slots_;
    uint64_t connections_ = 0;
};

}  // namespace kora486
