#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/messaging/MessageQueue.h"

namespace kora486 {

/// Handles one message taken from a window's queue, on the window's thread.
using WindowProcedure = std::function<void(const Message&)>;

/// Names a window while it exists; 0 is no window.
using WindowHandle = uint32_t;

/// The message windows of a thread, the way a desktop's message loop sees them: each window is a
/// queue that any thread posts to and a procedure that takes its messages on the thread that
/// created it. A host's event loop pumps them all with the functions below, called on its own
/// thread, without knowing which objects made them. Every function acts on the calling thread's
/// windows only.

/// Makes `queue` a window of the calling thread, its messages handled by `procedure`. The queue
/// must outlive the window.
WindowHandle CreateMessageWindow(MessageQueue& queue, WindowProcedure procedure);

/// Removes the window; its queue is left as it is. Safe to call from inside a procedure.
void DestroyMessageWindow(WindowHandle window);

/// Handles every message waiting in the calling thread's windows, each window's in their order,
/// including those posted while dispatching; answers how many. A procedure may create or destroy
/// windows and call into the objects that own them.
size_t DispatchThreadMessages();

/// Waits until a window of the calling thread has a message or `timeout` passes; answers whether
/// one waits. Dispatches nothing.
bool WaitThreadMessages(std::chrono::milliseconds timeout);

/// The wake descriptors of the calling thread's windows, for an event loop that watches
/// descriptors itself (each polls readable while its window has messages).
std::vector<int> ThreadWakeDescriptors();

}  // namespace kora486
