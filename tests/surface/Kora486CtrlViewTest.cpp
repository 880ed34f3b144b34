/*
 * Tests how the meter control shows itself: as a child window in a host, as a COM object drawn
 * onto a host's surface, and through the in-place verbs. HostWindow records each paint notice its
 * child windows report, and ViewSink counts view-change notifications. Each test changes the
 * control and then calls DispatchThreadMessages, because paints only reach the host once the
 * queued window messages are dispatched. Paint counts and the erased flag show which changes
 * repaint the whole window with erase, which repaint without erase, and which paint nothing. Pixel
 * checks read the window's surface, or a plain surface, to confirm what was drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/SampleFormat.h"
#include "platform/graphics/SystemColors.h"
#include "platform/windows/ChildWindows.h"
#include "support/ByteVector.h"
#include "support/CompressedTestSupport.h"
#include "support/RefCounted.h"
#include "surface/ComControlFixture.h"
#include "surface/ControlFixture.h"

namespace kora486 {
namespace {

using testing::CaptureBuffers;

// Face is the meter's background with nothing lit, Green and Red are lit segment colours, and
// Untouched fills surfaces before drawing so that any pixel still holding it was never drawn.
constexpr uint32_t Face = PixelOf(RGB(192, 192, 192));
constexpr uint32_t Green = PixelOf(0x0000FF00);
constexpr uint32_t Red = PixelOf(0x000000FF);
constexpr uint32_t Untouched = 0x00ABCDEF;

// A host window that keeps every paint its windows report.
class HostWindow {
public:
    // The callback captures this, so copying is deleted: a copy would hold the original's handle
    // and leave the callback writing into the original object.
    HostWindow(int32_t width, int32_t height)
        : handle(CreateHostWindow(
              width, height, [this](const PaintNotice& notice) { notices.push_back(notice); })) {}
    ~HostWindow() { DestroyWindow(handle); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Counts the recorded paints whose erased flag matches the argument; the tests compare these
    // counts before and after a change to tell erasing repaints from plain ones.
    int Paints(bool erased) const {
        return static_cast<int>(
            std::count_if(notices.begin(), notices.end(),
                          [&](const PaintNotice& n) { return n.erased == erased; }));
    }

    const WindowHandle handle;
    std::vector<PaintNotice> notices;
};

// A host's view sink: counts what it hears.
class ViewSink final : public testing::RefCounted<IAdviseSink> {
public:
    // Standard COM lookup: each of the two accepted interfaces adds a reference for the caller,
    // and any other interface nulls the out pointer.
    HResult QueryInterface(const IID& iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IAdviseSink) {
            *object = static_cast<IAdviseSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The checks require that the control only reports content-aspect changes and passes index -1
    // with every call.
    void OnViewChange(uint32_t aspect, int32_t index) override {
        EXPECT_EQ(aspect, DVASPECT_CONTENT);
        EXPECT_EQ(index, -1);
        ++changes;
    }

    int changes = 0;
};

// A reset control, activated in place in a host window of 100 by 20 whose first paint is done.
class Kora486CtrlViewTest : public testing::ControlTest {
protected:
    // The place is 100 by 20 inside a 200 by 50 host, so pixel coordinates in these tests run from
    // (0, 0) to (99, 19). The single notice proves that activation produced exactly one paint
    // before any test starts.
    void SetUp() override {
        testing::ControlTest::SetUp();
        const Rect place{0, 0, 100, 20};
        ASSERT_EQ(ctrl->View().ActivateInPlace(host.handle, &place, false), S_OK);
        DispatchThreadMessages();
        ASSERT_EQ(host.notices.size(), 1u);
    }

    // Dispatches after the base teardown so that messages still queued on this thread are handled
    // before the next test.
    void TearDown() override {
        testing::ControlTest::TearDown();
        DispatchThreadMessages();
    }

    // Reads from the control's current window, so a test may only call it while the control is
    // activated in place.
    uint32_t Pixel(int32_t x, int32_t y) const {
        return GetWindowSurface(ctrl->View().Window())->Pixel(x, y);
    }

    HostWindow host{200, 50};
};

// The window's parent is the host, and it is the window behind the fixture's single recorded
// paint.
TEST_F(Kora486CtrlViewTest, ItsWindowLiesInTheHostsAndPaintsTheMeter) {
    const WindowHandle window = ctrl->View().Window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(GetParentWindow(window), host.handle);
    EXPECT_EQ(host.notices[0].window, window);
    EXPECT_TRUE(host.notices[0].erased) << "a new window is erased first";
    // Reset: levels -9999, no overloads, nothing lit.
    EXPECT_EQ(Pixel(0, 0), Face);
    EXPECT_EQ(Pixel(99, 19), Face);

    // The control goes, and its window with it.
    ctrl.reset();
    // Dropping the last owner destroys the child window, so the host is left with no children.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(GetChildWindows(host.handle).empty());
}

// Each appearance property, and NumChannels, repaints the whole window with erase; a refused
// write, or a property the meter does not show, paints nothing.
TEST_F(Kora486CtrlViewTest, AppearanceWritesRepaintWithErase) {
    // Pairs each property write with a name so that a failing expectation reports which property
    // it came from.
    struct Write {
        const char* name;
        std::function<HResult(Kora486Ctrl&)> write;
    };
    const std::vector<Write> writes = {
        {"BackColor", [](Kora486Ctrl& c) { return c.PutBackColor(0x00FFFFFF); }},
        {"LowColor", [](Kora486Ctrl& c) { return c.PutLowColor(0x00000080); }},
        {"MidColor", [](Kora486Ctrl& c) { return c.PutMidColor(0x00008080); }},
        {"HighColor", [](Kora486Ctrl& c) { return c.PutHighColor(0x00800000); }},
        {"NumSegments", [](Kora486Ctrl& c) { return c.PutNumSegments(12); }},
        {"Orientation", [](Kora486Ctrl& c) { return c.PutOrientation(3); }},
        {"Style", [](Kora486Ctrl& c) { return c.PutStyle(1); }},
        {"NumChannels", [](Kora486Ctrl& c) { return c.PutNumChannels(1); }},
    };
    // Running tally of erased paints. Each write must add exactly one, and each must cover the
    // full 100 by 20 area.
    int erased = host.Paints(true);
    for (const Write& w : writes) {
        ASSERT_EQ(w.write(*ctrl), S_OK) << w.name;
        EXPECT_TRUE(IsWindowInvalid(ctrl->View().Window())) << w.name;
        DispatchThreadMessages();
        EXPECT_EQ(host.Paints(true), ++erased) << w.name;
        EXPECT_EQ(host.notices.back().area, (Rect{0, 0, 100, 20})) << w.name;
    }
    // After the loop the BackColor write shows in the middle of the window, and the later writes,
    // such as Style and NumSegments, left no lit segment at (50, 10).
    EXPECT_EQ(Pixel(50, 10), PixelOf(0x00FFFFFF)) << "the new background";
    EXPECT_EQ(host.Paints(false), 0);

    // A segment count of zero is refused. SampleRate is a property the meter does not show.
    // Neither one invalidates the window, so the total stays at 9: the first paint plus one for
    // each of the 8 writes.
    EXPECT_NE(ctrl->PutNumSegments(0), S_OK);
    EXPECT_EQ(ctrl->PutSampleRate(22050), S_OK);
    EXPECT_FALSE(IsWindowInvalid(ctrl->View().Window()));
    DispatchThreadMessages();
    EXPECT_EQ(host.notices.size(), writes.size() + 1);
}

// Every buffer's levels repaint the window without erase: the meter shows them and goes dark
// after the stop.
TEST_F(Kora486CtrlViewTest, LevelsRepaintWithoutErase) {
    // The levels source makes every captured buffer report -20 dB.
    source = [] { return MakeLevelsSource({-20}); };
    UseFormat(FormatPcm16, 1, 8000);  // one bar, the whole height
    // Dispatched before the baseline is taken, so the erased repaint that NumChannels causes is
    // not counted as a level paint.
    DispatchThreadMessages();
    ASSERT_EQ(ctrl->OpenNewFile(Path("levels.wav")), ErrNone);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    const size_t before = host.notices.size();
    // One captured buffer gives one notification, which must become exactly one paint without
    // erase.
    CaptureBuffers(devices, 1);
    DispatchThreadMessages();
    ASSERT_EQ(host.notices.size(), before + 1);
    EXPECT_FALSE(host.notices.back().erased);
    // -20 dB lights the low segments at -33, -27 and -21 dB (x = 0, 12, 24), not -15 (x = 36).
    EXPECT_EQ(Pixel(24, 10), Green);
    EXPECT_EQ(Pixel(36, 10), Face);

    // Both notifications only invalidate the window, and the invalidations merge, so a single
    // dispatch yields one paint.
    CaptureBuffers(devices, 2);  // two notifications, one paint
    DispatchThreadMessages();
    EXPECT_EQ(host.notices.size(), before + 2);

    // Stop clears the levels with one more plain paint, so the erased total is still the 2 it was
    // before recording.
    ctrl->Stop();
    DispatchThreadMessages();
    EXPECT_EQ(host.notices.size(), before + 3);
    EXPECT_FALSE(host.notices.back().erased);
    EXPECT_EQ(Pixel(0, 10), Face) << "dark after the stop";
    EXPECT_EQ(host.Paints(true), 2) << "the first paint and NumChannels";
}

// Before its first Reset a control lights every segment; the Reset darkens them with an erase,
// and a later Reset asks for nothing.
TEST_F(Kora486CtrlViewTest, TheFirstResetRepaintsWithErase) {
    // The control is built directly from the devices without being reset, so it starts with every
    // segment lit. Passing true activates it for UI as well.
    Kora486Ctrl fresh(devices);
    HostWindow other(100, 20);
    const Rect place{0, 0, 100, 20};
    ASSERT_EQ(fresh.View().ActivateInPlace(other.handle, &place, true), S_OK);
    EXPECT_TRUE(fresh.View().IsUIActive());
    DispatchThreadMessages();
    const PixelSurface& surface = *GetWindowSurface(fresh.View().Window());
    // Pixel (0, 0) lies in the first, green segment, and pixel 84 lies in a red one.
    EXPECT_EQ(surface.Pixel(0, 0), Green);
    EXPECT_EQ(surface.Pixel(84, 0), Red);

    // The first Reset darkens the lit segments with an erasing repaint, giving two notices in all.
    ASSERT_EQ(fresh.Reset(), ErrNone);
    DispatchThreadMessages();
    ASSERT_EQ(other.notices.size(), 2u);
    EXPECT_TRUE(other.notices[1].erased);
    EXPECT_EQ(surface.Pixel(0, 0), Face);
    EXPECT_EQ(surface.Pixel(84, 0), Face);

    // A second Reset changes nothing visible, so no paint is requested and the count stays at 2.
    ASSERT_EQ(fresh.Reset(), ErrNone);
    DispatchThreadMessages();
    EXPECT_EQ(other.notices.size(), 2u);
}

// A compressed format taken on for a new file may change NumChannels: the meter repaints.
TEST_F(Kora486CtrlViewTest, AdoptingACompressedFormatRepaintsWithErase) {
    // The first compressed case is mono, so adopting it sets NumChannels to 1. That is a change
    // from the fixture's channel count, because it triggers an erasing repaint.
    const testing::CodecCase& mono = testing::CompressedCases[0];
    ASSERT_EQ(testing::PutAcmFormat(*ctrl, mono.format.Bytes()), S_OK);
    // Dispatched before the baseline, so that any repaint caused by setting the format and bit
    // depth is excluded and only OpenNewFile's adoption is counted.
    ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
    DispatchThreadMessages();
    const int erased = host.Paints(true);
    ASSERT_EQ(ctrl->OpenNewFile(Path("adpcm.wav")), ErrNone);
    EXPECT_EQ(ctrl->NumChannels(), 1);
    DispatchThreadMessages();
    EXPECT_EQ(host.Paints(true), erased + 1);
}

TEST_F(Kora486CtrlViewTest, PlaceAndDeactivation) {
    const WindowHandle window = ctrl->View().Window();
    // SetPosition moves and resizes the window at once, and a new size causes an erasing repaint.
    EXPECT_EQ(ctrl->View().SetPosition(Rect{10, 5, 60, 25}), S_OK);
    Rect place;
    ASSERT_TRUE(GetWindowPlace(window, &place));
    EXPECT_EQ(place, (Rect{10, 5, 60, 25}));
    DispatchThreadMessages();
    EXPECT_TRUE(host.notices.back().erased) << "a new size repaints it all";
    // An inverted rectangle, with right below left, is refused.
    EXPECT_EQ(ctrl->View().SetPosition(Rect{5, 5, 0, 0}), E_INVALIDARG);

    // Activated again: the same window, moved.
    const Rect elsewhere{0, 0, 30, 10};
    // When already active, a zero parent keeps the current host: the same window is moved instead
    // of a new one being made.
    EXPECT_EQ(ctrl->View().ActivateInPlace(0, &elsewhere, false), S_OK);
    EXPECT_EQ(ctrl->View().Window(), window);

    ctrl->View().DeactivateInPlace();
    EXPECT_EQ(ctrl->View().Window(), 0u);
    EXPECT_FALSE(IsWindow(window));
    // Without a window levels and redraws paint nothing.
    EXPECT_EQ(ctrl->PutStyle(1), S_OK);
    // DispatchThreadMessages returns the number of messages it handled. Zero shows that a write
    // made without a window posts nothing.
    EXPECT_EQ(DispatchThreadMessages(), 0u);
    EXPECT_EQ(ctrl->View().SetPosition(Rect{0, 0, 1, 1}), S_OK) << "nothing to move";

    // Once the window is gone, a zero parent is refused because there is no host to fall back on.
    // A null place is refused as well, and a window far too large fails allocation.
    EXPECT_EQ(ctrl->View().ActivateInPlace(0, &elsewhere, false), E_INVALIDARG);
    EXPECT_EQ(ctrl->View().ActivateInPlace(host.handle, nullptr, false), E_INVALIDARG);
    const Rect huge{0, 0, 1 << 20, 1 << 20};
    EXPECT_EQ(ctrl->View().ActivateInPlace(host.handle, &huge, false), E_OUTOFMEMORY);
}

// A host that draws the control itself hears through its view sink that the appearance
// changed; levels it does not hear of, as nothing repaints for them without a window.
TEST_F(Kora486CtrlViewTest, WithoutAWindowTheViewSinkHearsOfAppearanceChanges) {
    // Without a window the host's only way to learn of changes is through the view sink.
    ctrl->View().DeactivateInPlace();
    auto* sink = new ViewSink();
    ctrl->View().SetAdvise(sink, DVASPECT_CONTENT, 0);
    // Two references: the test's own, and the one the view now holds.
    EXPECT_EQ(sink->References(), 2u);
    EXPECT_EQ(ctrl->PutOrientation(2), S_OK);
    EXPECT_EQ(sink->changes, 1);

    source = [] { return MakeLevelsSource({-20}); };
    ASSERT_EQ(ctrl->OpenNewFile(Path("quiet.wav")), ErrNone);
    ASSERT_EQ(ctrl->StartRecording(), ErrNone);
    // Captured levels only invalidate a window, and there is none, so the sink hears nothing from
    // them.
    CaptureBuffers(devices, 2);
    ctrl->Stop();
    DispatchThreadMessages();
    EXPECT_EQ(sink->changes, 1);

    // Once the advise asks for a different aspect, content changes no longer reach the sink.
    ctrl->View().SetAdvise(sink, 4 /* the icon aspect */, 0);
    EXPECT_EQ(ctrl->PutStyle(1), S_OK);
    EXPECT_EQ(sink->changes, 1);

    // Clearing the advise releases the view's reference and clears the advised aspects. The final
    // Release drops the test's own reference.
    ctrl->View().SetAdvise(nullptr, DVASPECT_CONTENT, 0);
    EXPECT_EQ(sink->References(), 1u);
    EXPECT_EQ(ctrl->View().AdviseAspects(), 0u);
    sink->Release();
}

