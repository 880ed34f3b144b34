/*
 * Tests the software device context that draws into a PixelSurface: colour byte order, surface
 * size limits, rectangles and ellipses with a pen border and a brush inside, clipping, coordinate
 * mapping, and BitBlt between surfaces. The fixture draws on a 10 by 8 surface filled with Ground
 * and compares a character picture made with Legend, so each expectation reads as the image
 * itself. EllipseRow, which gives the span one row of a box's ellipse covers, is checked directly
 * on small boxes, on every box up to 40 by 40 for symmetry and edge contact, and on the largest
 * 32-bit box.
 */
#include "platform/graphics/DeviceContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/ShapeRows.h"
#include "support/PixelPicture.h"

namespace kora486 {
namespace {

using testing::Picture;

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);
// Given as a surface pixel, not a COLORREF, and unlike any colour drawn, so untouched pixels show
// as '.'.
constexpr uint32_t Ground = 0x00101010;

// '.' untouched, '#' pen, 'o' brush.
const std::map<uint32_t, char> Legend = {{Ground, '.'}, {PixelOf(Red), '#'}, {PixelOf(Blue), 'o'}};

class DeviceContextTest : public ::testing::Test {
protected:
    // Every fixture test draws red borders and blue insides unless it selects otherwise.
    DeviceContextTest() : surface(10, 8, Ground), dc(surface) {
        dc.SelectPen(Pen{Red});
        dc.SelectBrush(Brush{Blue});
    }

    std::vector<std::string> Drawn() const { return Picture(surface, Legend); }

