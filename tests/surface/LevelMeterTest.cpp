#include "surface/LevelMeter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/graphics/PixelSurface.h"
#include "platform/graphics/SystemColors.h"
#include "support/PixelPicture.h"

namespace kora486 {
namespace {

using testing::Picture;

constexpr OLE_COLOR Back = RGB(10, 20, 30);
constexpr uint32_t Untouched = 0x00ABCDEF;

// B background, L low (green), M middle (yellow), H overload (red), F the button face,
// S a pixel the meter did not touch.
const std::map<uint32_t, char> Legend = {
    {PixelOf(Back), 'B'},       {PixelOf(0x0000FF00), 'L'},         {PixelOf(0x0000FFFF), 'M'},
    {PixelOf(0x000000FF), 'H'}, {PixelOf(RGB(192, 192, 192)), 'F'}, {Untouched, 'S'}};

struct Probe {
    int32_t x;
    int32_t y;
    char expected;
};

struct DrawCase {
    const char* name;
    MeterReading meter;
    Rect bounds{0, 0, 100, 20};
    std::vector<Probe> probes;
    // A part of the target as a picture, when the case gives one.
    Rect area{};
    std::vector<std::string> picture{};
};

std::string Repeat(char c, int count) {
    return std::string(static_cast<size_t>(count), c);
}

// Draws each case into a 110 by 30 target and checks the pixels it names. In a 100 by 20 area
// (bounds 0, 0, 100, 20, so 101 by 21 pixels) eight segments along x are 11 wide with gaps of 1
// (every 12 pixels), and 9 high for two bars; each box leaves its right and bottom edges out.
TEST(DrawMeter, DrawsWhatTheReadingSays) {
    const std::vector<DrawCase> cases = {
        {"two bars along x, every segment lit (a new control)",
         {.backColor = Back},
         {0, 0, 100, 20},
         {{0, 0, 'L'},
          {9, 7, 'L'},
          {10, 0, 'B'},
          {11, 0, 'B'},
          {0, 8, 'B'},
          {48, 0, 'M'},
          {72, 7, 'M'},
          {84, 0, 'H'},
          {93, 7, 'H'},
          {94, 0, 'B'},
          {0, 11, 'B'},
          {0, 12, 'L'},
          {84, 19, 'H'},
          {93, 19, 'H'},
          {0, 20, 'B'},
          {100, 20, 'B'},
          {101, 0, 'S'},
          {0, 21, 'S'}},
         {0, 0, 101, 1},
         {Repeat('L', 10) + "BB" + Repeat('L', 10) + "BB" + Repeat('L', 10) + "BB" +
          Repeat('L', 10) + "BB" + Repeat('M', 10) + "BB" + Repeat('M', 10) + "BB" +
          Repeat('M', 10) + "BB" + Repeat('H', 10) + Repeat('B', 7)}},
        // 45 wide and 2 high (no gaps), from y = 19 upwards in steps of 2.
        {"orientation 1: up from the bottom, the left bar along the left edge",
         {.backColor = Back, .orientation = 1},
         {0, 0, 100, 20},
         {{0, 19, 'L'},
          {43, 19, 'L'},
          {44, 19, 'B'},
          {0, 20, 'B'},
          {0, 18, 'B'},
          {0, 13, 'L'},
          {0, 11, 'M'},
          {0, 7, 'M'},
          {0, 5, 'H'},
          {0, 4, 'B'},
          {56, 19, 'L'},
          {99, 5, 'H'},
          {100, 5, 'B'},
          {55, 5, 'B'}},
         {0, 3, 1, 21},
         {"B", "B", "H", "B", "M", "B", "M", "B", "M", "B", "L", "B", "L", "B", "L", "B", "L",
          "B"}},
        // From x = 90 leftwards in steps of 12; the left bar along the bottom. Left at -10 dB
        // lights the four low segments only; the right one shows its overload alone.
        {"orientation 2: right to left, levels and overloads apart",
         {.backColor = Back,
          .orientation = 2,
          .leftLevel = -10.0f,
          .rightLevel = -100.0f,
          .leftOverload = 0,
          .rightOverload = 1},
         {0, 0, 100, 20},
         {{90, 12, 'L'},
          {99, 19, 'L'},
          {100, 12, 'B'},
          {89, 12, 'B'},
          {54, 12, 'L'},
          {42, 12, 'B'},
          {6, 12, 'B'},
          {6, 0, 'H'},
          {15, 7, 'H'},
          {16, 0, 'B'},
          {5, 0, 'B'},
          {90, 0, 'B'},
          {0, 11, 'B'}}},
        // From y = 0 down in steps of 2; the left bar along the right edge.
        {"orientation 3: top to bottom, the right bar silent",
         {.backColor = Back, .orientation = 3, .rightLevel = -9999.0f, .rightOverload = 0},
         {0, 0, 100, 20},
         {{56, 0, 'L'},
          {99, 0, 'L'},
          {100, 0, 'B'},
          {56, 1, 'B'},
          {56, 6, 'L'},
          {56, 8, 'M'},
          {56, 12, 'M'},
          {56, 14, 'H'},
          {99, 14, 'H'},
          {56, 15, 'B'},
          {56, 16, 'B'},
          {0, 0, 'B'},
          {43, 14, 'B'}}},
        // One bar is 21 high; the right values are not drawn.
        {"one bar fills the height and shows the left values only",
         {.backColor = Back,
          .numChannels = 1,
          .leftLevel = -20.0f,
          .rightLevel = 0.0f,
          .leftOverload = 0,
          .rightOverload = 1},
         {0, 0, 100, 20},
         {{0, 0, 'L'},
          {0, 19, 'L'},
          {0, 20, 'B'},
          {24, 10, 'L'},
          {36, 10, 'B'},
          {48, 10, 'B'},
          {84, 0, 'B'}}},
        {"one segment: the whole bar, lit only while overloaded",
         {.backColor = Back,
          .numSegments = 1,
          .leftLevel = -9999.0f,
          .rightLevel = 0.0f,
          .leftOverload = 1,
          .rightOverload = 0},
         {0, 0, 100, 20},
         {{0, 0, 'H'}, {99, 7, 'H'}, {100, 0, 'B'}, {0, 8, 'B'}, {0, 12, 'B'}, {50, 15, 'B'}}},
        // 45 wide with a gap of 11: the middle segment at 0, the overload one at 56.
        {"two segments: one middle (above -3 dB) and the overload",
         {.backColor = Back,
          .numSegments = 2,
          .leftLevel = -2.9f,
          .rightLevel = -3.0f,
          .leftOverload = 0,
          .rightOverload = 1},
         {0, 0, 100, 20},
         {{0, 0, 'M'},
          {43, 7, 'M'},
          {44, 0, 'B'},
          {56, 0, 'B'},
          {0, 12, 'B'},
          {56, 12, 'H'},
          {99, 19, 'H'},
          {100, 12, 'B'}}},
        {"a level equal to a threshold leaves that segment dark",
         {.backColor = Back,
          .leftLevel = -21.0f,
          .rightLevel = -15.5f,
          .leftOverload = 0,
          .rightOverload = 0},
         {0, 0, 100, 20},
         {{0, 0, 'L'}, {12, 0, 'L'}, {24, 0, 'B'}, {24, 12, 'L'}, {36, 12, 'B'}}},
        {"-9999 with the overload set shows the overload segment only",
         {.backColor = Back,
          .leftLevel = -9999.0f,
          .rightLevel = -9999.0f,
          .leftOverload = 1,
          .rightOverload = 0},
         {0, 0, 100, 20},
         {{0, 0, 'B'}, {72, 0, 'B'}, {84, 0, 'H'}, {93, 7, 'H'}, {84, 12, 'B'}},
         {0, 0, 101, 1},
         {Repeat('B', 84) + Repeat('H', 10) + Repeat('B', 7)}},
        // 3 by 3 (4 by 4 pixels): segments of 1 by 1 with no gaps, each an empty box.
        {"3 by 3 still draws: only the background",
         {.backColor = Back},
         {0, 0, 3, 3},
         {},
         {0, 0, 5, 5},
         {"BBBBS", "BBBBS", "BBBBS", "BBBBS", "SSSSS"}},
        {"3 by 3 with one bar of one segment",
         {.backColor = Back, .numSegments = 1, .numChannels = 1},
         {0, 0, 3, 3},
         {},
         {0, 0, 5, 5},
         {"HHHBS", "HHHBS", "HHHBS", "BBBBS", "SSSSS"}},
        // Each segment the ellipse inscribed in its 10 by 8 box.
        {"Style 1: ellipses in the same boxes",
         {.backColor = Back, .style = 1},
         {0, 0, 100, 20},
         {{84, 0, 'B'}, {87, 0, 'H'}, {84, 3, 'H'}, {48, 0, 'B'}, {51, 0, 'M'}},
         {0, 0, 13, 9},
         {"BBBLLLLBBBBBB", "BLLLLLLLLBBBB", "LLLLLLLLLLBBL", "LLLLLLLLLLBBL", "LLLLLLLLLLBBL",
          "LLLLLLLLLLBBL", "BLLLLLLLLBBBB", "BBBLLLLBBBBBB", "BBBBBBBBBBBBB"}},
        {"a system colour: the button face",
         {.backColor = 0x8000000F, .leftOverload = 0, .rightOverload = 0},
         {0, 0, 100, 20},
         {{10, 0, 'F'}, {100, 20, 'F'}, {0, 0, 'L'}}},
        {"the meter lands at the bounds' top left corner",
         {.backColor = Back},
         {5, 3, 105, 23},
         {{4, 3, 'S'},
          {5, 2, 'S'},
          {5, 3, 'L'},
          {15, 3, 'B'},
          {89, 3, 'H'},
          {105, 23, 'B'},
          {106, 23, 'S'},
          {105, 24, 'S'}}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelSurface target(110, 30, Untouched);
        DeviceContext dc(target);
        ASSERT_EQ(DrawMeter(dc, c.bounds, c.meter), S_OK);
        for (const Probe& probe : c.probes) {
            const auto found = Legend.find(target.Pixel(probe.x, probe.y));
            const char seen = found == Legend.end() ? '?' : found->second;
            EXPECT_EQ(seen, probe.expected) << "at " << probe.x << ", " << probe.y;
        }
        if (!c.picture.empty()) {
            EXPECT_EQ(Picture(target, Legend, c.area), c.picture);
        }
    }
}

TEST(DrawMeter, TheButtonFaceIsTheHostsOnceItSetsIt) {
    ASSERT_EQ(SetSysColor(COLOR_BTNFACE, RGB(0xEF, 0xEB, 0xE7)), S_OK);
    PixelSurface target(20, 10);
    DeviceContext dc(target);
    EXPECT_EQ(DrawMeter(dc, Rect{0, 0, 19, 9}, MeterReading{}), S_OK);
    ResetSysColors();
    EXPECT_EQ(target.Pixel(19, 9), PixelOf(RGB(0xEF, 0xEB, 0xE7)));
    // A colour that names no system colour draws black.
    MeterReading unknown;
    unknown.backColor = 0x80000063;
    EXPECT_EQ(DrawMeter(dc, Rect{0, 0, 19, 9}, unknown), S_OK);
    EXPECT_EQ(target.Pixel(19, 9), PixelOf(RGB(0, 0, 0)));
}

TEST(DrawMeter, RefusesBoundsItCannotDraw) {
    PixelSurface target(4, 4, Untouched);
    DeviceContext dc(target);
    EXPECT_EQ(DrawMeter(dc, Rect{3, 0, 1, 3}, MeterReading{}), E_INVALIDARG);
    EXPECT_EQ(DrawMeter(dc, Rect{0, 0, INT32_MAX, INT32_MAX}, MeterReading{}), E_OUTOFMEMORY);
    EXPECT_EQ(DrawMeter(dc, Rect{INT32_MIN, 0, INT32_MAX, 0}, MeterReading{}), E_OUTOFMEMORY);
    EXPECT_EQ(target, PixelSurface(4, 4, Untouched));
    // A zero-size area is one pixel, its segments empty boxes.
    EXPECT_EQ(DrawMeter(dc, Rect{1, 1, 1, 1}, MeterReading{.backColor = Back}), S_OK);
    EXPECT_EQ(target.Pixel(1, 1), PixelOf(Back));
    EXPECT_EQ(target.Pixel(2, 1), Untouched);
}

}  // namespace
}  // namespace kora486
