#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelSurface.h"
#include "platform/messaging/ThreadWindows.h"

namespace kora486 {

// The least window service a control with a window of its own needs, beside the thread's message
// windows (ThreadWindows.h). A host makes a host window: the stand-in for its own widget, with a
// size and a listener. Controls make child windows in it: each has a place in its parent, a
// surface of 32-bit pixels as large as the window, an invalid part (one rectangle, the union of
// what was invalidated) with an erase flag, and a procedure that paints it. While a window is
// invalid a paint message waits in its queue, one of the thread's message windows, so the host's
// event loop dispatches it as it dispatches every other message (DispatchThreadMessages; the
// window's wake descriptor is among ThreadWakeDescriptors()). The host shows each child's surface
// where the child lies and hears, through its listener, when a paint has changed one.
//
// Windows belong to the thread that made them; every function acts on the calling thread's
// windows only, and answers false, 0 or null for a handle that is not one of them. A window's
// handle is also the handle of its message window, so handles never repeat in a process.

/// The message a child window's procedure gets when it should paint: it calls BeginPaint, draws
/// within GetClientRect through the context it answers, and calls EndPaint. A procedure that does
/// not paint leaves that to the service, which paints the background only.
inline constexpr uint32_t WM_PAINT = 0x000F;

/// What BeginPaint answers.
struct PaintStruct {
    /// Draws on the window's surface, in window coordinates, kept to `paint`.
    DeviceContext* hdc = nullptr;
    /// Whether BeginPaint filled `paint` with the window's background first.
    bool erased = false;
    /// The part of the window to paint: what was invalid.
    Rect paint;
};

/// What a host hears after one of its windows has painted (from EndPaint, on its thread).
struct PaintNotice {
    WindowHandle window = 0;
    /// The part of the window's surface that changed, in the window's coordinates.
    Rect area;
    /// Whether the background was erased first.
    bool erased = false;
};

/// Hears the paints of every window inside a host window. It may read the surfaces; it must not
/// destroy the window that painted.
using PaintListener = std::function<void(const PaintNotice&)>;

/// Makes a host window of width × height (its client area), whose child windows' paints go to
/// `listener` (which may be empty). 0 for a negative size.
WindowHandle CreateHostWindow(int32_t width, int32_t height, PaintListener listener);

/// Makes a window at `place` in `parent`'s client area (a host window or another child window),
/// with a surface of the place's size in its background colour, invalid as a whole with erase so
/// that it paints at the next dispatch. `background` is an OLE_COLOR, system colours looked up
/// when it is used (the window-colour background is SystemColorFlag | COLOR_WINDOW). 0 when the
/// parent is not a window of this thread or the place is turned round or too large for a
/// surface (PixelSurface::CanHold).
WindowHandle CreateChildWindow(WindowHandle parent, const Rect& place, OLE_COLOR background,
                               WindowProcedure procedure);

/// Destroys the window and every window inside it, with the paint messages that wait for them.
/// Safe inside the window's own procedure, after EndPaint.
bool DestroyWindow(WindowHandle window);

bool IsWindow(WindowHandle window);

/// Moves a window to `place` in its parent (a host window: resizes it). A child window whose
/// size changes gets a surface of the new size and is invalid as a whole, with erase.
bool MoveWindow(WindowHandle window, const Rect& place);

/// The window's client area: (0, 0, width, height).
bool GetClientRect(WindowHandle window, Rect* rect);
/// Where the window lies in its parent's client area.
bool GetWindowPlace(WindowHandle window, Rect* place);
/// The window it lies in; 0 for a host window.
WindowHandle GetParentWindow(WindowHandle window);
/// The windows that lie directly in `parent`, the first made first (and so underneath).
std::vector<WindowHandle> GetChildWindows(WindowHandle parent);
/// A child window's surface as it was last painted, valid until the window is moved to another
/// size or destroyed; null for a host window.
const PixelSurface* GetWindowSurface(WindowHandle window);

/// Adds `rect` (null: the whole window), in window coordinates, to the part of a child window to
/// paint; with `erase` its background is filled first. Waiting invalid parts add up to one paint.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
/// Whether a child window has a part left to paint.
bool IsWindowInvalid(WindowHandle window);
/// Paints a child window now if it has a part left to paint, without waiting for the dispatch.
bool UpdateWindow(WindowHandle window);

/// Starts painting a child window: fills in `paint` (its part to paint, erased first when the
/// erase flag was set) and answers its context, null when the window is not one of this thread's
/// child windows or is painting already. The window is valid again from here on.
DeviceContext* BeginPaint(WindowHandle window, PaintStruct* paint);
/// Ends the paint that BeginPaint started and tells the host window's listener.
bool EndPaint(WindowHandle window, const PaintStruct* paint);

}  // namespace kora486
