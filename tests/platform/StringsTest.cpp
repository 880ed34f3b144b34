/*
 * Tests the BSTR helpers: SysAllocString copies a std::string, SysStringLen reports its length in
 * bytes, BstrToString reads it back, and a null BSTR acts as the empty string.
 */
#include "platform/com/Strings.h"

#include <gtest/gtest.h>

#include <string>

namespace kora486 {
namespace {

TEST(Strings, HoldsBytesWithLengthInFrontAndZeroBehind) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The embedded-zero and only-zeros cases show that the length comes from the stored count, not
    // from a terminating zero; the multi-byte case counts each byte.
    const Case cases[] = {
        {"empty", ""},
        {"plain", "KORA486"},
        {"embedded zero", std::string("a\0b", 3)},
        {"only zeros", std::string(2, '\0')},
        {"UTF-8 counts bytes", "\xC2\xB5-law"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR text = SysAllocString(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringLen(text), c.text.size());
        EXPECT_EQ(BstrToString(text), c.text);
        EXPECT_EQ(text[c.text.size()], '\0');
        SysFreeString(text);
    }
}

TEST(Strings, NullIsTheEmptyString) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToString(nullptr), "");
    SysFreeString(nullptr);
}

TEST(Strings, EmptyStringIsNotNull) {
    BSTR text = SysAllocString("");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    SysFreeString(text);
}

}  // namespace
}  // namespace kora486
