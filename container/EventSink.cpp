/*
 * Implements the container's event sink as a reference-counted IDispatch whose Invoke turns each
 * call into a FiredEvent for the handler. Name lookup and type information are refused, so events
 * reach it only by DISPID.
 */
#include "EventSink.h"

#include "VariantValues.h"

namespace kora486 {

EventSink* EventSink::Create(const IID& eventsInterface, Handler handler) {
    return new EventSink(eventsInterface, std::move(handler));
}

EventSink::EventSink(const IID& eventsInterface, Handler handler)
    : eventsInterface_(eventsInterface), handler_(std::move(handler)) {}

HResult EventSink::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // All three interfaces answer with the same IDispatch pointer, so the sink can go to a
    // connection point that asks for the events interface.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == eventsInterface_) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The sink lives on the host's thread, where the control fires its events.
uint32_t EventSink::AddRef() {
    return ++references_;
}

uint32_t EventSink::Release() {
    // The count starts at 1 from Create; the release reaching zero deletes the sink, so nothing
    // may touch it afterwards.
    const uint32_t left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HResult EventSink::GetTypeInfoCount(uint32_t* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

HResult EventSink::GetTypeInfo(uint32_t, LCID, ITypeInfo** info) {
    if (info != nullptr) {
        *info = nullptr;
    }
    return E_NOTIMPL;
}

HResult EventSink::GetIDsOfNames(const IID&, const char* const*, uint32_t count, LCID,
                                 DISPID* ids) {
    for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
}

HResult EventSink::Invoke(DISPID id, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*,
                          EXCEPINFO*, uint32_t*) {
    FiredEvent event;
    event.id = id;
    if (params != nullptr && params->rgvarg != nullptr) {
        // The arguments arrive last first.
        for (uint32_t i = params->cArgs; i > 0; --i) {
            event.arguments.push_back(FromVariant(params->rgvarg[i - 1]));
        }
    }
    if (handler_) {
        handler_(event);
    }
    return S_OK;
}

}  // namespace kora486
