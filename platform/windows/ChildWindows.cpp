/*
 * Keeps each thread's host and child windows in a thread-local list and drives their painting
 * through the thread's message windows. Register pairs every window with its own MessageQueue and
 * a message window whose handle it takes, and messages come back through Deliver, which looks the
 * window up again by handle. InvalidateRect grows one invalid rectangle and posts at most one
 * WM_PAINT. Deliver then calls Paint, which runs the procedure and falls back to
 * BeginPaint/EndPaint. EndPaint walks up to the host and calls its listener. Calls out may create
 * or destroy windows, so Window pointers are looked up afresh afterwards.
 */
#include "platform/windows/ChildWindows.h"

#include <exception>
#include <memory>

#include "platform/graphics/SystemColors.h"
#include "platform/messaging/MessageQueue.h"

namespace kora486 {

namespace {

struct Window {
    WindowHandle handle = 0;
    WindowHandle parent = 0;
    // Host windows have only a place and a listener, with no surface, procedure or painting;
    // FindChild rejects them.
    bool host = false;
    Rect place;
    OLE_COLOR background = 0;
    PixelSurface surface;
    // Shared so that a procedure or listener that destroys windows finishes running.
    std::shared_ptr<WindowProcedure> procedure;
    std::shared_ptr<PaintListener> listener;
    std::unique_ptr<MessageQueue> queue;
    // Whether a WM_PAINT waits in the queue, so that invalidations pile up into one message.
    bool paintPosted = false;
    // The part left to paint; empty when the window is valid.
    Rect invalid;
    bool erase = false;
    // Set from BeginPaint to EndPaint.
    std::unique_ptr<DeviceContext> paintContext;
    Rect paintArea;
    bool paintErased = false;
    // Whether the procedure began a paint since the paint message came.
    bool beganPaint = false;
};

// Windows sit behind unique_ptr, so a Window* survives the vector growing but not its window's
// destruction.
thread_local std::vector<std::unique_ptr<Window>> threadWindows;

Window* Find(WindowHandle handle) {
    if (handle == 0) {
        return nullptr;
    }
    for (const std::unique_ptr<Window>& window : threadWindows) {
        if (window->handle == handle) {
            return window.get();
        }
    }
    return nullptr;
}

Window* FindChild(WindowHandle handle) {
    Window* window = Find(handle);
    return window && !window->host ? window : nullptr;
}

COLORREF BackgroundColor(OLE_COLOR background) {
    COLORREF color = 0;
    OleTranslateColor(background, &color);  // checked when the window was made
    return color;
}

bool CanBePlace(const Rect& place) {
    // Rejects turned-round places, where right < left or bottom < top, and sizes that a surface
    // cannot hold.
    return place.Width() >= 0 && place.Height() >= 0 &&
           PixelSurface::CanHold(place.Width(), place.Height());
}

void Deliver(WindowHandle handle, const Message& message);

// Gives the window a queue that is one of the thread's message windows, whose handle becomes the
// window's, and keeps it; 0 when the queue cannot be made.
WindowHandle Register(std::unique_ptr<Window> window) {
    try {
        window->queue = std::make_unique<MessageQueue>();
        // The message window's handle is known only after CreateMessageWindow returns, yet its
        // callback needs it. The callback captures this shared cell, which is filled in right
        // after.
        auto self = std::make_shared<WindowHandle>(0);
        *self = CreateMessageWindow(*window->queue,
                                    [self](const Message& message) { Deliver(*self, message); });
        window->handle = *self;
        threadWindows.push_back(std::move(window));
        return *self;
    } catch (const std::exception&) {
        return 0;
    }
}

// Runs the paint a paint message asks for: the procedure's, or the default one (the background
// alone) when the procedure does not paint.
void Paint(WindowHandle handle) {
    Window* window = FindChild(handle);
    // Nothing is done when the paint message finds the window valid (UpdateWindow painted it
    // already) or a paint is still open.
    if (!window || window->invalid.IsEmpty() || window->paintContext) {
        return;
    }
    window->beganPaint = false;
    // Held locally so that the std::function outlives the call even if the procedure destroys its
    // window.
    const std::shared_ptr<WindowProcedure> procedure = window->procedure;
    if (*procedure) {
        (*procedure)(Message{WM_PAINT, 0, 0});
    }
    // The procedure may have destroyed the window, freeing it, so the old pointer is not used
    // again.
    window = FindChild(handle);
    if (window && !window->beganPaint && !window->invalid.IsEmpty() && !window->paintContext) {
        // For the default paint, BeginPaint validates the window and fills the background only
        // when the erase flag was set, and EndPaint tells the listener.
        PaintStruct paint;
        BeginPaint(handle, &paint);
        EndPaint(handle, &paint);
    }
}

void Deliver(WindowHandle handle, const Message& message) {
    Window* window = Find(handle);
    if (!window) {
        return;
    }
    if (message.id == WM_PAINT) {
        // Cleared before painting so that an InvalidateRect made during the paint posts a fresh
        // message.
        window->paintPosted = false;
        Paint(handle);
        return;
    }
    const std::shared_ptr<WindowProcedure> procedure = window->procedure;
    // Host windows have no procedure, so their messages are dropped.
    if (procedure && *procedure) {
        (*procedure)(message);
    }
}

// Depth first, post-order: descendants come before the window itself, so DestroyWindow takes
// children down before their parents.
void Collect(WindowHandle handle, std::vector<WindowHandle>& found) {
    for (const std::unique_ptr<Window>& window : threadWindows) {
        if (window->parent == handle) {
            Collect(window->handle, found);
        }
    }
    found.push_back(handle);
}

}  // namespace

WindowHandle CreateHostWindow(int32_t width, int32_t height, PaintListener listener) {
    if (width < 0 || height < 0) {
        return 0;
    }
    auto window = std::make_unique<Window>();
    window->host = true;
    window->place = {0, 0, width, height};
    window->listener = std::make_shared<PaintListener>(std::move(listener));
    return Register(std::move(window));
}

WindowHandle CreateChildWindow(WindowHandle parent, const Rect& place, OLE_COLOR background,
                               WindowProcedure procedure) {
    COLORREF color = 0;
    if (!Find(parent) || !CanBePlace(place) || Failed(OleTranslateColor(background, &color))) {
        return 0;
    }
    auto window = std::make_unique<Window>();
    window->parent = parent;
    window->place = place;
    window->background = background;
    window->procedure = std::make_shared<WindowProcedure>(std::move(procedure));
    try {
        window->surface.Reset(static_cast<int32_t>(place.Width()),
                              static_cast<int32_t>(place.Height()), PixelOf(color));
    } catch (const std::exception&) {
        return 0;
    }
    const WindowHandle handle = Register(std::move(window));
    InvalidateRect(handle, nullptr, true);
    return handle;
}

bool DestroyWindow(WindowHandle window) {
    if (!Find(window)) {
        return false;
    }
    std::vector<WindowHandle> doomed;
    Collect(window, doomed);
    for (const WindowHandle handle : doomed) {
        DestroyMessageWindow(handle);
        std::erase_if(threadWindows,
                      [handle](const std::unique_ptr<Window>& w) { return w->handle == handle; });
    }
    return true;
}

bool IsWindow(WindowHandle window) {
    return Find(window) != nullptr;
}

bool MoveWindow(WindowHandle handle, const Rect& place) {
    Window* window = Find(handle);
    if (!window || !CanBePlace(place)) {
        return false;
    }
    const bool resized =
        place.Width() != window->place.Width() || place.Height() != window->place.Height();
    window->place = place;
    // A host window has no surface, and an unchanged size keeps the surface and its pixels.
    if (window->host || !resized) {
        return true;
    }
    try {
        window->surface.Reset(static_cast<int32_t>(place.Width()),
                              static_cast<int32_t>(place.Height()),
                              PixelOf(BackgroundColor(window->background)));
    } catch (const std::exception&) {
        // When no surface can be made, a 0×0 one is left, and InvalidateRect then finds no part to
        // paint.
        window->surface.Reset(0, 0);
    }
    // Cleared so that the old invalid part, which may lie outside the new size, is not unioned in;
    // the whole new client area is invalidated instead.
    window->invalid = {};
    InvalidateRect(handle, nullptr, true);
    return true;
}

bool GetClientRect(WindowHandle handle, Rect* rect) {
    const Window* window = Find(handle);
    if (!window || !rect) {
        return false;
    }
    *rect = {0, 0, static_cast<int32_t>(window->place.Width()),
             static_cast<int32_t>(window->place.Height())};
    return true;
}

bool GetWindowPlace(WindowHandle handle, Rect* place) {
    const Window* window = Find(handle);
    if (!window || !place) {
        return false;
    }
    *place = window->place;
    return true;
}

WindowHandle GetParentWindow(WindowHandle handle) {
    const Window* window = Find(handle);
    return window ? window->parent : 0;
}

std::vector<WindowHandle> GetChildWindows(WindowHandle parent) {
    std::vector<WindowHandle> children;
    if (parent == 0) {
        return children;
    }
    for (const std::unique_ptr<Window>& window : threadWindows) {
        if (window->parent == parent) {
            children.push_back(window->handle);
        }
    }
    return children;
}

const PixelSurface* GetWindowSurface(WindowHandle handle) {
    const Window* window = FindChild(handle);
    return window ? &window->surface : nullptr;
}

bool InvalidateRect(WindowHandle handle, const Rect* rect, bool erase) {
    Window* window = FindChild(handle);
    if (!window) {
        return false;
    }
    const Rect client{0, 0, window->surface.Width(), window->surface.Height()};
    // The part is normalized and then clipped to the surface: (-5, -5, 10, 10) on a 20×20 window
    // adds (0, 0, 10, 10).
    const Rect part = rect ? IntersectRect(NormalizeRect(*rect), client) : client;
    if (part.IsEmpty()) {
        return true;
    }
    // Invalidating (0, 0, 10, 10) and then (5, 5, 20, 20) leaves the single rectangle (0, 0, 20,
    // 20), painted once.
    window->invalid = UnionRect(window->invalid, part);
    window->erase = window->erase || erase;
    if (!window->paintPosted) {
        // When Post fails, paintPosted stays false and the next InvalidateRect tries again.
        window->paintPosted = window->queue->Post(WM_PAINT);
    }
    return true;
}

bool IsWindowInvalid(WindowHandle handle) {
    const Window* window = FindChild(handle);
    return window && !window->invalid.IsEmpty();
}

bool UpdateWindow(WindowHandle handle) {
    if (!FindChild(handle)) {
        return false;
    }
    // The paint message that waits finds the window valid and does nothing.
    Paint(handle);
    return true;
}

DeviceContext* BeginPaint(WindowHandle handle, PaintStruct* paint) {
    Window* window = FindChild(handle);
    if (!window || !paint || window->paintContext) {
        return nullptr;
    }
    // The window becomes valid before the procedure draws, so anything invalidated during the
    // paint waits for another paint.
    window->paintArea = window->invalid;
    // An empty invalid part is never erased, so a BeginPaint on a valid window draws nothing and
    // reports erased as false.
    window->paintErased = window->erase && !window->invalid.IsEmpty();
    window->invalid = {};
    window->erase = false;
    window->beganPaint = true;
    window->paintContext = std::make_unique<DeviceContext>(window->surface);
    window->paintContext->SetClip(window->paintArea);
    if (window->paintErased) {
        window->paintContext->FillRect(window->paintArea,
                                       Brush{BackgroundColor(window->background)});
    }
    paint->hdc = window->paintContext.get();
    paint->erased = window->paintErased;
    paint->paint = window->paintArea;
    return paint->hdc;
}

bool EndPaint(WindowHandle handle, const PaintStruct*) {
    Window* window = FindChild(handle);
    if (!window || !window->paintContext) {
        return false;
    }
    // The context is dropped before the listener runs, so the listener reads a finished surface
    // and a new paint may begin.
    window->paintContext.reset();
    const PaintNotice notice{handle, window->paintArea, window->paintErased};
    // The host window the painted one lies in hears of it.
    const Window* top = window;
    // Climbs the parent chain to the host. The listener is copied so that it stays alive through
    // its own call, and its std::function may be empty.
    while (top && !top->host) {
        top = Find(top->parent);
    }
    if (top && *top->listener) {
        const std::shared_ptr<PaintListener> listener = top->listener;
        (*listener)(notice);
    }
    return true;
}

}  // namespace kora486
