#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/com/ComPtr.h"
#include "platform/com/OleControl.h"
#include "platform/windows/ChildWindows.h"

namespace kora486 {

/// Where a script host shows its control when it activates it in place: a host window of the
/// size asked for, the control's own window filling it, and a count of every paint of the
/// control's window, with and without erase. The paints come while the host dispatches its
/// thread's messages (pump, waitfor).
class InPlaceSite {
public:
    /// Activates `control` in place (OLEIVERB_INPLACEACTIVATE) in a new host window of
    /// width × height; the error says which step failed.
    static std::variant<std::unique_ptr<InPlaceSite>, std::string> Activate(IUnknown& control,
                                                                            int32_t width,
                                                                            int32_t height);

    /// Deactivates the control and destroys the host window.
    ~InPlaceSite();
    InPlaceSite(const InPlaceSite&) = delete;
    InPlaceSite& operator=(const InPlaceSite&) = delete;

    /// Gives the host window a new size and the control's window with it.
    std::optional<std::string> Resize(int32_t width, int32_t height);

    int ErasedPaints() const { return erasedPaints_; }
    int PlainPaints() const { return plainPaints_; }

private:
    InPlaceSite() = default;
    void OnPaint(const PaintNotice& notice);

    ComPtr<IOleObject> object_;
    ComPtr<IOleInPlaceObject> inPlace_;
    WindowHandle hostWindow_ = 0;
    WindowHandle controlWindow_ = 0;
    int erasedPaints_ = 0;
    int plainPaints_ = 0;
};

}  // namespace kora486
