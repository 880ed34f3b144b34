/*
 * Drives the Engine worker thread through recording and playback against virtual devices, a file
 * in memory and a message queue that collects notifications. Apart from the real-time fixture, the
 * devices are clocked by hand. CompleteInputBuffers and CompleteOutputBuffers hand one buffer back
 * to the engine, and the Wait helpers block until the engine has requeued buffers or published a
 * value. One RecorderState is shared by the engine and the test: fields such as Paused,
 * CurrentSamplePosition and Layout are set before a start and read after the stop. The counting
 * input makes the captured bytes known in advance, so file contents and played bytes are compared
 * exactly with CountingPcm.
 */
#include "engine/Engine.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "format/SampleFormat.h"
#include "platform/files/MemoryMmioFile.h"
#include "sound/virtual/VirtualDevices.h"
#include "support/CountingSource.h"
#include "support/FailingFile.h"
#include "support/ManualClock.h"

namespace kora486 {
namespace {

using namespace std::chrono_literals;
using testing::CaptureBuffers;
using testing::CountingSource;
using testing::FailingFile;
using testing::RecordingDevices;

// 16-bit stereo at 8000 Hz: 3200-byte buffers of 800 frames, a ring of one second.
constexpr uint32_t Rate = 8000;
// 3200-byte buffers divided by 4 bytes a frame (two 16-bit samples).
constexpr int32_t FramesPerBuffer = 800;
// Every data offset in these tests is counted from here, after the header bytes.
constexpr uint32_t DataOffset = 44;

// What the counting input captures in its first frames, two samples to a frame.
std::vector<uint8_t> CountingPcm(int32_t frames) {
    // The count starts at 0, and the frame count is doubled because each frame holds a left and a
    // right sample.
    return testing::CountingSamples(0, 2 * static_cast<size_t>(frames));
}

// Counts the entries of /proc/self/task, one per thread on Linux. Answers 0 if the directory
// cannot be opened.
int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips "." and "..", along with any other name that starts with a dot.
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// An engine over an open 16-bit stereo file in memory, with devices the test clocks by hand.
class EngineTest : public ::testing::Test {
protected:
    // Counting input; output kept in 'played'.
    explicit EngineTest(VirtualClock clock = VirtualClock::Manual)
        : devices(
              RecordingDevices([] { return std::make_unique<CountingSource>(); }, played, clock)) {}
    // Lets a subclass supply its own devices in place of the counting input and the recorded
    // output.
    explicit EngineTest(VirtualDeviceConfig config) : devices(std::move(config)) {}

    void SetUp() override {
        state.Layout.WaveFormat = BuildWaveFormat(FormatPcm16, 2, Rate);
        // The file starts with zero frames, and the engine thread starts only once the state
        // describes an open file.
        UseFile(file, 0);
        ASSERT_TRUE(engine.Start());
    }

    // Opens a file whose data chunk starts at DataOffset and holds the given frames.
    void UseFile(MmioFile& handle, int32_t frames) {
        state.FileHandle = &handle;
        state.Layout.DataChunk.dataOffset = DataOffset;
        state.Layout.DataChunk.size =
            static_cast<uint32_t>(frames) * state.Layout.WaveFormat.blockAlign;
        state.NumSamples = frames;
        // StatusFileOpen is also the status that each stop in these tests returns to.
        Publish(state.Status, static_cast<int16_t>(StatusFileOpen));
    }

    void FillFile(int32_t frames) {
        std::vector<uint8_t> bytes(DataOffset, 0);
        const auto pcm = CountingPcm(frames);
        bytes.insert(bytes.end(), pcm.begin(), pcm.end());
        // Gives the fixture's own file new contents, so the address UseFile stores stays the one
        // the engine reads and writes.
        file = MemoryMmioFile(bytes);
        UseFile(file, frames);
    }

    std::vector<uint8_t> FileData() const {
        const auto& bytes = file.Bytes();
        // Clamped so that a file shorter than its header yields an empty vector, not an iterator
        // past the end.
        return {bytes.begin() + std::min<size_t>(DataOffset, bytes.size()), bytes.end()};
    }

