#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"

namespace kora486 {

/// What a type describes.
enum TYPEKIND : uint16_t {
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
};

/// How a member is called.
enum INVOKEKIND : uint16_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
};

// Parameter flags.
inline constexpr uint16_t PARAMFLAG_FIN = 1;
inline constexpr uint16_t PARAMFLAG_FOUT = 2;
inline constexpr uint16_t PARAMFLAG_FRETVAL = 8;

// Flags of a class's interfaces.
inline constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 1;
inline constexpr int32_t IMPLTYPEFLAG_FSOURCE = 2;

/// A type as a whole.
struct TYPEATTR {
    Guid guid;
    TYPEKIND typekind = TKIND_DISPATCH;
    /// Entries GetFuncDesc answers (a property's get and put are two).
    uint16_t cFuncs = 0;
    /// Interfaces of a class (GetImplTypeInfo).
    uint16_t cImplTypes = 0;
};

/// One entry of a type: a method, a property get or a property put. The arrays are the type's
/// own and stay valid while the type information lives.
struct FUNCDESC {
    DISPID memid = DISPID_UNKNOWN;
    INVOKEKIND invkind = INVOKE_FUNC;
    uint16_t cParams = 0;
    /// cParams types, first parameter first; out and retval parameters are pointers (VT_BYREF).
    const VARTYPE* paramTypes = nullptr;
    /// cParams PARAMFLAG_ combinations.
    const uint16_t* paramFlags = nullptr;
};

/// A read-only description of an interface, a dispatch interface or a class: what a type
/// library holds, answered from the object's own member table.
class ITypeInfo : public IUnknown {
public:
    virtual HResult GetTypeAttr(TYPEATTR* attr) = 0;
    /// Entry `index`, 0 to cFuncs - 1; TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HResult GetFuncDesc(uint32_t index, FUNCDESC* desc) = 0;
    /// The member's name, then its parameters' names, at most `maxNames`.
    virtual HResult GetNames(DISPID memid, BSTR* names, uint32_t maxNames, uint32_t* count) = 0;
    /// Name and help string of a member, or of the type itself for DISPID_UNKNOWN. Any output
    /// may be null. A member with a different help string for its get and put gives the get's.
    virtual HResult GetDocumentation(DISPID memid, BSTR* name, BSTR* docString) = 0;
    virtual HResult GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) = 0;
    /// A class's interface `index`, 0 to cImplTypes - 1, and its IMPLTYPEFLAG_ flags.
    virtual HResult GetImplTypeInfo(uint32_t index, ITypeInfo** info) = 0;
    virtual HResult GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;

protected:
    ~ITypeInfo() = default;
};

/// Gives the type information of the object's class.
class IProvideClassInfo : public IUnknown {
public:
    virtual HResult GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

inline constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

/// Also names the class's default event interface.
class IProvideClassInfo2 : public IProvideClassInfo {
public:
    /// GUIDKIND_DEFAULT_SOURCE_DISP_IID: the identifier of the default event interface.
    virtual HResult GetGUID(uint32_t kind, Guid* guid) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

}  // namespace kora486