// The control as a COM object: its extent, drawing onto a host's surface, and the in-place verbs.
class Kora486CtrlViewObjectTest : public testing::ComControlTest {
protected:
    // Returns an empty pointer after a failed expectation if the interface is missing.
    template <typename Interface>
    ComPtr<Interface> Query(IUnknown* object, const IID& iid) {
        ComPtr<Interface> found;
        EXPECT_EQ(object->QueryInterface(iid, found.PutVoid()), S_OK);
        return found;
    }

    // A control that has not been reset: every segment lit.
    ComPtr<IKORA486Ctrl> Fresh() {
        // Created without an outer object, and never reset, so every segment is lit.
        ComPtr<IKORA486Ctrl> made;
        EXPECT_EQ(factory.CreateInstance(nullptr, IID_IKORA486Ctrl, made.PutVoid()), S_OK);
        return made;
    }
};

TEST_F(Kora486CtrlViewObjectTest, ExtentIsTwoInchesWideAndAThirdOfThatHigh) {
    auto ole = Query<IOleObject>(ctl.Get(), IID_IOleObject);
    auto view = Query<IViewObject2>(ctl.Get(), IID_IViewObject2);
    Size size;
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    // The extent is in hundredths of a millimetre: 5080 is two inches, and 1693 is 5080 / 3
    // rounded. IOleObject and IViewObject2 report the same extent.
    EXPECT_EQ(size, (Size{5080, 1693}));
    ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size), S_OK);
    EXPECT_EQ(size, (Size{5080, 1693}));

    // One inch wide and a third of that high. Once set, the extent is reported through both
    // interfaces.
    const Size set{2540, 847};
    ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &set), S_OK);
    ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size), S_OK);
    EXPECT_EQ(size, set);

    // A negative width, an aspect other than content, and null pointers are each refused, and none
    // of them changes the stored extent.
    const Size negative{-1, 10};
    EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &negative), E_INVALIDARG);
    EXPECT_EQ(ole->SetExtent(4, &set), DV_E_DVASPECT);
    EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);
    EXPECT_EQ(ole->GetExtent(4, &size), DV_E_DVASPECT);
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size, set);
}