    void PlayBuffers(int count) {
        for (int i = 0; i < count; ++i) {
            // Exactly one buffer must sound each time, and the wait lets the engine refill it so
            // the ring is full again before the next.
            ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u);
            ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(RingBufferCount, 5s));
        }
    }

    // Waits until the engine has put the value in the field; polled, since it counts a played
    // buffer without waking anyone. False after five seconds.
    template <typename T>
    static bool WaitForValue(const std::atomic<T>& field, T value) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (field.load() != value) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    bool WaitForPosition(int32_t position) const {
        return WaitForValue(state.CurrentSamplePosition, position);
    }

    // Used after stops the engine makes on its own, where no call returns once the stop is done.
    void WaitForStatusFileOpen() { WaitUntil(state.Status, static_cast<int16_t>(StatusFileOpen)); }

    std::vector<uint32_t> Notifications() {
        std::vector<uint32_t> codes;
        // Drains every queued message, so a second call sees only what arrived after the first.
        while (auto m = window.Peek()) {
            EXPECT_EQ(m->id, EngineNotifyMessage);
            codes.push_back(static_cast<uint32_t>(m->wParam));
        }
        return codes;
    }

    // Every stop ends with the stopped notification, then silent levels.
    void ExpectStopped(EngineNotification stopped) {
        const auto codes = Notifications();
        ASSERT_GE(codes.size(), 2u);
        // The stop code must be second to last and a levels code last; for example, Levels,
        // Levels, RecordingStopped, Levels passes.
        EXPECT_EQ(codes[codes.size() - 2], static_cast<uint32_t>(stopped));
        EXPECT_EQ(codes.back(), static_cast<uint32_t>(NotifyLevels));
        // A repeated stop notification fails even when the order is right.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<uint32_t>(stopped)), 1);
        EXPECT_EQ(state.LeftLevel.load(), SilenceLevel);
        EXPECT_EQ(state.RightLevel.load(), SilenceLevel);
        EXPECT_EQ(state.LeftOverload.load(), 0);
        EXPECT_EQ(state.RightOverload.load(), 0);
        EXPECT_EQ(state.Status.load(), StatusFileOpen);
        EXPECT_EQ(state.EngineState.load(), EngineIdle);
    }

    std::shared_ptr<MemoryRecording> played = std::make_shared<MemoryRecording>();
    RecorderState state;
    VirtualDevices devices;
    MessageQueue window;
    MemoryMmioFile file;
    Engine engine{state, devices, window};
};

TEST_F(EngineTest, StartsOneIdleThreadAndEndsIt) {
    EXPECT_EQ(state.EngineState.load(), EngineIdle);
    EXPECT_TRUE(engine.IsRunning());
    // The worker runs on a thread of its own, not on the test's thread.
    EXPECT_NE(state.WorkerThreadId.load(), static_cast<uint32_t>(gettid()));

    RecorderState otherState;
    MessageQueue otherWindow;
    Engine other(otherState, devices, otherWindow);
    // Counted just before and after Start, so the fixture's own engine thread appears in both
    // counts and the difference is the new thread alone.
    const int before = ThreadsOfThisProcess();
    ASSERT_TRUE(other.Start());
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
    EXPECT_NE(otherState.WorkerThreadId.load(), state.WorkerThreadId.load());
    other.End();
    EXPECT_EQ(otherState.EngineState.load(), EngineStopped);
    EXPECT_FALSE(other.IsRunning());
    EXPECT_TRUE(Notifications().empty()) << "starting and ending tells the host nothing";
}

