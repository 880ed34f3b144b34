/*
 * Tests a process-wide table of system colours: GetSysColor and SysColorName read it, SetSysColor
 * lets a host replace an entry, and OleTranslateColor turns OLE colours into RGB through it. The
 * fixture resets the table after each test, since a change made by SetSysColor would otherwise
 * carry into the next.
 */
#include "platform/graphics/SystemColors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kora486 {
namespace {

class SystemColorsTest : public ::testing::Test {
protected:
    void TearDown() override { ResetSysColors(); }
};

TEST_F(SystemColorsTest, StartWithTheClassicColours) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
    // An index below 0, or at SystemColorCount and above, answers 0 from GetSysColor and null from
    // SysColorName; an index without its own name, such as 25, is named COLOR_ followed by its
    // number.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(SystemColorCount), 0u);
    EXPECT_STREQ(SysColorName(COLOR_BTNFACE), "COLOR_BTNFACE");
    EXPECT_STREQ(SysColorName(25), "COLOR_25");
    EXPECT_STREQ(SysColorName(COLOR_MENUBAR), "COLOR_MENUBAR");
    EXPECT_EQ(SysColorName(SystemColorCount), nullptr);
}

TEST_F(SystemColorsTest, AHostSetsAnEntryFromItsPalette) {
    EXPECT_EQ(SetSysColor(COLOR_BTNFACE, RGB(0xEF, 0xEB, 0xE7)), S_OK);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0xEF, 0xEB, 0xE7));
    COLORREF face = 0;
    EXPECT_EQ(OleTranslateColor(SystemColorFlag | COLOR_BTNFACE, &face), S_OK);
    EXPECT_EQ(face, RGB(0xEF, 0xEB, 0xE7));
    EXPECT_EQ(SetSysColor(COLOR_WINDOW, 0xFF123456u), S_OK);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x00123456u) << "only the colour's three bytes";

    EXPECT_EQ(SetSysColor(SystemColorCount, 0), E_INVALIDARG);
    EXPECT_EQ(SetSysColor(-1, 0), E_INVALIDARG);
    ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST_F(SystemColorsTest, OleTranslateColorWithoutAPalette) {
    struct Case {
        OLE_COLOR color;
        HResult result;
        COLORREF rgb;  // what `rgb` holds afterwards (it starts as 0xDEAD)
    };
    // The test expects a high byte of 0x80 with a table index to select a system colour, 0x1E
    // being the last valid index, a high byte of 0x02 to keep the low three bytes, and a high byte
    // of 0x01, which needs a palette, to be refused; on every error rgb keeps 0xDEAD.
    const Case cases[] = {
        {0x0000FF00u, S_OK, 0x0000FF00u},         // plain
        {0x8000000Fu, S_OK, RGB(192, 192, 192)},  // the button face
        {0x80000005u, S_OK, RGB(255, 255, 255)},  // windows
        {0x8000001Eu, S_OK, RGB(192, 192, 192)},  // the last entry
        {0x02123456u, S_OK, 0x00123456u},         // palette-relative: its RGB
        {0x8000001Fu, E_INVALIDARG, 0xDEAD},      // past the table
        {0x80010005u, E_INVALIDARG, 0xDEAD},      // no such index
        {0x01000003u, E_INVALIDARG, 0xDEAD},      // a palette index, no palette
        {0x40FFFFFFu, E_INVALIDARG, 0xDEAD},      // no such kind of colour
    };
    for (const Case& c : cases) {
        COLORREF rgb = 0xDEAD;
        EXPECT_EQ(OleTranslateColor(c.color, &rgb), c.result) << std::hex << c.color;
        EXPECT_EQ(rgb, c.rgb) << std::hex << c.color;
    }
    EXPECT_EQ(OleTranslateColor(0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace kora486
