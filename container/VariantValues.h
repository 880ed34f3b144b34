#pragma once

#include <cstddef>
#include <vector>

#include "ScriptValue.h"
#include "platform/com/Variant.h"

namespace kora486 {

/// Holds one variant and clears it when it goes.
class OwnedVariant {
public:
    OwnedVariant() = default;
    ~OwnedVariant() { VariantClear(&value_); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;

    VARIANT* Get() { return &value_; }
    const VARIANT& operator*() const { return value_; }

private:
    VARIANT value_;
};

/// A fixed number of variants side by side, as an argument list needs them; each is cleared
/// when the array goes.
class VariantArray {
public:
    explicit VariantArray(size_t count) : items_(count) {}
    ~VariantArray() {
        for (VARIANT& item : items_) {
            VariantClear(&item);
        }
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    VARIANT* Data() { return items_.empty() ? nullptr : items_.data(); }
    VARIANT& operator[](size_t index) { return items_[index]; }
    size_t Size() const { return items_.size(); }

private:
    std::vector<VARIANT> items_;
};

/// Makes `value` a variant in `variant` (which must be empty): an integer as VT_I4 (VT_R8 when
/// it does not fit), reals as VT_R8 or VT_R4, a string as VT_BSTR, a byte vector as a
/// one-dimensional VT_ARRAY | VT_UI1. E_OUTOFMEMORY when a string or an array cannot be made;
/// DISP_E_BADVARTYPE for an opaque value.
HResult ToVariant(const ScriptValue& value, VARIANT* variant);

/// The value a variant holds, following a by-reference variant first: the integer types and
/// VT_BOOL as integers, VT_R4 and VT_R8 as reals, VT_BSTR as a string, a one-dimensional array
/// of VT_UI1 or VT_I1 as a byte vector. Anything else is an opaque value of its type.
ScriptValue FromVariant(const VARIANT& variant);

}  // namespace kora486
