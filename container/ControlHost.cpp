#include "ControlHost.h"

#include <cstdio>

#include "VariantValues.h"
#include "com/TypeInfo.h"
#include "kora486/IKora486Ctrl.h"

namespace kora486 {
namespace {

std::string Hex(HResult hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
    return text;
}

std::string Plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The events of the control's default source interface, as its class information describes
// them; empty when the control offers none.
DispatchMembers ReadEventMembers(IDispatch& control) {
    DispatchMembers events;
    ComPtr<IProvideClassInfo> provider;
    ComPtr<ITypeInfo> coclass;
    TYPEATTR attr;
    if (Failed(control.QueryInterface(IID_IProvideClassInfo, provider.PutVoid())) ||
        Failed(provider->GetClassInfo(coclass.Put())) || Failed(coclass->GetTypeAttr(&attr))) {
        return events;
    }
    for (uint32_t index = 0; index < attr.cImplTypes; ++index) {
        int32_t flags = 0;
        ComPtr<ITypeInfo> source;
        if (Succeeded(coclass->GetImplTypeFlags(index, &flags)) &&
            (flags & IMPLTYPEFLAG_FSOURCE) != 0 && (flags & IMPLTYPEFLAG_FDEFAULT) != 0 &&
            Succeeded(coclass->GetImplTypeInfo(index, source.Put())) &&
            Succeeded(DispatchMembers::Read(*source.Get(), &events))) {
            break;
        }
    }
    return events;
}

// How an argument of this type is spoken of; null for a type without a plain name.
const char* TypeName(VARTYPE type) {
    switch (type & ~VT_BYREF) {
        case VT_I2:
            return "a 16-bit integer";
        case VT_I4:
            return "a 32-bit integer";
        case VT_UI4:
            return "an unsigned 32-bit integer";
        case VT_R4:
            return "a single-precision real";
        case VT_R8:
            return "a double-precision real";
        case VT_BSTR:
            return "a string";
        default:
            return nullptr;
    }
}

// What the events header promises, for a control that describes no events of its own.
DispatchMembers HeaderEventMembers() {
    DispatchMembers events;
    events.Add({DISPID_RecordingStopped, "RecordingStopped", {}, {}, {}});
    events.Add({DISPID_PlaybackStopped, "PlaybackStopped", {}, {}, {}});
    events.Add({DISPID_NewLevelValues, "NewLevelValues", {}, {}, {}});
    events.Add({DISPID_NewVoxState, "NewVoxState", {}, {}, {}});
    return events;
}

}  // namespace

std::variant<std::unique_ptr<ControlHost>, std::string> ControlHost::Create(
    const ControlLibrary& library, EventSink::Handler onEvent) {
    std::unique_ptr<ControlHost> host(new ControlHost());

    ComPtr<IClassFactory> factory;
    HResult hr = library.GetClassObject(CLSID_KORA486Ctrl, factory.Put());
    if (Failed(hr)) {
        return "DllGetClassObject failed with " + Hex(hr);
    }
    hr = factory->CreateInstance(nullptr, IID_IDispatch, host->control_.PutVoid());
    if (Failed(hr)) {
        return "the class factory could not create KORA486Ctrl: " + Hex(hr);
    }

    // Without type information the host still works by name, only less precisely.
    uint32_t count = 0;
    ComPtr<ITypeInfo> info;
    if (Succeeded(host->control_->GetTypeInfoCount(&count)) && count > 0 &&
        Succeeded(host->control_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) && info) {
        DispatchMembers::Read(*info.Get(), &host->members_);
    }
    host->eventMembers_ = ReadEventMembers(*host->control_.Get());
    if (host->eventMembers_.All().empty()) {
        host->eventMembers_ = HeaderEventMembers();
    }

    ComPtr<IConnectionPointContainer> container;
    hr = host->control_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (Succeeded(hr)) {
        hr = container->FindConnectionPoint(DIID__IKORA486CtrlEvents, host->events_.Put());
    }
    if (Failed(hr)) {
        return "KORA486Ctrl has no connection point for its events: " + Hex(hr);
    }
    host->sink_ =
        ComPtr<IDispatch>::Adopt(EventSink::Create(DIID__IKORA486CtrlEvents, std::move(onEvent)));
    hr = host->events_->Advise(host->sink_.Get(), &host->cookie_);
    if (Failed(hr)) {
        host->events_.Reset();
        return "the event sink could not be connected: " + Hex(hr);
    }
    return host;
}

ControlHost::~ControlHost() {
    if (events_ && cookie_ != 0) {
        events_->Unadvise(cookie_);
    }
    events_.Reset();
    sink_.Reset();
    control_.Reset();
}

MemberOutcome ControlHost::Read(const std::string& name) {
    return Invoke(name, Access::Read, {});
}

MemberOutcome ControlHost::Write(const std::string& name, const ScriptValue& value) {
    return Invoke(name, Access::Write, {value});
}

MemberOutcome ControlHost::Call(const std::string& name,
                                const std::vector<ScriptValue>& arguments) {
    return Invoke(name, Access::Call, arguments);
}

std::string ControlHost::EventName(DISPID id) const {
    const DispatchMember* event = eventMembers_.Find(id);
    return event != nullptr ? event->name : "#" + std::to_string(id);
}

std::optional<DISPID> ControlHost::EventId(std::string_view name) const {
    const DispatchMember* event = eventMembers_.FindByName(name);
    return event != nullptr ? std::optional<DISPID>(event->id) : std::nullopt;
}

MemberOutcome ControlHost::Invoke(const std::string& name, Access access,
                                  const std::vector<ScriptValue>& arguments) {
    MemberOutcome outcome;
    const auto fail = [&outcome](std::string message) {
        outcome.error = MemberError{std::move(message), false};
        return outcome;
    };

    DISPID id = DISPID_UNKNOWN;
    const char* names[] = {name.c_str()};
    if (Failed(control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return fail("unknown name " + name);
    }

    // Which way to call the member, from its type information; without it, the way script
    // hosts guess: a get or a method for a read.
    const DispatchMember* member = members_.Find(id);
    const std::string shownName = member != nullptr && !member->name.empty() ? member->name : name;
    const MemberCall* call = nullptr;
    uint16_t flags = 0;
    if (access == Access::Write) {
        flags = DISPATCH_PROPERTYPUT;
        if (member != nullptr) {
            if (!member->put) {
                return fail(shownName +
                            (member->method ? " is a method, not a property" : " is read-only"));
            }
            call = &*member->put;
        }
    } else if (member != nullptr) {
        const bool preferGet = access == Access::Read || !member->method;
        if (preferGet && member->get) {
            flags = DISPATCH_PROPERTYGET;
            call = &*member->get;
        } else if (member->method) {
            flags = DISPATCH_METHOD;
            call = &*member->method;
        } else {
            return fail(shownName + " is write-only");
        }
    } else {
        flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    }

    if (call != nullptr && access != Access::Write && call->InputCount() != arguments.size()) {
        return fail(shownName + " takes " + Plural(call->InputCount(), "argument") + ", " +
                    std::to_string(arguments.size()) + " given");
    }

    // The argument list, first parameter first; it goes to Invoke reversed. Out parameters
    // point into `outValues`, where the control leaves what it gives back.
    std::vector<const MemberParameter*> outParameters;
    std::vector<const ScriptValue*> listed;
    std::vector<const MemberParameter*> listedParameters;
    if (call != nullptr && access != Access::Write) {
        size_t next = 0;
        for (const MemberParameter& parameter : call->parameters) {
            if (parameter.IsResult()) {
                continue;
            }
            listedParameters.push_back(&parameter);
            if (parameter.IsOut()) {
                outParameters.push_back(&parameter);
                listed.push_back(nullptr);
            } else {
                listed.push_back(&arguments[next++]);
            }
        }
    } else {
        for (const ScriptValue& argument : arguments) {
            listed.push_back(&argument);
        }
    }

    VariantArray outValues(outParameters.size());
    VariantArray list(listed.size());
    size_t nextOut = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
        VARIANT& slot = list[listed.size() - 1 - i];
        if (listed[i] != nullptr) {
            const HResult made = ToVariant(*listed[i], &slot);
            if (Failed(made)) {
                return fail("argument " + std::to_string(i + 1) + " of " + shownName +
                            " could not be made: " + Hex(made));
            }
            continue;
        }
        VARIANT& value = outValues[nextOut];
        const VARTYPE type = outParameters[nextOut]->type & ~VT_BYREF;
        ++nextOut;
        slot.vt = type | VT_BYREF;
        if (type == VT_VARIANT) {
            slot.pvarVal = &value;
        } else {
            value.vt = type;
            slot.byref = &value.raw;
        }
    }

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = list.Data();
    params.cArgs = static_cast<uint32_t>(list.Size());
    if (access == Access::Write) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    OwnedVariant result;
    EXCEPINFO exception;
    uint32_t argumentError = 0;
    const HResult hr = control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        access == Access::Write ? nullptr : result.Get(),
                                        &exception, &argumentError);
    // The control moves its error object's description into the exception.
    const std::string refusal = BstrToString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    if (Failed(hr)) {
        // Which argument the control named, counted as the script wrote them, and the type it
        // should have had.
        std::string which = "the value for " + shownName;
        const MemberParameter* parameter =
            access == Access::Write && call != nullptr && !call->parameters.empty()
                ? &call->parameters.back()
                : nullptr;
        if (access != Access::Write && argumentError < listed.size()) {
            const size_t position = listed.size() - 1 - argumentError;
            size_t ordinal = 0;
            for (size_t i = 0; i <= position; ++i) {
                ordinal += listed[i] != nullptr ? 1 : 0;
            }
            which = "argument " + std::to_string(ordinal) + " of " + shownName;
            parameter = position < listedParameters.size() ? listedParameters[position] : nullptr;
        }
        const char* typeName = parameter != nullptr ? TypeName(parameter->type) : nullptr;
        switch (hr) {
            case DISP_E_EXCEPTION:
                if (!refusal.empty()) {
                    outcome.error = MemberError{refusal, true};
                    return outcome;
                }
                return fail(shownName + " refused without saying why");
            case DISP_E_TYPEMISMATCH:
                return fail(which + (typeName != nullptr
                                         ? std::string(" does not convert to ") + typeName
                                         : std::string(" has the wrong type")));
            case DISP_E_OVERFLOW:
                return fail(which + " is out of range");
            case DISP_E_BADPARAMCOUNT:
                return fail(shownName + " was given the wrong number of arguments");
            case DISP_E_PARAMNOTOPTIONAL:
                return fail(shownName + " needs more arguments");
            case DISP_E_MEMBERNOTFOUND:
                return fail(shownName + (access == Access::Write  ? " cannot be written"
                                         : access == Access::Read ? " cannot be read"
                                                                  : " cannot be called"));
            default:
                return fail(shownName + " failed with " + Hex(hr));
        }
    }

    const bool hasResult = call != nullptr ? call->HasResult() : (*result).vt != VT_EMPTY;
    if (access != Access::Write && hasResult) {
        outcome.values.emplace_back(shownName, FromVariant(*result));
    }
    for (size_t i = 0; i < outParameters.size(); ++i) {
        outcome.values.emplace_back(outParameters[i]->name, FromVariant(outValues[i]));
    }
    return outcome;
}

}  // namespace kora486