    PixelSurface surface;
    DeviceContext dc;
};

TEST(Colors, ColorRefAndPixelOrderTheirBytesOppositeWays) {
    // A COLORREF keeps red in the low byte, so 0x12, 0x34, 0x56 become 0x00563412; a pixel keeps
    // red high, 0x00123456, and ColorOfPixel turns one back into the other.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(PixelOf(RGB(0x12, 0x34, 0x56)), 0x00123456u);
    EXPECT_EQ(ColorOfPixel(0x00123456u), RGB(0x12, 0x34, 0x56));
}

TEST(PixelSurface, RefusesSizesItCannotHold) {
    EXPECT_TRUE(PixelSurface::CanHold(0, 0));
    // 8192 by 8192 is accepted while 2^20 by 2^20 and a negative side are refused, and the
    // constructor throws std::length_error for a size it cannot hold.
    EXPECT_TRUE(PixelSurface::CanHold(8192, 8192));
    EXPECT_FALSE(PixelSurface::CanHold(-1, 5));
    EXPECT_FALSE(PixelSurface::CanHold(1 << 20, 1 << 20));
    EXPECT_THROW(PixelSurface(-3, 2), std::length_error);
    const PixelSurface filled(3, 2, 0x00ABCDEF);
    EXPECT_EQ(filled.Pixel(2, 1), 0x00ABCDEFu);
    EXPECT_EQ(filled.Row(1).size(), 3u);
}

// The border in the pen, the inside in the brush; the right and bottom edges stay outside.
TEST_F(DeviceContextTest, RectangleLeavesItsRightAndBottomEdgesOut) {
    // Covers columns 1 to 5 and rows 1 to 4: column 6 and row 5 are left out.
    dc.Rectangle(1, 1, 6, 5);
    const std::vector<std::string> expected = {
        "..........",  //
        ".#####....",  //
        ".#ooo#....",  //
        ".#ooo#....",  //
        ".#####....",  //
        "..........",  //
        "..........",  //
        "..........",
    };
    EXPECT_EQ(Drawn(), expected);
}

TEST_F(DeviceContextTest, ABoxTurnedRoundIsTurnedBackAndAnEmptyOneDrawsNothing) {
    // Corners given in reverse are put back in order, so the result matches drawing from (1, 1) to
    // (6, 5).
    dc.Rectangle(6, 5, 1, 1);
    PixelSurface straight(10, 8, Ground);
    DeviceContext other(straight);
    other.SelectPen(Pen{Red});
    other.SelectBrush(Brush{Blue});
    other.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(surface, straight);

    PixelSurface blank(10, 8, Ground);
    DeviceContext empty(blank);
    // A box of zero width, and below it an ellipse of zero height, draw nothing.
    empty.Rectangle(2, 2, 2, 6);
    empty.Ellipse(3, 3, 9, 3);
    empty.Rectangle(4, 4, 5, 5);  // one pixel, all border
    // The test clears this one pixel and then expects the surface to be otherwise untouched.
    EXPECT_EQ(blank.Pixel(4, 4), PixelOf(RGB(0, 0, 0))) << "a new context's pen is black";
    blank.SetPixel(4, 4, Ground);
    EXPECT_EQ(blank, PixelSurface(10, 8, Ground));
}

TEST_F(DeviceContextTest, PensAndBrushesAreValuesSelectedInTurn) {
    DeviceContext fresh;
    // Each Select returns what was selected before: a new context starts with a black pen and a
    // white brush.
    EXPECT_EQ(fresh.SelectPen(Pen{Red}), Pen{RGB(0, 0, 0)});
    EXPECT_EQ(fresh.SelectBrush(Brush{Blue}), Brush{RGB(255, 255, 255)});
    EXPECT_EQ(fresh.SelectPen(Pen{Blue}), Pen{Red});
    EXPECT_EQ(fresh.Surface(), nullptr);
    // Only shows that drawing without a surface returns.
    fresh.Rectangle(0, 0, 5, 5);  // no surface: nowhere to draw
}

// The classic circle of ten pixels: four across at the top, the border one pixel thin and each
// of its pixels touching the next.
TEST_F(DeviceContextTest, EllipseIsTheClassicShapeInItsBox) {
    PixelSurface big(12, 12, Ground);
    DeviceContext circle(big);
    circle.SelectPen(Pen{Red});
    circle.SelectBrush(Brush{Blue});
    // A box of 10 by 10 pixels, columns and rows 1 to 10.
    circle.Ellipse(1, 1, 11, 11);
    const std::vector<std::string> expected = {
        "............",  //
        "....####....",  //
        "..##oooo##..",  //
        "..#oooooo#..",  //
        ".#oooooooo#.",  //
        ".#oooooooo#.",  //
        ".#oooooooo#.",  //
        ".#oooooooo#.",  //
        "..#oooooo#..",  //
        "..##oooo##..",  //
        "....####....",  //
        "............",
    };
    EXPECT_EQ(Picture(big, Legend), expected);
}

TEST(EllipseRow, SmallBoxes) {
    struct Case {
        int width;
        int height;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {1, 1, {"#"}},
        {1, 4, {"#", "#", "#", "#"}},
        {2, 2, {"##", "##"}},
        {3, 3, {"###", "###", "###"}},
        {4, 4, {".##.", "####", "####", ".##."}},
        {5, 3, {".###.", "#####", ".###."}},
        {6, 4, {".####.", "######", "######", ".####."}},
        {7, 7, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
        {9, 3, {".#######.", "#########", ".#######."}},
        {8, 2, {"########", "########"}},
        {2, 6, {"##", "##", "##", "##", "##", "##"}},
        {3, 9, {".#.", "###", "###", "###", "###", "###", "###", "###", ".#."}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        for (int y = 0; y < c.height; ++y) {
            // The box starts at the origin, so the row index and column index are the picture's
            // own.
            const RowSpan span = EllipseRow(Rect{0, 0, c.width, c.height}, y);
            std::string row;
            for (int x = 0; x < c.width; ++x) {
                row += span.Contains(x) ? '#' : '.';
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows) << c.width << " x " << c.height;
    }
}

// For every box up to 40 by 40, wherever it lies: every row holds pixels (so the ellipse
// reaches the top and bottom edges) and some reach the left and right ones, nothing lies
// outside, it is mirror-symmetric both ways, and the ellipse of the box turned a quarter is this
// one turned a quarter.
TEST(EllipseRow, TouchesEveryEdgeAndIsSymmetric) {
    const auto inside = [](const Rect& box, int x, int y) {
        return EllipseRow(box, y).Contains(x);
    };
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 40; ++height) {
            // Placed at a negative left edge so that spans are checked away from zero; `turned` is
            // the same box with width and height swapped.
            const Rect box{-7, 3, -7 + width, 3 + height};
            const Rect turned{20, -9, 20 + height, -9 + width};
            bool touchesLeft = false;
            bool touchesRight = false;
            for (int y = box.top; y < box.bottom; ++y) {
                const RowSpan row = EllipseRow(box, y);
                // The row the same distance from the bottom as `y` is from the top.
                const RowSpan mirrored = EllipseRow(box, box.top + box.bottom - 1 - y);
                ASSERT_FALSE(row.IsEmpty()) << width << " x " << height << " row " << y;
                ASSERT_GE(row.first, box.left);
                ASSERT_LT(row.last, box.right);
                // Equal margins on both sides make each row symmetric left to right.
                ASSERT_EQ(row.first - box.left, box.right - 1 - row.last)
                    << width << " x " << height << " row " << y;
                ASSERT_EQ(row, mirrored) << width << " x " << height << " row " << y;
                touchesLeft = touchesLeft || row.first == box.left;
                touchesRight = touchesRight || row.last == box.right - 1;
                for (int x = box.left; x < box.right; ++x) {
                    // Pixel (x, y) of the box corresponds to (y, x), counted from the corner, in
                    // the turned box.
                    ASSERT_EQ(inside(box, x, y), inside(turned, turned.left + (y - box.top),
                                                        turned.top + (x - box.left)))
                        << width << " x " << height << " at " << x << ", " << y;
                }
            }
            EXPECT_TRUE(touchesLeft && touchesRight) << width << " x " << height;
            EXPECT_TRUE(EllipseRow(box, box.top - 1).IsEmpty());
            // Rows just outside the box are empty.
            EXPECT_TRUE(EllipseRow(box, box.bottom).IsEmpty());
        }
    }
}

TEST(EllipseRow, HugeBoxesStayExact) {
    // The width, INT32_MAX minus INT32_MIN, does not fit in an int, so this shows the spans stay
    // right where 32-bit arithmetic would overflow.
    const Rect box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    // Rows run from INT32_MIN to INT32_MAX - 1, an odd count of 2^32 - 1 whose middle row is -1;
    // there the span is the full width.
    const RowSpan middle = EllipseRow(box, -1);
    EXPECT_EQ(middle.first, INT32_MIN);
    EXPECT_EQ(middle.last, INT32_MAX - 1);
    const RowSpan top = EllipseRow(box, INT32_MIN);
    EXPECT_FALSE(top.IsEmpty());
    // left + right - 1 is INT32_MIN + INT32_MAX - 1, which is -2, so a centred span's ends add up
    // to -2.
    EXPECT_EQ(top.first + top.last, -2) << "centred on the box's middle";
}

// Shapes that reach past the surface or the clip are cut there, never drawn outside.
TEST_F(DeviceContextTest, DrawingIsKeptToTheSurfaceAndTheClip) {
    // Only columns 0 to 2 and rows 0 to 1 land on the surface: the right and bottom borders show,
    // and the top and left ones lie off the surface, leaving brush at the corner.
    dc.Rectangle(-100, -100, 3, 2);
    dc.Ellipse(7, 5, 13, 11);
    // Lies wholly above the surface and adds nothing to the picture.
    dc.Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 5);
    const std::vector<std::string> expected = {
        "oo#.......",  //
        "###.......",  //
        "..........",  //
        "..........",  //
        "..........",  //
        "........##",  //
        ".......#oo",  //
        ".......#oo",
    };
    EXPECT_EQ(Drawn(), expected);

    PixelSurface clipped(10, 8, Ground);
    DeviceContext inside(clipped);
    inside.SelectPen(Pen{Red});
    inside.SelectBrush(Brush{Blue});
    // Allows only pixels (2, 2) and (3, 2), so the full-size rectangle and fill touch just those
    // two, the fill's red last.
    inside.SetClip(Rect{2, 2, 4, 3});
    inside.Rectangle(0, 0, 10, 8);
    inside.FillRect(Rect{0, 0, 10, 8}, Brush{Red});
    EXPECT_EQ(Picture(clipped, Legend, Rect{1, 1, 5, 4}),
              (std::vector<std::string>{"....", ".##.", "...."}));
}

TEST_F(DeviceContextTest, OriginsMoveLogicalCoordinates) {
    // The first point is the logical origin and the second the device one, so a logical point
    // moves by (2, 1) minus (10, 10).
    dc.SetMapping(Mapping{Point{10, 10}, Point{2, 1}});
    EXPECT_EQ(dc.LogicalToDevice(Point{10, 10}), (Point{2, 1}));
    EXPECT_EQ(dc.LogicalToDevice(Rect{10, 10, 13, 12}), (Rect{2, 1, 5, 3}));
    dc.Rectangle(10, 10, 13, 12);
    EXPECT_EQ(Picture(surface, Legend, Rect{0, 0, 6, 4}),
              (std::vector<std::string>{"......", "..###.", "..###.", "......"}));
    // INT32_MIN minus 8 would wrap round; the result is clamped at INT32_MIN instead.
    EXPECT_EQ(dc.LogicalToDevice(Point{INT32_MIN, 0}).x, INT32_MIN) << "held to 32 bits";
}

TEST_F(DeviceContextTest, BitBltCopiesWhatBothSurfacesHold) {
    PixelSurface source(4, 3, PixelOf(Blue));
    source.SetPixel(0, 0, PixelOf(Red));
    DeviceContext memory = dc.CreateCompatibleDC();
    memory.SelectSurface(&source);
    // Reaches past this surface's right edge and the source's bottom: only the overlap copies.
    EXPECT_TRUE(dc.BitBlt(8, 6, 4, 10, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(Picture(surface, Legend, Rect{7, 5, 10, 8}),
              (std::vector<std::string>{"...", ".#o", ".oo"}));
    // From a negative source place: only what lies on the source.
    EXPECT_TRUE(dc.BitBlt(0, 0, 3, 3, memory, -2, -2, SRCCOPY));
    EXPECT_EQ(Picture(surface, Legend, Rect{0, 0, 3, 3}),
              (std::vector<std::string>{"...", "...", "..#"}));

    // Only SRCCOPY, a non-negative size and a source context holding a surface are accepted.
    EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, memory, 0, 0, 0x00EE0086 /* SRCPAINT */));
    EXPECT_FALSE(dc.BitBlt(0, 0, -2, 2, memory, 0, 0, SRCCOPY));
    EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, DeviceContext(), 0, 0, SRCCOPY));
    // SelectSurface returns the surface it replaces.
    EXPECT_EQ(memory.SelectSurface(nullptr), &source);
}

TEST_F(DeviceContextTest, BitBltWithinOneSurfaceCopiesWhatWasThere) {
    dc.Rectangle(0, 0, 3, 1);  // three pen pixels on the top row
    // The three source columns land at 1 to 3, so the row reads four pen pixels.
    EXPECT_TRUE(dc.BitBlt(1, 0, 3, 1, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(Picture(surface, Legend, Rect{0, 0, 5, 1}), (std::vector<std::string>{"####."}));
}

}  // namespace
}  // namespace kora486
