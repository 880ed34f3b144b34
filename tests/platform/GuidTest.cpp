/*
 * Checks that GuidToString writes the braced upper-case form, and that ParseGuid reads that form
 * back, accepts either case with or without braces, and answers std::nullopt for any other text.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

namespace kora486 {
namespace {

// Each of the sixteen hex digits appears at least once, so case handling is tried for every digit.
const Guid Sample{0x0123ABCD, 0x4EF5, 0x6789, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};

TEST(Guid, PrintsTheBracedUpperCaseForm) {
    EXPECT_EQ(GuidToString(Sample), "{0123ABCD-4EF5-6789-A0B1-C2D3E4F50617}");
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, ReadsBackWhatItPrints) {
    const Guid guids[] = {
        Sample, GUID_NULL, IID_IUnknown, IID_IConnectionPoint,
        Guid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}}};
    for (const Guid& guid : guids) {
        SCOPED_TRACE(GuidToString(guid));
        EXPECT_EQ(ParseGuid(GuidToString(guid)), guid);
    }
}

TEST(Guid, ReadsEitherCaseWithOrWithoutBraces) {
    EXPECT_EQ(ParseGuid("{0123abcd-4ef5-6789-a0b1-c2d3e4f50617}"), Sample);
    EXPECT_EQ(ParseGuid("0123ABCD-4EF5-6789-A0B1-C2D3E4F50617"), Sample);
    EXPECT_EQ(ParseGuid("0123abcd-4EF5-6789-a0B1-C2d3E4f50617"), Sample);
}

TEST(Guid, RefusesAnythingElse) {
    // Each text has a digit too few or too many, an unmatched or doubled brace, a dash or space
    // out of place, a letter that is no hex digit, a sign, or a leading blank.
    const char* texts[] = {
        "",
        "{}",
        "{0123ABCD-4EF5-6789-A0B1-C2D3E4F50617",
        "0123ABCD-4EF5-6789-A0B1-C2D3E4F50617}",
        "{{0123ABCD-4EF5-6789-A0B1-C2D3E4F50617}}",
        "0123ABCD-4EF5-6789-A0B1-C2D3E4F5061",
        "0123ABCD-4EF5-6789-A0B1-C2D3E4F506170",
        "0123ABCD-4EF5-6789-A0B1C2D3E4F50617-",
        "0123ABCD 4EF5 6789 A0B1 C2D3E4F50617",
        "0123ABCG-4EF5-6789-A0B1-C2D3E4F50617",
        "0123ABCD-4EF5-6789-A0B1-C2D3E4F5061Z",
        "+123ABCD-4EF5-6789-A0B1-C2D3E4F50617",
        " 0123ABCD-4EF5-6789-A0B1-C2D3E4F50617",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseGuid(text), std::nullopt);
    }
}

}  // namespace
}  // namespace kora486
