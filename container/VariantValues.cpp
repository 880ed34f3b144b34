/*
 * Converts between ScriptValue and the platform's VARIANT in both directions. ToVariant fills an
 * empty variant from each alternative. FromVariant first turns a by-reference variant into a plain
 * copy of what it points at, then maps the plain type to a ScriptValue, handing arrays to
 * FromByteArray. A type it cannot read comes back as an OpaqueValue holding the variant's original
 * type.
 */
#include "VariantValues.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace kora486 {
namespace {

ScriptValue FromByteArray(const SAFEARRAY* array, VARTYPE vt) {
    VARTYPE elements = 0;
    // Only a one-dimensional array of one-byte elements is read; anything else keeps the caller's
    // type as an opaque value.
    if (array == nullptr || SafeArrayGetDim(array) != 1 ||
        Failed(SafeArrayGetVartype(array, &elements)) ||
        (elements != VT_UI1 && elements != VT_I1)) {
        return OpaqueValue{vt};
    }
    ByteVector vector;
    // With one-byte elements, the first bound's element count is also the number of bytes to copy.
    vector.bytes.resize(array->rgsabound[0].cElements);
    void* data = nullptr;
    // The access call takes a non-const array, but the data is only read, and access and unaccess
    // are paired before the vector is returned.
    auto* locked = const_cast<SAFEARRAY*>(array);
    if (Failed(SafeArrayAccessData(locked, &data))) {
        return OpaqueValue{vt};
    }
    if (!vector.bytes.empty()) {
        std::memcpy(vector.bytes.data(), data, vector.bytes.size());
    }
    SafeArrayUnaccessData(locked);
    return vector;
}

}  // namespace

HResult ToVariant(const ScriptValue& value, VARIANT* variant) {
    return std::visit(
        [variant](const auto& v) -> HResult {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                variant->vt = VT_EMPTY;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                // For example, -3 becomes VT_I4; 0x8000000F (2147483663) is past the int32 range
                // and becomes VT_UI4; and 0x100000000 becomes VT_R8.
                if (v >= std::numeric_limits<int32_t>::min() &&
                    v <= std::numeric_limits<int32_t>::max()) {
                    variant->vt = VT_I4;
                    variant->lVal = static_cast<int32_t>(v);
                } else if (v > std::numeric_limits<int32_t>::max() &&
                           v <= std::numeric_limits<uint32_t>::max()) {
                    // Colours are written as 32-bit hex, 0x8000000F and up.
                    variant->vt = VT_UI4;
                    variant->ulVal = static_cast<uint32_t>(v);
                } else {
                    variant->vt = VT_R8;
                    variant->dblVal = static_cast<double>(v);
                }
            } else if constexpr (std::is_same_v<T, double>) {
                variant->vt = VT_R8;
                variant->dblVal = v;
            } else if constexpr (std::is_same_v<T, float>) {
                variant->vt = VT_R4;
                variant->fltVal = v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                BSTR text = SysAllocString(v);
                if (text == nullptr) {
                    return E_OUTOFMEMORY;
                }
                variant->vt = VT_BSTR;
                variant->bstrVal = text;
            } else if constexpr (std::is_same_v<T, ByteVector>) {
                // Any failure of the array helper is reported as out of memory.
                if (Failed(InitVariantFromBytes(v.bytes, variant))) {
                    return E_OUTOFMEMORY;
                }
            } else {
                return DISP_E_BADVARTYPE;
            }
            return S_OK;
        },
        value);
}

ScriptValue FromVariant(const VARIANT& variant) {
    // A by-reference variant with a null pointer cannot be followed, so it is shown as opaque.
    if ((variant.vt & VT_BYREF) != 0 && variant.byref == nullptr) {
        return OpaqueValue{variant.vt};
    }
    if (variant.vt == (VT_BYREF | VT_VARIANT)) {
        return FromVariant(*variant.pvarVal);
    }
    // A by-reference variant points at the same member a plain one holds: read it through a
    // plain copy of the pointee.
    VARIANT plain = variant;
    // The pointee is copied into the member of the same size, so a signed and an unsigned type
    // share one branch. A VT_I1 copied through bVal reads back through cVal below with its sign.
    if ((variant.vt & VT_BYREF) != 0) {
        plain.vt = variant.vt & ~VT_BYREF;
        plain.raw = 0;
        const VARTYPE base = plain.vt & VT_TYPEMASK;
        if ((plain.vt & VT_ARRAY) != 0) {
            plain.parray = *variant.pparray;
        } else if (base == VT_I1 || base == VT_UI1) {
            plain.bVal = *variant.pbVal;
        } else if (base == VT_I2 || base == VT_UI2 || base == VT_BOOL) {
            plain.iVal = *variant.piVal;
        } else if (base == VT_I4 || base == VT_UI4 || base == VT_INT || base == VT_UINT ||
                   base == VT_ERROR) {
            plain.lVal = *variant.plVal;
        } else if (base == VT_R4) {
            plain.fltVal = *variant.pfltVal;
        } else if (base == VT_R8) {
            plain.dblVal = *variant.pdblVal;
        } else if (base == VT_BSTR) {
            plain.bstrVal = *variant.pbstrVal;
        } else {
            // Other by-reference types are not followed and come back opaque.
            return OpaqueValue{variant.vt};
        }
    }
    if ((plain.vt & VT_ARRAY) != 0) {
        // The original vt, not the plain one, goes into an opaque result, so a by-reference array
        // still shows its by-reference flag.
        return FromByteArray(plain.parray, variant.vt);
    }
    switch (plain.vt) {
        case VT_EMPTY:
            return std::monostate{};
        case VT_I1:
            return int64_t{plain.cVal};
        case VT_UI1:
            return int64_t{plain.bVal};
        case VT_I2:
            return int64_t{plain.iVal};
        case VT_UI2:
            return int64_t{plain.uiVal};
        case VT_BOOL:
            return int64_t{plain.boolVal};
        case VT_I4:
        case VT_INT:
            return int64_t{plain.lVal};
        case VT_UI4:
        case VT_UINT:
            return int64_t{plain.ulVal};
        case VT_R4:
            return plain.fltVal;
        case VT_R8:
            return plain.dblVal;
        case VT_BSTR:
            return BstrToString(plain.bstrVal);
        default:
            return OpaqueValue{variant.vt};
    }
}

}  // namespace kora486
