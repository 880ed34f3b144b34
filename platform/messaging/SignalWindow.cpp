/*
 * Turns caught signals into messages. The handler records the first signal and writes its number
 * as one byte to a nonblocking pipe. A watcher thread reads those bytes and posts them to a
 * private queue, and a message window of the constructing thread hands them to onSignal. The
 * constructor sets the shared atomics and starts the watcher before installing any handler. The
 * destructor puts the old handlers back, unhooks the pipe and sends the end byte before joining
 * the watcher and closing the pipe.
 */
#include "platform/messaging/SignalWindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kora486 {

namespace {

// What the handler may touch: plain integers, lock-free, set before the handler is installed.
std::atomic<int> caughtSignal{0};
std::atomic<int> signalPipe{-1};

// A byte no signal has: tells the watcher to end.
constexpr uint8_t EndWatching = 0;

void OnSignal(int signal) {
    // The write below may change errno, which the interrupted code may be about to read; it is
    // restored on the way out.
    const int saved = errno;
    int none = 0;
    // Only the first signal is kept: the exchange succeeds only while the value is still 0.
    caughtSignal.compare_exchange_strong(none, signal);
    const auto byte = static_cast<uint8_t>(signal);
    const int fd = signalPipe.load();
    if (fd >= 0) {
        // A full pipe already holds a wake-up; the byte may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalWindow::SignalWindow(std::initializer_list<int> signals, std::function<void(int)> onSignal) {
    if (::pipe2(pipe_, O_CLOEXEC) == 0) {
        ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    }
    // Reset so Caught reports only signals seen while this window exists.
    caughtSignal.store(0);
    signalPipe.store(pipe_[1]);
    window_ = CreateMessageWindow(queue_, [onSignal = std::move(onSignal)](const Message& message) {
        if (message.id == SignalMessage && onSignal) {
            onSignal(static_cast<int>(message.wParam));
        }
    });
    watcher_ = std::thread([this] { Watch(); });
    for (const int signal : signals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a read blocked on the user's input returns
        struct sigaction old {};
        if (::sigaction(signal, &action, &old) == 0) {
            previous_.emplace_back(signal, old);
        }
    }
}

SignalWindow::~SignalWindow() {
    for (const auto& [signal, old] : previous_) {
        ::sigaction(signal, &old, nullptr);
    }
    // Cleared after the old handlers are back, so a handler still running skips the pipe that is
    // closed below.
    signalPipe.store(-1);
    const uint8_t end = EndWatching;
    if (pipe_[1] >= 0) {
        while (::write(pipe_[1], &end, 1) < 0 && errno == EINTR) {
        }
    }
    if (watcher_.joinable()) {
        watcher_.join();
    }
    DestroyMessageWindow(window_);
    for (const int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int SignalWindow::Caught() const {
    return caughtSignal.load();
}

void SignalWindow::EndAsSignalled(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

void SignalWindow::Watch() {
    if (pipe_[0] < 0) {
        return;
    }
    for (;;) {
        uint8_t byte = 0;
        const ssize_t got = ::read(pipe_[0], &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means the write end was closed; byte 0 is the destructor's request to end.
        // Any other byte is a signal number.
        if (got <= 0 || byte == EndWatching) {
            return;
        }
        queue_.Post(SignalMessage, byte);
    }
}

}  // namespace kora486
