/*
 * The constructor starts a worker thread that waits on wake_ until Request stores a descriptor in
 * pending_ or the destructor sets ending_. The worker takes the descriptor, resets pending_, sets
 * running_ and syncs with the lock released, so Request never waits for the disk. A later Request
 * overwrites pending_, so several asks merge into one. Drain waits on idle_ for pending_ to be
 * empty and running_ false.
 */
#include "platform/files/BackgroundSync.h"

#include <unistd.h>

#include <cerrno>

namespace kora486 {

BackgroundSync::BackgroundSync() : thread_([this] { Run(); }) {}

BackgroundSync::~BackgroundSync() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify_one();
    // Run returns only once pending_ is empty, so a request made before destruction is still
    // synced before the join ends.
    thread_.join();
}

void BackgroundSync::Request(int descriptor) {
    if (descriptor < 0) {
        return;
    }
    {
        std::lock_guard guard(lock_);
        pending_ = descriptor;
    }
    wake_.notify_one();
}

void BackgroundSync::Drain() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return pending_ == NoRequest && !running_; });
}

void BackgroundSync::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return pending_ != NoRequest || ending_; });
        // pending_ is checked before ending_, so a request that arrives together with ending is
        // run first.
        if (pending_ == NoRequest) {
            return;  // ending, with nothing asked for
        }
        const int descriptor = pending_;
        pending_ = NoRequest;
        running_ = true;
        guard.unlock();
        int result;
        // fdatasync is retried while a signal interrupts it, so EINTR never counts as a failure.
        do {
            result = ::fdatasync(descriptor);
        } while (result != 0 && errno == EINTR);
        // A descriptor that cannot be synced (a pipe, a special file) holds nothing to lose.
        if (result != 0 && errno != EINVAL && errno != EROFS) {
            failed_.store(true);
        }
        completed_.fetch_add(1);
        guard.lock();
        running_ = false;
        // If a Request came in during the sync, Drain must keep waiting for that one, so idle_ is
        // signalled only when nothing new is pending.
        if (pending_ == NoRequest) {
            idle_.notify_all();
        }
    }
}

}  // namespace kora486
