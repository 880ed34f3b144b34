/*
 * Tests SafeArray functions that create, inspect, lock, copy and destroy arrays described by an
 * element count and a lower bound for each dimension. Each test creates an array with
 * SafeArrayCreate or SafeArrayCreateVector, checks it through the getters or SafeArrayAccessData,
 * and ends with SafeArrayDestroy. AccessData and UnaccessData must pair, because a locked array
 * refuses destruction.
 */
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/com/Variant.h"

namespace kora486 {
namespace {

TEST(SafeArray, VectorKnowsItsTypeAndBounds) {
    // Five elements from -2 give an upper bound of -2 + 5 - 1 = 2; dimensions are numbered from 1,
    // so 0 and 2 are out of range here.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, -2, 5);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 1u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    int32_t lower = 0;
    int32_t upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, -2);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, ManyDimensionsKeepTheirOrderAndAreZeroFilled) {
    // Each bound is an element count followed by a lower bound, so the upper bounds are 1 + 2 - 1
    // = 2, -1 + 3 - 1 = 1 and 10 + 4 - 1 = 13.
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}, {4, 10}};
    SAFEARRAY* array = SafeArrayCreate(VT_I1, 3, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 3u);
    const int32_t expectedUpper[] = {2, 1, 13};
    for (uint32_t dim = 1; dim <= 3; ++dim) {
        SCOPED_TRACE(dim);
        int32_t lower = 0;
        int32_t upper = 0;
        EXPECT_EQ(SafeArrayGetLBound(array, dim, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, dim, &upper), S_OK);
        EXPECT_EQ(lower, bounds[dim - 1].lLbound);
        EXPECT_EQ(upper, expectedUpper[dim - 1]);
    }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // 2 * 3 * 4 one-byte elements, each expected to start at 0.
    for (int i = 0; i < 2 * 3 * 4; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, EmptyDimensionEndsBelowItsStart) {
    // Zero elements from 5 put the upper bound at 5 - 1 = 4, one below the lower bound, yet the
    // data pointer is still expected to be non-null.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 5, 0);
    ASSERT_NE(array, nullptr);
    int32_t upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(upper, 4);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    SafeArrayDestroy(array);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
    const SAFEARRAYBOUND one{4, 0};
    // 0x10000 times 0x10000 is 2 to the power 32 elements, past what a 32-bit count holds.
    const SAFEARRAYBOUND huge[] = {{0x10000, 0}, {0x10000, 0}};
    // Two elements from INT32_MAX would end at INT32_MAX + 1, and an empty dimension at INT32_MIN
    // would end at INT32_MIN - 1; neither upper bound fits in int32_t.
    const SAFEARRAYBOUND pastInt32{2, std::numeric_limits<int32_t>::max()};
    const SAFEARRAYBOUND emptyAtMinimum{0, std::numeric_limits<int32_t>::min()};
    // The test expects VT_I2 and VT_BSTR elements, zero dimensions and a null bounds array to be
    // refused, while VT_UI1 and VT_I1 are accepted in other tests.
    EXPECT_EQ(SafeArrayCreate(VT_I2, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, &pastInt32), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, &emptyAtMinimum), nullptr);
}

TEST(SafeArray, CopyIsDeepAndUnlocked) {
    const SAFEARRAYBOUND bounds[] = {{3, 0}, {2, 7}};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 2, bounds);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // The source stays locked during the copy, yet the copy must start with no locks, its own data
    // and the same bounds.
    std::memcpy(data, "abcdef", 6);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cLocks, 0u);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    int32_t lower = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 2, &lower), S_OK);
    EXPECT_EQ(lower, 7);
    EXPECT_NE(copy->pvData, array->pvData);
    EXPECT_EQ(std::memcmp(copy->pvData, "abcdef", 6), 0);
    // Changing the source after the copy leaves the first byte of the copy as 'a', which shows the
    // data was duplicated.
    static_cast<uint8_t*>(data)[0] = 'z';
    EXPECT_EQ(static_cast<uint8_t*>(copy->pvData)[0], 'a');

    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

    // Copying a null array succeeds and sets the output to null; only a null output pointer is
    // refused.
    SAFEARRAY* none = array;
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_POINTER);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);
    ASSERT_NE(array, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    // Each AccessData adds a lock and returns the same data pointer; Destroy answers E_UNEXPECTED
    // while any lock remains, and so does an UnaccessData with no lock left.
    EXPECT_EQ(SafeArrayAccessData(array, &first), S_OK);
    EXPECT_EQ(SafeArrayAccessData(array, &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(array->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, NullArrayAndNullOutputsAreRefused) {
    int32_t bound = 0;
    VARTYPE vt = 0;
    void* data = nullptr;
    // A null array reads as zero dimensions and element size zero and destroys as S_OK, while the
    // other calls answer E_INVALIDARG; a null output pointer gets E_POINTER, and a refused
    // AccessData takes no lock.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnaccessData(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, nullptr), E_POINTER);
    EXPECT_EQ(SafeArrayAccessData(array, nullptr), E_POINTER);
    EXPECT_EQ(array->cLocks, 0u);
    SafeArrayDestroy(array);
}

}  // namespace
}  // namespace kora486
