#pragma once

#include <cstdint>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace kora486 {

class ITypeInfo;

using DISPID = int32_t;
using LCID = uint32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;

// Invoke's kinds of call; a caller may give METHOD and PROPERTYGET together.
inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

/// The arguments of one Invoke: rgvarg holds them last first; named arguments (only
/// DISPID_PROPERTYPUT, for the value of a property put) come first in rgvarg.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

/// What a member that failed with DISP_E_EXCEPTION tells its caller. The strings belong to the
/// caller, who frees them.
struct EXCEPINFO {
    uint16_t wCode = 0;
    uint16_t wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    HResult scode = 0;
};

/// Late-bound access to an object's members by number (DISPID), as script hosts call them.
class IDispatch : public IUnknown {
public:
    /// 1 when type information is available, else 0.
    virtual HResult GetTypeInfoCount(uint32_t* count) = 0;
    virtual HResult GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) = 0;
    /// The member's DISPID for names[0] (case-insensitive), and those of its named arguments;
    /// DISP_E_UNKNOWNNAME when a name is not known (its id is then DISPID_UNKNOWN).
    virtual HResult GetIDsOfNames(const IID& iid, const char* const* names, uint32_t count,
                                  LCID locale, DISPID* ids) = 0;
    /// Calls member `id`. `result`, `exception` and `argumentError` may be null.
    /// DISP_E_MEMBERNOTFOUND for an unknown member or kind of call, DISP_E_BADPARAMCOUNT for the
    /// wrong number of arguments, DISP_E_TYPEMISMATCH (with the argument's index, counted as in
    /// rgvarg, in `argumentError`) for an argument that does not convert, DISP_E_EXCEPTION with
    /// `exception` filled when the member refused.
    virtual HResult Invoke(DISPID id, const IID& iid, LCID locale, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

}  // namespace kora486
