/*
 * Hosts the KORA486Ctrl control through COM automation. Create gets its class factory and makes an
 * instance as IDispatch. It reads member descriptions from the control's type information and
 * event descriptions from its class information, falling back to four events from the header, then
 * connects an event sink to the events' connection point. Read, Write and Call all go through
 * Invoke, which takes the dispatch id and flags from Plan, lays the script's values out in reverse
 * with out parameters pointing into a second array, and turns the result, out values or failure
 * into a MemberOutcome. Draw paints the control into a white surface; Activate places it in place
 * once and afterwards only resizes that site.
 */
#include "ControlHost.h"

#include <cstdint>
#include <cstdio>

#include "VariantValues.h"
#include "kora486/IKora486Ctrl.h"
#include "platform/com/OleControl.h"
#include "platform/com/TypeInfo.h"
#include "platform/graphics/DeviceContext.h"

namespace kora486 {
namespace {

// Plural(1, "argument") gives "1 argument" and Plural(2, "argument") gives "2 arguments"; a count
// of zero also takes the plural.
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
    // Any failure getting the class information, the coclass or its attributes returns the empty
    // list, which Create takes as no events described.
    if (Failed(control.QueryInterface(IID_IProvideClassInfo, provider.PutVoid())) ||
        Failed(provider->GetClassInfo(coclass.Put())) || Failed(coclass->GetTypeAttr(&attr))) {
        return events;
    }
    // Looks through the coclass's interfaces for one flagged both source and default; the first
    // whose members read successfully ends the search.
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
    // VT_BYREF is masked off so a by-reference parameter is named like its value type: VT_I4 |
    // VT_BYREF gives "a 32-bit integer".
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
    // Only ids and names are given, with no parameters, which is all that EventName and EventId
    // look up.
    DispatchMembers events;
    events.Add({DISPID_RecordingStopped, "RecordingStopped", {}, {}, {}});
    events.Add({DISPID_PlaybackStopped, "PlaybackStopped", {}, {}, {}});
    events.Add({DISPID_NewLevelValues, "NewLevelValues", {}, {}, {}});
    events.Add({DISPID_NewVoxState, "NewVoxState", {}, {}, {}});
    return events;
}

}  // namespace

std::variant<std::unique_ptr<ControlHost>, std::string> ControlHost::Create(
    ClassObjects classObjects, EventSink::Handler onEvent) {
    std::unique_ptr<ControlHost> host(new ControlHost());
    host->classObjects_ = std::move(classObjects);
    ComPtr<IClassFactory> factory;
    // Each early return hands back the message as the string alternative, and the partly built
    // host is freed with its unique_ptr.
    HResult hr = host->classObjects_(CLSID_KORA486Ctrl, factory.Put());
    if (Failed(hr)) {
        return "no class object of KORA486Ctrl: " + HResultText(hr);
    }
    hr = factory->CreateInstance(nullptr, IID_IDispatch, host->control_.PutVoid());
    if (Failed(hr)) {
        return "the class factory could not create KORA486Ctrl: " + HResultText(hr);
    }

    // Without type information the host still works by name, only less precisely.
    uint32_t count = 0;
    ComPtr<ITypeInfo> info;
    // When the control gives no type information, members_ stays empty and Plan guesses the call
    // flags for every name.
    if (Succeeded(host->control_->GetTypeInfoCount(&count)) && count > 0 &&
        Succeeded(host->control_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) && info) {
        DispatchMembers::Read(*info.Get(), &host->members_);
    }
    host->eventMembers_ = ReadEventMembers(*host->control_.Get());
    // The fallback keeps EventName and EventId answering for the four events the header defines.
    if (host->eventMembers_.All().empty()) {
        host->eventMembers_ = HeaderEventMembers();
    }

    ComPtr<IConnectionPointContainer> container;
    hr = host->control_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (Succeeded(hr)) {
        hr = container->FindConnectionPoint(DIID__IKORA486CtrlEvents, host->events_.Put());
    }
    // A missing container and a missing connection point both arrive here as the failing hr.
    if (Failed(hr)) {
        return "KORA486Ctrl has no connection point for its events: " + HResultText(hr);
    }
    host->sink_ =
        ComPtr<IDispatch>::Adopt(EventSink::Create(DIID__IKORA486CtrlEvents, std::move(onEvent)));
    hr = host->events_->Advise(host->sink_.Get(), &host->cookie_);
    if (Failed(hr)) {
        // The connection point is dropped so the destructor, which unadvises only while events_ is
        // set, does not unadvise a cookie that was never given.
        host->events_.Reset();
        return "the event sink could not be connected: " + HResultText(hr);
    }
    return host;
}

ControlHost::~ControlHost() {
    // The in-place site goes first, while the control is still held; the advise is undone before
    // the sink and the control are released. A cookie of 0 means Advise never succeeded.
    site_.reset();
    if (events_ && cookie_ != 0) {
        events_->Unadvise(cookie_);
    }
    events_.Reset();
    sink_.Reset();
    control_.Reset();
}

