#pragma once

#include <cstdint>
#include <memory>

#include "engine/BufferRing.h"
#include "engine/RecorderState.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/messaging/MessageQueue.h"
#include "sound/SoundDeviceService.h"

namespace kora486 {

/// What the engine thread's routines work on: the shared recorder state, the sound devices, the
/// engine's own queue (which the devices post to), the notification window, and the buffer ring
/// of the run in progress. Engine thread only, but for construction.
struct EngineContext {
    RecorderState& state;
    SoundDeviceService& devices;
    MessageQueue& engineQueue;
    MessageQueue& notifyWindow;
    BufferRing ring;
    uint16_t BuffersOutstanding = 0;

    /// Posts a notification. A stop's carries the number the stop will have in StopsFinished.
    void Notify(EngineNotification code) const {
        const bool stop = code == NotifyRecordingStopped || code == NotifyPlaybackStopped;
        const uint32_t number = stop ? state.StopsFinished.load() + 1 : 0;
        notifyWindow.Post(EngineNotifyMessage, static_cast<uintptr_t>(code),
                          static_cast<intptr_t>(number));
    }

    void SetEngineState(EngineStateCode value) const {
        Publish(state.EngineState, static_cast<int16_t>(value));
    }

    EngineStateCode EngineState() const {
        return static_cast<EngineStateCode>(state.EngineState.load());
    }

    /// Undoes the device side of a start that failed after the device opened: takes back the
    /// buffers a queued device was given (done messages of kind doneMessage), then frees the ring
    /// and closes the device.
    template <typename Device>
    void ReleaseFailedStart(std::unique_ptr<Device>& device, bool queued, uint32_t doneMessage) {
        if (queued) {
            // The reset hands the queued buffers back as messages; they must not reach the engine
            // after the ring they point into is freed.
            device->Reset();
            engineQueue.Discard(doneMessage, reinterpret_cast<uintptr_t>(device.get()));
            BuffersOutstanding = 0;
            ring.UnprepareAll(*device);
        }
        CloseDevice(device);
    }

    /// Frees the ring and closes the device; its buffers are back and unprepared.
    template <typename Device>
    void CloseDevice(std::unique_ptr<Device>& device) {
        ring.Free();
        device->Close();
        device.reset();
    }

    /// Closes a compressed file's codec streams at the end of a run, or after a failed start.
    void SuspendConversion() {
        if (state.Layout.AcmActive != 0) {
            state.Layout.Conversion.Suspend();
        }
    }

    /// True when the file holds 8-bit G.711 codes and the device 16-bit samples.
    bool IsG711() const {
        return state.Layout.WaveFormat.formatTag == WaveFormatALaw ||
               state.Layout.WaveFormat.formatTag == WaveFormatMuLaw;
    }

    /// Position arithmetic of the open file: whole codec blocks of a compressed file, whole
    /// frames of any other.
    FrameArithmetic Arithmetic() const {
        if (state.Layout.AcmActive != 0) {
            return state.Layout.Conversion.Arithmetic();
        }
        return FrameArithmetic::Uncompressed(state.Layout.WaveFormat);
    }

    /// Frames in a device buffer of the given bytes: a G.711 device sample is twice a file sample.
    uint32_t FramesInDeviceBytes(uint32_t bytes) const {
        const uint16_t blockAlign = state.Layout.WaveFormat.blockAlign;
        if (blockAlign == 0) {
            return 0;
        }
        const uint32_t frames = bytes / blockAlign;
        return IsG711() ? frames / 2 : frames;
    }
};

}  // namespace kora486
