#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineProtocol.h"
#include "format/WaveFormatEx.h"
#include "sound/SoundDeviceService.h"

namespace kora486 {

/// The ten device buffers of one recording or playback, each with its own data block, and the
/// G.711 codes of one buffer where the run needs them. Allocated when a run starts and freed when
/// it stops; nothing is allocated in between.
class BufferRing {
public:
    /// One tenth of the device format's bytes per second, rounded down to whole device blocks.
    static uint32_t BufferBytesFor(const WaveFormatEx& deviceFormat);

    /// Makes the ten headers with blocks of bufferBytes each, length bufferBytes and flags 0; with
    /// g711, also room for the codes of one buffer (a code stands for a 16-bit device sample).
    void Allocate(uint32_t bufferBytes, bool g711 = false);
    void Free();

    bool IsAllocated() const { return blocks_ != nullptr; }
    uint32_t BufferBytes() const { return bufferBytes_; }
    WaveHeader& operator[](int index) { return headers_[static_cast<size_t>(index)]; }
    /// The G.711 codes of one buffer, BufferBytes() / 2 of them; none unless allocated with g711.
    uint8_t* Codes() { return codes_.data(); }

    /// Prepares every header with the device. When one fails, unprepares those prepared before it
    /// and answers the failure.
    template <typename Device>
    MmResult PrepareAll(Device& device) {
        for (int i = 0; i < RingBufferCount; ++i) {
            if (const MmResult result = device.PrepareHeader((*this)[i]); result != MmNoError) {
                while (--i >= 0) {
                    device.UnprepareHeader((*this)[i]);
                }
                return result;
            }
        }
        return MmNoError;
    }

    template <typename Device>
    void UnprepareAll(Device& device) {
        for (int i = 0; i < RingBufferCount; ++i) {
            device.UnprepareHeader((*this)[i]);
        }
    }

private:
    std::array<WaveHeader, RingBufferCount> headers_{};
    std::unique_ptr<uint8_t[]> blocks_;
    std::vector<uint8_t> codes_;
    uint32_t bufferBytes_ = 0;
};

}  // namespace kora486
