#pragma once

#include <cstdint>

#include "platform/com/HResult.h"

namespace kora486 {

using VARTYPE = uint16_t;

/// The bounds of one dimension of a safe array.
struct SAFEARRAYBOUND {
    uint32_t cElements = 0;
    int32_t lLbound = 0;
};

/// A self-describing array of fixed-size elements, the way automation passes arrays. Only the
/// functions below create, change and free one; the fields are there to be read.
struct SAFEARRAY {
    uint16_t cDims = 0;
    uint16_t fFeatures = 0;
    uint32_t cbElements = 0;
    uint32_t cLocks = 0;
    void* pvData = nullptr;
    VARTYPE vt = 0;
    /// cDims entries, the first dimension first.
    SAFEARRAYBOUND* rgsabound = nullptr;
};

/// An array of `dims` dimensions of elements of type `vt` (VT_UI1 or VT_I1), zero-filled; null
/// for another type, no dimension or a size that does not fit in memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds);
/// A one-dimensional array of `count` elements starting at index `lowerBound`.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
/// Frees the array and its data; DISP_E_ARRAYISLOCKED-like refusal (E_UNEXPECTED) while locked.
HResult SafeArrayDestroy(SAFEARRAY* array);
/// A deep copy in `copy`.
HResult SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);
uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
HResult SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
/// The bounds of dimension `dim`, counted from 1; DISP_E_BADINDEX for a dimension not there.
HResult SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HResult SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
/// Locks the array and gives its data; every access is paired with an unaccess.
HResult SafeArrayAccessData(SAFEARRAY* array, void** data);
HResult SafeArrayUnaccessData(SAFEARRAY* array);

}  // namespace kora486
