#pragma once

#include <cstdint>
#include <functional>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleControl.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Geometry.h"
#include "platform/messaging/ThreadWindows.h"
#include "surface/LevelMeter.h"

namespace kora486 {

/// The control's display as a host meets it: its extent, the child window it makes when the host
/// activates it in place (it never draws without one there), and the view sink of a host that
/// draws it through IViewObject instead. Every paint draws the meter with what `read` answers at
/// that moment. Host's thread only.
class MeterView {
public:
    /// 5080 HIMETRIC wide (two inches) and a third of that high.
    static constexpr Size InitialExtent{5080, 5080 / 3};

    explicit MeterView(std::function<MeterReading()> read);
    /// Destroys the window, if there is one.
    ~MeterView();
    MeterView(const MeterView&) = delete;
    MeterView& operator=(const MeterView&) = delete;

    /// The extent in HIMETRIC.
    Size Extent() const { return extent_; }
    /// E_INVALIDARG for a negative width or height.
    HResult SetExtent(const Size& extent);

    /// Activates in place: makes the window, a child of `parent` at `position`; when it exists
    /// already, moves it to `position` (if given). E_INVALIDARG without a window and without a
    /// parent window of this thread or a position; E_OUTOFMEMORY when the window cannot be made.
    HResult ActivateInPlace(WindowHandle parent, const Rect* position, bool activateUI);
    /// Destroys the window. Nothing happens when there is none.
    void DeactivateInPlace();
    void DeactivateUI() { uiActive_ = false; }
    bool IsUIActive() const { return uiActive_; }
    /// The window while active in place, else 0.
    WindowHandle Window() const { return window_; }
    /// Moves the window to `position` in its parent; S_OK with nothing to move when there is no
    /// window. E_INVALIDARG for a position turned round or too large.
    HResult SetPosition(const Rect& position);

    /// After a change of appearance: the whole window is invalidated with erase, or, without a
    /// window, the view sink hears that the content changed.
    void RequestRedraw();
    /// After new levels: the whole window is invalidated without erase, so that the meter does
    /// not flicker; without a window nothing happens.
    void InvalidateLevels();

    /// Draws the meter into `target` within `bounds`, in its logical coordinates: the bounds
    /// are taken to device pixels and the meter drawn there with zero origins, which are then
    /// put back. What DrawMeter answers.
    HResult Draw(DeviceContext& target, const Rect& bounds);

    /// The host's view sink (null: none) and what it asked to hear of.
    void SetAdvise(IAdviseSink* sink, uint32_t aspects, uint32_t flags);
    IAdviseSink* AdviseSink() const { return adviseSink_.Get(); }
    uint32_t AdviseAspects() const { return adviseAspects_; }
    uint32_t AdviseFlags() const { return adviseFlags_; }

private:
    void OnWindowMessage(const Message& message);

    std::function<MeterReading()> read_;
    Size extent_ = InitialExtent;
    WindowHandle window_ = 0;
    bool uiActive_ = false;
    ComPtr<IAdviseSink> adviseSink_;
    uint32_t adviseAspects_ = 0;
    uint32_t adviseFlags_ = 0;
};

}  // namespace kora486
