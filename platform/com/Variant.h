#pragma once

#include <cstdint>
#include <span>

#include "platform/com/HResult.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Strings.h"

namespace kora486 {

class IUnknown;
class IDispatch;

// Variant types: COM's numbering.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

/// A value of one of the types above. A variant owns what it holds (string, array, interface
/// reference) unless VT_BYREF is set, in which case it points at a value someone else owns.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HResult scode;
        int8_t cVal;
        uint8_t bVal;
        uint16_t uiVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int8_t* pcVal;
        int16_t* piVal;
        int32_t* plVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        uint8_t* pbVal;
        uint16_t* puiVal;
        uint32_t* pulVal;
        int32_t* pintVal;
        uint32_t* puintVal;
        HResult* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        uint64_t raw = 0;
    };
};

/// Sets the variant empty without freeing anything.
void VariantInit(VARIANT* variant);
/// Frees what the variant owns and sets it empty.
HResult VariantClear(VARIANT* variant);
/// Copies `source` into `destination` (cleared first), strings and arrays deeply, interfaces
/// with a reference added; a by-reference source gives a by-reference copy.
HResult VariantCopy(VARIANT* destination, const VARIANT* source);
/// Like VariantCopy, but a by-reference source is followed and its value copied.
HResult VariantCopyInd(VARIANT* destination, const VARIANT* source);
/// Makes `variant` a byte array (VT_ARRAY | VT_UI1) holding `bytes`, indexed from `lowerBound`,
/// the way automation hands over a format record; E_OUTOFMEMORY leaves it empty. The caller
/// clears it.
HResult InitVariantFromBytes(std::span<const uint8_t> bytes, VARIANT* variant,
                             int32_t lowerBound = 0);

/// VariantChangeType flag: BOOL becomes "True" or "False" rather than "-1" or "0".
inline constexpr uint16_t VARIANT_ALPHABOOL = 2;

/// Converts `source` to type `vt` into `destination`, following a by-reference source first.
/// `destination` may be `source`. Numbers convert among I1, UI1, I2, UI2, I4, UI4, INT, UINT,
/// R4, R8 and BOOL (reals round half to even; BOOL is -1 or 0, and true becomes all bits set in
/// an unsigned type; a value out of the target's range gives DISP_E_OVERFLOW); to and from BSTR
/// in the "C" locale (an unreadable string gives DISP_E_TYPEMISMATCH; "True" and "False" also
/// read as BOOL; reals print as the shortest text that reads back as the same value, with an
/// exponent as in "1E+20"; BOOL prints as "-1" or "0", or with VARIANT_ALPHABOOL as "True" or
/// "False"); EMPTY converts to 0 or "". Any value but an array converts to EMPTY; DISPATCH and
/// UNKNOWN convert to each other; a byte array converts only to its own type, as a deep copy.
/// Anything else gives DISP_E_TYPEMISMATCH, and a type outside the table DISP_E_BADVARTYPE. On
/// failure `destination` is left as it was.
HResult VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags, VARTYPE vt);

}  // namespace kora486
