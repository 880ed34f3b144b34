#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace kora486::testing {

/// A byte-array variant (VT_ARRAY | VT_UI1) holding `bytes` from `lowerBound` on, the way a host
/// hands over a format record. The caller clears it.
inline VARIANT ByteVector(const std::vector<uint8_t>& bytes, int32_t lowerBound = 0) {
    VARIANT v;
    InitVariantFromBytes(bytes, &v, lowerBound);
    return v;
}

/// Stores `record` as the control's AcmFormat through a byte-array variant.
template <typename Control>
HResult PutAcmFormat(Control& control, const std::vector<uint8_t>& record) {
    VARIANT value = ByteVector(record);
    const HResult result = control.PutAcmFormat(value);
    VariantClear(&value);
    return result;
}

}  // namespace kora486::testing
