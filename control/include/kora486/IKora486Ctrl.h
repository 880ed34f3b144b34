#pragma once

// The recording control as a host sees it: the identifiers of its type library, classes and
// interfaces, the dual interface IKORA486Ctrl, the events interface, and the library's exports.
// Both the control library and its hosts include this header, as they would a type library's.

#include <cstdint>

#include "platform/com/ConnectionPoints.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/graphics/Colors.h"

namespace kora486 {

/// The type library KORA486Lib, version 1.0.
inline constexpr Guid LIBID_KORA486Lib{
    0x6B1D0C3E, 0x2F4A, 0x4C7B, {0x9E, 0x51, 0x3A, 0x0D, 0x86, 0x4F, 0x21, 0xC0}};
/// The recording control class, "KORA486.KORA486Ctrl.1".
inline constexpr Guid CLSID_KORA486Ctrl{
    0x6B1D0C3F, 0x2F4A, 0x4C7B, {0x9E, 0x51, 0x3A, 0x0D, 0x86, 0x4F, 0x21, 0xC0}};
/// Its property page class, "KORA486.KORA486CtrlProp.1".
inline constexpr Guid CLSID_KORA486CtrlProp{
    0x6B1D0C40, 0x2F4A, 0x4C7B, {0x9E, 0x51, 0x3A, 0x0D, 0x86, 0x4F, 0x21, 0xC0}};
inline constexpr Guid IID_IKORA486Ctrl{
    0x6B1D0C41, 0x2F4A, 0x4C7B, {0x9E, 0x51, 0x3A, 0x0D, 0x86, 0x4F, 0x21, 0xC0}};
/// The events interface: dispatch only; sinks answer it and IDispatch.
inline constexpr Guid DIID__IKORA486CtrlEvents{
    0x6B1D0C42, 0x2F4A, 0x4C7B, {0x9E, 0x51, 0x3A, 0x0D, 0x86, 0x4F, 0x21, 0xC0}};

/// The DISPIDs of the four events of _IKORA486CtrlEvents. They are fired on the host's thread
/// while it dispatches its messages (DispatchThreadMessages), never inside a call to the control.
enum Kora486EventId : DISPID {
    /// A recording has ended, Status 2 again: 0 if stopped, 8 if a write failed (the file's
    /// sizes after the stop included), 13 at the limit.
    DISPID_RecordingStopped = 1,  ///< (errorCode int16)
    /// A playback has ended, Status 2 again: 0 at the end or if stopped, 11 if a read failed.
    DISPID_PlaybackStopped = 2,  ///< (errorCode int16)
    /// After every 0.1 s buffer recorded or played, and once after each stop with -9999 levels.
    DISPID_NewLevelValues = 3,  ///< (leftLevel float, leftOverload int16, rightLevel float,
                                ///< rightOverload int16)
    /// VOX has paused (1) or resumed (0) the recording; only while Status is 3.
    DISPID_NewVoxState = 4,  ///< (voxState int16)
};

/// The recording control's dual interface; its DISPIDs, 1 to 56, are in the comments. Every
/// member answers S_OK but for a refused property write (DISP_E_EXCEPTION, the reason in the
/// thread's error object), a missing result pointer (E_POINTER) and out of memory. Methods give
/// their outcome in `errorCode`, 0 for success; a non-zero one is also kept in LastError.
/// Strings given in are UTF-8 and zero-terminated; strings given out belong to the caller, who
/// frees them with SysFreeString. Call it on the thread that created the control only.
/// A file is open while Status is 2, 3 or 4. A write refused then says "KORA486 cannot change
/// <name> whilst a file is open", whatever the value: that test comes first.
class IKORA486Ctrl : public IDispatch {
public:
    /// The meter's background colour; 0x8000000F (the system's button face) at first. Any value
    /// is accepted, at any time.
    virtual HResult get_BackColor(OLE_COLOR* value) = 0;  // 1
    virtual HResult put_BackColor(OLE_COLOR value) = 0;
    /// The colour of the meter's low segments; 0x0000FF00 (green) at first. Any value is
    /// accepted, at any time.
    virtual HResult get_LowColor(OLE_COLOR* value) = 0;  // 2
    virtual HResult put_LowColor(OLE_COLOR value) = 0;
    /// The colour of the meter's middle segments; 0x0000FFFF (yellow) at first. Any value is
    /// accepted, at any time.
    virtual HResult get_MidColor(OLE_COLOR* value) = 0;  // 3
    virtual HResult put_MidColor(OLE_COLOR value) = 0;
    /// The colour of the meter's overload segment; 0x000000FF (red) at first. Any value is
    /// accepted, at any time.
    virtual HResult get_HighColor(OLE_COLOR* value) = 0;  // 4
    virtual HResult put_HighColor(OLE_COLOR value) = 0;
    /// Segments in each bar of the meter: 1 to 20, 8 at first. Other values are refused with
    /// "KORA486 NumSegments must be in the range 1 to 20".
    virtual HResult get_NumSegments(int16_t* value) = 0;  // 5
    virtual HResult put_NumSegments(int16_t value) = 0;
    /// The orientation of the meter's bars: 0 to 3, 0 at first. Other values are refused with
    /// "KORA486 Orientation must be in the range 0 to 3".
    virtual HResult get_Orientation(int16_t* value) = 0;  // 6
    virtual HResult put_Orientation(int16_t value) = 0;
    /// The rate of new files in Hz: 192000, 96000, 88200, 64000, 48000, 44100 (at first), 32000,
    /// 22050, 16000, 11025, 8000 or 6000; others are refused with a message that lists these.
    /// Refused while a file is open. Opening a file sets the file's rate, which stays after the
    /// close. RecordLimit follows it.
    virtual HResult get_SampleRate(int32_t* value) = 0;  // 7
    virtual HResult put_SampleRate(int32_t value) = 0;
    /// The sample format of new files: 8 or 16 (PCM; 16 at first), 100 compressed (AcmFormat),
    /// 106 A-law or 107 µ-law; others are refused with "KORA486 BitsPerSample must 8, 16 or a
    /// special format code". Refused while a file is open. Opening a file sets the file's, kept
    /// after the close.
    virtual HResult get_BitsPerSample(int16_t* value) = 0;  // 8
    virtual HResult put_BitsPerSample(int16_t value) = 0;
    /// The channels of new files: 1 or 2 (2 at first); others are refused with "KORA486
    /// NumChannels must be 1 or 2". Refused while a file is open. Opening a file sets the file's,
    /// kept after the close.
    virtual HResult get_NumChannels(int16_t* value) = 0;  // 9
    virtual HResult put_NumChannels(int16_t value) = 0;
    /// The style of the meter's segments: 0 (at first) or 1. Other values are refused with
    /// "KORA486 Style must be 0 or 1".
    virtual HResult get_Style(int16_t* value) = 0;  // 10
    virtual HResult put_Style(int16_t value) = 0;
    /// The state: 0 not initialised (Reset first), 1 ready, 2 a file open, 3 recording, 4
    /// playing. A recording or playback that ends, stopped or by itself, returns to 2.
    virtual HResult get_Status(int16_t* value) = 0;  // 11
    /// Stops any run and closes the open file (deleting it when TemporaryFile is set): Status 1.
    /// 3 when the file could not all be written (it is closed anyway). With no file open it asks
    /// the default input device for the preferred PCM format instead (not for BitsPerSample
    /// 100): 1 when refused. 6 when the engine did not start; Status then stays 0.
    virtual HResult Reset(int16_t* errorCode) = 0;  // 12
    /// The open file's path as it was given (or made by OpenTemporaryFile); empty when no file is
    /// open. Frees what `value` holds first: pass a null one.
    virtual HResult get_Filename(BSTR* value) = 0;  // 13
    /// Non-zero: the open file is deleted when it is closed. Any value is accepted, at any time;
    /// every successful open clears it, and OpenTemporaryFile then sets it to 1.
    virtual HResult get_TemporaryFile(int16_t* value) = 0;  // 14
    virtual HResult put_TemporaryFile(int16_t value) = 0;
    /// Stops the recording (Status 3) or playback (4) and returns once Status is 2; in any other
    /// state it does nothing. The stop event comes later, when the host dispatches its messages.
    virtual HResult Stop() = 0;  // 15
    /// Resets, then creates `filename` (emptying a file there) in the preferred format, with no
    /// header when DataOnly is set: Status 2, position 0, TemporaryFile 0. 18 in play-only mode,
    /// Reset's code when it fails, 2 when it cannot be created, 3 when its header cannot be
    /// written; with BitsPerSample 100, 17 when no AcmFormat is stored, 5 when it is refused.
    virtual HResult OpenNewFile(const char* filename, int16_t* errorCode) = 0;  // 16
    /// OpenNewFile of a new file named "TVM..." in $TMPDIR (else /tmp), then TemporaryFile 1.
    /// 18 in play-only mode, 2 when no file could be made, else OpenNewFile's code (the file is
    /// then removed).
    virtual HResult OpenTemporaryFile(int16_t* errorCode) = 0;  // 17
    /// Resets, then opens `filename` (for reading only in play-only mode) at its end: Status 2,
    /// and the format properties become the file's. A missing file is made by OpenNewFile, or
    /// refused with 18 in play-only mode. Reset's code when it fails, 2 when the file cannot be
    /// opened, 4 not a WAV file, 5 (or 17, data-only) its format cannot be used.
    virtual HResult OpenExistingOrNewFile(const char* filename, int16_t* errorCode) = 0;  // 18
    /// Sample frames in the open file; 0 when no file is open.
    virtual HResult get_NumSamples(int32_t* value) = 0;  // 19
    /// Non-zero pauses a recording (at its next buffer) or a playback (at once); a start with it
    /// set starts paused. Any value is accepted, at any time; only the host clears it.
    virtual HResult get_Paused(int16_t* value) = 0;  // 20
    virtual HResult put_Paused(int16_t value) = 0;
    /// The position in sample frames: where recording and playback start, moving as they run; 0
    /// with no file open. Writes past the end or negative go to the end, in a compressed file
    /// down to a block's start; ignored with no file open or in an insert recording. Playback
    /// goes on there after the sound queued; an overwrite recording writes its next buffer there.
    virtual HResult get_CurrentSamplePosition(int32_t* value) = 0;  // 21
    virtual HResult put_CurrentSamplePosition(int32_t value) = 0;
    /// Each channel's peak level in dB (0 is full scale) and overload flag (1 for a second after
    /// an overload) while Status is 3 or 4; a mono file repeats its channel on the right. All
    /// four are 0 in any other state. Every pointer is required (E_POINTER).
    virtual HResult GetLevels(float* leftLevel, int16_t* leftOverload, float* rightLevel,
                              int16_t* rightOverload) = 0;  // 22
    /// Records at CurrentSamplePosition: Status 3. It inserts when Insert is 1, else overwrites,
    /// until it stops. 18 in play-only mode, 7 unless Status is 2, 13 when RecordLimit is
    /// reached, 9 when the input device does not start.
    virtual HResult StartRecording(int16_t* errorCode) = 0;  // 23
    /// Plays from CurrentSamplePosition to the end: Status 4. 7 unless Status is 2 (play-only
    /// mode allows it), 10 when the output device does not start.
    virtual HResult StartPlayback(int16_t* errorCode) = 0;  // 24
    /// The last non-zero code of a method, or of a recording or playback that stopped by itself;
    /// reading it sets it back to 0.
    virtual HResult get_LastError(int16_t* value) = 0;  // 25
    /// CurrentSamplePosition in seconds, at the file's rate (a compressed file's own); 0 when no
    /// file is open. A write goes to the frame it truncates to, by CurrentSamplePosition's rules;
    /// one beyond any frame count (or not a number) goes to the end. Ignored with no file open.
    virtual HResult get_CurrentTimePosition(double* seconds) = 0;  // 26
    virtual HResult put_CurrentTimePosition(double seconds) = 0;
    /// The open file's length in seconds, at the same rate; 0 when no file is open.
    virtual HResult get_TotalTime(double* seconds) = 0;  // 27
    /// Starts the desktop's mixer, detached: $KORA486_MIXER, else pavucontrol or pavucontrol-qt;
    /// a non-zero `mixerType` asks for its recording view. Any state. 12 when none starts.
    virtual HResult ShowMixer(int16_t mixerType, int16_t* errorCode) = 0;  // 28
    /// Seconds of a marker tone (880 Hz) recorded before each stretch of sound, at a start or
    /// after a pause. 0 or more, 0 at first; others are refused with "KORA486 PreToneDuration
    /// must be non-negative".
    virtual HResult get_PreToneDuration(float* seconds) = 0;  // 29
    virtual HResult put_PreToneDuration(float seconds) = 0;
    /// Seconds of the marker tone recorded after each stretch of sound, at a pause or stop. 0 or
    /// more, 0 at first; others are refused with "KORA486 PostToneDuration must be non-negative".
    virtual HResult get_PostToneDuration(float* seconds) = 0;  // 30
    virtual HResult put_PostToneDuration(float seconds) = 0;
    /// The sample frames that may be recorded into a file from its opening on, over all its
    /// recordings; 0 (at first) is no limit. Reaching it stops the recording with 13. A negative
    /// one is refused with "KORA486 RecordLimit must be zero or positive". Writing it sets
    /// RecordTimeLimit.
    virtual HResult get_RecordLimit(int32_t* frames) = 0;  // 32
    virtual HResult put_RecordLimit(int32_t frames) = 0;
    /// RecordLimit in seconds. Writing it sets RecordLimit at SampleRate, and so does each new
    /// rate, written or from an opened file. 0 or more, 0 at first; others are refused with
    /// "KORA486 RecordTimeLimit must be zero or positive".
    virtual HResult get_RecordTimeLimit(double* seconds) = 0;  // 33
    virtual HResult put_RecordTimeLimit(double seconds) = 0;
    /// The number of sound input devices.
    virtual HResult get_NRecordDevices(int32_t* value) = 0;  // 34
    /// The number of sound output devices.
    virtual HResult get_NPlaybackDevices(int32_t* value) = 0;  // 35
    /// The name of input device `deviceNumber` (from 0; -1 the default), at most 31 bytes; empty
    /// for a number the system refuses. Frees what `value` holds first: pass a null one.
    virtual HResult get_RecordDeviceName(int32_t deviceNumber, BSTR* value) = 0;  // 36
    /// The name of output device `deviceNumber` (from 0; -1 the default), at most 31 bytes; empty
    /// for a number the system refuses. Frees what `value` holds first: pass a null one.
    virtual HResult get_PlaybackDeviceName(int32_t deviceNumber, BSTR* value) = 0;  // 37
    /// The input device to record from: -1 (at first) the default, else its number. Values below
    /// -1 are refused with "KORA486 RecordDevice must be -1, 0 or positive"; a number without a
    /// device fails when recording starts (9).
    virtual HResult get_RecordDevice(int32_t* value) = 0;  // 38
    virtual HResult put_RecordDevice(int32_t value) = 0;
    /// The output device to play to: -1 (at first) the default, else its number. Values below -1
    /// are refused with "KORA486 PlaybackDevice must be -1, 0 or positive"; a number without a
    /// device fails when playback starts (10).
    virtual HResult get_PlaybackDevice(int32_t* value) = 0;  // 39
    virtual HResult put_PlaybackDevice(int32_t value) = 0;
    /// 1 inserts what is recorded at the position, 0 (at first) overwrites from it; a recording
    /// keeps the mode it started with. Other values are refused with "KORA486 Insert must be 0
    /// or 1".
    virtual HResult get_Insert(int16_t* value) = 0;  // 40
    virtual HResult put_Insert(int16_t value) = 0;
    /// Cuts `nSamples` frames out at the position, which stays (to the end at most; in whole
    /// blocks in a compressed file); 0 or less cuts nothing. The file keeps its length on disk
    /// until RePack. 18 in play-only mode, 7 unless Status is 2, 12 when it could not be written.
    virtual HResult DeleteSamples(int32_t nSamples, int16_t* errorCode) = 0;  // 41
    /// DeleteSamples of the frames in `time` seconds (truncated; more than the file has cuts to
    /// the end). 7 unless Status is 2, then DeleteSamples' codes.
    virtual HResult DeleteTime(double time, int16_t* errorCode) = 0;  // 42
    /// Shrinks the file on disk to what it uses, through a copy, and opens it again with its
    /// position and TemporaryFile. 18 in play-only mode, 7 unless Status is 2, 12 when the copy
    /// failed (the old file is open again); the open's own code leaves no file open.
    virtual HResult RePack(int16_t* errorCode) = 0;  // 43
    /// A byte array (VT_ARRAY | VT_UI1); [0] when none is stored; a null pointer does nothing. A
    /// write stores 18 bytes or more (a shorter format keeps a longer one's tail), ignores an empty
    /// variant or fewer bytes, and refuses anything but a one-dimensional byte array. A format the
    /// devices or codecs refuse is kept, and the next compressed file fails with 5.
    virtual HResult get_AcmFormat(VARIANT* value) = 0;  // 45
    virtual HResult put_AcmFormat(const VARIANT& value) = 0;
    /// ChooseSpecificAcmFormat with `waveFormat` 0: every format is offered.
    virtual HResult ChooseAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                    int16_t* errorCode) = 0;  // 46
    /// AcmFormat as "tag name: format name"; "[Not Set]" with 0 when none is stored,
    /// "[Unavailable]" with 16 when it cannot be described. A null `outVal` or `errorCode` is
    /// refused with "All parameters are mandatory". `outVal` is overwritten, not freed.
    virtual HResult GetAcmFormatAsString(BSTR* outVal, int16_t* errorCode) = 0;  // 47
    /// The open file's format as "tag name: format name"; "[Unavailable]" with 7 when no file is
    /// open, or with 16 when it cannot be described. Null pointers as GetAcmFormatAsString.
    virtual HResult GetCurrentFormatAsString(BSTR* outVal, int16_t* errorCode) = 0;  // 48
    /// The channel VOX listens to: 0 (at first) off, 1 left or only, 2 right, 3 either (a mono
    /// file's 2 and 3 act as 1). Refused while Status is 3 with "VoxChannel cannot be changed
    /// during recording"; other values with "VoxChannel must be 0..3".
    virtual HResult get_VoxChannel(int16_t* value) = 0;  // 49
    virtual HResult put_VoxChannel(int16_t value) = 0;
    /// The level in dB at or above which sound ends a VOX pause. 0 (at first) or below; others
    /// are refused with "VoxStartLevel must be 0 or negative".
    virtual HResult get_VoxStartLevel(float* decibels) = 0;  // 50
    virtual HResult put_VoxStartLevel(float decibels) = 0;
    /// The level in dB below which VOX counts sound as quiet; sound between it and VoxStartLevel
    /// neither ends a pause nor counts as quiet. 0 (at first) or below; others are refused with
    /// "VoxStopLevel must be 0 or negative".
    virtual HResult get_VoxStopLevel(float* decibels) = 0;  // 51
    virtual HResult put_VoxStopLevel(float decibels) = 0;
    /// 1 while VOX holds the recording paused, else 0; 0 again at each start and when a
    /// recording's stop event is raised.
    virtual HResult get_VoxPaused(int16_t* value) = 0;  // 52
    /// How long VOX waits in quiet before it pauses, in tenths of a second: after that many quiet
    /// 0.1 s buffers in a row, the next quiet one pauses. 0 or more, 0 at first; others are
    /// refused with "VoxTime must be 0 or positive".
    virtual HResult get_VoxTime(int16_t* tenths) = 0;  // 53
    virtual HResult put_VoxTime(int16_t tenths) = 0;
    /// Non-zero: files open for reading only, and StartRecording, OpenNewFile, OpenTemporaryFile,
    /// DeleteSamples, DeleteTime and RePack answer 18, as OpenExistingOrNewFile does for a missing
    /// file. Stored as 0 (at first) or 1; refused while a file is open.
    virtual HResult get_PlayOnly(int16_t* value) = 0;  // 54
    virtual HResult put_PlayOnly(int16_t value) = 0;
    /// Runs the host's format chooser (Kora486SetFormatChooser) on the formats of tag
    /// `waveFormat` (0: all) and stores a usable choice as AcmFormat; `hwndOwner` is unused. Any
    /// state. 14 when the codec manager cannot be used, 15 when cancelled or no chooser is
    /// registered, 5 when the choice is refused (AcmFormat stays).
    virtual HResult ChooseSpecificAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                            int16_t waveFormat, int16_t* errorCode) = 0;  // 55
    /// 0 (at first) WAV files; 1 headerless files, their sound in the preferred format (AcmFormat
    /// for BitsPerSample 100); 2 the same, but an existing file is read as an MPEG layer-3 stream.
    /// Refused while a file is open; other values with "DataOnly must be 0, 1 or 2".
    virtual HResult get_DataOnly(int16_t* value) = 0;  // 56
    virtual HResult put_DataOnly(int16_t value) = 0;