MemberOutcome ControlHost::Read(const std::string& name) {
    // The three entry points differ only in access and in how the arguments arrive: none for a
    // read, the one value for a write, the list as given for a call.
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
    // An id with no description comes back as "#" and its number, such as "#7".
    return event != nullptr ? event->name : "#" + std::to_string(id);
}

std::optional<DISPID> ControlHost::EventId(std::string_view name) const {
    const DispatchMember* event = eventMembers_.FindByName(name);
    return event != nullptr ? std::optional<DISPID>(event->id) : std::nullopt;
}

std::variant<PixelSurface, std::string> ControlHost::Draw(int32_t width, int32_t height) {
    ComPtr<IViewObject> view;
    if (Failed(control_->QueryInterface(IID_IViewObject, view.PutVoid()))) {
        return std::string("the control does not draw itself: it has no IViewObject");
    }
    // The surface starts white, so anything the control leaves unpainted shows as white.
    PixelSurface surface(width, height, PixelOf(RGB(255, 255, 255)));
    DeviceContext dc(surface);
    const RECTL bounds{0, 0, width, height};
    // Draws the content aspect with index -1 into bounds that cover the whole surface.
    const HResult hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, &bounds,
                                  nullptr, nullptr, 0);
    if (Failed(hr)) {
        return "IViewObject::Draw failed with " + HResultText(hr);
    }
    return surface;
}

std::optional<std::string> ControlHost::Activate(int32_t width, int32_t height) {
    // A second call only resizes the existing site and returns its error, if any.
    if (site_) {
        return site_->Resize(width, height);
    }
    auto activated = InPlaceSite::Activate(*control_.Get(), width, height);
    if (auto* error = std::get_if<std::string>(&activated)) {
        return std::move(*error);
    }
    site_ = std::move(std::get<std::unique_ptr<InPlaceSite>>(activated));
    return std::nullopt;
}

std::variant<ControlHost::CallPlan, std::string> ControlHost::Plan(const std::string& name,
                                                                   Access access) const {
    CallPlan plan;
    const char* names[] = {name.c_str()};
    // Failure to map the name to an id is reported as an unknown name, before any type information
    // is consulted.
    if (Failed(control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &plan.id))) {
        return "unknown name " + name;
    }
    // Which way to call the member comes from its type information; without it, the way
    // script hosts guess: a get or a method for anything but a write.
    const DispatchMember* member = members_.Find(plan.id);
    // The name from the type information is preferred in messages, so they use the control's own
    // spelling.
    plan.name = member != nullptr && !member->name.empty() ? member->name : name;
    if (member == nullptr) {
        // Without a description, a read or call is sent as both method and property get, leaving
        // the choice to the control; plan.call stays null, so Invoke checks no argument count.
        plan.flags =
            access == Access::Write ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        return plan;
    }
    if (access == Access::Write) {
        if (!member->put) {
            return plan.name + (member->method ? " is a method, not a property" : " is read-only");
        }
        plan.flags = DISPATCH_PROPERTYPUT;
        plan.call = &*member->put;
        return plan;
    }
    // A Read prefers the getter; a Call takes the getter only when the member has no method, so a
    // member with both is called as a method.
    if (member->get && (access == Access::Read || !member->method)) {
        plan.flags = DISPATCH_PROPERTYGET;
        plan.call = &*member->get;
    } else if (member->method) {
        plan.flags = DISPATCH_METHOD;
        plan.call = &*member->method;
    } else {
        // Only a put exists here, so neither a read nor a call is possible.
        return plan.name + " is write-only";
    }
    return plan;
}

