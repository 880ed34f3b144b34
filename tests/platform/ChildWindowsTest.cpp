/*
 * Tests a per-thread window system in which a host window has no surface and hears paint notices,
 * and child windows own pixel surfaces and get WM_PAINT through their procedures. Invalidated
 * parts of a window gather into one pending paint, which DispatchThreadMessages or UpdateWindow
 * delivers. BeginPaint and EndPaint bracket the drawing, and the context only changes pixels
 * inside the part to paint. Each test starts from a fixture whose child already has its first
 * paint pending, and TearDown destroys the host, which takes its children, then restores system
 * colours.
 */
#include "platform/windows/ChildWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/SystemColors.h"
#include "support/PixelPicture.h"

namespace kora486 {
namespace {

using testing::Picture;

constexpr OLE_COLOR WindowBackground = SystemColorFlag | COLOR_WINDOW;
constexpr COLORREF Ink = RGB(0, 0, 255);
// A new surface shows '.', so the default COLOR_WINDOW draws as white; 'x' is the colour the tests
// set with SetSysColor.
const std::map<uint32_t, char> Legend = {
    {PixelOf(RGB(255, 255, 255)), '.'}, {PixelOf(Ink), '#'}, {PixelOf(RGB(1, 2, 3)), 'x'}};

// A host window of 40 by 30 that keeps what it hears, and a child window in it whose procedure
// paints its whole client area in ink through the paint's context (so only the part to paint
// changes) and counts its paints.
class ChildWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = CreateHostWindow(40, 30,
                                [this](const PaintNotice& notice) { notices.push_back(notice); });
        ASSERT_NE(host, 0u);
        child = CreateChildWindow(host, Rect{5, 6, 13, 10}, WindowBackground,
                                  [this](const Message& message) { OnMessage(message); });
        ASSERT_NE(child, 0u);
    }

    void TearDown() override {
        DestroyWindow(host);
        DispatchThreadMessages();
        ResetSysColors();
    }

    // Every paint is counted, even one where paintInk is false and the procedure returns without
    // calling BeginPaint.
    void OnMessage(const Message& message) {
        ASSERT_EQ(message.id, WM_PAINT);
        ++paints;
        if (!paintInk) {
            return;
        }
        PaintStruct paint;
        DeviceContext* dc = BeginPaint(child, &paint);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc, paint.hdc);
        // A second BeginPaint while one is open returns null.
        EXPECT_EQ(BeginPaint(child, &paint), nullptr) << "one paint at a time";
        Rect client;
        ASSERT_TRUE(GetClientRect(child, &client));
        // The fill covers the whole client rectangle, but the context clips it to the paint's
        // part.
        dc->FillRect(client, Brush{Ink});
        EXPECT_TRUE(EndPaint(child, &paint));
    }

    std::vector<std::string> Surface() const { return Picture(*GetWindowSurface(child), Legend); }

    WindowHandle host = 0;
    WindowHandle child = 0;
    std::vector<PaintNotice> notices;
    int paints = 0;
    bool paintInk = true;
};

