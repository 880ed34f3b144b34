/*
 * Checks the per-thread message pump. A window created on a thread ties a MessageQueue to a
 * procedure, and only that thread's DispatchThreadMessages runs it, in queue order, including
 * messages posted while dispatching. Destroying a window stops it being pumped but leaves its
 * queue as it is, and a procedure may destroy its own window and queue partway through a pump.
 */
#include "platform/messaging/ThreadWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kora486 {
namespace {

using namespace std::chrono_literals;

TEST(ThreadWindows, PumpsEachWindowInOrderOnItsOwnThread) {
    MessageQueue first;
    MessageQueue second;
    std::vector<std::string> handled;
    const WindowHandle a = CreateMessageWindow(
        first, [&](const Message& m) { handled.push_back("a" + std::to_string(m.wParam)); });
    const WindowHandle b = CreateMessageWindow(second, [&](const Message& m) {
        handled.push_back("b" + std::to_string(m.wParam));
        if (m.wParam == 1) {
            first.Post(1, 9);  // posted while dispatching: handled in the same pump
        }
    });
    ASSERT_NE(a, b);
    EXPECT_FALSE(WaitThreadMessages(0ms));

    // Another thread posts; its own pump does not see our windows.
    std::thread other([&] {
        first.Post(1, 1);
        first.Post(1, 2);
        second.Post(1, 1);
        // This thread created no windows, so its pump finds nothing and it has no wake
        // descriptors.
        EXPECT_EQ(DispatchThreadMessages(), 0u);
        EXPECT_TRUE(ThreadWakeDescriptors().empty());
    });
    other.join();
    EXPECT_TRUE(WaitThreadMessages(1000ms));
    // Two descriptors, matching the two windows and two queues created on this thread.
    EXPECT_EQ(ThreadWakeDescriptors().size(), 2u);
    // Four messages: three posted from the other thread, plus a9, which b's procedure posts during
    // this same call.
    EXPECT_EQ(DispatchThreadMessages(), 4u);
    const std::vector<std::string> expected = {"a1", "a2", "b1", "a9"};
    EXPECT_EQ(handled, expected);
    EXPECT_FALSE(WaitThreadMessages(0ms));

    DestroyMessageWindow(a);
    DestroyMessageWindow(b);
    first.Post(1, 3);
    EXPECT_EQ(DispatchThreadMessages(), 0u) << "a destroyed window is not pumped";
    EXPECT_EQ(first.Size(), 1u) << "its queue is left as it is";
}

TEST(ThreadWindows, AProcedureMayDestroyItsWindowAndItsQueue) {
    auto queue = std::make_unique<MessageQueue>();
    int handled = 0;
    WindowHandle window = 0;
    window = CreateMessageWindow(*queue, [&](const Message&) {
        ++handled;
        DestroyMessageWindow(window);
        queue.reset();  // the object that owned the window goes with it
    });
    queue->Post(1);
    queue->Post(2);
    // Only the first post is handled: once the procedure has destroyed the window and freed the
    // queue, the pump never reaches the second message.
    EXPECT_EQ(DispatchThreadMessages(), 1u);
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace kora486
