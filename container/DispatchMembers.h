#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/TypeInfo.h"

namespace kora486 {

/// One parameter of a member, as its type information describes it.
struct MemberParameter {
    std::string name;
    /// Out and retval parameters are VT_BYREF.
    VARTYPE type = VT_EMPTY;
    uint16_t flags = 0;

    bool IsResult() const { return (flags & PARAMFLAG_FRETVAL) != 0; }
    /// An out parameter the caller does not give: it is filled in by the call.
    bool IsOut() const { return !IsResult() && (flags & PARAMFLAG_FOUT) != 0; }
};

/// One way to call a member: reading it, writing it, or calling it as a method.
struct MemberCall {
    std::vector<MemberParameter> parameters;

    bool HasResult() const;
    /// The parameters the caller gives values for.
    size_t InputCount() const;
};

/// A member of a dispatch interface with each way it can be called.
struct DispatchMember {
    DISPID id = DISPID_UNKNOWN;
    std::string name;
    std::optional<MemberCall> get;
    std::optional<MemberCall> put;
    std::optional<MemberCall> method;
};

/// The members of an interface, read once from its type information.
class DispatchMembers {
public:
    /// Reads every function description and the names of every member and its parameters.
    /// Fails with the type information's result.
    static HResult Read(ITypeInfo& info, DispatchMembers* members);

    /// Adds a member that no type information described.
    void Add(DispatchMember member) { members_.push_back(std::move(member)); }

    const DispatchMember* Find(DISPID id) const;
    /// Names compare without regard to case, as dispatch names do.
    const DispatchMember* FindByName(std::string_view name) const;
    const std::vector<DispatchMember>& All() const { return members_; }

private:
    std::vector<DispatchMember> members_;
};

}  // namespace kora486
