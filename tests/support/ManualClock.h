#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "engine/EngineProtocol.h"
#include "sound/virtual/VirtualDevices.h"
#include "sound/virtual/VirtualSinks.h"
#include "sound/virtual/VirtualSources.h"

namespace kora486::testing {

/// Virtual devices whose input captures what `makeSource` makes, called at each open, and whose
/// output keeps what it plays in `played`; the test clocks them by hand unless it gives a clock.
inline VirtualDeviceConfig RecordingDevices(
    std::function<std::unique_ptr<InputSource>()> makeSource,
    std::shared_ptr<MemoryRecording> played, VirtualClock clock = VirtualClock::Manual) {
    VirtualDeviceConfig config;
    config.clock = clock;
    config.makeSource = std::move(makeSource);
    config.makeSink = [played = std::move(played)] { return MakeMemorySink(played); };
    return config;
}

/// Completes input buffers of virtual devices on the manual clock one at a time, each after the
/// engine has queued its whole ring again, and returns once it has queued the last one back too.
inline void CaptureBuffers(VirtualDevices& devices, int buffers) {
    using namespace std::chrono_literals;
    for (int i = 0; i < buffers; ++i) {
        ASSERT_TRUE(devices.WaitForQueuedInputBuffers(RingBufferCount, 5s));
        ASSERT_EQ(devices.CompleteInputBuffers(1), 1u);
    }
    ASSERT_TRUE(devices.WaitForQueuedInputBuffers(RingBufferCount, 5s));
}

}  // namespace kora486::testing
