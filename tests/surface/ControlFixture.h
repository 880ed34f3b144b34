#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/FileFaults.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"
#include "support/FileBytes.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"
#include "surface/Kora486Ctrl.h"

namespace kora486::testing {

/// Virtual devices for a control, which the test clocks by hand unless it gives a clock, and a
/// folder of the test's own for its files. The input captures what `source` makes (a 440 Hz sine
/// at -6 dBFS unless a test says otherwise before it starts recording); the output keeps what it
/// plays in `played`.
class ControlDevicesTest : public ::testing::Test {
protected:
    explicit ControlDevicesTest(VirtualClock clock)
        : devices(RecordingDevices([this] { return source(); }, played, clock)) {}

    std::string Path(const std::string& name) const { return folder.Path(name); }

    /// The control's Status.
    virtual int16_t Status() = 0;

    /// Plays buffer after buffer, as the engine queues them, until the playback has stopped.
    void PlayToTheEnd() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Status() == StatusPlaying) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the playback never ended";
            if (devices.CompleteOutputBuffers(1) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    TempFolder folder{"kora486-ctrl"};
    std::function<std::unique_ptr<InputSource>()> source = [] {
        return MakeSineSource(440.0, -6.0);
    };
    std::shared_ptr<MemoryRecording> played = std::make_shared<MemoryRecording>();
    VirtualDevices devices;
};

/// A reset control over the devices.
class ControlTest : public ControlDevicesTest {
protected:
    explicit ControlTest(VirtualClock clock = VirtualClock::Manual) : ControlDevicesTest(clock) {}

    void SetUp() override {
        ctrl = std::make_unique<Kora486Ctrl>(devices);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }

    void TearDown() override {
        ctrl.reset();
        ClearFileFaults();
    }

    int16_t Status() override { return ctrl->Status(); }

    void UseFormat(int16_t code, int16_t channels, int32_t rate) {
        ASSERT_EQ(ctrl->PutBitsPerSample(code), S_OK);
        ASSERT_EQ(ctrl->PutNumChannels(channels), S_OK);
        ASSERT_EQ(ctrl->PutSampleRate(rate), S_OK);
    }

    /// Records whole buffers through the engine, stops, and finishes the file as the
    /// notification window does.
    void Record(int buffers) {
        ASSERT_EQ(ctrl->StartRecording(), ErrNone);
        CaptureBuffers(devices, buffers);
        ctrl->Stop();
        ctrl->FinishRecordingFile();
    }

    /// Waits until the control's Status is the one given; false after five seconds.
    bool WaitForStatus(int16_t status) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ctrl->Status() != status) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// Waits, taking the engine's notifications as a host's event loop does, until the recording
    /// or playback has ended; fails the test after 30 seconds.
    void WaitUntilIdle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ctrl->Status() != StatusFileOpen) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the run never ended";
            ctrl->DispatchNotifications();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ctrl->DispatchNotifications();
    }

    /// The engine's notifications waiting in the window, oldest first.
    std::vector<uint32_t> Notifications() {
        std::vector<uint32_t> codes;
        while (auto m = ctrl->NotifyWindow().Peek()) {
            codes.push_back(static_cast<uint32_t>(m->wParam));
        }
        return codes;
    }

    std::unique_ptr<Kora486Ctrl> ctrl;
};

}  // namespace kora486::testing
