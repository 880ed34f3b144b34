#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kora486 {

/// Makes files durable (fdatasync) on a thread of its own, so that whoever asks never waits for
/// the disk: the engine asks every few seconds of a recording from its buffer path, where a wait
/// would make the device run out of buffers.
///
/// Asking while a sync runs asks for one more after it; asks in between are merged. Only the
/// data handed to the system (flushed) before a sync starts is covered by it. The descriptor
/// must stay open until Drain has returned. One thread asks; any thread may read the counts.
class BackgroundSync {
public:
    BackgroundSync();
    /// Waits for a sync that runs, then ends the thread.
    ~BackgroundSync();

    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    /// Asks for the descriptor's data to be made durable; returns at once (the lock it takes is
    /// never held across a sync), allocating nothing.
    void Request(int descriptor);

    /// Waits until every sync asked for has run.
    void Drain();

    /// True once a sync has failed (the disk lost data the system held); stays true.
    bool Failed() const { return failed_.load(); }

    /// Syncs run so far.
    uint64_t Completed() const { return completed_.load(); }

private:
    void Run();

    static constexpr int NoRequest = -1;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    int pending_ = NoRequest;
    bool running_ = false;
    bool ending_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<uint64_t> completed_{0};
    std::thread thread_;
};

}  // namespace kora486