// The window at {5,6,13,10} has a client rectangle of {0,0,8,4}: an 8 by 4 surface drawn as four
// rows of eight characters.
TEST_F(ChildWindowsTest, ANewWindowPaintsOnceWhenTheHostDispatches) {
    Rect place;
    ASSERT_TRUE(GetWindowPlace(child, &place));
    EXPECT_EQ(place, (Rect{5, 6, 13, 10}));
    Rect client;
    ASSERT_TRUE(GetClientRect(child, &client));
    EXPECT_EQ(client, (Rect{0, 0, 8, 4}));
    EXPECT_EQ(GetParentWindow(child), host);
    EXPECT_EQ(GetChildWindows(host), std::vector<WindowHandle>{child});
    EXPECT_EQ(GetWindowSurface(host), nullptr);
    ASSERT_TRUE(GetClientRect(host, &client));
    EXPECT_EQ(client, (Rect{0, 0, 40, 30}));

    EXPECT_TRUE(IsWindowInvalid(child));
    EXPECT_EQ(paints, 0) << "nothing paints before the host dispatches";
    const std::vector<std::string> background(4, "........");
    EXPECT_EQ(Surface(), background) << "a new surface is in the background colour";

    EXPECT_EQ(DispatchThreadMessages(), 1u);
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(IsWindowInvalid(child));
    EXPECT_EQ(Surface(), std::vector<std::string>(4, "########"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, child);
    EXPECT_EQ(notices[0].area, (Rect{0, 0, 8, 4}));
    EXPECT_TRUE(notices[0].erased);
    // The paint was consumed, so a second dispatch finds nothing.
    EXPECT_EQ(DispatchThreadMessages(), 0u);
}

// Invalid parts add up to one paint of their union, erased when any asked for it; the paint's
// context keeps drawing to that part.
TEST_F(ChildWindowsTest, InvalidPartsAddUpToOnePaint) {
    // Delivers the fixture's first paint so that later invalid parts start from a valid, all-ink
    // surface.
    DispatchThreadMessages();
    SetSysColor(COLOR_WINDOW, RGB(1, 2, 3));  // the erased part shows
    paintInk = false;
    const Rect first{1, 1, 3, 2};
    const Rect second{2, 2, 4, 3};
    EXPECT_TRUE(InvalidateRect(child, &first, false));
    EXPECT_TRUE(InvalidateRect(child, &second, false));
    // {1,1,3,2} and {2,2,4,3} merge into their bounding union {1,1,4,3}, delivered as one message.
    EXPECT_EQ(DispatchThreadMessages(), 1u);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].area, (Rect{1, 1, 4, 3}));
    EXPECT_FALSE(notices[1].erased) << "a procedure that does not paint leaves the background";
    // Neither part asked for erase and nothing painted, so the ink from the first paint stays.
    EXPECT_EQ(Surface(), std::vector<std::string>(4, "########"));

    paintInk = true;
    // Clipped to the 8 by 4 client area, this becomes {6,2,8,4}.
    const Rect corner{6, 2, 100, 100};  // cut to the window
    EXPECT_TRUE(InvalidateRect(child, &corner, true));
    EXPECT_TRUE(InvalidateRect(child, &first, false));
    // The erase comes first and the ink covers it: erase it, then paint only a part of it.
    paintInk = false;
    EXPECT_EQ(DispatchThreadMessages(), 1u);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2].area, (Rect{1, 1, 8, 4}));
    EXPECT_TRUE(notices[2].erased);
    // The erase covers the whole union {1,1,8,4}, not just the corner that asked for it, and
    // happens even though the procedure never calls BeginPaint: rows 1 to 3 show 'x' from column 1
    // on.
    const std::vector<std::string> erased = {"########", "#xxxxxxx", "#xxxxxxx", "#xxxxxxx"};
    EXPECT_EQ(Surface(), erased);

    const Rect outside{20, 20, 30, 30};
    // The call still succeeds, but the window stays valid because the part lies wholly outside its
    // client area.
    EXPECT_TRUE(InvalidateRect(child, &outside, true));
    EXPECT_FALSE(IsWindowInvalid(child)) << "nothing of the window was in it";
    EXPECT_EQ(DispatchThreadMessages(), 0u);
}

TEST_F(ChildWindowsTest, APaintKeepsToItsPart) {
    DispatchThreadMessages();
    SetSysColor(COLOR_WINDOW, RGB(1, 2, 3));
    const Rect part{2, 1, 4, 3};
    InvalidateRect(child, &part, true);
    // The procedure fills its whole client area, but only the part to paint changes.
    InvalidateRect(child, nullptr, false);
    ASSERT_TRUE(UpdateWindow(child));  // paints now
    EXPECT_EQ(paints, 2);
    // UpdateWindow already painted, so the queued message is counted but the procedure is not
    // called.
    EXPECT_EQ(DispatchThreadMessages(), 1u) << "the waiting message finds nothing to paint";
    EXPECT_EQ(paints, 2);

    paintInk = true;
    PaintStruct paint;
    DeviceContext* dc = BeginPaint(child, &paint);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(paint.paint.IsEmpty()) << "a valid window has nothing to paint";
    // The window is valid and its paint part is empty, so this fill changes no pixel and the ink
    // stays.
    dc->FillRect(Rect{0, 0, 8, 4}, Brush{RGB(1, 2, 3)});
    EXPECT_TRUE(EndPaint(child, &paint));
    EXPECT_EQ(Surface(), std::vector<std::string>(4, "########"));
    EXPECT_FALSE(EndPaint(child, &paint)) << "no paint to end";
}