// IViewObject::Draw draws the meter at the host's bounds, taken through the host's origins to
// device pixels, and leaves the origins as they were; it is the meter a window of that size
// paints.
TEST_F(Kora486CtrlViewObjectTest, DrawsOntoAHostsSurfaceAsItsWindowPaints) {
    ComPtr<IKORA486Ctrl> fresh = Fresh();
    auto view = Query<IViewObject>(fresh.Get(), IID_IViewObject);
    PixelSurface surface(130, 40, Untouched);
    DeviceContext dc(surface);
    // The device point is the logical point minus the window origin plus the viewport origin: 0 +
    // 3 + 7 = 10, and 0 - 0 + 5 = 5.
    const Mapping mapping{Point{-3, 0}, Point{7, 5}};  // logical (0, 0) is device (10, 5)
    dc.SetMapping(mapping);
    const RECTL bounds{0, 0, 100, 20};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    EXPECT_EQ(dc.GetMapping(), mapping);
    // The expectations place the drawn block from (10, 5) to (110, 25) inclusive, and no pixel
    // outside it is touched. Red at device x 94 corresponds to window x 84 in the reset test.
    EXPECT_EQ(surface.Pixel(9, 5), Untouched);
    EXPECT_EQ(surface.Pixel(10, 4), Untouched);
    EXPECT_EQ(surface.Pixel(10, 5), Green);
    EXPECT_EQ(surface.Pixel(94, 5), Red);
    EXPECT_EQ(surface.Pixel(110, 25), Face);
    EXPECT_EQ(surface.Pixel(111, 25), Untouched);
    EXPECT_EQ(surface.Pixel(110, 26), Untouched);

    // Drawing the same bounds onto a plain 100 by 20 surface with no mapping must give exactly
    // what the in-place window paints for the same control.
    PixelSurface drawn(100, 20, Untouched);
    DeviceContext plain(drawn);
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &plain, &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    HostWindow host(100, 20);
    auto ole = Query<IOleObject>(fresh.Get(), IID_IOleObject);
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.handle, &bounds),
              S_OK);
    DispatchThreadMessages();
    auto window = Query<IOleWindow>(fresh.Get(), IID_IOleWindow);
    uintptr_t handle = 0;
    ASSERT_EQ(window->GetWindow(&handle), S_OK);
    EXPECT_EQ(*GetWindowSurface(static_cast<WindowHandle>(handle)), drawn);

    // Aspect 2 is refused, as is a missing device context, missing bounds, or inverted bounds.
    EXPECT_EQ(view->Draw(2, -1, nullptr, nullptr, nullptr, &dc, &bounds, nullptr, nullptr, 0),
              DV_E_DVASPECT);
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr,
                         nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, nullptr, nullptr,
                         nullptr, 0),
              E_INVALIDARG);
    const RECTL turned{100, 20, 0, 0};
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, &turned, nullptr,
                         nullptr, 0),
              E_INVALIDARG);
}

