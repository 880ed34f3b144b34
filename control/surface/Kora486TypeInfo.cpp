/*
 * Answers ITypeInfo queries for the control's interfaces and class from the static member tables.
 * Three function-local singletons, for the control interface, the events interface and the class,
 * each hold a reference to one InterfaceInfo and read it on every call. Attributes, function
 * descriptions, names and documentation come straight from that table. For the class, implemented
 * type 0 is the control interface, and type 1 is the events interface flagged as source.
 * IdsOfNames is the shared lookup from names to member and parameter ids.
 */
#include "surface/Kora486TypeInfo.h"

namespace kora486 {

namespace {

// A string out parameter that may be absent; false when memory ran out.
bool GiveString(BSTR* out, const char* text) {
    // An absent out parameter is skipped and counts as success.
    if (!out) {
        return true;
    }
    *out = SysAllocString(text ? text : "");
    return *out != nullptr;
}

}  // namespace

// Made on the first call; each later call answers the same object.
Kora486TypeInfo& Kora486TypeInfo::Control() {
    static Kora486TypeInfo info(Kora486CtrlInterface());
    return info;
}

Kora486TypeInfo& Kora486TypeInfo::Events() {
    static Kora486TypeInfo info(Kora486CtrlEventsInterface());
    return info;
}

Kora486TypeInfo& Kora486TypeInfo::Class() {
    static Kora486TypeInfo info(Kora486CtrlClass());
    return info;
}

HResult Kora486TypeInfo::GetTypeAttr(TYPEATTR* attr) {
    if (!attr) {
        return E_POINTER;
    }
    attr->guid = info_.guid;
    attr->typekind = info_.kind;
    // Each table entry counts as one function, so a property with both get and put counts twice.
    attr->cFuncs = static_cast<uint16_t>(info_.members.size());
    // Only the class has implemented types, and exactly the two that GetImplTypeInfo and
    // GetImplTypeFlags answer for indexes 0 and 1.
    attr->cImplTypes = info_.kind == TKIND_COCLASS ? 2 : 0;
    return S_OK;
}

HResult Kora486TypeInfo::GetFuncDesc(uint32_t index, FUNCDESC* desc) {
    if (!desc) {
        return E_POINTER;
    }
    if (index >= info_.members.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    const MemberInfo& member = info_.members[index];
    desc->memid = member.id;
    desc->invkind = member.kind;
    desc->cParams = member.signature->count;
    // These point into the static signature table; nothing is copied.
    desc->paramTypes = member.signature->types;
    desc->paramFlags = member.signature->flags;
    return S_OK;
}

HResult Kora486TypeInfo::GetNames(DISPID memid, BSTR* names, uint32_t maxNames, uint32_t* count) {
    if (!names || !count) {
        return E_POINTER;
    }
    *count = 0;
    const MemberInfo* member =
        FindMember(info_, memid, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);
    if (!member) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // One name for the member plus one for each parameter the caller passes. For example, two
    // caller parameters want 3 names; with maxNames of 2, only the member's name and its first
    // parameter's name are given, and count ends at 2.
    const uint32_t wanted = 1u + member->CallerParameters();
    for (uint32_t i = 0; i < wanted && i < maxNames; ++i) {
        names[i] = SysAllocString(i == 0 ? member->name : member->signature->names[i - 1]);
        // On allocation failure the strings given so far are freed, so the caller is left owning
        // none.
        if (!names[i]) {
            for (uint32_t given = 0; given < i; ++given) {
                SysFreeString(names[given]);
            }
            return E_OUTOFMEMORY;
        }
        *count = i + 1;
    }
    return S_OK;
}

HResult Kora486TypeInfo::GetDocumentation(DISPID memid, BSTR* name, BSTR* docString) {
    const char* nameText = info_.name;
    const char* helpText = info_.help;
    // DISPID_UNKNOWN asks about the interface or class itself, answered with its own name and help
    // text.
    if (memid != DISPID_UNKNOWN) {
        // The get comes before the put in the table, so a property answers its get's text.
        const MemberInfo* member =
            FindMember(info_, memid, INVOKE_FUNC | INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);
        if (!member) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        nameText = member->name;
        helpText = member->help;
    }
    if (!GiveString(name, nameText)) {
        return E_OUTOFMEMORY;
    }
    if (!GiveString(docString, helpText)) {
        // The name already handed out is freed and nulled, so a failure leaves the caller owning
        // no string.
        if (name) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HResult Kora486TypeInfo::GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) {
    return IdsOfNames(info_, names, count, ids);
}

HResult Kora486TypeInfo::GetImplTypeInfo(uint32_t index, ITypeInfo** info) {
    if (!info) {
        return E_POINTER;
    }
    *info = nullptr;
    // Only the class answers, and only for index 0 (control interface) or 1 (events interface).
    if (info_.kind != TKIND_COCLASS || index > 1) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *info = index == 0 ? &Control() : &Events();
    (*info)->AddRef();
    return S_OK;
}

HResult Kora486TypeInfo::GetImplTypeFlags(uint32_t index, int32_t* flags) {
    if (!flags) {
        return E_POINTER;
    }
    if (info_.kind != TKIND_COCLASS || index > 1) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *flags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    return S_OK;
}

HResult IdsOfNames(const InterfaceInfo& info, const char* const* names, uint32_t count,
                   DISPID* ids) {
    // An empty request succeeds before the pointers are checked.
    if (count == 0) {
        return S_OK;
    }
    if (!names || !ids) {
        return E_POINTER;
    }
    HResult result = S_OK;
    // names[0] is the member, and the remaining names are its parameters, looked up within that
    // member. If the member is unknown, every id is DISPID_UNKNOWN.
    ids[0] = FindMemberId(info, names[0]);
    for (uint32_t i = 1; i < count; ++i) {
        ids[i] =
            ids[0] == DISPID_UNKNOWN ? DISPID_UNKNOWN : FindParameterId(info, ids[0], names[i]);
    }
    // Every id is filled even when some are unknown. For example, names {member, "bad"} give {its
    // id, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME.
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == DISPID_UNKNOWN) {
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

}  // namespace kora486
