/*
 * Tests SignalWindow, which catches the listed signals while it exists: its handler records the
 * signal for Caught at once, but the callback runs only when this thread waits for and dispatches
 * its messages. Destroying the window must put back whatever handler was installed before it.
 */
#include "platform/messaging/SignalWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <vector>

namespace kora486 {
namespace {

// Set by a handler installed before the window, to show whether that handler runs; sig_atomic_t
// keeps the write valid inside a signal handler.
volatile std::sig_atomic_t earlierHandlerRan = 0;
void EarlierHandler(int) {
    earlierHandlerRan = 1;
}

// A signal becomes a message of the thread that made the window, and the earlier handler is back
// once the window is gone.
TEST(SignalWindowTest, TurnsASignalIntoAMessageOfThisThread) {
    struct sigaction earlier {};
    earlier.sa_handler = EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved {};
    // saved keeps the handler that was there before, so it can be restored at the end.
    ASSERT_EQ(sigaction(SIGUSR1, &earlier, &saved), 0);
    {
        std::vector<int> heard;
        SignalWindow window({SIGUSR1}, [&heard](int signal) { heard.push_back(signal); });
        EXPECT_EQ(window.Caught(), 0);
        ASSERT_EQ(raise(SIGUSR1), 0);
        EXPECT_EQ(window.Caught(), SIGUSR1) << "known at once, without dispatching";
        EXPECT_TRUE(heard.empty()) << "the handler itself calls nobody";
        // Messages are polled for up to five seconds, so a slow delivery does not fail the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (heard.empty() && std::chrono::steady_clock::now() < deadline) {
            WaitThreadMessages(std::chrono::milliseconds(100));
            DispatchThreadMessages();
        }
        EXPECT_EQ(heard, std::vector<int>{SIGUSR1});
        EXPECT_EQ(earlierHandlerRan, 0);
    }
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(earlierHandlerRan, 1);
    sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace
}  // namespace kora486