TEST_F(Kora486CtrlViewObjectTest, InPlaceVerbsMakeTheWindowAndDeactivationTakesIt) {
    auto ole = Query<IOleObject>(ctl.Get(), IID_IOleObject);
    auto inPlace = Query<IOleInPlaceObject>(ctl.Get(), IID_IOleInPlaceObject);
    HostWindow host(300, 100);
    uintptr_t handle = 0;
    // GetWindow fails until the control has a window, and a null out pointer is refused before
    // that check.
    EXPECT_EQ(inPlace->GetWindow(&handle), E_FAIL) << "no window before activation";
    EXPECT_EQ(inPlace->GetWindow(nullptr), E_POINTER);

    const Rect place{10, 10, 110, 30};
    // Each of the three verbs leaves exactly one child window, so repeated activation reuses the
    // window it already has.
    for (const int32_t verb : {OLEIVERB_INPLACEACTIVATE, OLEIVERB_UIACTIVATE, OLEIVERB_SHOW}) {
        ASSERT_EQ(ole->DoVerb(verb, nullptr, nullptr, 0, host.handle, &place), S_OK) << verb;
        ASSERT_EQ(inPlace->GetWindow(&handle), S_OK);
        EXPECT_TRUE(IsWindow(static_cast<WindowHandle>(handle)));
        EXPECT_EQ(GetChildWindows(host.handle).size(), 1u) << "one window, however often";
    }
    const WindowHandle window = static_cast<WindowHandle>(handle);
    DispatchThreadMessages();
    // Only the window's creation paint is erased, which also confirms that the later verbs made no
    // further paints.
    EXPECT_EQ(host.Paints(true), 1);

    const Rect moved{0, 0, 50, 20};
    // The position rectangle becomes the window's place; the clip rectangle passed here is the
    // same one.
    EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
    Rect now;
    ASSERT_TRUE(GetWindowPlace(window, &now));
    EXPECT_EQ(now, moved);
    EXPECT_EQ(inPlace->SetObjectRects(nullptr, &moved), E_INVALIDARG);
    EXPECT_EQ(inPlace->UIDeactivate(), S_OK);

    // Deactivation destroys the window. A second call finds nothing to destroy and still succeeds.
    EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(inPlace->GetWindow(&handle), E_FAIL);
    EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK) << "again: nothing to do";

    // Activation is refused for a zero parent, a null place, or a value that is not a window. Verb
    // 1 is unknown to the control. None of these creates a child window.
    EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, 0, &place), E_INVALIDARG);
    EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.handle, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(ole->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, uintptr_t{1} << 40, &place),
              E_INVALIDARG);
    EXPECT_EQ(ole->DoVerb(1, nullptr, nullptr, 0, host.handle, &place), OLEOBJ_E_INVALIDVERB);
    EXPECT_EQ(ole->DoVerb(-7 /* properties */, nullptr, nullptr, 0, host.handle, &place),
              E_NOTIMPL);
    EXPECT_TRUE(GetChildWindows(host.handle).empty());
}