TEST_F(EngineTest, CommandsThatDoNotFitTheIdleStateChangeNothing) {
    struct Case {
        const char* name;
        int32_t command;
        intptr_t argument;
    };
    // Stop and pause commands have nothing to act on while idle, and codes 7, 65535 and -1 match
    // no command. Each must be dropped without moving the engine out of the idle state.
    const Case cases[] = {
        {"stop recording", CmdStopRecording, 0},
        {"stop playback", CmdStopPlayback, 0},
        {"pause playback", CmdPausePlayback, 1},
        {"resume playback", CmdPausePlayback, 0},
        {"code 7", 7, 0},
        {"code 65535", 65535, 0},
        {"negative code", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PostCommand returns once the command is queued, so the start that follows is what shows
        // the command was dropped.
        ASSERT_TRUE(engine.PostCommand(c.command, c.argument));
        // Commands are taken in order: a start after the dropped one finds the engine idle.
        ASSERT_EQ(engine.StartRecording(), ErrNone);
        EXPECT_EQ(state.EngineState.load(), EngineRecording);
        engine.StopRecording();
        // Each row's stop must produce its own notification once, since Notifications drains the
        // queue between rows.
        ExpectStopped(NotifyRecordingStopped);
    }
}

TEST_F(EngineTest, PlaybackCommandsWhileRecordingAreDropped) {
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    engine.PostCommand(CmdStartPlayback);
    engine.PostCommand(CmdPausePlayback, 1);
    engine.PostCommand(CmdStopPlayback);
    CaptureBuffers(devices, 2);  // handled after the commands, so the recording still runs
    EXPECT_EQ(state.EngineState.load(), EngineRecording);
    // The dropped start queued no output buffers.
    EXPECT_EQ(devices.QueuedOutputBuffers(), 0u);
    engine.StopRecording();
    // Two captured buffers of 800 frames each.
    EXPECT_EQ(state.CurrentSamplePosition.load(), 2 * FramesPerBuffer);
    ExpectStopped(NotifyRecordingStopped);
}

TEST_F(EngineTest, RecordingWritesEveryBufferOnceInOrder) {
    state.CurrentSamplePosition = 0;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    EXPECT_EQ(state.Status.load(), StatusRecording);
    EXPECT_EQ(state.LeftLevel.load(), -100.0f) << "levels are reset at the start";
    CaptureBuffers(devices, 3);
    engine.StopRecording();

    EXPECT_EQ(FileData(), CountingPcm(3 * FramesPerBuffer));
    EXPECT_EQ(state.CurrentSamplePosition.load(), 3 * FramesPerBuffer);
    EXPECT_EQ(state.NumSamples.load(), 3 * FramesPerBuffer);
    EXPECT_EQ(state.RecordedSamples.load(), 3 * FramesPerBuffer);
    // Both chunk headers are marked for rewriting, since the data grew.
    EXPECT_NE(state.Layout.DataChunk.flags & ChunkDirty, 0u);
    EXPECT_NE(state.Layout.RiffChunk.flags & ChunkDirty, 0u);
    EXPECT_EQ(devices.QueuedInputBuffers(), 0u);
    const auto codes = Notifications();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NotifyLevels), 3 + 1)
        << "one per buffer written, one after the stop";
    EXPECT_EQ(codes[codes.size() - 2], static_cast<uint32_t>(NotifyRecordingStopped));
}

TEST_F(EngineTest, PausedRecordingDropsBuffers) {
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    CaptureBuffers(devices, 1);
    state.Paused = 1;
    CaptureBuffers(devices, 2);
    state.Paused = 0;
    CaptureBuffers(devices, 1);
    engine.StopRecording();
    // The second written buffer holds the fourth buffer captured.
    auto expected = CountingPcm(4 * FramesPerBuffer);
    // Removes bytes 3200 up to 9600, which are the second and third captured buffers, the two
    // dropped while paused.
    expected.erase(expected.begin() + FramesPerBuffer * 4,
                   expected.begin() + 3 * FramesPerBuffer * 4);
    EXPECT_EQ(FileData(), expected);
    // Only the two buffers that were written count as recorded.
    EXPECT_EQ(state.RecordedSamples.load(), 2 * FramesPerBuffer);
}

