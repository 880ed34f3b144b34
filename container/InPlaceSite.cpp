/*
 * Activates a control in place inside a host window of its own and counts the paints of the
 * control's window. Activate builds the site step by step and hands it back only when every step
 * succeeded. The paint callback given to the host window feeds OnPaint, which counts only notices
 * for the window the control reported after DoVerb. Resize later moves the host window and the
 * control's rectangles together, and the destructor deactivates the control while the host window
 * still exists, then destroys it.
 */
#include "InPlaceSite.h"

#include <cstdio>

namespace kora486 {
namespace {}  // namespace

std::variant<std::unique_ptr<InPlaceSite>, std::string> InPlaceSite::Activate(IUnknown& control,
                                                                              int32_t width,
                                                                              int32_t height) {
    std::unique_ptr<InPlaceSite> site(new InPlaceSite());
    if (Failed(control.QueryInterface(IID_IOleObject, site->object_.PutVoid())) ||
        Failed(control.QueryInterface(IID_IOleInPlaceObject, site->inPlace_.PutVoid()))) {
        return "the control cannot be activated in place: it has no IOleObject or "
               "IOleInPlaceObject";
    }
    // The site lives on the heap, so this pointer stays valid after the unique_ptr is returned;
    // the callback uses it for as long as the host window sends notices.
    InPlaceSite* const self = site.get();
    site->hostWindow_ = CreateHostWindow(
        width, height, [self](const PaintNotice& notice) { self->OnPaint(notice); });
    if (site->hostWindow_ == 0) {
        return "no window of " + std::to_string(width) + " x " + std::to_string(height);
    }
    const Rect place{0, 0, width, height};
    if (const HResult hr = site->object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0,
                                                 site->hostWindow_, &place);
        Failed(hr)) {
        return "DoVerb(OLEIVERB_INPLACEACTIVATE) failed with " + HResultText(hr);
    }
    uintptr_t window = 0;
    if (const HResult hr = site->inPlace_->GetWindow(&window); Failed(hr)) {
        return "the control has no window after its activation: " + HResultText(hr);
    }
    // Stored so that OnPaint can tell the control's paints from those of the host window.
    site->controlWindow_ = static_cast<WindowHandle>(window);
    return site;
}

InPlaceSite::~InPlaceSite() {
    if (inPlace_) {
        inPlace_->InPlaceDeactivate();
    }
    if (hostWindow_ != 0) {
        DestroyWindow(hostWindow_);
    }
}

std::optional<std::string> InPlaceSite::Resize(int32_t width, int32_t height) {
    const Rect place{0, 0, width, height};
    if (!MoveWindow(hostWindow_, place)) {
        return "no window of " + std::to_string(width) + " x " + std::to_string(height);
    }
    // The same rectangle serves as both the position and the clip rectangle, so the control fills
    // the host window exactly.
    if (const HResult hr = inPlace_->SetObjectRects(&place, &place); Failed(hr)) {
        return "SetObjectRects failed with " + HResultText(hr);
    }
    return std::nullopt;
}

void InPlaceSite::OnPaint(const PaintNotice& notice) {
    // Notices for any other window, the host window among them, are not counted.
    if (notice.window != controlWindow_) {
        return;
    }
    if (notice.erased) {
        ++erasedPaints_;
    } else {
        ++plainPaints_;
    }
}

}  // namespace kora486