protected:
    ~IKORA486Ctrl() = default;
};

}  // namespace kora486

extern "C" {
/// The class factory of KORA486Ctrl or of its property page KORA486CtrlProp, asked for by `iid`
/// (IUnknown or IClassFactory); E_POINTER for a null `factory`, CLASS_E_CLASSNOTAVAILABLE for any
/// other class. One factory of each serves the whole process.
kora486::HResult DllGetClassObject(const kora486::CLSID& clsid, const kora486::IID& iid,
                                   void** factory);
/// S_OK when no object and no lock of the library is alive, else S_FALSE.
kora486::HResult DllCanUnloadNow();

/// A format the format chooser may offer: its wave format record and its names.
struct Kora486OfferedFormat {
    const uint8_t* format;   ///< the record, little-endian: 18 bytes, then cbSize extra bytes
    uint32_t formatSize;     ///< 18 + cbSize
    const char* tagName;     ///< the name of its tag, e.g. "IMA ADPCM"
    const char* formatName;  ///< the name of the format itself, e.g. "44.100 kHz, 4 Bit, Stereo"
};

/// What the control asks the format chooser. Every pointer is valid during the call only.
struct Kora486FormatChooserRequest {
    const char* title;             ///< the dialog's title; empty: the chooser's own
    const uint8_t* initialFormat;  ///< the format to start from; null to start from none
    uint32_t initialFormatSize;
    uint16_t restrictTag;                 ///< only formats of this tag are offered; 0: every tag
    const Kora486OfferedFormat* offered;  ///< the formats the installed codecs offer
    uint32_t offeredCount;
};

/// The host's format chooser: shows its dialog, modal, and answers 1 with the chosen record
/// written to `chosen` (at most `capacity` bytes, the length in `*chosenSize`), or 0 when the user
/// cancelled. A record that does not fit, or is shorter than its cbSize claims, counts as
/// cancelled. Called on the thread of the control whose ChooseAcmFormat or
/// ChooseSpecificAcmFormat runs (the host's thread).
typedef int32_t (*Kora486FormatChooser)(void* context, const Kora486FormatChooserRequest* request,
                                        uint8_t* chosen, uint32_t capacity, uint32_t* chosenSize);

/// Registers the format chooser of every control in the process, with a context handed back to
/// it on every call; a null chooser removes it. Without one, ChooseAcmFormat and
/// ChooseSpecificAcmFormat answer 15. May be called on any thread, at any time.
void Kora486SetFormatChooser(Kora486FormatChooser chooser, void* context);

/// Writes the registry entries of KORA486Ctrl and KORA486CtrlProp, with this library's full path
/// as their server, into the class root, and registers the type library KORA486Lib. S_OK, or
/// the first failure: a registry error code as an HRESULT of the Win32 kind (0x80070005 for
/// access denied).
kora486::HResult DllRegisterServer();
/// Removes those entries and the type library's registration again; the CLSID key stays.
kora486::HResult DllUnregisterServer();

/// One of the version strings of the library, such as {"ProductName", "KORA486 Module"}.
struct Kora486VersionString {
    const char* name;
    const char* value;
};

/// The library's version information.
struct Kora486ModuleVersion {
    uint16_t fileVersion[4];     ///< 2.10.4820.0
    uint16_t productVersion[4];  ///< 2.10.0.0
    const Kora486VersionString* strings;
    uint32_t stringCount;
};

/// The library's version information; valid for as long as the library is loaded.
const Kora486ModuleVersion* Kora486GetModuleVersion();
}
