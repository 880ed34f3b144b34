/*
 * Holds, copies, clears and converts VARIANTs. IsValidType gates every public entry, refusing any
 * type outside the set held here. Borrow reads through a by-reference variant without taking
 * ownership, CopyValue turns a value into one the result owns, and Replace clears the destination
 * only once the new value is fully built. Conversions go through Convert: byte arrays and
 * interfaces are handled directly, text comes from ToText, and the numeric types pass through
 * Number, which carries the value between ParseNumber, rounding with range checks, and the store
 * into the result type.
 */
#include "platform/com/Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace kora486 {

namespace {

bool IsScalarType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The types a variant may hold here: arrays are byte arrays only, and VT_VARIANT exists only as
// a reference to another variant.
bool IsValidType(VARTYPE vt) {
    // Any bit outside the array flag, the reference flag and the base type makes the type invalid.
    if (vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) {
        return false;
    }
    const VARTYPE base = vt & VT_TYPEMASK;
    const bool byRef = (vt & VT_BYREF) != 0;
    // Arrays may also be by reference, e.g. VT_ARRAY | VT_BYREF | VT_UI1; the base type decides
    // alone.
    if (vt & VT_ARRAY) {
        return base == VT_UI1 || base == VT_I1;
    }
    if (base == VT_VARIANT) {
        return byRef;
    }
    // A reference to nothing or to null has nothing to point at.
    if (byRef && (base == VT_EMPTY || base == VT_NULL)) {
        return false;
    }
    return IsScalarType(base);
}

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The value a by-reference variant points at, as a variant that borrows it: nothing in `value`
// is owned, so it is never cleared. A reference to a variant is followed once more; a reference
// to a reference to a variant is refused.
HResult Borrow(const VARIANT& source, VARIANT* value, bool followVariant) {
    // A plain value is copied bit for bit; strings, arrays and interfaces are shared, not
    // duplicated.
    if (!(source.vt & VT_BYREF)) {
        *value = source;
        return S_OK;
    }
    if (!source.byref) {
        return E_INVALIDARG;
    }
    const VARTYPE vt = source.vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        if (!followVariant) {
            return E_INVALIDARG;
        }
        // The referenced variant is checked here because it was never checked by the caller's
        // IsValidType.
        if (!IsValidType(source.pvarVal->vt)) {
            return DISP_E_BADVARTYPE;
        }
        // Passing false means a variant that itself holds VT_BYREF | VT_VARIANT is refused instead
        // of followed again.
        return Borrow(*source.pvarVal, value, false);
    }
    VARIANT borrowed;
    borrowed.vt = vt;
    // A by-reference array points at the SAFEARRAY pointer, whatever its element type.
    if (vt & VT_ARRAY) {
        borrowed.parray = *source.pparray;
    } else {
        switch (vt) {
            case VT_I1:
                borrowed.cVal = *source.pcVal;
                break;
            case VT_UI1:
                borrowed.bVal = *source.pbVal;
                break;
            case VT_I2:
                borrowed.iVal = *source.piVal;
                break;
            case VT_UI2:
                borrowed.uiVal = *source.puiVal;
                break;
            case VT_I4:
                borrowed.lVal = *source.plVal;
                break;
            case VT_UI4:
                borrowed.ulVal = *source.pulVal;
                break;
            case VT_INT:
                borrowed.intVal = *source.pintVal;
                break;
            case VT_UINT:
                borrowed.uintVal = *source.puintVal;
                break;
            case VT_R4:
                borrowed.fltVal = *source.pfltVal;
                break;
            case VT_R8:
                borrowed.dblVal = *source.pdblVal;
                break;
            case VT_BOOL:
                borrowed.boolVal = *source.pboolVal;
                break;
            case VT_ERROR:
                borrowed.scode = *source.pscode;
                break;
            case VT_BSTR:
                borrowed.bstrVal = *source.pbstrVal;
                break;
            case VT_UNKNOWN:
                borrowed.punkVal = *source.ppunkVal;
                break;
            case VT_DISPATCH:
                borrowed.pdispVal = *source.ppdispVal;
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
    }
    *value = borrowed;
    return S_OK;
}

BSTR CopyString(const char* text) {
    // Copies by stored length, so embedded zero bytes survive.
    return SysAllocString(std::string_view(text ? text : "", SysStringLen(text)));
}

// An owned copy of a valid variant: strings and arrays deeply, interfaces with a reference
// added, references as they are.
HResult CopyValue(const VARIANT& source, VARIANT* copy) {
    // Starting from a bit copy covers every scalar and by-reference type; only owned strings,
    // arrays and interfaces need more below.
    VARIANT made = source;
    if (!(source.vt & VT_BYREF)) {
        if (source.vt & VT_ARRAY) {
            // The array is copied before `*copy` is written, so on failure the caller's copy is
            // untouched.
            const HResult result = SafeArrayCopy(source.parray, &made.parray);
            if (Failed(result)) {
                return result;
            }
        } else if (source.vt == VT_BSTR && source.bstrVal) {
            made.bstrVal = CopyString(source.bstrVal);
            if (!made.bstrVal) {
                return E_OUTOFMEMORY;
            }
        } else if (source.vt == VT_UNKNOWN && source.punkVal) {
            // The copy shares the interface pointer, so it takes its own reference.
            source.punkVal->AddRef();
        } else if (source.vt == VT_DISPATCH && source.pdispVal) {
            source.pdispVal->AddRef();
        }
    }
    *copy = made;
    return S_OK;
}

// Clears `destination` and moves `value` in; when the destination cannot be cleared it is left
// alone and `value` is freed instead.
HResult Replace(VARIANT* destination, VARIANT& value) {
    const HResult result = VariantClear(destination);
    if (Failed(result)) {
        VariantClear(&value);
        return result;
    }
    *destination = value;
    return S_OK;
}

// A number on its way between two types. Booleans stay apart because true becomes all bits set
// in an unsigned type.
struct Number {
    // Boolean holds VARIANT_TRUE or VARIANT_FALSE in `integer`; Single and Double hold their value
    // in `real`; Integer uses `integer`.
    enum class Kind { Integer, Boolean, Single, Double };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    double real = 0.0;

