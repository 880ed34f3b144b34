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

namespace kora486 {

using OLE_COLOR = uint32_t;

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

/// The DISPIDs of the four events of _IKORA486CtrlEvents.
enum Kora486EventId : DISPID {
    DISPID_RecordingStopped = 1,  ///< (errorCode int16)
    DISPID_PlaybackStopped = 2,   ///< (errorCode int16)
    DISPID_NewLevelValues = 3,    ///< (leftLevel float, leftOverload int16, rightLevel float,
                                  ///< rightOverload int16)
    DISPID_NewVoxState = 4,       ///< (voxState int16)
};

/// The recording control's dual interface; its DISPIDs, 1 to 56, are in the comments. Every
/// member answers S_OK but for a refused property write (DISP_E_EXCEPTION, the reason in the
/// thread's error object), a missing result pointer (E_POINTER) and out of memory. Methods give
/// their outcome in `errorCode`, 0 for success; a non-zero one is also kept in LastError.
/// Strings given in are UTF-8 and zero-terminated; strings given out belong to the caller, who
/// frees them with SysFreeString. Call it on the thread that created the control only.
class IKORA486Ctrl : public IDispatch {
public:
    virtual HResult get_BackColor(OLE_COLOR* value) = 0;  // 1
    virtual HResult put_BackColor(OLE_COLOR value) = 0;
    virtual HResult get_LowColor(OLE_COLOR* value) = 0;  // 2
    virtual HResult put_LowColor(OLE_COLOR value) = 0;
    virtual HResult get_MidColor(OLE_COLOR* value) = 0;  // 3
    virtual HResult put_MidColor(OLE_COLOR value) = 0;
    virtual HResult get_HighColor(OLE_COLOR* value) = 0;  // 4
    virtual HResult put_HighColor(OLE_COLOR value) = 0;
    virtual HResult get_NumSegments(int16_t* value) = 0;  // 5
    virtual HResult put_NumSegments(int16_t value) = 0;
    virtual HResult get_Orientation(int16_t* value) = 0;  // 6
    virtual HResult put_Orientation(int16_t value) = 0;
    virtual HResult get_SampleRate(int32_t* value) = 0;  // 7
    virtual HResult put_SampleRate(int32_t value) = 0;
    virtual HResult get_BitsPerSample(int16_t* value) = 0;  // 8
    virtual HResult put_BitsPerSample(int16_t value) = 0;
    virtual HResult get_NumChannels(int16_t* value) = 0;  // 9
    virtual HResult put_NumChannels(int16_t value) = 0;
    virtual HResult get_Style(int16_t* value) = 0;  // 10
    virtual HResult put_Style(int16_t value) = 0;
    virtual HResult get_Status(int16_t* value) = 0;         // 11
    virtual HResult Reset(int16_t* errorCode) = 0;          // 12
    virtual HResult get_Filename(BSTR* value) = 0;          // 13
    virtual HResult get_TemporaryFile(int16_t* value) = 0;  // 14
    virtual HResult put_TemporaryFile(int16_t value) = 0;
    virtual HResult Stop() = 0;                                                           // 15
    virtual HResult OpenNewFile(const char* filename, int16_t* errorCode) = 0;            // 16
    virtual HResult OpenTemporaryFile(int16_t* errorCode) = 0;                            // 17
    virtual HResult OpenExistingOrNewFile(const char* filename, int16_t* errorCode) = 0;  // 18
    virtual HResult get_NumSamples(int32_t* value) = 0;                                   // 19
    virtual HResult get_Paused(int16_t* value) = 0;                                       // 20
    virtual HResult put_Paused(int16_t value) = 0;
    virtual HResult get_CurrentSamplePosition(int32_t* value) = 0;  // 21
    virtual HResult put_CurrentSamplePosition(int32_t value) = 0;
    virtual HResult GetLevels(float* leftLevel, int16_t* leftOverload, float* rightLevel,
                              int16_t* rightOverload) = 0;         // 22
    virtual HResult StartRecording(int16_t* errorCode) = 0;        // 23
    virtual HResult StartPlayback(int16_t* errorCode) = 0;         // 24
    virtual HResult get_LastError(int16_t* value) = 0;             // 25
    virtual HResult get_CurrentTimePosition(double* seconds) = 0;  // 26
    virtual HResult put_CurrentTimePosition(double seconds) = 0;
    virtual HResult get_TotalTime(double* seconds) = 0;                    // 27
    virtual HResult ShowMixer(int16_t mixerType, int16_t* errorCode) = 0;  // 28
    virtual HResult get_PreToneDuration(float* seconds) = 0;               // 29
    virtual HResult put_PreToneDuration(float seconds) = 0;
    virtual HResult get_PostToneDuration(float* seconds) = 0;  // 30
    virtual HResult put_PostToneDuration(float seconds) = 0;
    virtual HResult get_RecordLimit(int32_t* frames) = 0;  // 32
    virtual HResult put_RecordLimit(int32_t frames) = 0;
    virtual HResult get_RecordTimeLimit(double* seconds) = 0;  // 33
    virtual HResult put_RecordTimeLimit(double seconds) = 0;
    virtual HResult get_NRecordDevices(int32_t* value) = 0;                         // 34
    virtual HResult get_NPlaybackDevices(int32_t* value) = 0;                       // 35
    virtual HResult get_RecordDeviceName(int32_t deviceNumber, BSTR* value) = 0;    // 36
    virtual HResult get_PlaybackDeviceName(int32_t deviceNumber, BSTR* value) = 0;  // 37
    virtual HResult get_RecordDevice(int32_t* value) = 0;                           // 38
    virtual HResult put_RecordDevice(int32_t value) = 0;
    virtual HResult get_PlaybackDevice(int32_t* value) = 0;  // 39
    virtual HResult put_PlaybackDevice(int32_t value) = 0;
    virtual HResult get_Insert(int16_t* value) = 0;  // 40
    virtual HResult put_Insert(int16_t value) = 0;
    virtual HResult DeleteSamples(int32_t nSamples, int16_t* errorCode) = 0;  // 41
    virtual HResult DeleteTime(double time, int16_t* errorCode) = 0;          // 42
    virtual HResult RePack(int16_t* errorCode) = 0;                           // 43
    /// A byte array (VT_ARRAY | VT_UI1); [0] when no format is stored. A null pointer is
    /// tolerated and does nothing.
    virtual HResult get_AcmFormat(VARIANT* value) = 0;  // 45
    virtual HResult put_AcmFormat(const VARIANT& value) = 0;
    virtual HResult ChooseAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                    int16_t* errorCode) = 0;  // 46
    /// A null `outVal` is refused with "All parameters are mandatory".
    virtual HResult GetAcmFormatAsString(BSTR* outVal, int16_t* errorCode) = 0;      // 47
    virtual HResult GetCurrentFormatAsString(BSTR* outVal, int16_t* errorCode) = 0;  // 48
    virtual HResult get_VoxChannel(int16_t* value) = 0;                              // 49
    virtual HResult put_VoxChannel(int16_t value) = 0;
    virtual HResult get_VoxStartLevel(float* decibels) = 0;  // 50
    virtual HResult put_VoxStartLevel(float decibels) = 0;
    virtual HResult get_VoxStopLevel(float* decibels) = 0;  // 51
    virtual HResult put_VoxStopLevel(float decibels) = 0;
    virtual HResult get_VoxPaused(int16_t* value) = 0;  // 52
    virtual HResult get_VoxTime(int16_t* tenths) = 0;   // 53
    virtual HResult put_VoxTime(int16_t tenths) = 0;
    virtual HResult get_PlayOnly(int16_t* value) = 0;  // 54
    virtual HResult put_PlayOnly(int16_t value) = 0;
    virtual HResult ChooseSpecificAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                            int16_t waveFormat, int16_t* errorCode) = 0;  // 55
    virtual HResult get_DataOnly(int16_t* value) = 0;                                     // 56
    virtual HResult put_DataOnly(int16_t value) = 0;

protected:
    ~IKORA486Ctrl() = default;
};

}  // namespace kora486

extern "C" {
/// The class factory of KORA486Ctrl, asked for by `iid` (IUnknown or IClassFactory); E_POINTER
/// for a null `factory`, CLASS_E_CLASSNOTAVAILABLE for any other class (the property page's class,
/// KORA486CtrlProp, is not served yet). One factory serves the whole process.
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
}
