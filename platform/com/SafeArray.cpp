/*
 * Safe arrays of one-byte elements (VT_UI1 or VT_I1) are supported here and no other type. Each
 * array is three allocations: the SAFEARRAY, its bounds array and a zero-filled data block, and
 * FreeArray releases all three. Sizes and bounds are checked at creation, so later size and bound
 * arithmetic cannot overflow. cLocks counts AccessData calls not yet matched by UnaccessData, and
 * Destroy refuses an array while it is above zero.
 */
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/Variant.h"

namespace kora486 {

namespace {

bool IsByteType(VARTYPE vt) {
    return vt == VT_UI1 || vt == VT_I1;
}

// Total data bytes, or nothing when they would not fit a 32-bit size, the limit automation
// arrays have always had.
bool DataBytes(uint32_t elementSize, uint32_t dims, const SAFEARRAYBOUND* bounds, uint64_t* bytes) {
    // Multiplies one dimension at a time and checks after each step; both factors are below 2^32,
    // so the 64-bit product cannot wrap. With three dimensions of 65536 one-byte elements, the
    // total reaches 2^32 after two of them and is rejected. A zero count makes the total zero.
    uint64_t total = elementSize;
    for (uint32_t i = 0; i < dims; ++i) {
        total *= bounds[i].cElements;
        if (total > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    *bytes = total;
    return true;
}

// The last index of a dimension must be an int32 too, or UBound could not answer it.
bool BoundsFit(const SAFEARRAYBOUND& bound) {
    // Worked in 64 bits: a lower bound of 2^31-1 with 2 elements gives 2^31 and is refused. An
    // empty dimension gives lLbound-1, which fails only at the int32 minimum.
    const int64_t upper = int64_t{bound.lLbound} + bound.cElements - 1;
    return upper <= std::numeric_limits<int32_t>::max() &&
           upper >= std::numeric_limits<int32_t>::min();
}

uint64_t DataBytesOf(const SAFEARRAY& array) {
    uint64_t bytes = 0;
    // The result is ignored because the sizes were checked when the array was made.
    DataBytes(array.cbElements, array.cDims, array.rgsabound, &bytes);
    return bytes;
}

void FreeArray(SAFEARRAY* array) {
    std::free(array->pvData);
    delete[] array->rgsabound;
    delete array;
}

HResult GetBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound, bool upper) {
    if (!array) {
        return E_INVALIDARG;
    }
    if (!bound) {
        return E_POINTER;
    }
    if (dim < 1 || dim > array->cDims) {
        return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND& b = array->rgsabound[dim - 1];
    *bound = upper ? static_cast<int32_t>(int64_t{b.lLbound} + b.cElements - 1) : b.lLbound;
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds) {
    // The dimension count must fit the 16-bit cDims.
    if (!IsByteType(vt) || dims == 0 || dims > std::numeric_limits<uint16_t>::max() || !bounds) {
        return nullptr;
    }
    uint64_t bytes = 0;
    if (!DataBytes(1, dims, bounds, &bytes)) {
        return nullptr;
    }
    for (uint32_t i = 0; i < dims; ++i) {
        if (!BoundsFit(bounds[i])) {
            return nullptr;
        }
    }
    auto* array = new (std::nothrow) SAFEARRAY;
    if (!array) {
        return nullptr;
    }
    array->rgsabound = new (std::nothrow) SAFEARRAYBOUND[dims];
    // At least one byte, so that the data pointer of an empty array is never null.
    array->pvData = std::calloc(bytes > 0 ? bytes : 1, 1);
    // A failure of either allocation frees everything made so far and answers null.
    if (!array->rgsabound || !array->pvData) {
        FreeArray(array);
        return nullptr;
    }
    array->cDims = static_cast<uint16_t>(dims);
    // The element size is always 1, since only byte types pass.
    array->cbElements = 1;
    array->vt = vt;
    std::copy(bounds, bounds + dims, array->rgsabound);
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    // The bound lists the count first: (VT_UI1, 1, 3) holds indices 1 to 3.
    const SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HResult SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) {
        return S_OK;
    }
    // A locked array is left untouched and the call fails.
    if (array->cLocks > 0) {
        return E_UNEXPECTED;
    }
    FreeArray(array);
    return S_OK;
}

HResult SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy) {
    if (!copy) {
        return E_POINTER;
    }
    *copy = nullptr;
    if (!array) {
        return S_OK;
    }
    // Any failure to create the copy is reported as E_OUTOFMEMORY.
    SAFEARRAY* made = SafeArrayCreate(array->vt, array->cDims, array->rgsabound);
    if (!made) {
        return E_OUTOFMEMORY;
    }
    const uint64_t bytes = DataBytesOf(*array);
    // An empty array's placeholder byte is not copied; the copy's own is already zero.
    if (bytes > 0) {
        std::memcpy(made->pvData, array->pvData, bytes);
    }
    *copy = made;
    return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* array) {
    return array ? array->cDims : 0;
}

uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) {
    return array ? array->cbElements : 0;
}

HResult SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) {
    if (!array) {
        return E_INVALIDARG;
    }
    if (!vt) {
        return E_POINTER;
    }
    *vt = array->vt;
    return S_OK;
}

HResult SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
    return GetBound(array, dim, bound, false);
}

HResult SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
    return GetBound(array, dim, bound, true);
}

HResult SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array) {
        return E_INVALIDARG;
    }
    if (!data) {
        return E_POINTER;
    }
    // Refusing at the maximum keeps the count from wrapping to zero.
    if (array->cLocks == std::numeric_limits<uint32_t>::max()) {
        return E_UNEXPECTED;
    }
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HResult SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array) {
        return E_INVALIDARG;
    }
    // An unlock without a matching access is refused rather than wrapping the count.
    if (array->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

}  // namespace kora486
