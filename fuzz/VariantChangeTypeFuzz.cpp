// Any bytes as a string, changed to every type: each change succeeds with the type asked for or
// fails cleanly, the source stays as it was, changing in place agrees, and every number that
// was read prints as text that reads back as the same number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/com/Variant.h"

namespace {

using namespace kora486;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Compares two variants by the member their type selects, so equal text or numbers match even when
// the variants are separate copies.
bool Same(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) {
        return false;
    }
    switch (a.vt) {
        case VT_EMPTY:
            return true;
        case VT_I1:
            return a.cVal == b.cVal;
        case VT_UI1:
            return a.bVal == b.bVal;
        case VT_I2:
        case VT_BOOL:
            return a.iVal == b.iVal;
        case VT_UI2:
            return a.uiVal == b.uiVal;
        case VT_I4:
        case VT_INT:
        case VT_UI4:
        case VT_UINT:
            // These four types all compare through the same 4-byte member.
            return a.ulVal == b.ulVal;
        case VT_R4:
            // NaN is taken as equal to NaN, so a NaN that survives a round trip still counts as
            // the same value.
            return a.fltVal == b.fltVal || (std::isnan(a.fltVal) && std::isnan(b.fltVal));
        case VT_R8:
            return a.dblVal == b.dblVal || (std::isnan(a.dblVal) && std::isnan(b.dblVal));
        case VT_BSTR:
            // Strings are compared by their text, not by their pointers.
            return BstrToString(a.bstrVal) == BstrToString(b.bstrVal);
        default:
            return false;
    }
}

// Every type the change is tried with, including the string type itself and VT_EMPTY.
const VARTYPE Targets[] = {VT_EMPTY, VT_I1,   VT_UI1, VT_I2, VT_UI2,  VT_I4,  VT_UI4,
                           VT_INT,   VT_UINT, VT_R4,  VT_R8, VT_BOOL, VT_BSTR};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VARIANT source;
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(text);
    // A string that cannot be allocated skips this input.
    if (!source.bstrVal) {
        return 0;
    }
    VARIANT byRef;
    byRef.vt = VT_BSTR | VT_BYREF;
    // The by-reference variant points at the source's own string, so changing through it must give
    // the same result as changing the source directly.
    byRef.pbstrVal = &source.bstrVal;

    for (VARTYPE target : Targets) {
        VARIANT result;
        const HResult status = VariantChangeType(&result, &source, 0, target);
        // Changing the type must leave the source string as it was.
        Check(BstrToString(source.bstrVal) == text);

        VARIANT followed;
        Check(VariantChangeType(&followed, &byRef, 0, target) == status);
        VARIANT inPlace;
        Check(VariantCopy(&inPlace, &source) == S_OK);
        // The change is also done in place on a copy, and it must answer the same status.
        Check(VariantChangeType(&inPlace, &inPlace, 0, target) == status);

        if (Failed(status)) {
            // A failed change may only be a type mismatch or an overflow; it leaves the outputs
            // empty and the in-place copy holding the original text.
            Check(status == DISP_E_TYPEMISMATCH || status == DISP_E_OVERFLOW);
            Check(result.vt == VT_EMPTY && followed.vt == VT_EMPTY);
            Check(inPlace.vt == VT_BSTR && BstrToString(inPlace.bstrVal) == text);
        } else {
            Check(result.vt == target);
            Check(Same(result, followed) && Same(result, inPlace));
            if (target != VT_EMPTY && target != VT_BSTR) {
                VARIANT printed;
                // Each number is printed as text and read back; the value read back must equal the
                // value first read.
                Check(VariantChangeType(&printed, &result, 0, VT_BSTR) == S_OK);
                VARIANT reread;
                Check(VariantChangeType(&reread, &printed, 0, target) == S_OK);
                Check(Same(result, reread));
                VariantClear(&printed);
            }
        }
        VariantClear(&result);
        VariantClear(&followed);
        VariantClear(&inPlace);
    }
    // Clearing the source frees the string that byRef points at, so byRef is not cleared itself.
    VariantClear(&source);
    return 0;
}
