#include "platform/files/BackgroundSync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace kora486 {
namespace {

// Asks return at once and merge while a sync runs; Drain waits for what was asked.
TEST(BackgroundSyncTest, SyncsWhatWasAskedForOffTheCallersThread) {
    testing::TempFolder folder("kora486-sync");
    const std::string path = folder.Path("synced.bin");
    const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "sound", 5), 5);
    {
        BackgroundSync sync;
        sync.Request(-1);  // a file without a descriptor: nothing to do
        for (int i = 0; i < 100; ++i) {
            sync.Request(fd);
        }
        sync.Drain();
        EXPECT_GE(sync.Completed(), 1u);
        EXPECT_LE(sync.Completed(), 100u);
        EXPECT_FALSE(sync.Failed());
    }
    ::close(fd);
}

// A descriptor the disk cannot sync is reported.
TEST(BackgroundSyncTest, AFailedSyncIsReported) {
    BackgroundSync sync;
    sync.Request(1000000);  // no such descriptor: EBADF
    sync.Drain();
    EXPECT_TRUE(sync.Failed());
}

}  // namespace
}  // namespace kora486
