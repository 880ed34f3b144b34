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
    SAFEARRAYBOUND bound{static_cast<uint32_t>(bytes.size()), lowerBound};
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    uint8_t* data = nullptr;
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    std::copy(bytes.begin(), bytes.end(), data);
    SafeArrayUnaccessData(v.parray);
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
