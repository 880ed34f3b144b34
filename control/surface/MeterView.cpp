/*
 * Shows the meter in a child window of its own while it is in-place active, and otherwise through
 * Draw calls and an advise sink. read_ supplies a fresh MeterReading each time the meter is
 * painted or drawn. RequestRedraw repaints the window, or, without one, tells the advise sink the
 * content changed. InvalidateLevels only repaints an existing window, without erasing it. The
 * destructor deactivates, so the window never outlives the view.
 */
#include "surface/MeterView.h"

#include <utility>

#include "platform/graphics/SystemColors.h"
#include "platform/windows/ChildWindows.h"

namespace kora486 {

// read_ is called on every paint and draw, so it must stay callable while the view exists.
MeterView::MeterView(std::function<MeterReading()> read) : read_(std::move(read)) {}

MeterView::~MeterView() {
    DeactivateInPlace();
}

HResult MeterView::SetExtent(const Size& extent) {
    // A zero extent is accepted; only negative sizes are refused.
    if (extent.cx < 0 || extent.cy < 0) {
        return E_INVALIDARG;
    }
    extent_ = extent;
    return S_OK;
}

HResult MeterView::ActivateInPlace(WindowHandle parent, const Rect* position, bool activateUI) {
    if (window_ != 0 && IsWindow(window_)) {
        if (position) {
            if (const HResult moved = SetPosition(*position); Failed(moved)) {
                return moved;
            }
        }
    } else {
        // A window its host destroyed under it is made again.
        window_ = 0;
        if (!IsWindow(parent) || !position) {
            return E_INVALIDARG;
        }
        // The window-colour background shows only until the first paint covers it.
        window_ = CreateChildWindow(parent, *position, SystemColorFlag | COLOR_WINDOW,
                                    [this](const Message& message) { OnWindowMessage(message); });
        if (window_ == 0) {
            // A rectangle turned round is reported as a bad argument, and any other creation
            // failure as out of memory.
            return position->Width() < 0 || position->Height() < 0 ? E_INVALIDARG : E_OUTOFMEMORY;
        }
    }
    // With activateUI false, the UI-active state is left as it was.
    if (activateUI) {
        uiActive_ = true;
    }
    return S_OK;
}

void MeterView::DeactivateInPlace() {
    uiActive_ = false;
    if (window_ != 0) {
        DestroyWindow(window_);
        window_ = 0;
    }
}

HResult MeterView::SetPosition(const Rect& position) {
    if (window_ == 0) {
        // With no window there is nothing to move, and that counts as success.
        return S_OK;
    }
    return MoveWindow(window_, position) ? S_OK : E_INVALIDARG;
}

void MeterView::RequestRedraw() {
    if (window_ != 0) {
        // The background is erased first, so a change of colours or layout leaves nothing of the
        // old picture.
        InvalidateRect(window_, nullptr, true);
        return;
    }
    // Without a window the container draws the view itself, so it is only told that the content
    // aspect changed.
    if (adviseSink_ && (adviseAspects_ & DVASPECT_CONTENT) != 0) {
        // The sink may release the control's last reference to itself; it is kept to the end.
        const ComPtr<IAdviseSink> sink = adviseSink_;
        sink->OnViewChange(DVASPECT_CONTENT, -1);
    }
}

void MeterView::InvalidateLevels() {
    if (window_ != 0) {
        // No erase is needed here, since DrawMeter fills the whole client area with the back
        // colour before drawing the bars.
        InvalidateRect(window_, nullptr, false);
    }
}

HResult MeterView::Draw(DeviceContext& target, const Rect& bounds) {
    // The bounds are turned into device pixels and the mapping reset, so the meter's pixel
    // arithmetic runs in device units. The mapping is restored afterwards.
    const Rect device = target.LogicalToDevice(bounds);
    const Mapping saved = target.GetMapping();
    target.SetMapping(Mapping{});
    const HResult drawn = DrawMeter(target, device, read_());
    target.SetMapping(saved);
    return drawn;
}

void MeterView::SetAdvise(IAdviseSink* sink, uint32_t aspects, uint32_t flags) {
    adviseSink_ = ComPtr<IAdviseSink>(sink);
    // A null sink clears the aspects and flags, so RequestRedraw then notifies no one.
    adviseAspects_ = sink ? aspects : 0;
    adviseFlags_ = sink ? flags : 0;
}

void MeterView::OnWindowMessage(const Message& message) {
    // Only paint messages are handled here.
    if (message.id != WM_PAINT) {
        return;
    }
    PaintStruct paint;
    DeviceContext* dc = BeginPaint(window_, &paint);
    if (!dc) {
        return;
    }
    Rect client;
    GetClientRect(window_, &client);
    // A window too large for the meter's off-screen copy keeps its background.
    DrawMeter(*dc, client, read_());
    EndPaint(window_, &paint);
}

}  // namespace kora486
