#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ScriptValue.h"
#include "platform/com/Dispatch.h"

namespace kora486 {

/// One event as it arrived: its DISPID and its arguments, first argument first.
struct FiredEvent {
    DISPID id = DISPID_UNKNOWN;
    std::vector<ScriptValue> arguments;
};

/// The container's sink for the control's events: a dispatch object that answers the events
/// interface, IDispatch and IUnknown, and hands every event it is called with to a handler.
/// It offers no type information and knows no names; Invoke takes any DISPID.
class EventSink final : public IDispatch {
public:
    using Handler = std::function<void(const FiredEvent&)>;

    /// A new sink with one reference, which the caller owns.
    static EventSink* Create(const IID& eventsInterface, Handler handler);

    HResult QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult GetTypeInfoCount(uint32_t* count) override;
    HResult GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) override;
    HResult GetIDsOfNames(const IID& iid, const char* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;
    HResult Invoke(DISPID id, const IID& iid, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

private:
    EventSink(const IID& eventsInterface, Handler handler);
    ~EventSink() = default;

    IID eventsInterface_;
    Handler handler_;
    uint32_t references_ = 1;
};

}  // namespace kora486
