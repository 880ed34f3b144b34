#pragma once

#include <cstdint>

namespace kora486 {

/// Posted by the host to the engine thread: wParam is the command, lParam its argument.
inline constexpr uint32_t EngineCommandMessage = 1038;
/// Posted by the engine thread to the notification window: wParam is the notification; lParam is
/// 0, or for a stop the number that RecorderState::StopsFinished reaches once that stop is done.
inline constexpr uint32_t EngineNotifyMessage = 1037;

enum EngineCommand : int32_t {
    CmdIdle = 0,
    CmdQuit = 1,
    CmdStartRecording = 2,
    CmdStopRecording = 3,
    CmdStartPlayback = 4,
    CmdStopPlayback = 5,
    CmdPausePlayback = 6,
};

enum EngineStateCode : int16_t {
    EngineStopped = 0,
    EngineStarting = 1,
    EngineIdle = 2,
    EngineRecordFailed = 3,
    EngineRecording = 4,
    EngineStopping = 5,
    EnginePlayFailed = 6,
    EnginePlaying = 7,
};

enum EngineNotification : int32_t {
    NotifyRecordingStopped = 1,
    NotifyPlaybackStopped = 2,
    NotifyLevels = 3,
    NotifyVoxState = 4,
};

/// Buffers in the ring of every recording and playback: one second of sound at 0.1 s each.
inline constexpr int RingBufferCount = 10;

/// Buffers an overload keeps its meter segment lit: the level meter sets the hold to this on the
/// buffer that overloaded and counts it down by one on every buffer, that one included.
inline constexpr int16_t OverloadHoldBuffers = 10;
/// The hold just after the buffer that overloaded: the level event reports that buffer alone.
inline constexpr int16_t OverloadHoldFresh = OverloadHoldBuffers - 1;

/// How far a playback's stop has come, for the position it leaves.
enum PlaybackStopPhase : int32_t {
    PlaybackNotStopping = 0,
    /// The output device was reset: the next buffer back is the one that was sounding, and counts.
    PlaybackStopReset = 1,
    /// The sounding buffer is counted; the buffers after it were never heard.
    PlaybackStopCounted = 2,
};

/// The level of a silent channel, and of both channels after every stop.
inline constexpr float SilenceLevel = -9999.0f;

}  // namespace kora486