TEST_F(EngineTest, RecordLimitStopsTheRecordingByItself) {
    // A limit of 1 frame. The first buffer is still written whole (800 frames); the next buffer
    // handed back finds the limit passed and ends the run without being written.
    state.RecordLimit = 1;
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    CaptureBuffers(devices, 1);
    ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);  // finds the limit reached
    WaitForStatusFileOpen();

    EXPECT_EQ(state.RecordedSamples.load(), FramesPerBuffer);
    EXPECT_EQ(FileData(), CountingPcm(FramesPerBuffer));
    EXPECT_EQ(state.StopError.load(), ErrRecordLimit);
    EXPECT_EQ(state.LastError.load(), ErrRecordLimit);
    ExpectStopped(NotifyRecordingStopped);
}

TEST_F(EngineTest, FailedWriteStopsWithCodeEightAndKeepsWhatWasWritten) {
    MemoryMmioFile file;
    // Writes fit up to 44 + 6400 + 100 = 6544 bytes: room for two buffers of 3200 bytes and only
    // part of a third.
    FailingFile failing(file, DataOffset + 2 * FramesPerBuffer * 4 + 100);
    UseFile(failing, 0);
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    CaptureBuffers(devices, 2);
    ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);  // the third write does not fit
    WaitForStatusFileOpen();

    EXPECT_EQ(state.StopError.load(), ErrRecordWrite);
    EXPECT_EQ(state.LastError.load(), ErrRecordWrite);
    // Nothing of the third buffer is counted, and the file holds exactly the first two.
    EXPECT_EQ(state.NumSamples.load(), 2 * FramesPerBuffer);
    const auto& bytes = file.Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + DataOffset, bytes.end()),
              CountingPcm(2 * FramesPerBuffer));
    ExpectStopped(NotifyRecordingStopped);
}

TEST_F(EngineTest, DestroyingARecordingEngineStopsItFirst) {
    // The fixture's engine is ended first, so only one engine works on the shared state and
    // devices.
    auto owned = std::make_unique<Engine>(state, devices, window);
    engine.End();
    ASSERT_TRUE(owned->Start());
    ASSERT_EQ(owned->StartRecording(), ErrNone);
    CaptureBuffers(devices, 1);
    // Destroying the engine mid-recording must stop the run, hand back the queued input and send
    // the stop notification before the thread ends.
    owned.reset();
    EXPECT_EQ(state.EngineState.load(), EngineStopped);
    EXPECT_EQ(devices.QueuedInputBuffers(), 0u);
    const auto codes = Notifications();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], static_cast<uint32_t>(NotifyRecordingStopped));
    EXPECT_EQ(FileData(), CountingPcm(FramesPerBuffer));
}

TEST_F(EngineTest, PlaybackToTheEndPlaysEveryByteOnce) {
    // 12000 frames make 15 buffers of 800: ten fill the ring and five more follow.
    FillFile(Rate + Rate / 2);  // 1.5 s: the ring, then five more buffers
    ASSERT_EQ(engine.StartPlayback(), ErrNone);
    EXPECT_EQ(state.Status.load(), StatusPlaying);
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u) << i;
        if (i < 14) {
            // After completion i, 14 - i buffers are still to play. The ring holds at most ten of
            // them, so the expected queue shrinks once the file has been read to its end.
            ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(std::min(RingBufferCount, 14 - i), 5s));
        }
    }
    WaitForStatusFileOpen();
    EXPECT_EQ(played->Bytes(), CountingPcm(Rate + Rate / 2));
    EXPECT_EQ(state.CurrentSamplePosition.load(), static_cast<int32_t>(Rate + Rate / 2));
    EXPECT_EQ(state.StopError.load(), ErrNone);
    ExpectStopped(NotifyPlaybackStopped);
}

TEST_F(EngineTest, StopDuringPlaybackCountsOnlyTheSoundingBuffer) {
    FillFile(3 * Rate);
    ASSERT_EQ(engine.StartPlayback(), ErrNone);
    PlayBuffers(3);
    // The position counts the completed buffers only; the buffer now sounding is not yet included.
    EXPECT_EQ(state.CurrentSamplePosition.load(), 3 * FramesPerBuffer);
    engine.StopPlayback();
    // The stop adds the buffer that was sounding: 3 + 1 buffers, 3200 frames.
    EXPECT_EQ(state.CurrentSamplePosition.load(), 4 * FramesPerBuffer);
    EXPECT_EQ(devices.QueuedOutputBuffers(), 0u);
    ExpectStopped(NotifyPlaybackStopped);
}

