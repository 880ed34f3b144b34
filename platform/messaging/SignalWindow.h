#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include <csignal>

#include "platform/messaging/MessageQueue.h"
#include "platform/messaging/ThreadWindows.h"

namespace kora486 {

/// The message a SignalWindow's procedure gets: wParam is the signal's number.
inline constexpr uint32_t SignalMessage = 0x8001;

/// Turns signals into messages of the calling thread: while it exists, each of the given signals
/// (SIGINT and SIGTERM, typically) no longer ends the process; it becomes a message that the
/// thread's event loop dispatches (DispatchThreadMessages, or its wake descriptor) to `onSignal`,
/// so that a host can end its work as it would on a quit command: stop a recording, let the file
/// be finished, and exit. Caught() tells of a signal at once, without dispatching, for a loop that
/// was blocked in a read the signal interrupted.
///
/// The signal handler only writes to a pipe; a watcher thread posts the message. Signals are
/// installed without SA_RESTART, so a blocking read returns EINTR. One SignalWindow at a time in
/// a process; the earlier handlers come back when it ends.
class SignalWindow {
public:
    SignalWindow(std::initializer_list<int> signals, std::function<void(int)> onSignal);
    ~SignalWindow();

    SignalWindow(const SignalWindow&) = delete;
    SignalWindow& operator=(const SignalWindow&) = delete;

    /// The first signal caught, or 0.
    int Caught() const;

    /// Puts the default action back for `signal` and raises it, so that the process ends as the
    /// signal would have ended it (the shell sees 128 + the signal's number). For a host that has
    /// finished its work after a signal.
    static void EndAsSignalled(int signal);

private:
    void Watch();

    std::vector<std::pair<int, struct sigaction>> previous_;
    MessageQueue queue_;
    WindowHandle window_ = 0;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace kora486
