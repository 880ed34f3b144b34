/*
 * Builds a table of a dispatch interface's members from its type information and finds them by
 * DISPID or by name without regard to case. Read walks every function description, merging the
 * get, put and method forms that share a DISPID into one DispatchMember, and takes member and
 * parameter names from GetNames. Each MemberCall keeps its parameters' types and flags, from which
 * HasResult and InputCount are counted.
 */
#include "DispatchMembers.h"

#include <algorithm>
#include <cctype>

namespace kora486 {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Giving both ranges makes std::equal compare lengths too, so "Name" and "Names" differ;
    // passing through unsigned char keeps tolower defined for bytes above 127.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The member's name and its parameters' names, in that order; empty when the type information
// has none.
std::vector<std::string> NamesOf(ITypeInfo& info, DISPID id, uint32_t parameters) {
    // One slot for the member's name plus one per parameter, all null at first, so slots GetNames
    // leaves unfilled are still null when every slot is freed below.
    std::vector<BSTR> names(parameters + 1, nullptr);
    uint32_t count = 0;
    std::vector<std::string> result;
    if (Succeeded(info.GetNames(id, names.data(), static_cast<uint32_t>(names.size()), &count))) {
        for (uint32_t i = 0; i < count && i < names.size(); ++i) {
            result.push_back(BstrToString(names[i]));
        }
    }
    for (BSTR name : names) {
        SysFreeString(name);
    }
    return result;
}

}  // namespace

bool MemberCall::HasResult() const {
    return std::any_of(parameters.begin(), parameters.end(),
                       [](const MemberParameter& p) { return p.IsResult(); });
}

size_t MemberCall::InputCount() const {
    return std::count_if(parameters.begin(), parameters.end(),
                         [](const MemberParameter& p) { return !p.IsResult() && !p.IsOut(); });
}

HResult DispatchMembers::Read(ITypeInfo& info, DispatchMembers* members) {
    TYPEATTR attr;
    HResult hr = info.GetTypeAttr(&attr);
    if (Failed(hr)) {
        return hr;
    }
    // Members gather in a local table that replaces *members only at the end, so a failure part
    // way leaves *members as it was.
    DispatchMembers read;
    for (uint32_t index = 0; index < attr.cFuncs; ++index) {
        FUNCDESC desc;
        hr = info.GetFuncDesc(index, &desc);
        if (Failed(hr)) {
            return hr;
        }
        auto found = std::find_if(read.members_.begin(), read.members_.end(),
                                  [&](const DispatchMember& m) { return m.id == desc.memid; });
        // A property with both get and put has two descriptions with the same memid; the second
        // joins the first entry.
        if (found == read.members_.end()) {
            read.members_.push_back(DispatchMember{desc.memid, {}, {}, {}, {}});
            found = read.members_.end() - 1;
        }
        const std::vector<std::string> names = NamesOf(info, desc.memid, desc.cParams);
        if (found->name.empty() && !names.empty()) {
            found->name = names[0];
        }
        MemberCall call;
        for (uint16_t p = 0; p < desc.cParams; ++p) {
            MemberParameter parameter;
            // Names come after the member's own name; with names {"Level", "Value"} and two
            // parameters, they are "Value" and "arg2".
            parameter.name = p + 1u < names.size() ? names[p + 1] : "arg" + std::to_string(p + 1);
            // Without type or flag arrays a parameter counts as a VARIANT input.
            parameter.type = desc.paramTypes != nullptr ? desc.paramTypes[p] : VARTYPE{VT_VARIANT};
            parameter.flags = desc.paramFlags != nullptr ? desc.paramFlags[p] : PARAMFLAG_FIN;
            call.parameters.push_back(std::move(parameter));
        }
        switch (desc.invkind) {
            case INVOKE_PROPERTYGET:
                found->get = std::move(call);
                break;
            case INVOKE_PROPERTYPUT:
                found->put = std::move(call);
                break;
            default:
                found->method = std::move(call);
                break;
        }
    }
    *members = std::move(read);
    return S_OK;
}

const DispatchMember* DispatchMembers::Find(DISPID id) const {
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [id](const DispatchMember& m) { return m.id == id; });
    return found == members_.end() ? nullptr : &*found;
}

const DispatchMember* DispatchMembers::FindByName(std::string_view name) const {
    const auto found =
        std::find_if(members_.begin(), members_.end(),
                     [name](const DispatchMember& m) { return SameName(m.name, name); });
    return found == members_.end() ? nullptr : &*found;
}

}  // namespace kora486