    bool IsReal() const { return kind == Kind::Single || kind == Kind::Double; }
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only `text` is folded to lower case, and ASCII only, so `word` must be given in lower case.
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number in the "C" locale: optional blanks and sign, digits with an optional
// point and exponent, or the words "Infinity" and "NaN" that reals are printed as. A value too
// small for a double reads as zero; one too large is an overflow.
HResult ParseNumber(std::string_view text, double* value) {
    text = Trim(text);
    bool negative = false;
    // The sign is taken off here because from_chars refuses a leading '+'; it is applied again to
    // the result.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (EqualsIgnoringCase(text, "infinity")) {
        *value = sign * std::numeric_limits<double>::infinity();
        return S_OK;
    }
    // NaN has no sign here: "-NaN" reads as the same quiet NaN.
    if (EqualsIgnoringCase(text, "nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return S_OK;
    }

    // Check the grammar here, so that from_chars sees only plain decimal numbers, and note where
    // the first significant digit stands to tell an underflow from an overflow.
    size_t i = 0;
    // The power of ten of the first non-zero digit. Examples: "123" gives 2, "0.001" gives -3, "0"
    // keeps 0.
    int64_t leadingPower = 0;
    bool seenDigit = false;
    bool seenNonZero = false;
    while (i < text.size() && IsDigit(text[i])) {
        seenDigit = true;
        if (text[i] != '0' && !seenNonZero) {
            seenNonZero = true;
            // Set to -1 so that the increment just below makes the first integer digit power 0.
            leadingPower = -1;
        }
        if (seenNonZero) {
            ++leadingPower;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        int64_t place = 0;
        while (i < text.size() && IsDigit(text[i])) {
            seenDigit = true;
            --place;
            if (text[i] != '0' && !seenNonZero) {
                seenNonZero = true;
                // A first non-zero digit after the point sits at power `place`, e.g. the '1' of
                // "0.001" at -3.
                leadingPower = place;
            }
            ++i;
        }
    }
    if (!seenDigit) {
        return DISP_E_TYPEMISMATCH;
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == text.size() || !IsDigit(text[i])) {
            return DISP_E_TYPEMISMATCH;
        }
        while (i < text.size() && IsDigit(text[i])) {
            // Saturates: anything past a million is far beyond every double.
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1000000);
            ++i;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (i != text.size()) {
        return DISP_E_TYPEMISMATCH;
    }

    double parsed = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc::result_out_of_range) {
        // The true magnitude is about 10 to the power leadingPower + exponent. Example:
        // "0.001e-400" gives -3 - 400 = -403, below zero, so it reads as a zero of the given sign;
        // "5e400" gives 400 and overflows.
        if (leadingPower + exponent < 0) {
            *value = sign * 0.0;
            return S_OK;
        }
        return DISP_E_OVERFLOW;
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    *value = sign * parsed;
    return S_OK;
}

// `number` is expected fresh, Integer with zeros, since only the fields the source type needs are
// set. VT_EMPTY reads as the integer 0.
HResult ToNumber(const VARIANT& value, Number* number) {
    switch (value.vt) {
        case VT_EMPTY:
            number->integer = 0;
            return S_OK;
        case VT_I1:
            number->integer = value.cVal;
            return S_OK;
        case VT_UI1:
            number->integer = value.bVal;
            return S_OK;
        case VT_I2:
            number->integer = value.iVal;
            return S_OK;
        case VT_UI2:
            number->integer = value.uiVal;
            return S_OK;
        case VT_I4:
            number->integer = value.lVal;
            return S_OK;
        case VT_UI4:
            number->integer = value.ulVal;
            return S_OK;
        case VT_INT:
            number->integer = value.intVal;
            return S_OK;
        case VT_UINT:
            number->integer = value.uintVal;
            return S_OK;
        case VT_BOOL:
            number->kind = Number::Kind::Boolean;
            number->integer = value.boolVal;
            return S_OK;
        case VT_R4:
            number->kind = Number::Kind::Single;
            number->real = value.fltVal;
            return S_OK;
        case VT_R8:
            number->kind = Number::Kind::Double;
            number->real = value.dblVal;
            return S_OK;
        case VT_BSTR:
            number->kind = Number::Kind::Double;
            // Text always parses to a Double, so "5" converted to an integer still goes through
            // rounding and the range check.
            return ParseNumber(
                std::string_view(value.bstrVal ? value.bstrVal : "", SysStringLen(value.bstrVal)),
                &number->real);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Ties go to the even neighbour, as automation rounds (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
double RoundHalfEven(double value) {
    // Works below zero as well: -1.5 has floor -2 and fraction 0.5, and since -2 is even it stays
    // -2.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5) {
        return below + 1.0;
    }
    if (fraction < 0.5) {
        return below;
    }
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

struct IntegerRange {
    int64_t low;
    int64_t high;
};

// Used for the integer types; VT_I4 and VT_INT fall to the default 32-bit signed range.
IntegerRange RangeOf(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return {INT8_MIN, INT8_MAX};
        case VT_UI1:
            return {0, UINT8_MAX};
        case VT_I2:
            return {INT16_MIN, INT16_MAX};
        case VT_UI2:
            return {0, UINT16_MAX};
        case VT_UI4:
        case VT_UINT:
            return {0, UINT32_MAX};
        default:
            return {INT32_MIN, INT32_MAX};
    }
}

HResult ToInteger(const Number& number, VARTYPE vt, int64_t* integer) {
    const IntegerRange range = RangeOf(vt);
    // Reals are rounded first, then range-checked. Example: 300.4 to VT_UI1 rounds to 300, above
    // 255, and overflows; 254.5 rounds to 254.
    if (number.IsReal()) {
        if (!std::isfinite(number.real)) {
            return DISP_E_OVERFLOW;
        }
        const double rounded = RoundHalfEven(number.real);
        if (rounded < static_cast<double>(range.low) || rounded > static_cast<double>(range.high)) {
            return DISP_E_OVERFLOW;
        }
        *integer = static_cast<int64_t>(rounded);
        return S_OK;
    }
    // Example: VARIANT_TRUE (-1) to VT_UI1 gives -1 masked with 255, that is 255; to VT_UI4 it
    // gives 4294967295. Signed types keep -1 through the range check below.
    if (number.kind == Number::Kind::Boolean && range.low == 0) {
        // True (-1) is all bits set, whatever the width.
        *integer = static_cast<int64_t>(static_cast<uint64_t>(number.integer) &
                                        static_cast<uint64_t>(range.high));
        return S_OK;
    }
    // Examples: 200 to VT_I1 overflows; -1 to VT_UI2 overflows.
    if (number.integer < range.low || number.integer > range.high) {
        return DISP_E_OVERFLOW;
    }
    *integer = number.integer;
    return S_OK;
}

// Callers check the range first with ToInteger, so the narrowing casts keep the value.
void StoreInteger(int64_t integer, VARTYPE vt, VARIANT* result) {
    result->vt = vt;
    switch (vt) {
        case VT_I1:
            result->cVal = static_cast<int8_t>(integer);
            break;
        case VT_UI1:
            result->bVal = static_cast<uint8_t>(integer);
            break;
        case VT_I2:
            result->iVal = static_cast<int16_t>(integer);
            break;
        case VT_UI2:
            result->uiVal = static_cast<uint16_t>(integer);
            break;
        case VT_I4:
            result->lVal = static_cast<int32_t>(integer);
            break;
        case VT_UI4:
            result->ulVal = static_cast<uint32_t>(integer);
            break;
        case VT_INT:
            result->intVal = static_cast<int32_t>(integer);
            break;
        case VT_UINT:
            result->uintVal = static_cast<uint32_t>(integer);
            break;
    }
}

// Half a unit past the largest float: anything below still rounds to a finite float.
constexpr double FloatOverflowLimit = 0x1.ffffffp127;

HResult FromNumber(const Number& number, VARTYPE vt, VARIANT* result) {
    if (IsIntegerType(vt)) {
        int64_t integer = 0;
        const HResult status = ToInteger(number, vt, &integer);
        if (Failed(status)) {
            return status;
        }
        StoreInteger(integer, vt, result);
        return S_OK;
    }
    switch (vt) {
        case VT_R4:
            // An integer or boolean source is converted to float, rounding to the nearest float
            // where it has more digits than a float holds.
            if (!number.IsReal()) {
                result->fltVal = static_cast<float>(number.integer);
            } else if (std::isnan(number.real)) {
                result->fltVal = std::numeric_limits<float>::quiet_NaN();
            } else if (std::fabs(number.real) >= FloatOverflowLimit) {
                return DISP_E_OVERFLOW;
            } else {
                result->fltVal = static_cast<float>(number.real);
            }
            break;
        case VT_R8:
            result->dblVal = number.IsReal() ? number.real : static_cast<double>(number.integer);
            break;
        case VT_BOOL: {
            // Any non-zero value is true, NaN included, since NaN compares unequal to 0.0.
            const bool truth = number.IsReal() ? number.real != 0.0 : number.integer != 0;
            result->boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
    result->vt = vt;
    return S_OK;
}

// The shortest text that reads back as the same value, laid out as automation prints reals:
// plain digits while the exponent is small, else "1.5E+20".
template <typename Real>
std::string FormatReal(Real value, int fixedDigits) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    // Scientific format without a precision gives the shortest digits that read back as the same
    // value, e.g. "1.25e+01" for 12.5.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) {
        return "0";
    }
    const std::string_view text(buffer, end - buffer);
    const size_t e = text.find('e');
    std::string out;
    std::string digits;
    // The mantissa is split into its sign and its bare digits; the point is dropped and placed
    // again below.
    for (char c : text.substr(0, e)) {
        if (c == '-') {
            out += '-';
        } else if (IsDigit(c)) {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // to_chars always writes a sign after the 'e', so the sign is read and skipped before the
    // digits.
    const bool negativeExponent = exponentText.front() == '-';
    exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent) {
        exponent = -exponent;
    }

    // `fixedDigits` is 7 for floats and 15 for doubles. Examples for a double: 1.5e-05 gives
    // "0.000015"; 12.5 gives "12.5"; 1e5 gives "100000"; 1.5e20 gives "1.5E+20".
    if (exponent >= -5 && exponent < fixedDigits) {
        if (exponent < 0) {
            out += "0.";
            // Exponent -5 needs four zeros after the point before the first digit: "0.0000" +
            // "15".
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            // Example: 12.5 has digits "125" and exponent 1, so 2 integer digits, giving "12" +
            // "." + "5".
            const size_t integerDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= integerDigits) {
                out += digits;
                out.append(integerDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, integerDigits);
                out += '.';
                out += digits.substr(integerDigits);
            }
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += negativeExponent ? "E-" : "E+";
    const std::string power = std::to_string(std::abs(exponent));
    // The exponent has at least two digits: 1e-7 prints as "1E-07".
    if (power.size() < 2) {
        out += '0';
    }
    out += power;
    return out;
}

HResult ToText(const VARIANT& value, uint16_t flags, std::string* text) {
    switch (value.vt) {
        case VT_EMPTY:
            text->clear();
            return S_OK;
        case VT_BOOL:
            // Without VARIANT_ALPHABOOL the stored number is printed, so VARIANT_TRUE gives "-1".
            if (flags & VARIANT_ALPHABOOL) {
                *text = value.boolVal ? "True" : "False";
            } else {
                *text = std::to_string(value.boolVal);
            }
            return S_OK;
        case VT_R4:
            *text = FormatReal(value.fltVal, 7);
            return S_OK;
        case VT_R8:
            *text = FormatReal(value.dblVal, 15);
            return S_OK;
        default:
            break;
    }
    if (!IsIntegerType(value.vt)) {
        return DISP_E_TYPEMISMATCH;
    }
    Number number;
    // Only integer types reach here, and ToNumber cannot fail for them.
    ToNumber(value, &number);
    *text = std::to_string(number.integer);
    return S_OK;
}

HResult Convert(const VARIANT& value, uint16_t flags, VARTYPE vt, VARIANT* result) {
    // The same type is a plain owned copy, so a BSTR to BSTR change never passes through ToText.
    if (value.vt == vt) {
        return CopyValue(value, result);
    }
    // Arrays convert only to their own type, which the test above answers.
    if ((value.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
        return DISP_E_TYPEMISMATCH;
    }
    switch (vt) {
        case VT_EMPTY:
            // Every value may be dropped.
            return S_OK;
        case VT_NULL:
            if (value.vt != VT_EMPTY) {
                return DISP_E_TYPEMISMATCH;
            }
            result->vt = VT_NULL;
            return S_OK;
        case VT_UNKNOWN:
            if (value.vt != VT_DISPATCH) {
                return DISP_E_TYPEMISMATCH;
            }
            result->vt = VT_UNKNOWN;
            // An IDispatch pointer serves as an IUnknown pointer; the result takes its own
            // reference.
            result->punkVal = value.pdispVal;
            if (result->punkVal) {
                result->punkVal->AddRef();
            }
            return S_OK;
        case VT_DISPATCH: {
            if (value.vt != VT_UNKNOWN) {
                return DISP_E_TYPEMISMATCH;
            }
            IDispatch* dispatch = nullptr;
            // QueryInterface adds the reference the result owns; a null IUnknown gives a null
            // IDispatch.
            if (value.punkVal && Failed(value.punkVal->QueryInterface(
                                     IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
                return DISP_E_TYPEMISMATCH;
            }
            result->vt = VT_DISPATCH;
            result->pdispVal = dispatch;
            return S_OK;
        }
        case VT_BSTR: {
            std::string text;
            const HResult status = ToText(value, flags, &text);
            if (Failed(status)) {
                return status;
            }
            result->bstrVal = SysAllocString(text);
            if (!result->bstrVal) {
                return E_OUTOFMEMORY;
            }
            result->vt = VT_BSTR;
            return S_OK;
        }
        case VT_BOOL:
            // Text other than "true" or "false" falls through to the number path, so " 0 " gives
            // false and "2.5" true.
            if (value.vt == VT_BSTR) {
                const std::string_view text = Trim(std::string_view(
                    value.bstrVal ? value.bstrVal : "", SysStringLen(value.bstrVal)));
                if (EqualsIgnoringCase(text, "true") || EqualsIgnoringCase(text, "false")) {
                    result->vt = VT_BOOL;
                    // Only "true" has four letters, so the length tells the two words apart.
                    result->boolVal = text.size() == 4 ? VARIANT_TRUE : VARIANT_FALSE;
                    return S_OK;
                }
            }
            break;
        default:
            break;
    }
    // Every other pair goes through Number: source types ToNumber does not read give
    // DISP_E_TYPEMISMATCH, and FromNumber checks the target type and its range.
    Number number;
    const HResult status = ToNumber(value, &number);
    if (Failed(status)) {
        return status;
    }
    return FromNumber(number, vt, result);
}

}  // namespace

void VariantInit(VARIANT* variant) {
    variant->vt = VT_EMPTY;
    variant->raw = 0;
}

HResult VariantClear(VARIANT* variant) {
    if (!variant) {
        return E_INVALIDARG;
    }
    // A copy of the old value is kept so its string or interface can still be freed after the
    // variant is emptied.
    const VARIANT old = *variant;
    if (!IsValidType(old.vt)) {
        return DISP_E_BADVARTYPE;
    }
    // The array goes first, and if it cannot be destroyed, for example while locked, the function
    // returns with the variant left as it was.
    if (!(old.vt & VT_BYREF) && (old.vt & VT_ARRAY)) {
        const HResult result = SafeArrayDestroy(old.parray);
        if (Failed(result)) {
            return result;
        }
    }
    // Emptied before an interface is released, in case the release reaches this variant again.
    VariantInit(variant);
    // By-reference variants fall through all three branches: what they point at belongs to someone
    // else.
    if (old.vt == VT_BSTR) {
        SysFreeString(old.bstrVal);
    } else if (old.vt == VT_UNKNOWN && old.punkVal) {
        old.punkVal->Release();
    } else if (old.vt == VT_DISPATCH && old.pdispVal) {
        old.pdispVal->Release();
    }
    return S_OK;
}

HResult VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (!destination || !source) {
        return E_INVALIDARG;
    }
    if (!IsValidType(source->vt)) {
        return DISP_E_BADVARTYPE;
    }
    // Copying a variant onto itself leaves it as it is, with nothing allocated or freed.
    if (destination == source) {
        return S_OK;
    }
    VARIANT copy;
    const HResult result = CopyValue(*source, &copy);
    if (Failed(result)) {
        return result;
    }
    return Replace(destination, copy);
}

HResult InitVariantFromBytes(std::span<const uint8_t> bytes, VARIANT* variant, int32_t lowerBound) {
    if (!variant) {
        return E_POINTER;
    }
    // The variant is VT_EMPTY from here on, so on failure it is left empty.
    VariantInit(variant);
    SAFEARRAY* array =
        SafeArrayCreateVector(VT_UI1, lowerBound, static_cast<uint32_t>(bytes.size()));
    void* data = nullptr;
    // The data is reached only through the access and unaccess pair.
    if (!array || Failed(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return E_OUTOFMEMORY;
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
    // The lock is released before the array is stored, since a locked array cannot be destroyed
    // when the variant is later cleared.
    SafeArrayUnaccessData(array);
    variant->vt = VT_ARRAY | VT_UI1;
    variant->parray = array;
    return S_OK;
}

HResult VariantCopyInd(VARIANT* destination, const VARIANT* source) {
    if (!destination || !source) {
        return E_INVALIDARG;
    }
    if (!IsValidType(source->vt)) {
        return DISP_E_BADVARTYPE;
    }
    // A plain value has nothing to follow and is simply copied.
    if (!(source->vt & VT_BYREF)) {
        return VariantCopy(destination, source);
    }
    VARIANT value;
    // The borrowed value owns nothing, so CopyValue gives the result its own copy. Example:
    // VT_BYREF | VT_I4 pointing at 7 becomes a VT_I4 holding 7, and a reference to a string
    // variant becomes a new string.
    HResult result = Borrow(*source, &value, true);
    if (Failed(result)) {
        return result;
    }
    VARIANT copy;
    result = CopyValue(value, &copy);
    if (Failed(result)) {
        return result;
    }
    return Replace(destination, copy);
}

HResult VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags, VARTYPE vt) {
    if (!destination || !source) {
        return E_INVALIDARG;
    }
    // The target must be a valid non-reference type; a by-reference source is read through below.
    if (!IsValidType(vt) || (vt & VT_BYREF) || !IsValidType(source->vt)) {
        return DISP_E_BADVARTYPE;
    }
    VARIANT value;
    HResult result = Borrow(*source, &value, true);
    if (Failed(result)) {
        return result;
    }
    VARIANT converted;
    // The converted value is built before Replace clears the destination, so the destination may
    // be the source itself.
    result = Convert(value, flags, vt, &converted);
    if (Failed(result)) {
        return result;
    }
    return Replace(destination, converted);
}

}  // namespace kora486
