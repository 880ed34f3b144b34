/*
 * Table-driven tests for the VARIANT conversion, copy and clear functions. Each ConversionCase
 * names a source Value, a target type and an expected HResult. RunCases builds the source with
 * Make, converts it, and checks the result with ExpectHolds; on failure it checks that the
 * destination reads VT_EMPTY, and in every case it checks that the source is unchanged. The tables
 * pin down range checks, round-half-to-even, booleans as -1 and 0, C-locale parsing and printing,
 * EMPTY, and invalid types. Further tests cover references, in-place conversion, failures that
 * keep the destination, byte arrays, text round trips, interface reference counts, and
 * VariantCopy, VariantCopyInd and VariantClear.
 */
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/Dispatch.h"
#include "support/FakeDispatch.h"

namespace kora486 {
namespace {

// Used for rows whose source or result is not finite.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A variant's value written down plainly, so a table row can name a source or a result.
struct Value {
    // vt decides which of integer, real or text matters; the others stay zero or empty.
    VARTYPE vt = VT_EMPTY;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
};

// The 64-bit field holds everything from INT32_MIN up to 4294967295, so signed and unsigned rows
// share it.
Value Int(VARTYPE vt, int64_t integer) {
    return {vt, integer, 0.0, {}};
}
Value Real(VARTYPE vt, double real) {
    return {vt, 0, real, {}};
}
Value Str(std::string text) {
    return {VT_BSTR, 0, 0.0, std::move(text)};
}
// A VT_BOOL is kept as the integer VARIANT_TRUE or VARIANT_FALSE and stored in iVal, so boolean
// results are compared as integers.
Value Bool(bool truth) {
    return Int(VT_BOOL, truth ? VARIANT_TRUE : VARIANT_FALSE);
}
Value Empty() {
    return {};
}
// For tags that Make writes no payload for, such as VT_NULL or an invalid number; only vt is set.
Value Other(VARTYPE vt) {
    return {vt, 0, 0.0, {}};
}

// Writes the union member that matches vt. Tags with no case (EMPTY, NULL, unknown) get only the
// tag, and VT_ERROR shares lVal with I4. A VT_BSTR source allocates a string, which the caller
// frees with VariantClear.
VARIANT Make(const Value& value) {
    VARIANT v;
    v.vt = value.vt;
    switch (value.vt) {
        case VT_I1:
            v.cVal = static_cast<int8_t>(value.integer);
            break;
        case VT_UI1:
            v.bVal = static_cast<uint8_t>(value.integer);
            break;
        case VT_I2:
        case VT_BOOL:
            v.iVal = static_cast<int16_t>(value.integer);
            break;
        case VT_UI2:
            v.uiVal = static_cast<uint16_t>(value.integer);
            break;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            v.lVal = static_cast<int32_t>(value.integer);
            break;
        case VT_UI4:
        case VT_UINT:
            v.ulVal = static_cast<uint32_t>(value.integer);
            break;
        case VT_R4:
            v.fltVal = static_cast<float>(value.real);
            break;
        case VT_R8:
            v.dblVal = value.real;
            break;
        case VT_BSTR:
            v.bstrVal = SysAllocString(value.text);
            break;
    }
    return v;
}

// ASSERT on the tag first, so a wrong type returns before a mismatched union member is read.
void ExpectHolds(const VARIANT& v, const Value& expected) {
    ASSERT_EQ(v.vt, expected.vt);
    switch (v.vt) {
        case VT_I1:
            EXPECT_EQ(v.cVal, expected.integer);
            break;
        case VT_UI1:
            EXPECT_EQ(v.bVal, expected.integer);
            break;
        case VT_I2:
        case VT_BOOL:
            EXPECT_EQ(v.iVal, expected.integer);
            break;
        case VT_UI2:
            EXPECT_EQ(v.uiVal, expected.integer);
            break;
        case VT_I4:
        case VT_INT:
            EXPECT_EQ(v.lVal, expected.integer);
            break;
        case VT_UI4:
        case VT_UINT:
            EXPECT_EQ(v.ulVal, expected.integer);
            break;
        case VT_R4:
            // NaN never compares equal, so a NaN expectation is checked with isnan.
            if (std::isnan(expected.real)) {
                EXPECT_TRUE(std::isnan(v.fltVal));
            } else {
                // The expected double is narrowed to float, so Real(VT_R4, 0.1) means the float
                // nearest 0.1.
                EXPECT_EQ(v.fltVal, static_cast<float>(expected.real));
            }
            break;
        case VT_R8:
            if (std::isnan(expected.real)) {
                EXPECT_TRUE(std::isnan(v.dblVal));
            } else {
                EXPECT_EQ(v.dblVal, expected.real);
            }
            break;
        case VT_BSTR:
            EXPECT_EQ(BstrToString(v.bstrVal), expected.text);
            break;
    }
}

struct ConversionCase {
    const char* name;
    Value source;
    VARTYPE target;
    HResult expected;
    Value result;  // Only read on success.
    // Passed as the flags argument; only the VARIANT_ALPHABOOL rows set it.
    uint16_t flags = 0;
};

// Each row gets its own source and destination, and both are cleared at the end of the row, so a
// BSTR allocated by Make or by the conversion does not outlive its row.
void RunCases(const ConversionCase* begin, const ConversionCase* end) {
    for (const ConversionCase* c = begin; c != end; ++c) {
        // Names the row in any failure message.
        SCOPED_TRACE(c->name);
        VARIANT source = Make(c->source);
        VARIANT destination;
        EXPECT_EQ(VariantChangeType(&destination, &source, c->flags, c->target), c->expected);
        if (c->expected == S_OK) {
            ExpectHolds(destination, c->result);
        } else {
            EXPECT_EQ(destination.vt, VT_EMPTY);
        }
        // The source must still hold its value after conversion, so a conversion may not free or
        // move a BSTR source.
        ExpectHolds(source, c->source);
        VariantClear(&source);
        VariantClear(&destination);
    }
}

// Lets a test pass its local array directly; N is deduced from the array's size.
template <size_t N>
void RunCases(const ConversionCase (&cases)[N]) {
    RunCases(cases, cases + N);
}

TEST(VariantChangeType, IntegersCheckTheTargetRange) {
    // Each limit is tried at the edge and one past it: 32767 fits I2, while 32768 gives
    // DISP_E_OVERFLOW. Unsigned values above INT32_MAX overflow the signed targets. The last row
    // shows that R4 rounds instead of overflowing: 16777217 needs 25 significant bits, so it
    // becomes 16777216.
    const ConversionCase cases[] = {
        {"I4 32767 to I2", Int(VT_I4, 32767), VT_I2, S_OK, Int(VT_I2, 32767)},
        {"I4 32768 to I2", Int(VT_I4, 32768), VT_I2, DISP_E_OVERFLOW, {}},
        {"I4 -32768 to I2", Int(VT_I4, -32768), VT_I2, S_OK, Int(VT_I2, -32768)},
        {"I4 -32769 to I2", Int(VT_I4, -32769), VT_I2, DISP_E_OVERFLOW, {}},
        {"UI2 65535 to I2", Int(VT_UI2, 65535), VT_I2, DISP_E_OVERFLOW, {}},
        {"UI2 65535 to I4", Int(VT_UI2, 65535), VT_I4, S_OK, Int(VT_I4, 65535)},
        {"I4 65536 to UI2", Int(VT_I4, 65536), VT_UI2, DISP_E_OVERFLOW, {}},
        {"I2 255 to UI1", Int(VT_I2, 255), VT_UI1, S_OK, Int(VT_UI1, 255)},
        {"I2 256 to UI1", Int(VT_I2, 256), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I2 -1 to UI1", Int(VT_I2, -1), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I2 -128 to I1", Int(VT_I2, -128), VT_I1, S_OK, Int(VT_I1, -128)},
        {"I2 128 to I1", Int(VT_I2, 128), VT_I1, DISP_E_OVERFLOW, {}},
        {"UI1 200 to I1", Int(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, {}},
        {"I1 -5 to I4", Int(VT_I1, -5), VT_I4, S_OK, Int(VT_I4, -5)},
        {"UI4 max to I4", Int(VT_UI4, 4294967295), VT_I4, DISP_E_OVERFLOW, {}},
        {"UI4 max to UINT", Int(VT_UI4, 4294967295), VT_UINT, S_OK, Int(VT_UINT, 4294967295)},
        {"I4 -1 to UI4", Int(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, {}},
        {"INT min to I4", Int(VT_INT, INT32_MIN), VT_I4, S_OK, Int(VT_I4, INT32_MIN)},
        {"UINT 2^31 to INT", Int(VT_UINT, 2147483648), VT_INT, DISP_E_OVERFLOW, {}},
        {"I4 to R8", Int(VT_I4, -7), VT_R8, S_OK, Real(VT_R8, -7.0)},
        {"UI4 max to R8", Int(VT_UI4, 4294967295), VT_R8, S_OK, Real(VT_R8, 4294967295.0)},
        {"I4 2^24+1 to R4", Int(VT_I4, 16777217), VT_R4, S_OK, Real(VT_R4, 16777216.0)},
    };
    RunCases(cases);
}

TEST(VariantChangeType, RealsRoundHalfToEven) {
    // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. The range is
    // checked after rounding, so 32767.5 becomes 32768 and overflows I2, while -32768.5 becomes
    // -32768 and fits. Likewise -0.5 becomes 0 and fits UI1, while -0.51 becomes -1 and fails. NaN
    // and infinities overflow every integer target. R8 to R4 fails only when the rounded value
    // passes the largest float, and NaN passes through.
    const ConversionCase cases[] = {
        {"-0.5 to I4", Real(VT_R8, -0.5), VT_I4, S_OK, Int(VT_I4, 0)},
        {"0.5 to I4", Real(VT_R8, 0.5), VT_I4, S_OK, Int(VT_I4, 0)},
        {"1.5 to I4", Real(VT_R8, 1.5), VT_I4, S_OK, Int(VT_I4, 2)},
        {"2.5 to I4", Real(VT_R8, 2.5), VT_I4, S_OK, Int(VT_I4, 2)},
        {"-1.5 to I4", Real(VT_R8, -1.5), VT_I4, S_OK, Int(VT_I4, -2)},
        {"-2.5 to I2", Real(VT_R8, -2.5), VT_I2, S_OK, Int(VT_I2, -2)},
        {"just below a half", Real(VT_R8, 0.49999999999999994), VT_I4, S_OK, Int(VT_I4, 0)},
        {"just above a half", Real(VT_R8, 2.5000001), VT_I4, S_OK, Int(VT_I4, 3)},
        {"R4 2.5 to I2", Real(VT_R4, 2.5), VT_I2, S_OK, Int(VT_I2, 2)},
        {"R4 3.5 to UI1", Real(VT_R4, 3.5), VT_UI1, S_OK, Int(VT_UI1, 4)},
        {"32767.4 to I2", Real(VT_R8, 32767.4), VT_I2, S_OK, Int(VT_I2, 32767)},
        {"32767.5 rounds out of I2", Real(VT_R8, 32767.5), VT_I2, DISP_E_OVERFLOW, {}},
        {"-32768.5 rounds to even", Real(VT_R8, -32768.5), VT_I2, S_OK, Int(VT_I2, -32768)},
        {"-32768.51 to I2", Real(VT_R8, -32768.51), VT_I2, DISP_E_OVERFLOW, {}},
        {"-0.5 to UI1", Real(VT_R8, -0.5), VT_UI1, S_OK, Int(VT_UI1, 0)},
        {"-0.51 to UI1", Real(VT_R8, -0.51), VT_UI1, DISP_E_OVERFLOW, {}},
        {"254.5 to UI1", Real(VT_R8, 254.5), VT_UI1, S_OK, Int(VT_UI1, 254)},
        {"255.5 to UI1", Real(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, {}},
        {"65535.5 to UI2", Real(VT_R8, 65535.5), VT_UI2, DISP_E_OVERFLOW, {}},
        {"I4 bottom half", Real(VT_R8, -2147483648.5), VT_I4, S_OK, Int(VT_I4, INT32_MIN)},
        {"INT top half", Real(VT_R8, 2147483647.5), VT_INT, DISP_E_OVERFLOW, {}},
        {"R4 -128.5 to I1", Real(VT_R4, -128.5), VT_I1, S_OK, Int(VT_I1, -128)},
        {"UI4 top", Real(VT_R8, 4294967295.4), VT_UI4, S_OK, Int(VT_UI4, 4294967295)},
        {"1e10 to I4", Real(VT_R8, 1e10), VT_I4, DISP_E_OVERFLOW, {}},
        {"NaN to I4", Real(VT_R8, NaN), VT_I4, DISP_E_OVERFLOW, {}},
        {"infinity to I2", Real(VT_R8, -Inf), VT_I2, DISP_E_OVERFLOW, {}},
        {"R4 to R8 exactly", Real(VT_R4, 0.1), VT_R8, S_OK, Real(VT_R8, double(0.1f))},
        {"R8 to R4 nearest", Real(VT_R8, 0.1), VT_R4, S_OK, Real(VT_R4, 0.1)},
        {"R8 rounding to the largest R4", Real(VT_R8, 3.4028235e38), VT_R4, S_OK,
         Real(VT_R4, std::numeric_limits<float>::max())},
        {"R8 rounding past the largest R4",
         Real(VT_R8, 0x1.ffffffp127),
         VT_R4,
         DISP_E_OVERFLOW,
         {}},
        {"R8 1e39 to R4", Real(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {"R8 infinity to R4", Real(VT_R8, Inf), VT_R4, DISP_E_OVERFLOW, {}},
        {"R8 NaN to R4", Real(VT_R8, NaN), VT_R4, S_OK, Real(VT_R4, NaN)},
    };
    RunCases(cases);
}

TEST(VariantChangeType, BooleansAreMinusOneOrZero) {
    // Any nonzero number, even 0.25, becomes true. True converts to -1, so unsigned targets
    // receive the all-ones pattern, such as 255 for UI1, instead of an overflow.
    const ConversionCase cases[] = {
        {"I4 5 to BOOL", Int(VT_I4, 5), VT_BOOL, S_OK, Bool(true)},
        {"UI1 0 to BOOL", Int(VT_UI1, 0), VT_BOOL, S_OK, Bool(false)},
        {"R8 0.25 to BOOL", Real(VT_R8, 0.25), VT_BOOL, S_OK, Bool(true)},
        {"R8 0 to BOOL", Real(VT_R8, 0.0), VT_BOOL, S_OK, Bool(false)},
        {"true to I2", Bool(true), VT_I2, S_OK, Int(VT_I2, -1)},
        {"true to I4", Bool(true), VT_I4, S_OK, Int(VT_I4, -1)},
        {"true to R8", Bool(true), VT_R8, S_OK, Real(VT_R8, -1.0)},
        {"false to I1", Bool(false), VT_I1, S_OK, Int(VT_I1, 0)},
        {"true to UI1 sets every bit", Bool(true), VT_UI1, S_OK, Int(VT_UI1, 255)},
        {"true to UI2 sets every bit", Bool(true), VT_UI2, S_OK, Int(VT_UI2, 65535)},
        {"true to UI4 sets every bit", Bool(true), VT_UI4, S_OK, Int(VT_UI4, 4294967295)},
    };
    RunCases(cases);
}

TEST(VariantChangeType, StringsAreReadInTheCLocale) {
    // Text is read as a decimal number and then converted like a real, so 1e3 fits I2 and 2.5
    // rounds to 2. Blanks around the number are allowed. Trailing letters, hex, a decimal comma,
    // C's inf or an embedded zero are type mismatches, while Infinity and NaN are read as words. A
    // number beyond R8, such as 1e999, overflows, and one below R8's range becomes 0. BOOL accepts
    // true and false in any case, or any number, but those words do not convert to integers.
    const ConversionCase cases[] = {
        {"1.5 to R8", Str("1.5"), VT_R8, S_OK, Real(VT_R8, 1.5)},
        {"-3 to I2", Str("-3"), VT_I2, S_OK, Int(VT_I2, -3)},
        {"blanks around", Str(" \t42 "), VT_I4, S_OK, Int(VT_I4, 42)},
        {"plus sign", Str("+7"), VT_I1, S_OK, Int(VT_I1, 7)},
        {"exponent", Str("1e3"), VT_I2, S_OK, Int(VT_I2, 1000)},
        {"upper-case exponent", Str("1.5E2"), VT_UI2, S_OK, Int(VT_UI2, 150)},
        {"no integer digits", Str(".5"), VT_R8, S_OK, Real(VT_R8, 0.5)},
        {"no fraction digits", Str("5."), VT_R8, S_OK, Real(VT_R8, 5.0)},
        {"2.5 rounds to even", Str("2.5"), VT_I4, S_OK, Int(VT_I4, 2)},
        {"3.5 rounds to even", Str("3.5"), VT_I4, S_OK, Int(VT_I4, 4)},
        {"32767 to I2", Str("32767"), VT_I2, S_OK, Int(VT_I2, 32767)},
        {"32768 to I2", Str("32768"), VT_I2, DISP_E_OVERFLOW, {}},
        {"-32768 to I2", Str("-32768"), VT_I2, S_OK, Int(VT_I2, -32768)},
        {"UI4 top", Str("4294967295"), VT_UI4, S_OK, Int(VT_UI4, 4294967295)},
        {"-1 to UI4", Str("-1"), VT_UI4, DISP_E_OVERFLOW, {}},
        {"too large for R8", Str("1e999"), VT_R8, DISP_E_OVERFLOW, {}},
        {"too small for R8", Str("1e-999"), VT_R8, S_OK, Real(VT_R8, 0.0)},
        {"too large for R4", Str("1e39"), VT_R4, DISP_E_OVERFLOW, {}},
        {"huge exponent", Str("1e99999999999999999999"), VT_R8, DISP_E_OVERFLOW, {}},
        {"zero with huge exponent", Str("0e999999"), VT_I4, S_OK, Int(VT_I4, 0)},
        {"R4 text", Str("0.1"), VT_R4, S_OK, Real(VT_R4, 0.1)},
        {"words of reals", Str("-Infinity"), VT_R8, S_OK, Real(VT_R8, -Inf)},
        {"NaN to an integer", Str("NaN"), VT_I2, DISP_E_OVERFLOW, {}},
        {"letters", Str("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty", Str(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"blanks only", Str("  "), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"decimal comma", Str("1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"trailing letters", Str("12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"bare exponent", Str("1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"sign only", Str("-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"point only", Str("."), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"two signs", Str("--1"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"hex", Str("0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"C's infinity", Str("inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"embedded zero", Str(std::string("1\0", 2)), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"True to BOOL", Str("True"), VT_BOOL, S_OK, Bool(true)},
        {"false to BOOL", Str("false"), VT_BOOL, S_OK, Bool(false)},
        {"TRUE with blanks", Str(" TRUE "), VT_BOOL, S_OK, Bool(true)},
        {"number 0 to BOOL", Str("0"), VT_BOOL, S_OK, Bool(false)},
        {"number 2 to BOOL", Str("2"), VT_BOOL, S_OK, Bool(true)},
        {"yes to BOOL", Str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"True to I2", Str("True"), VT_I2, DISP_E_TYPEMISMATCH, {}},
        {"string to string", Str("a\0b"), VT_BSTR, S_OK, Str("a\0b")},
    };
    RunCases(cases);
}

TEST(VariantChangeType, ValuesArePrintedInTheCLocale) {
    // Integers print in plain decimal. An R8 prints the shortest digits that identify it: plain
    // for 123456789012345 and 0.00001, but with E, a sign and at least two exponent digits for
    // 1e15 and 1e-7. R4 switches sooner: 1234567 prints plainly, 1e7 does not. Minus zero prints
    // as 0, NaN and infinity as words, and booleans as -1 and 0 unless VARIANT_ALPHABOOL asks for
    // True and False.
    const ConversionCase cases[] = {
        {"I2", Int(VT_I2, -3), VT_BSTR, S_OK, Str("-3")},
        {"I1", Int(VT_I1, -128), VT_BSTR, S_OK, Str("-128")},
        {"UI4", Int(VT_UI4, 4294967295), VT_BSTR, S_OK, Str("4294967295")},
        {"INT", Int(VT_INT, INT32_MIN), VT_BSTR, S_OK, Str("-2147483648")},
        {"R8 1.5", Real(VT_R8, 1.5), VT_BSTR, S_OK, Str("1.5")},
        {"R8 0.1", Real(VT_R8, 0.1), VT_BSTR, S_OK, Str("0.1")},
        {"R8 -2.25", Real(VT_R8, -2.25), VT_BSTR, S_OK, Str("-2.25")},
        {"R8 100", Real(VT_R8, 100.0), VT_BSTR, S_OK, Str("100")},
        {"R8 whole 15 digits", Real(VT_R8, 123456789012345.0), VT_BSTR, S_OK,
         Str("123456789012345")},
        {"R8 1e15", Real(VT_R8, 1e15), VT_BSTR, S_OK, Str("1E+15")},
        {"R8 1e20", Real(VT_R8, 1e20), VT_BSTR, S_OK, Str("1E+20")},
        {"R8 -1.25e300", Real(VT_R8, -1.25e300), VT_BSTR, S_OK, Str("-1.25E+300")},
        {"R8 0.00001", Real(VT_R8, 0.00001), VT_BSTR, S_OK, Str("0.00001")},
        {"R8 1e-7", Real(VT_R8, 1e-7), VT_BSTR, S_OK, Str("1E-07")},
        {"R8 sum keeps every digit", Real(VT_R8, 0.1 + 0.2), VT_BSTR, S_OK,
         Str("0.30000000000000004")},
        {"R8 minus zero", Real(VT_R8, -0.0), VT_BSTR, S_OK, Str("0")},
        {"R8 NaN", Real(VT_R8, NaN), VT_BSTR, S_OK, Str("NaN")},
        {"R8 infinity", Real(VT_R8, Inf), VT_BSTR, S_OK, Str("Infinity")},
        {"R4 0.1", Real(VT_R4, 0.1), VT_BSTR, S_OK, Str("0.1")},
        {"R4 1234567", Real(VT_R4, 1234567.0), VT_BSTR, S_OK, Str("1234567")},
        {"R4 1e7", Real(VT_R4, 1e7), VT_BSTR, S_OK, Str("1E+07")},
        {"true", Bool(true), VT_BSTR, S_OK, Str("-1")},
        {"false", Bool(false), VT_BSTR, S_OK, Str("0")},
        {"true as a word", Bool(true), VT_BSTR, S_OK, Str("True"), VARIANT_ALPHABOOL},
        {"false as a word", Bool(false), VT_BSTR, S_OK, Str("False"), VARIANT_ALPHABOOL},
    };
    RunCases(cases);
}

TEST(VariantChangeType, EmptyAndTheRest) {
    // EMPTY converts to zero, false or an empty string, and any value converts to EMPTY. A valid
    // tag that a conversion cannot reach gives DISP_E_TYPEMISMATCH. Tags that cannot be targets at
    // all (an unknown number, VT_VARIANT, by-reference, and the array of I2 here) give
    // DISP_E_BADVARTYPE; a UI1 array from I4 is a mismatch instead.
    const ConversionCase cases[] = {
        {"EMPTY to I2", Empty(), VT_I2, S_OK, Int(VT_I2, 0)},
        {"EMPTY to UI4", Empty(), VT_UI4, S_OK, Int(VT_UI4, 0)},
        {"EMPTY to R8", Empty(), VT_R8, S_OK, Real(VT_R8, 0.0)},
        {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, Bool(false)},
        {"EMPTY to BSTR", Empty(), VT_BSTR, S_OK, Str("")},
        {"EMPTY to EMPTY", Empty(), VT_EMPTY, S_OK, Empty()},
        {"I4 to EMPTY", Int(VT_I4, 3), VT_EMPTY, S_OK, Empty()},
        {"NULL to I4", Other(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to BSTR", Other(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to I4", Other(VT_ERROR), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 to NULL", Int(VT_I4, 1), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {"I4 to DISPATCH", Int(VT_I4, 1), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {"I4 to ERROR", Int(VT_I4, 1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {"I4 to a byte array", Int(VT_I4, 1), VT_ARRAY | VT_UI1, DISP_E_TYPEMISMATCH, {}},
        {"unknown target", Int(VT_I4, 1), 0x0FFF, DISP_E_BADVARTYPE, {}},
        {"VARIANT target", Int(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {"by-reference target", Int(VT_I4, 1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
        {"array of I2 target", Int(VT_I4, 1), VT_ARRAY | VT_I2, DISP_E_BADVARTYPE, {}},
        {"unknown source", Other(99), VT_I4, DISP_E_BADVARTYPE, {}},
    };
    RunCases(cases);
}

TEST(VariantChangeType, FollowsReferences) {
    // These values are pointed to, not owned; the end of the test checks that they were only read.
    int16_t i2 = -300;
    BSTR text = SysAllocString("12");
    double r8 = 2.5;
    VARIANT inner;
    inner.vt = VT_I4;
    inner.lVal = 7;
    VARIANT innerByRef;
    innerByRef.vt = VT_R8 | VT_BYREF;
    innerByRef.pdblVal = &r8;
    VARIANT innerToVariant;
    innerToVariant.vt = VT_VARIANT | VT_BYREF;
    innerToVariant.pvarVal = &inner;

    // Case carries a ready-made VARIANT, because Make cannot build references.
    struct Case {
        const char* name;
        VARIANT source;
        VARTYPE target;
        HResult expected;
        Value result;
    };
    // Sets VT_BYREF and writes the generic byref pointer, which shares storage with the typed
    // pointer members such as pdblVal.
    auto ref = [](VARTYPE vt, void* pointer) {
        VARIANT v;
        v.vt = vt | VT_BYREF;
        v.byref = pointer;
        return v;
    };
    // One reference is followed. A referenced VARIANT may itself hold a by-reference value (2.5
    // then rounds to 2), but a VARIANT that refers on to another VARIANT gives E_INVALIDARG, as
    // does a null pointer.
    const Case cases[] = {
        {"I2 to I4", ref(VT_I2, &i2), VT_I4, S_OK, Int(VT_I4, -300)},
        {"I2 to UI1", ref(VT_I2, &i2), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I2 to I2", ref(VT_I2, &i2), VT_I2, S_OK, Int(VT_I2, -300)},
        {"BSTR to UI1", ref(VT_BSTR, &text), VT_UI1, S_OK, Int(VT_UI1, 12)},
        {"BSTR to BSTR", ref(VT_BSTR, &text), VT_BSTR, S_OK, Str("12")},
        {"VARIANT to BSTR", ref(VT_VARIANT, &inner), VT_BSTR, S_OK, Str("7")},
        {"VARIANT holding a reference", ref(VT_VARIANT, &innerByRef), VT_I2, S_OK, Int(VT_I2, 2)},
        {"VARIANT holding a reference to a VARIANT",
         ref(VT_VARIANT, &innerToVariant),
         VT_I4,
         E_INVALIDARG,
         {}},
        {"null reference", ref(VT_I4, nullptr), VT_I2, E_INVALIDARG, {}},
        {"reference to EMPTY", ref(VT_EMPTY, &i2), VT_I2, DISP_E_BADVARTYPE, {}},
    };
    // The sources own nothing, so only the destination is cleared; text is freed once at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT destination;
        EXPECT_EQ(VariantChangeType(&destination, &c.source, 0, c.target), c.expected);
        if (c.expected == S_OK) {
            ExpectHolds(destination, c.result);
        }
        VariantClear(&destination);
    }
    EXPECT_EQ(i2, -300);
    EXPECT_EQ(BstrToString(text), "12");
    SysFreeString(text);
}

TEST(VariantChangeType, ConvertsInPlace) {
    // Source and destination are the same variant, so the result can only be right if the text is
    // read before the variant is overwritten with the integer.
    VARIANT v = Make(Str("42"));
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    ExpectHolds(v, Int(VT_I4, 42));

    v = Make(Real(VT_R8, 1.5));
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    ExpectHolds(v, Str("1.5"));
    // Converting to the type it already has leaves the same text.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    ExpectHolds(v, Str("1.5"));
    VariantClear(&v);

    // In place through a reference: the variant takes the value, the referenced one is kept.
    int32_t target = 70000;
    // v was cleared to VT_EMPTY above, so it can be reused to hold a reference.
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = &target;
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
    ExpectHolds(v, Real(VT_R8, 70000.0));
    EXPECT_EQ(target, 70000);
}

TEST(VariantChangeType, FailureLeavesTheDestinationAlone) {
    // kept records the original BSTR pointer, so each failure is shown to leave the destination's
    // string neither freed nor replaced.
    VARIANT destination = Make(Str("keep"));
    const BSTR kept = destination.bstrVal;
    // Three kinds of failure: a mismatched string, an I2 overflow (70000 is above 32767) and a
    // NULL source.
    const VARIANT sources[] = {Make(Str("abc")), Make(Int(VT_I4, 70000)), Make(Other(VT_NULL))};
    const VARTYPE targets[] = {VT_I4, VT_I2, VT_R8};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Failed(VariantChangeType(&destination, &sources[i], 0, targets[i])));
        EXPECT_EQ(destination.vt, VT_BSTR);
        EXPECT_EQ(destination.bstrVal, kept);
    }
    // In place, a failed parse also keeps the original string.
    VARIANT inPlace = Make(Str("12x"));
    const BSTR before = inPlace.bstrVal;
    EXPECT_EQ(VariantChangeType(&inPlace, &inPlace, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(inPlace.bstrVal, before);
    VariantClear(&inPlace);
    // Of the sources, only the first owns an allocation.
    VariantClear(const_cast<VARIANT*>(&sources[0]));
    VariantClear(&destination);
}

// Builds a one-dimensional VT_UI1 safe array with lower bound 0 that holds the given bytes; the
// caller clears it.
VARIANT ByteArrayVariant(std::initializer_list<uint8_t> bytes) {
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
    std::memcpy(v.parray->pvData, bytes.begin(), bytes.size());
    return v;
}

TEST(VariantChangeType, ByteArraysCopyDeeplyAndConvertToNothingElse) {
    VARIANT array = ByteArrayVariant({1, 2, 3});
    VARIANT copy;
    // Converting to its own array type gives a separate array with the same bytes.
    EXPECT_EQ(VariantChangeType(&copy, &array, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_UI1);
    ASSERT_NE(copy.parray, array.parray);
    EXPECT_EQ(std::memcmp(copy.parray->pvData, "\1\2\3", 3), 0);
    VariantClear(&copy);

    VARIANT byRef;
    // Through a reference to the array pointer, the result is again a new copy and not the
    // referenced array.
    byRef.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    byRef.pparray = &array.parray;
    EXPECT_EQ(VariantChangeType(&copy, &byRef, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_NE(copy.parray, array.parray);
    EXPECT_EQ(std::memcmp(copy.parray->pvData, "\1\2\3", 3), 0);
    VariantClear(&copy);

    // A byte array converts to nothing else, not even EMPTY or another element type.
    const VARTYPE others[] = {VT_I4, VT_BSTR, VT_BOOL, VT_EMPTY, VT_ARRAY | VT_I1};
    for (VARTYPE target : others) {
        SCOPED_TRACE(target);
        EXPECT_EQ(VariantChangeType(&copy, &array, 0, target), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(copy.vt, VT_EMPTY);
    }
    VariantClear(&array);
}

TEST(VariantChangeType, RealsReadBackFromTheirText) {
    // Each value is printed to text and parsed back in place, and it must return to the same
    // double. The list includes the smallest subnormal, the smallest normal, the largest double,
    // and 9007199254740993.0, which as a double literal is already rounded to 2^53.
    const double doubles[] = {0.1,
                              1.0 / 3.0,
                              -123.456,
                              1e300,
                              5e-324,
                              2.2250738585072014e-308,
                              1.7976931348623157e308,
                              9007199254740993.0,
                              0.30000000000000004};
    for (double value : doubles) {
        SCOPED_TRACE(value);
        VARIANT v = Make(Real(VT_R8, value));
        ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
        EXPECT_EQ(v.dblVal, value);
    }
    // Floats are printed with R4's own digits, so parsing them back as R4 returns the same float,
    // down to the subnormal 1e-45f.
    const float floats[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1e-45f, 16777215.0f, -2.5e-6f};
    for (float value : floats) {
        SCOPED_TRACE(value);
        VARIANT v;
        v.vt = VT_R4;
        v.fltVal = value;
        ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R4), S_OK);
        EXPECT_EQ(v.fltVal, value);
    }
}

TEST(VariantChangeType, InterfacesChangeTypeWithAReference) {
    // The fake starts with one reference, owned by dispatch; each successful interface conversion
    // adds one.
    auto* object = new FakeDispatch;
    VARIANT dispatch;
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = object;
    VARIANT unknown;
    EXPECT_EQ(VariantChangeType(&unknown, &dispatch, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unknown.vt, VT_UNKNOWN);
    EXPECT_EQ(object->References(), 2u);
    VARIANT back;
    EXPECT_EQ(VariantChangeType(&back, &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(back.pdispVal, object);
    EXPECT_EQ(object->References(), 3u);
    // The failed conversion leaves back holding its reference, so clearing back and then unknown
    // brings the count down from 3 to the 1 owned by dispatch.
    EXPECT_EQ(VariantChangeType(&back, &unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VariantClear(&back);
    VariantClear(&unknown);
    EXPECT_EQ(object->References(), 1u);
    VariantClear(&dispatch);
}

TEST(Variant, CopyIsDeepForStringsAndArraysAndCountsInterfaces) {
    // Built with an explicit length, so the embedded zero is kept and the copy is checked for all
    // three characters.
    VARIANT text = Make(Str(std::string("a\0b", 3)));
    // copy already holds a string when the first VariantCopy overwrites it.
    VARIANT copy = Make(Str("to be freed"));
    EXPECT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(BstrToString(copy.bstrVal), std::string("a\0b", 3));
    // Copying a variant onto itself keeps its value.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
    EXPECT_EQ(BstrToString(copy.bstrVal), std::string("a\0b", 3));

    VARIANT array = ByteArrayVariant({9, 8});
    // copy held a string; after this it holds a new array with the same bytes.
    EXPECT_EQ(VariantCopy(&copy, &array), S_OK);
    EXPECT_NE(copy.parray, array.parray);
    EXPECT_EQ(std::memcmp(copy.parray->pvData, "\x09\x08", 2), 0);

    bool destroyed = false;
    auto* object = new FakeDispatch;
    // The fake reports through destroyed: it stays false while copy still holds a reference and
    // turns true only once copy is cleared.
    object->destroyed = &destroyed;
    VARIANT unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = object;
    EXPECT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object->References(), 2u);
    EXPECT_EQ(VariantClear(&unknown), S_OK);
    EXPECT_EQ(unknown.vt, VT_EMPTY);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_TRUE(destroyed);

    VariantClear(&array);
    VariantClear(&text);
}

TEST(Variant, CopyKeepsReferencesAndCopyIndFollowsThem) {
    BSTR text = SysAllocString("shared");
    VARIANT byRef;
    // A by-reference BSTR. VariantCopy copies the pointer to text, while VariantCopyInd copies the
    // string it points to.
    byRef.vt = VT_BSTR | VT_BYREF;
    byRef.pbstrVal = &text;

    VARIANT copy;
    EXPECT_EQ(VariantCopy(&copy, &byRef), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR | VT_BYREF);
    EXPECT_EQ(copy.pbstrVal, &text);
    EXPECT_EQ(VariantCopyInd(&copy, &byRef), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(BstrToString(copy.bstrVal), "shared");
    VariantClear(&copy);

    VARIANT inner = Make(Real(VT_R8, 0.75));
    // VariantCopyInd also unwraps a reference to a VARIANT, giving the inner R8.
    VARIANT toVariant;
    toVariant.vt = VT_VARIANT | VT_BYREF;
    toVariant.pvarVal = &inner;
    EXPECT_EQ(VariantCopyInd(&copy, &toVariant), S_OK);
    ExpectHolds(copy, Real(VT_R8, 0.75));

    // In place: the reference is replaced by the value.
    EXPECT_EQ(VariantCopyInd(&byRef, &byRef), S_OK);
    EXPECT_EQ(byRef.vt, VT_BSTR);
    // byRef now owns a separate copy, so clearing it does not free text, which is freed on its
    // own.
    EXPECT_NE(byRef.bstrVal, text);
    VariantClear(&byRef);
    SysFreeString(text);
}

TEST(Variant, ClearRefusesLockedArraysAndBadTypes) {
    VARIANT array = ByteArrayVariant({1});
    void* data = nullptr;
    // While the array's data is locked, VariantClear fails with E_UNEXPECTED and leaves the
    // variant untouched, and VariantCopy over it fails the same way.
    ASSERT_EQ(SafeArrayAccessData(array.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&array), E_UNEXPECTED);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_UI1);
    VARIANT copy = Make(Str("kept"));
    EXPECT_EQ(VariantCopy(&array, &copy), E_UNEXPECTED);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_UI1);
    SafeArrayUnaccessData(array.parray);
    EXPECT_EQ(VariantClear(&array), S_OK);
    EXPECT_EQ(array.vt, VT_EMPTY);

    VARIANT bad;
    // Not a valid type. Clearing it fails, and copying from it leaves the destination's string in
    // place.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(BstrToString(copy.bstrVal), "kept");
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    VariantClear(&copy);
}

}  // namespace
}  // namespace kora486
