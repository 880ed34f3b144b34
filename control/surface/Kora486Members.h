#pragma once

#include <cstdint>
#include <span>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/TypeInfo.h"

namespace kora486 {

/// Most parameters a member of the control's interfaces takes, out and retval ones included.
inline constexpr uint16_t MaxMemberParameters = 4;

/// The parameters of a member, first first. Out and retval parameters are pointers (VT_BYREF);
/// a retval parameter is always the last.
struct MemberSignature {
    uint16_t count = 0;
    VARTYPE types[MaxMemberParameters] = {};
    uint16_t flags[MaxMemberParameters] = {};
    const char* names[MaxMemberParameters] = {};
};

/// Calls one member through the vtable. `args` holds one variant per parameter: an in
/// parameter's value already converted to its type (a VARIANT parameter as VT_BYREF |
/// VT_VARIANT pointing at the caller's), an out parameter as a pointer to where the value goes.
using MemberCall = HResult (*)(IKORA486Ctrl& control, VARIANT* args);

/// One entry of an interface: a method, a property get or a property put.
struct MemberInfo {
    DISPID id = DISPID_UNKNOWN;
    const char* name = nullptr;
    INVOKEKIND kind = INVOKE_FUNC;
    const MemberSignature* signature = nullptr;
    const char* help = nullptr;
    /// Null for events, which the control calls rather than answers.
    MemberCall call = nullptr;

    bool HasRetval() const {
        return signature->count > 0 &&
               (signature->flags[signature->count - 1] & PARAMFLAG_FRETVAL) != 0;
    }
    /// Parameters a caller passes: all but the retval.
    uint16_t CallerParameters() const { return signature->count - (HasRetval() ? 1 : 0); }
};

/// An interface or a class as the type library describes it.
struct InterfaceInfo {
    Guid guid;
    const char* name = nullptr;
    const char* help = nullptr;
    TYPEKIND kind = TKIND_DISPATCH;
    /// Its entries, in vtable order (a property's get before its put).
    std::span<const MemberInfo> members;
};

/// IKORA486Ctrl: every member with its DISPID, kind, parameters, help string and call.
const InterfaceInfo& Kora486CtrlInterface();
/// _IKORA486CtrlEvents: the four events.
const InterfaceInfo& Kora486CtrlEventsInterface();
/// The class KORA486Ctrl: IKORA486Ctrl its default interface, the events its default source.
const InterfaceInfo& Kora486CtrlClass();

/// The entry of `info` with DISPID `id` whose kind is one of `kinds` (INVOKEKIND bits), or null.
const MemberInfo* FindMember(const InterfaceInfo& info, DISPID id, uint16_t kinds);
/// The DISPID of the member called `name` (any case), or DISPID_UNKNOWN.
DISPID FindMemberId(const InterfaceInfo& info, const char* name);
/// The index of parameter `name` (any case) among the parameters of member `id`, or
/// DISPID_UNKNOWN.
DISPID FindParameterId(const InterfaceInfo& info, DISPID id, const char* name);

}  // namespace kora486
