#pragma once

#include <cstdint>
#include <memory>

#include "engine/EngineContext.h"

namespace kora486 {

/// Plays the open file from the current position on the output device.
/// Engine thread only.
class PlaybackPipeline {
public:
    explicit PlaybackPipeline(EngineContext& context) : context_(context) {}

    /// For CmdStartPlayback: opens the output device, fills and queues the ring while the device
    /// is paused, then lets it run unless Paused is set. Leaves the engine playing, or failed with
    /// everything it acquired released.
    void BeginPlayback();

    /// Fills a buffer from ReadPosition. Answers the frames read, 0 at the end of the sound, or
    /// below 0 when the read failed.
    int32_t RefillBuffer(WaveHeader& header);

    /// Queues a refilled buffer again.
    void Requeue(WaveHeader& header);

    bool IsDeviceOpen() const { return waveOut_ != nullptr; }
    /// Halts the device; queued buffers stay queued.
    void PauseDevice();
    /// Lets a paused device run again from where it halted.
    void RestartDevice();
    /// Returns every queued buffer at once; the device is left running.
    void ResetDevice();

    /// When the last buffer is back: releases the device and the ring, and tells the host that
    /// the playback has stopped. The engine then sets Status back to 2.
    void EndPlayback();

private:
    /// Refills from a compressed file through the decode stream, carrying the bytes the codec
    /// leaves to the next refill. Called with the position lock held.
    int32_t RefillDecoded(WaveHeader& header);
    /// Undoes a start that failed after the device opened; queued: buffers were given to it.
    void ReleaseStart(bool queued);

    EngineContext& context_;
    std::unique_ptr<WaveOutDevice> waveOut_;
    // Decoded bytes still to pass over before the position a compressed playback starts at.
    uint32_t skipBytes_ = 0;
};

}  // namespace kora486