TEST_F(EngineTest, PausedPlaybackResumesWhereItPausedAndPlaysEveryFrame) {
    // Steps after the start: a number of buffers played, or a pause (-1) or a resume (-2).
    constexpr int Pause = -1;
    constexpr int Resume = -2;
    struct Case {
        const char* name;
        bool startPaused;
        std::vector<int> steps;
    };
    // 3 s of sound: 30 buffers. After 21 the file is read to its end and the ring runs out.
    const Case cases[] = {
        {"started paused", true, {Resume}},
        {"paused after three buffers", false, {3, Pause, Resume}},
        {"paused twice", false, {2, Pause, Resume, 5, Pause, Resume}},
        {"started paused and paused again", true, {Resume, 4, Pause, Resume}},
        {"paused while the ring runs out", false, {21, Pause, Resume}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillFile(3 * Rate);
        played->Clear();
        state.CurrentSamplePosition = 0;
        state.Paused = c.startPaused ? 1 : 0;
        ASSERT_EQ(engine.StartPlayback(), ErrNone);
        // The whole ring is queued at the start, even when playback starts paused.
        EXPECT_EQ(devices.QueuedOutputBuffers(), static_cast<size_t>(RingBufferCount));
        int32_t heard = 0;
        for (const int step : c.steps) {
            if (step == Pause || step == Resume) {
                state.Paused = step == Pause ? 1 : 0;
                engine.PausePlayback(state.Paused.load());
                // Waits until the device has actually stopped or started again before checking
                // what sounds.
                ASSERT_TRUE(devices.WaitForOutputRunning(step == Resume, 5s));
                if (step == Pause) {
                    EXPECT_EQ(devices.CompleteOutputBuffers(1), 0u) << "nothing sounds";
                    // A pause holds the position at what has been heard.
                    EXPECT_EQ(state.CurrentSamplePosition.load(), heard);
                }
                continue;
            }
            for (int i = 0; i < step; ++i) {
                ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u);
                heard += FramesPerBuffer;
                ASSERT_TRUE(WaitForPosition(heard));
            }
        }
        // Plays out the rest, sleeping whenever no buffer is queued yet for the engine to refill.
        while (state.Status.load() == StatusPlaying) {
            if (devices.CompleteOutputBuffers(1) == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
        WaitForStatusFileOpen();
        EXPECT_EQ(played->Bytes(), CountingPcm(3 * Rate)) << "every frame once, in order";
        EXPECT_EQ(state.CurrentSamplePosition.load(), static_cast<int32_t>(3 * Rate));
        EXPECT_EQ(state.StopError.load(), ErrNone);
        ExpectStopped(NotifyPlaybackStopped);
    }
}

TEST_F(EngineTest, APausedDeviceHoldsItsQueue) {
    struct Case {
        const char* name;
        int buffersBeforePause;
        EngineStateCode engineState;
    };
    // 3 s of sound: after 21 buffers the engine is running out (5) with 9 still queued.
    const Case cases[] = {
        {"playing", 3, EnginePlaying},
        {"running out", 21, EngineStopping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillFile(3 * Rate);
        state.CurrentSamplePosition = 0;
        state.Paused = 0;
        ASSERT_EQ(engine.StartPlayback(), ErrNone);
        for (int i = 1; i <= c.buffersBeforePause; ++i) {
            ASSERT_EQ(devices.CompleteOutputBuffers(1), 1u);
            ASSERT_TRUE(WaitForPosition(i * FramesPerBuffer));
        }
        // The ring, or what is left of the sound once the file is read to its end.
        const auto queued =
            static_cast<size_t>(std::min(RingBufferCount, 30 - c.buffersBeforePause));
        ASSERT_TRUE(devices.WaitForQueuedOutputBuffers(queued, 5s));
        // The pause must take effect whether the engine is still playing or already running out.
        ASSERT_TRUE(WaitForValue(state.EngineState, static_cast<int16_t>(c.engineState)));
        engine.PausePlayback(1);
        ASSERT_TRUE(devices.WaitForOutputRunning(false, 5s));
        EXPECT_EQ(devices.CompleteOutputBuffers(1), 0u) << "nothing sounds while paused";
        // While paused, the queue is kept unchanged and not handed back.
        EXPECT_EQ(devices.QueuedOutputBuffers(), queued);
        EXPECT_EQ(state.CurrentSamplePosition.load(), c.buffersBeforePause * FramesPerBuffer);
        engine.StopPlayback();
        ExpectStopped(NotifyPlaybackStopped);
        EXPECT_EQ(devices.QueuedOutputBuffers(), 0u);
    }
}

TEST_F(EngineTest, PlaybackFromTheEndFailsToStart) {
    FillFile(Rate);
    // A position equal to the frame count leaves nothing to play.
    state.CurrentSamplePosition = static_cast<int32_t>(Rate);
    EXPECT_EQ(engine.StartPlayback(), ErrPlayStart);
    EXPECT_EQ(state.EngineState.load(), EngineIdle);
    EXPECT_EQ(state.Status.load(), StatusFileOpen);
    EXPECT_EQ(devices.QueuedOutputBuffers(), 0u);
    EXPECT_TRUE(Notifications().empty());
}

// Devices that accept nothing: every start fails and leaves the engine idle.
class RefusingDevicesTest : public EngineTest {
protected:
    static VirtualDeviceConfig Refusing() {
        VirtualDeviceConfig config;
        config.clock = VirtualClock::Manual;
        // Each device refuses every format, so every open fails.
        config.inputs = {{"Refusing Input", [](const WaveFormatEx&) { return false; }}};
        config.outputs = {{"Refusing Output", [](const WaveFormatEx&) { return false; }}};
        return config;
    }
    RefusingDevicesTest() : EngineTest(Refusing()) {}
};

TEST_F(RefusingDevicesTest, StartsFailWithTheirCodes) {
    FillFile(Rate);
    EXPECT_EQ(engine.StartRecording(), ErrRecordStart);
    EXPECT_EQ(state.EngineState.load(), EngineIdle);
    EXPECT_EQ(engine.StartPlayback(), ErrPlayStart);
    EXPECT_EQ(state.EngineState.load(), EngineIdle);
    EXPECT_EQ(state.Status.load(), StatusFileOpen);
    EXPECT_TRUE(Notifications().empty());
}

// The same protocol against devices that keep real time: a short recording and playback.
class RealTimeEngineTest : public EngineTest {
protected:
    RealTimeEngineTest() : EngineTest(VirtualClock::RealTime) {}
};

TEST_F(RealTimeEngineTest, RecordsAndPlaysBackWithoutGapsOrRepeats) {
    ASSERT_EQ(engine.StartRecording(), ErrNone);
    std::this_thread::sleep_for(350ms);
    engine.StopRecording();
    const int32_t recorded = state.NumSamples.load();
    // After 350 ms of real time, at least two 100 ms buffers must have been captured.
    EXPECT_GE(recorded, 2 * FramesPerBuffer);
    // A reset hands back the buffer being captured with what it holds so far.
    EXPECT_EQ(FileData(), CountingPcm(recorded));
    ExpectStopped(NotifyRecordingStopped);

    state.CurrentSamplePosition = 0;
    // Sets the chunk to the recorded frames at 4 bytes each, so playback reads exactly what was
    // recorded.
    state.Layout.DataChunk.size = static_cast<uint32_t>(recorded) * 4;
    ASSERT_EQ(engine.StartPlayback(), ErrNone);
    WaitForStatusFileOpen();
    EXPECT_EQ(played->Bytes(), CountingPcm(recorded));
    EXPECT_EQ(state.CurrentSamplePosition.load(), recorded);
    ExpectStopped(NotifyPlaybackStopped);
}

}  // namespace
}  // namespace kora486
