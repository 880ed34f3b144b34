#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "engine/EngineProtocol.h"
#include "sound/virtual/VirtualDevices.h"

namespace kora486::testing {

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
