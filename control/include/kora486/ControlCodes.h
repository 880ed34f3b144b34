#pragma once

#include <cstdint>

namespace kora486 {

/// The control's state as the host sees it.
enum StatusCode : int16_t {
    StatusNotInitialised = 0,  ///< a new control: nothing works until Reset
    StatusReady = 1,           ///< ready, no file open
    StatusFileOpen = 2,        ///< a file is open, neither recording nor playing
    StatusRecording = 3,       ///< recording into the open file
    StatusPlaying = 4,         ///< playing the open file
};

/// The one vocabulary of method results, LastError and the stop events.
enum ErrorCode : int16_t {
    ErrNone = 0,               ///< success
    ErrDeviceFormat = 1,       ///< the default input device refuses the preferred PCM format
    ErrFileOpen = 2,           ///< the file cannot be created or opened
    ErrFileWrite = 3,          ///< the file's header, or its sizes at the close, cannot be written
    ErrNotWave = 4,            ///< the file is not a WAV file that can be read
    ErrFormatUnusable = 5,     ///< the format is refused: by the control, the devices or codecs
    ErrNoEngine = 6,           ///< the engine thread did not start
    ErrWrongState = 7,         ///< not possible in the current Status
    ErrRecordWrite = 8,        ///< writing the recording failed; the recording stopped
    ErrRecordStart = 9,        ///< the recording did not start (the input device)
    ErrPlayStart = 10,         ///< the playback did not start (the output device)
    ErrPlayRead = 11,          ///< reading the file failed; the playback stopped
    ErrOperationFailed = 12,   ///< ShowMixer, DeleteSamples or RePack could not complete
    ErrRecordLimit = 13,       ///< RecordLimit is reached, or the file is full
    ErrNoAcm = 14,             ///< the codec manager cannot be used
    ErrChooserCancelled = 15,  ///< the format chooser was cancelled, or none is registered
    ErrFormatText = 16,        ///< the format cannot be described as text
    ErrNoAcmFormat = 17,       ///< BitsPerSample is 100 but no AcmFormat is stored
    ErrPlayOnly = 18,          ///< refused because PlayOnly is set
};

}  // namespace kora486
