/*
 * Checks ToVariant and FromVariant, which carry values between ScriptValue and automation
 * VARIANTs. The first test builds a variant from each script value, checks the type tag ToVariant
 * chose and reads the variant back. The second builds variants by hand, as a control would return
 * them, including VT_BYREF ones that point at test locals, and checks the script value each reads
 * as.
 */
#include "VariantValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kora486 {
namespace {

// A script value paired with the variant type ToVariant must choose for it.
struct ToCase {
    ScriptValue value;
    VARTYPE vt;
};

// Each script value becomes the variant an automation caller would pass, and reads back as
// itself.
TEST(VariantValuesTest, ScriptValuesMakeVariantsThatReadBack) {
    // Integers take VT_I4 while they fit a signed 32-bit value. 0x8000000F does not fit, but it
    // fits unsigned 32 bits, so it becomes VT_UI4. The string "a\0b" of length 3 must keep its
    // embedded zero byte and all three characters.
    const std::vector<ToCase> cases = {
        {std::monostate{}, VT_EMPTY},
        {int64_t{-32768}, VT_I4},
        {int64_t{2147483647}, VT_I4},
        {int64_t{0x8000000F}, VT_UI4},
        {2.5, VT_R8},
        {-12.5f, VT_R4},
        {std::string("a\0b", 3), VT_BSTR},
        {std::string(), VT_BSTR},
        {ByteVector{{0x55, 0x00, 0xFF}}, VT_ARRAY | VT_UI1},
        {ByteVector{}, VT_ARRAY | VT_UI1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vt);
        OwnedVariant variant;
        ASSERT_EQ(ToVariant(c.value, variant.Get()), S_OK);
        EXPECT_EQ((*variant).vt, c.vt);
        EXPECT_EQ(FromVariant(*variant), c.value);
    }

    // 2^40 = 1099511627776 fits neither 32-bit type, so it goes as VT_R8 and reads back as a
    // double, not as the integer it started as.
    OwnedVariant huge;
    ASSERT_EQ(ToVariant(int64_t{1} << 40, huge.Get()), S_OK);
    EXPECT_EQ((*huge).vt, VT_R8);
    EXPECT_EQ(FromVariant(*huge), ScriptValue(1099511627776.0));
    OwnedVariant opaque;
    // An opaque value has no variant form, and ToVariant reports DISP_E_BADVARTYPE.
    EXPECT_EQ(ToVariant(OpaqueValue{9}, opaque.Get()), DISP_E_BADVARTYPE);
}

// What a control hands back: every integer type as an integer, out parameters followed through
// their references, and types the script cannot write as opaque values.
TEST(VariantValuesTest, VariantsOfEveryKindReadAsScriptValues) {
    // One VARIANT is reused, with its vt and the matching union member changed together for each
    // check.
    VARIANT v;
    v.vt = VT_I2;
    v.iVal = -9999;
    EXPECT_EQ(FromVariant(v), ScriptValue(int64_t{-9999}));
    v.vt = VT_UI1;
    v.bVal = 200;
    EXPECT_EQ(FromVariant(v), ScriptValue(int64_t{200}));
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    // VARIANT_TRUE reads as -1, the integer the boolean field holds.
    EXPECT_EQ(FromVariant(v), ScriptValue(int64_t{-1}));
    v.vt = VT_UI4;
    v.ulVal = 0x8000000F;
    EXPECT_EQ(FromVariant(v), ScriptValue(int64_t{0x8000000F}));

    float level = -12.0412f;
    int16_t overload = 1;
    double seconds = 2.0;
    BSTR text = SysAllocString("[Not Set]");
    VARIANT inner;
    inner.vt = VT_I4;
    inner.lVal = 88200;
    // Pairs a by-reference type and the pointer it carries with the value expected through that
    // pointer.
    struct ByRef {
        VARTYPE vt;
        void* pointer;
        ScriptValue expected;
    };
    // The last row carries a null pointer. FromVariant does not follow it and gives the type back
    // as an opaque value instead.
    const std::vector<ByRef> references = {
        {VT_BYREF | VT_R4, &level, ScriptValue(-12.0412f)},
        {VT_BYREF | VT_I2, &overload, ScriptValue(int64_t{1})},
        {VT_BYREF | VT_R8, &seconds, ScriptValue(2.0)},
        {VT_BYREF | VT_BSTR, &text, ScriptValue(std::string("[Not Set]"))},
        {VT_BYREF | VT_VARIANT, &inner, ScriptValue(int64_t{88200})},
        {VT_BYREF | VT_I2, nullptr, OpaqueValue{VT_BYREF | VT_I2}},
    };
    for (const auto& r : references) {
        SCOPED_TRACE(r.vt);
        VARIANT reference;
        reference.vt = r.vt;
        reference.byref = r.pointer;
        EXPECT_EQ(FromVariant(reference), r.expected);
    }
    // Freed only after the loop, because the VT_BSTR row reads the string through its address.
    SysFreeString(text);

    VARIANT dispatch;
    dispatch.vt = VT_DISPATCH;
    EXPECT_EQ(FromVariant(dispatch), ScriptValue(OpaqueValue{VT_DISPATCH}));
    // Two dimensions of two elements each. Such a byte array is not read as bytes; FromVariant
    // gives its type back as an opaque value.
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    OwnedVariant square;
    (*square.Get()).vt = VT_ARRAY | VT_UI1;
    square.Get()->parray = SafeArrayCreate(VT_UI1, 2, bounds);
    EXPECT_EQ(FromVariant(*square), ScriptValue(OpaqueValue{VT_ARRAY | VT_UI1}));
}

}  // namespace
}  // namespace kora486