TEST_F(ChildWindowsTest, ANewSizeRepaintsTheWholeWindowWithErase) {
    DispatchThreadMessages();
    // Same size as the client area: only the position changes, so nothing is invalidated.
    EXPECT_TRUE(MoveWindow(child, Rect{0, 0, 8, 4}));
    EXPECT_FALSE(IsWindowInvalid(child)) << "moved, not resized";
    // The new size 3 by 2 replaces the surface and invalidates all of it with erase.
    EXPECT_TRUE(MoveWindow(child, Rect{1, 1, 4, 3}));
    EXPECT_EQ(GetWindowSurface(child)->Width(), 3);
    EXPECT_EQ(GetWindowSurface(child)->Height(), 2);
    EXPECT_EQ(DispatchThreadMessages(), 1u);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].area, (Rect{0, 0, 3, 2}));
    EXPECT_TRUE(notices[1].erased);
    EXPECT_EQ(Surface(), std::vector<std::string>(2, "###"));

    // An inverted rectangle and an oversized one are refused.
    EXPECT_FALSE(MoveWindow(child, Rect{4, 4, 1, 1}));
    EXPECT_FALSE(MoveWindow(child, Rect{0, 0, 1 << 20, 1 << 20}));
    // A host can be resized even though it has no surface, and its client rectangle follows.
    EXPECT_TRUE(MoveWindow(host, Rect{0, 0, 10, 10}));
    Rect client;
    GetClientRect(host, &client);
    EXPECT_EQ(client, (Rect{0, 0, 10, 10}));
}

TEST_F(ChildWindowsTest, DestroyingAHostWindowTakesItsWindowsAndTheirPaints) {
    // An empty procedure gives a window with no procedure, nested one level below the child.
    const WindowHandle inner = CreateChildWindow(child, Rect{0, 0, 2, 2}, WindowBackground, {});
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(GetChildWindows(child), std::vector<WindowHandle>{inner});
    EXPECT_TRUE(DestroyWindow(host));
    for (const WindowHandle gone : {host, child, inner}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_FALSE(InvalidateRect(gone, nullptr, true));
        EXPECT_FALSE(MoveWindow(gone, Rect{0, 0, 1, 1}));
        EXPECT_EQ(GetWindowSurface(gone), nullptr);
        EXPECT_FALSE(DestroyWindow(gone));
    }
    // Both the child's pending paint from SetUp and the inner window's paint are dropped, and the
    // host hears no notice for them.
    EXPECT_EQ(DispatchThreadMessages(), 0u) << "their paint messages went with them";
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ChildWindowsTest, AWindowWithoutAProcedurePaintsItsBackground) {
    // A plain COLORREF without the system-colour flag is used as the background directly.
    const WindowHandle plain = CreateChildWindow(host, Rect{0, 0, 2, 1}, 0x00FF0000, {});
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(GetChildWindows(host), (std::vector<WindowHandle>{child, plain}));
    paintInk = false;
    // The child and then the plain window each get one paint, in creation order.
    EXPECT_EQ(DispatchThreadMessages(), 2u);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].window, plain);
    // With no procedure, the plain window's paint fills its surface with its background colour.
    EXPECT_EQ(GetWindowSurface(plain)->Pixel(1, 0), PixelOf(0x00FF0000));
}

TEST_F(ChildWindowsTest, RefusesWhatCannotBeAWindow) {
    // Refused: a negative width, a zero parent, an inverted rectangle, an oversized rectangle, and
    // a system-colour index that does not exist.
    EXPECT_EQ(CreateHostWindow(-1, 5, {}), 0u);
    EXPECT_EQ(CreateChildWindow(0, Rect{0, 0, 1, 1}, WindowBackground, {}), 0u);
    EXPECT_EQ(CreateChildWindow(host, Rect{3, 3, 1, 1}, WindowBackground, {}), 0u);
    EXPECT_EQ(CreateChildWindow(host, Rect{0, 0, 1 << 20, 1 << 20}, WindowBackground, {}), 0u);
    EXPECT_EQ(CreateChildWindow(host, Rect{0, 0, 1, 1}, SystemColorFlag | 99, {}), 0u);
    EXPECT_FALSE(InvalidateRect(host, nullptr, true)) << "a host window has no surface";
    PaintStruct paint;
    EXPECT_EQ(BeginPaint(host, &paint), nullptr);
    EXPECT_EQ(BeginPaint(child, nullptr), nullptr);
    EXPECT_FALSE(GetClientRect(child, nullptr));
}

// Windows belong to the thread that made them; another thread does not see them.
TEST_F(ChildWindowsTest, AnotherThreadDoesNotSeeThem) {
    // Windows are looked up per thread, so this thread sees neither window and has no messages of
    // its own.
    std::thread other([&] {
        EXPECT_FALSE(IsWindow(child));
        EXPECT_FALSE(InvalidateRect(child, nullptr, true));
        EXPECT_EQ(CreateChildWindow(host, Rect{0, 0, 1, 1}, WindowBackground, {}), 0u);
        EXPECT_EQ(DispatchThreadMessages(), 0u);
    });
    other.join();
    // The child's paint from SetUp is still waiting on the thread that created it.
    EXPECT_EQ(DispatchThreadMessages(), 1u);
}

}  // namespace
}  // namespace kora486