MemberOutcome ControlHost::Invoke(const std::string& name, Access access,
                                  const std::vector<ScriptValue>& arguments) {
    MemberOutcome outcome;
    // Errors found by the host carry false in MemberError, while a refusal the control describes
    // carries true.
    const auto fail = [&outcome](std::string message) {
        outcome.error = MemberError{std::move(message), false};
        return outcome;
    };
    auto planned = Plan(name, access);
    if (auto* error = std::get_if<std::string>(&planned)) {
        return fail(std::move(*error));
    }
    const CallPlan& plan = std::get<CallPlan>(planned);
    const bool write = access == Access::Write;
    // Writes skip this check: their value is passed as the single put argument.
    if (plan.call != nullptr && !write && plan.call->InputCount() != arguments.size()) {
        return fail(plan.name + " takes " + Plural(plan.call->InputCount(), "argument") + ", " +
                    std::to_string(arguments.size()) + " given");
    }

    // The parameters the call passes, first first, each with the script's value for it or,
    // for an out parameter, none: the control fills that one in.
    std::vector<ListedArgument> listed;
    // Result parameters are skipped; each in parameter takes the next script value in order and
    // out parameters take none. Parameters (in, out, in) with script values x, y give listed x,
    // out, y.
    if (plan.call != nullptr && !write) {
        size_t next = 0;
        for (const MemberParameter& parameter : plan.call->parameters) {
            if (!parameter.IsResult()) {
                listed.push_back({parameter.IsOut() ? nullptr : &arguments[next++], &parameter});
            }
        }
    } else {
        // For a write, or a member without a description, every script value is listed against the
        // last declared parameter, which is the put's value, or against none.
        const MemberParameter* value = plan.call != nullptr && !plan.call->parameters.empty()
                                           ? &plan.call->parameters.back()
                                           : nullptr;
        for (const ScriptValue& argument : arguments) {
            listed.push_back({&argument, value});
        }
    }

    // Invoke takes the list last first; out parameters point into `outValues`.
    VariantArray list(listed.size());
    VariantArray outValues(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        // Listed x, out, y fills list as y, out, x.
        VARIANT& slot = list[listed.size() - 1 - i];
        if (listed[i].value != nullptr) {
            const HResult made = ToVariant(*listed[i].value, &slot);
            if (Failed(made)) {
                return fail("the arguments of " + plan.name +
                            " could not be made: " + HResultText(made));
            }
            continue;
        }
        VARIANT& out = outValues[i];
        const VARTYPE type = listed[i].parameter->type & ~VT_BYREF;
        // A VARIANT out parameter points at the whole out VARIANT; any other type points at its
        // raw value storage, with out.vt set so FromVariant reads it as that type.
        slot.vt = type | VT_BYREF;
        if (type == VT_VARIANT) {
            slot.pvarVal = &out;
        } else {
            out.vt = type;
            slot.byref = &out.raw;
        }
    }

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = list.Data();
    params.cArgs = static_cast<uint32_t>(list.Size());
    if (write) {
        // A property put must name its value argument DISPID_PROPERTYPUT for IDispatch to accept
        // it.
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    OwnedVariant result;
    EXCEPINFO exception;
    // UINT32_MAX stands for no argument named; it fails the check below, and the position becomes
    // listed.size(), which DescribeFailure treats as none.
    uint32_t argumentError = UINT32_MAX;
    const HResult hr = control_->Invoke(plan.id, IID_NULL, LOCALE_USER_DEFAULT, plan.flags, &params,
                                        write ? nullptr : result.Get(), &exception, &argumentError);
    // The control moves its error object's description into the exception.
    const std::string refusal = BstrToString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // A control exception with a description is passed on in the control's own words; one without
    // a description falls through to DescribeFailure.
    if (hr == DISP_E_EXCEPTION && !refusal.empty()) {
        outcome.error = MemberError{refusal, true};
        return outcome;
    }
    if (Failed(hr)) {
        // The control counts arguments in the reversed order, so the index is flipped back: with
        // three listed, index 0 is listed position 2.
        const size_t position =
            argumentError < listed.size() ? listed.size() - 1 - argumentError : listed.size();
        return fail(DescribeFailure(hr, plan.name, access, listed, position));
    }

    // Without a description, a non-empty result VARIANT is the only sign that there was a return
    // value.
    const bool hasResult = plan.call != nullptr ? plan.call->HasResult() : (*result).vt != VT_EMPTY;
    if (!write && hasResult) {
        outcome.values.emplace_back(plan.name, FromVariant(*result));
    }
    // Out values follow the result, in the script's order, each under its parameter's name.
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].value == nullptr) {
            outcome.values.emplace_back(listed[i].parameter->name, FromVariant(outValues[i]));
        }
    }
    return outcome;
}

std::string ControlHost::DescribeFailure(HResult hr, const std::string& name, Access access,
                                         const std::vector<ListedArgument>& listed,
                                         size_t position) {
    // The argument the control named, counted as the script wrote them, and the type it
    // should have had.
    std::string which = "the value for " + name;
    const MemberParameter* parameter = nullptr;
    if (position < listed.size()) {
        parameter = listed[position].parameter;
        if (access != Access::Write) {
            // Only script-supplied values are counted, so out parameters get no number: listed x,
            // out, y with position 2 gives "argument 2".
            size_t ordinal = 0;
            for (size_t i = 0; i <= position; ++i) {
                ordinal += listed[i].value != nullptr ? 1 : 0;
            }
            which = "argument " + std::to_string(ordinal) + " of " + name;
        }
    }
    const char* typeName = parameter != nullptr ? TypeName(parameter->type) : nullptr;
    switch (hr) {
        // Reached only when the control raised an exception with no description.
        case DISP_E_EXCEPTION:
            return name + " refused without saying why";
        case DISP_E_TYPEMISMATCH:
            return which + (typeName != nullptr ? std::string(" does not convert to ") + typeName
                                                : std::string(" has the wrong type"));
        case DISP_E_OVERFLOW:
            return which + " is out of range";
        case DISP_E_BADPARAMCOUNT:
            return name + " was given the wrong number of arguments";
        case DISP_E_PARAMNOTOPTIONAL:
            return name + " needs more arguments";
        case DISP_E_MEMBERNOTFOUND:
            return name + (access == Access::Write  ? " cannot be written"
                           : access == Access::Read ? " cannot be read"
                                                    : " cannot be called");
        default:
            return name + " failed with " + HResultText(hr);
    }
}

}  // namespace kora486