TEST_F(Kora486CtrlViewObjectTest, AViewSinkIsKeptUntilReplaced) {
    auto view = Query<IViewObject>(ctl.Get(), IID_IViewObject);
    auto* sink = new ViewSink();
    ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, sink), S_OK);
    uint32_t aspects = 0;
    // Starts at 7, which is not 0, so the test can see that GetAdvise writes the flags it stored.
    uint32_t flags = 7;
    IAdviseSink* held = nullptr;
    ASSERT_EQ(view->GetAdvise(&aspects, &flags, &held), S_OK);
    EXPECT_EQ(held, sink);
    EXPECT_EQ(aspects, DVASPECT_CONTENT);
    EXPECT_EQ(flags, 0u);
    // GetAdvise adds a reference to the sink it hands out, and this Release balances it.
    held->Release();
    EXPECT_EQ(ctl->put_HighColor(0x00FF0000), S_OK);
    EXPECT_EQ(sink->changes, 1);
    // Passing null removes the advise and releases the view's reference. The later GetAdvise shows
    // that a null flags pointer is accepted and that no sink remains.
    ASSERT_EQ(view->SetAdvise(0, 0, nullptr), S_OK);
    EXPECT_EQ(sink->References(), 1u);
    ASSERT_EQ(view->GetAdvise(&aspects, nullptr, &held), S_OK);
    EXPECT_EQ(held, nullptr);
    sink->Release();
}

}  // namespace
}  // namespace kora486
