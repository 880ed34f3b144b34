#include "platform/messaging/ThreadWindows.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>

namespace kora486 {

namespace {

struct Window {
    WindowHandle handle = 0;
    MessageQueue* queue = nullptr;
    // Shared so that a procedure that destroys its own window finishes running.
    std::shared_ptr<WindowProcedure> procedure;
};

// Handles are unique in the process, so a handle of another thread never names one of ours.
std::atomic<WindowHandle> nextHandle{1};

thread_local std::vector<Window> threadWindows;

Window* Find(WindowHandle handle) {
    for (Window& window : threadWindows) {
        if (window.handle == handle) {
            return &window;
        }
    }
    return nullptr;
}

}  // namespace

WindowHandle CreateMessageWindow(MessageQueue& queue, WindowProcedure procedure) {
    WindowHandle handle = nextHandle.fetch_add(1, std::memory_order_relaxed);
    if (handle == 0) {
        handle = nextHandle.fetch_add(1, std::memory_order_relaxed);
    }
    threadWindows.push_back(
        {handle, &queue, std::make_shared<WindowProcedure>(std::move(procedure))});
    return handle;
}

void DestroyMessageWindow(WindowHandle window) {
    std::erase_if(threadWindows, [window](const Window& w) { return w.handle == window; });
}

size_t DispatchThreadMessages() {
    size_t handled = 0;
    for (;;) {
        size_t round = 0;
        // A procedure may add or remove windows, so each one is looked up again by its handle
        // before its queue is touched: the queue of a destroyed window may be gone.
        std::vector<WindowHandle> handles;
        handles.reserve(threadWindows.size());
        for (const Window& window : threadWindows) {
            handles.push_back(window.handle);
        }
        for (const WindowHandle handle : handles) {
            for (;;) {
                Window* window = Find(handle);
                if (!window) {
                    break;
                }
                std::optional<Message> message = window->queue->Peek();
                if (!message) {
                    break;
                }
                const std::shared_ptr<WindowProcedure> procedure = window->procedure;
                (*procedure)(*message);
                ++round;
            }
        }
        if (round == 0) {
            return handled;
        }
        handled += round;
    }
}

bool WaitThreadMessages(std::chrono::milliseconds timeout) {
    std::vector<pollfd> descriptors;
    descriptors.reserve(threadWindows.size());
    for (const Window& window : threadWindows) {
        descriptors.push_back({window.queue->WakeDescriptor(), POLLIN, 0});
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        const int wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
        const int ready = poll(descriptors.data(), descriptors.size(), wait);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

std::vector<int> ThreadWakeDescriptors() {
    std::vector<int> descriptors;
    descriptors.reserve(threadWindows.size());
    for (const Window& window : threadWindows) {
        descriptors.push_back(window.queue->WakeDescriptor());
    }
    return descriptors;
}

}  // namespace kora486
