/*
 * Describes the IKORA486Ctrl dispatch interface and its event interface as tables. Each MemberInfo
 * carries a dispatch id, a name, an invoke kind, a parameter signature and a help string. Control
 * members also carry a lambda that unpacks an argument array into the matching vtable call. The
 * three accessors wrap the tables in InterfaceInfo objects built on first use. FindMember,
 * FindMemberId and FindParameterId search those tables linearly, by id and kind, by name, and by
 * parameter name. A property get and put of one name share an id and are told apart only by kind.
 */
#include "surface/Kora486Members.h"

#include <strings.h>

namespace kora486 {

namespace {

// In marks a value the caller passes. Out marks a by-reference slot the member writes. Retval adds
// PARAMFLAG_FRETVAL to Out, marking the slot whose value a dispatch caller receives as the call's
// result rather than as an argument.
constexpr uint16_t In = PARAMFLAG_FIN;
constexpr uint16_t Out = PARAMFLAG_FOUT;
constexpr uint16_t Retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

// Adds VT_BYREF to a base type, so Ref(VT_I2) describes a pointer to a 16-bit integer. The call
// lambdas read such slots through the pointer members (piVal, plVal, pfltVal, pdblVal, pbstrVal,
// pvarVal) and do not check the tag themselves.
constexpr VARTYPE Ref(VARTYPE type) {
    return static_cast<VARTYPE>(VT_BYREF | type);
}

// OLE_COLOR travels as an unsigned 32-bit value.
constexpr MemberSignature GetColor{1, {Ref(VT_UI4)}, {Retval}, {"pVal"}};
// Each signature is built as count, types, flags and names, in parameter order. A put takes its
// value by value as newVal, and a get has one by-reference result slot, pVal. The pairs follow the
// C++ types of the plain properties: I2 for int16_t, I4 for int32_t, R4 for float, R8 for double,
// and UI4 above for OLE_COLOR.
constexpr MemberSignature PutColor{1, {VT_UI4}, {In}, {"newVal"}};
constexpr MemberSignature GetI2{1, {Ref(VT_I2)}, {Retval}, {"pVal"}};
constexpr MemberSignature PutI2{1, {VT_I2}, {In}, {"newVal"}};
constexpr MemberSignature GetI4{1, {Ref(VT_I4)}, {Retval}, {"pVal"}};
constexpr MemberSignature PutI4{1, {VT_I4}, {In}, {"newVal"}};
constexpr MemberSignature GetR4{1, {Ref(VT_R4)}, {Retval}, {"pVal"}};
constexpr MemberSignature PutR4{1, {VT_R4}, {In}, {"newVal"}};
constexpr MemberSignature GetR8{1, {Ref(VT_R8)}, {Retval}, {"pVal"}};
constexpr MemberSignature PutR8{1, {VT_R8}, {In}, {"newVal"}};
// Used only by Filename. The device-name gets use DeviceName instead, because they also take an
// index.
constexpr MemberSignature GetBstr{1, {Ref(VT_BSTR)}, {Retval}, {"pVal"}};
// AcmFormat passes a whole VARIANT in each direction.
constexpr MemberSignature GetVariant{1, {Ref(VT_VARIANT)}, {Retval}, {"pVal"}};
constexpr MemberSignature PutVariant{1, {VT_VARIANT}, {In}, {"newVal"}};
// Has no count, types or names: Stop takes no arguments and returns only its HResult.
constexpr MemberSignature NoParameters{};
// One error-code result slot, shared by Reset, OpenTemporaryFile, StartRecording, StartPlayback
// and RePack. A dispatch caller sees the control's error code as the call's value.
constexpr MemberSignature ResultOnly{1, {Ref(VT_I2)}, {Retval}, {"errorCode"}};
// The call lambdas read the argument array in this declared order, so whoever fills the array must
// put the first parameter at index 0. For example, OpenNewFile("x.wav") must arrive as a[0]
// holding the BSTR and a[1] holding the pointer to the error code.
constexpr MemberSignature FileResult{
    2, {VT_BSTR, Ref(VT_I2)}, {In, Retval}, {"Filename", "errorCode"}};
// All four slots are Out without Retval, so a dispatch call of GetLevels yields no value of its
// own. The levels and overload flags come back only through the four by-reference arguments, left
// channel first.
constexpr MemberSignature Levels{4,
                                 {Ref(VT_R4), Ref(VT_I2), Ref(VT_R4), Ref(VT_I2)},
                                 {Out, Out, Out, Out},
                                 {"leftLevel", "leftOverload", "rightLevel", "rightOverload"}};
// The mixer type goes in by value ahead of the error-code result slot.
constexpr MemberSignature MixerResult{
    2, {VT_I2, Ref(VT_I2)}, {In, Retval}, {"mixerType", "errorCode"}};
// Describes a property get that takes an argument: the device number goes in by value and the name
// comes back in the result slot. RecordDeviceName and PlaybackDeviceName both use it, so each is
// read as a parameterised property.
constexpr MemberSignature DeviceName{
    2, {VT_I4, Ref(VT_BSTR)}, {In, Retval}, {"deviceNumber", "pVal"}};
// Count and time deletions share one shape, an input followed by the error-code result. Only the
// input type differs: VT_I4 samples for DeleteSamples against VT_R8 seconds for DeleteTime.
constexpr MemberSignature CountResult{
    2, {VT_I4, Ref(VT_I2)}, {In, Retval}, {"nSamples", "errorCode"}};
constexpr MemberSignature TimeResult{2, {VT_R8, Ref(VT_I2)}, {In, Retval}, {"time", "errorCode"}};
// The owner window travels as a 32-bit integer, not a handle type, and the dialog title as a BSTR.
constexpr MemberSignature ChooseResult{
    3, {VT_I4, VT_BSTR, Ref(VT_I2)}, {In, In, Retval}, {"hwndOwner", "dialogTitle", "errorCode"}};
// The same as ChooseResult with a 16-bit wave format inserted at index 2, which moves the result
// slot to index 3.
constexpr MemberSignature ChooseSpecificResult{
    4,
    {VT_I4, VT_BSTR, VT_I2, Ref(VT_I2)},
    {In, In, In, Retval},
    {"hwndOwner", "dialogTitle", "waveFormat", "errorCode"}};
// The text is an Out slot and the error code is the Retval. A dispatch caller therefore receives
// the error code as the call's value and the description through its first argument.
constexpr MemberSignature TextResult{
    2, {Ref(VT_BSTR), Ref(VT_I2)}, {Out, Retval}, {"outVal", "errorCode"}};

// Event parameters are all In and by value, so sinks get values and write nothing back. StopEvent
// serves both RecordingStopped and PlaybackStopped.
constexpr MemberSignature StopEvent{1, {VT_I2}, {In}, {"errorCode"}};
// The same four values as the Levels method, here passed by value.
constexpr MemberSignature LevelsEvent{4,
                                      {VT_R4, VT_I2, VT_R4, VT_I2},
                                      {In, In, In, In},
                                      {"leftLevel", "leftOverload", "rightLevel", "rightOverload"}};
constexpr MemberSignature VoxEvent{1, {VT_I2}, {In}, {"voxState"}};

// The members in vtable order; the calls are the vtable's, so the dispatch and the vtable can
// never disagree.
const MemberInfo ControlMembers[] = {
    {1, "BackColor", INVOKE_PROPERTYGET, &GetColor, "Get/Set control background color",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_BackColor(a[0].pulVal); }},
    {1, "BackColor", INVOKE_PROPERTYPUT, &PutColor, "Get/Set control background color",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_BackColor(a[0].ulVal); }},
    {2, "LowColor", INVOKE_PROPERTYGET, &GetColor, "Get/Set color used for low level segments",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_LowColor(a[0].pulVal); }},
    {2, "LowColor", INVOKE_PROPERTYPUT, &PutColor, "Get/Set color used for low level segments",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_LowColor(a[0].ulVal); }},
    {3, "MidColor", INVOKE_PROPERTYGET, &GetColor, "Get/Set color used for medium level segments",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_MidColor(a[0].pulVal); }},
    {3, "MidColor", INVOKE_PROPERTYPUT, &PutColor, "Get/Set color used for medium level segments",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_MidColor(a[0].ulVal); }},
    {4, "HighColor", INVOKE_PROPERTYGET, &GetColor, "Get/Set color used for overload segment",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_HighColor(a[0].pulVal); }},
    {4, "HighColor", INVOKE_PROPERTYPUT, &PutColor, "Get/Set color used for overload segment",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_HighColor(a[0].ulVal); }},
    {5, "NumSegments", INVOKE_PROPERTYGET, &GetI2, "Get/Set # segments in each bar (1-20)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_NumSegments(a[0].piVal); }},
    {5, "NumSegments", INVOKE_PROPERTYPUT, &PutI2, "Get/Set # of segments in each bar (1-20)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_NumSegments(a[0].iVal); }},
    {6, "Orientation", INVOKE_PROPERTYGET, &GetI2, "Get/Set orientation of the display (0-3)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Orientation(a[0].piVal); }},
    {6, "Orientation", INVOKE_PROPERTYPUT, &PutI2, "Get/Set orientation of the display (0-3)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_Orientation(a[0].iVal); }},
    {7, "SampleRate", INVOKE_PROPERTYGET, &GetI4, "Get/Set preferred sampling rate",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_SampleRate(a[0].plVal); }},
    {7, "SampleRate", INVOKE_PROPERTYPUT, &PutI4, "Get/Set preferred sampling rate",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_SampleRate(a[0].lVal); }},
    {8, "BitsPerSample", INVOKE_PROPERTYGET, &GetI2,
     "Get/Set preferred # bits per sample (8 or 16)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_BitsPerSample(a[0].piVal); }},
    {8, "BitsPerSample", INVOKE_PROPERTYPUT, &PutI2,
     "Get/Set preferred # bits per sample (8 or 16)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_BitsPerSample(a[0].iVal); }},
    {9, "NumChannels", INVOKE_PROPERTYGET, &GetI2, "Get/Set preferred number of channels (1 or 2)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_NumChannels(a[0].piVal); }},
    {9, "NumChannels", INVOKE_PROPERTYPUT, &PutI2, "Get/Set preferred number of channels (1 or 2)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_NumChannels(a[0].iVal); }},
    {10, "Style", INVOKE_PROPERTYGET, &GetI2, "Get/Set segment style (0 or 1)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Style(a[0].piVal); }},
    {10, "Style", INVOKE_PROPERTYPUT, &PutI2, "Get/Set segment style (0 or 1)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_Style(a[0].iVal); }},
    {11, "Status", INVOKE_PROPERTYGET, &GetI2, "Get control status code",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Status(a[0].piVal); }},
    {12, "Reset", INVOKE_FUNC, &ResultOnly, "Reset the control",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.Reset(a[0].piVal); }},
    {13, "Filename", INVOKE_PROPERTYGET, &GetBstr, "Get the current filename",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Filename(a[0].pbstrVal); }},
    {14, "TemporaryFile", INVOKE_PROPERTYGET, &GetI2, "Get/Set the 'TemporaryFile' flag",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_TemporaryFile(a[0].piVal); }},
    {14, "TemporaryFile", INVOKE_PROPERTYPUT, &PutI2, "Get/Set the 'TemporaryFile' flag (0 or 1)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_TemporaryFile(a[0].iVal); }},
    {15, "Stop", INVOKE_FUNC, &NoParameters, "Stop recording or playback",
     [](IKORA486Ctrl& c, VARIANT*) { return c.Stop(); }},
    {16, "OpenNewFile", INVOKE_FUNC, &FileResult, "Open a new file for recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.OpenNewFile(a[0].bstrVal, a[1].piVal); }},
    {17, "OpenTemporaryFile", INVOKE_FUNC, &ResultOnly, "Open a temporary file for recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.OpenTemporaryFile(a[0].piVal); }},
    {18, "OpenExistingOrNewFile", INVOKE_FUNC, &FileResult,
     "Open an existing or new file for recording/playback",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.OpenExistingOrNewFile(a[0].bstrVal, a[1].piVal); }},
    {19, "NumSamples", INVOKE_PROPERTYGET, &GetI4, "Get # samples in the file",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_NumSamples(a[0].plVal); }},
    {20, "Paused", INVOKE_PROPERTYGET, &GetI2, "Get/Set the 'Paused' flag (0 or 1)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Paused(a[0].piVal); }},
    {20, "Paused", INVOKE_PROPERTYPUT, &PutI2, "Get/Set the 'Paused' flag (0 or 1)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_Paused(a[0].iVal); }},
    {21, "CurrentSamplePosition", INVOKE_PROPERTYGET, &GetI4, "Get/Set the current sample position",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_CurrentSamplePosition(a[0].plVal); }},
    {21, "CurrentSamplePosition", INVOKE_PROPERTYPUT, &PutI4, "Get/Set the current sample position",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_CurrentSamplePosition(a[0].lVal); }},
    {22, "GetLevels", INVOKE_FUNC, &Levels, "Get the current level values",
     [](IKORA486Ctrl& c, VARIANT* a) {
         // Each element must hold VT_BYREF of the listed type, because the lambda hands the raw
         // pointers straight to GetLevels, which writes through them.
         return c.GetLevels(a[0].pfltVal, a[1].piVal, a[2].pfltVal, a[3].piVal);
     }},
    {23, "StartRecording", INVOKE_FUNC, &ResultOnly, "Start recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.StartRecording(a[0].piVal); }},
    {24, "StartPlayback", INVOKE_FUNC, &ResultOnly, "Start playback",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.StartPlayback(a[0].piVal); }},
    {25, "LastError", INVOKE_PROPERTYGET, &GetI2, "Get the last error code",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_LastError(a[0].piVal); }},
    {26, "CurrentTimePosition", INVOKE_PROPERTYGET, &GetR8,
     "Get/Set the current position in seconds",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_CurrentTimePosition(a[0].pdblVal); }},
    {26, "CurrentTimePosition", INVOKE_PROPERTYPUT, &PutR8,
     "Get/Set the current position in seconds",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_CurrentTimePosition(a[0].dblVal); }},
    {27, "TotalTime", INVOKE_PROPERTYGET, &GetR8, "Get the current file length in seconds",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_TotalTime(a[0].pdblVal); }},
    {28, "ShowMixer", INVOKE_FUNC, &MixerResult,
     "Show the windows playback (0) or record (1) mixer",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.ShowMixer(a[0].iVal, a[1].piVal); }},
    {29, "PreToneDuration", INVOKE_PROPERTYGET, &GetR4, "Get/Set the pre-record tone duration",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_PreToneDuration(a[0].pfltVal); }},
    {29, "PreToneDuration", INVOKE_PROPERTYPUT, &PutR4, "Get/Set the pre-record tone duration",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_PreToneDuration(a[0].fltVal); }},
    {30, "PostToneDuration", INVOKE_PROPERTYGET, &GetR4, "Get/Set the post-record tone duration",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_PostToneDuration(a[0].pfltVal); }},
    {30, "PostToneDuration", INVOKE_PROPERTYPUT, &PutR4, "Get/Set the post-record tone duration",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_PostToneDuration(a[0].fltVal); }},
    {32, "RecordLimit", INVOKE_PROPERTYGET, &GetI4, "Get/Set the recording sample limit",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_RecordLimit(a[0].plVal); }},
    {32, "RecordLimit", INVOKE_PROPERTYPUT, &PutI4, "Get/Set the recording sample limit",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_RecordLimit(a[0].lVal); }},
    {33, "RecordTimeLimit", INVOKE_PROPERTYGET, &GetR8, "Get/Set the recording time limit",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_RecordTimeLimit(a[0].pdblVal); }},
    {33, "RecordTimeLimit", INVOKE_PROPERTYPUT, &PutR8, "Get/Set the recording time limit",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_RecordTimeLimit(a[0].dblVal); }},
    {34, "NRecordDevices", INVOKE_PROPERTYGET, &GetI4,
     "Get the number of available recording devices",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_NRecordDevices(a[0].plVal); }},
    {35, "NPlaybackDevices", INVOKE_PROPERTYGET, &GetI4,
     "Get the number of available playback devices",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_NPlaybackDevices(a[0].plVal); }},
    {36, "RecordDeviceName", INVOKE_PROPERTYGET, &DeviceName, "Get a recording device name",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_RecordDeviceName(a[0].lVal, a[1].pbstrVal); }},
    {37, "PlaybackDeviceName", INVOKE_PROPERTYGET, &DeviceName, "Get the name of a playback device",
     [](IKORA486Ctrl& c, VARIANT* a) {
         // The device number is read by value from lVal, and the name is written through the BSTR
         // pointer in the second element.
         return c.get_PlaybackDeviceName(a[0].lVal, a[1].pbstrVal);
     }},
    {38, "RecordDevice", INVOKE_PROPERTYGET, &GetI4,
     "Get/Set the recording device number (-1=default)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_RecordDevice(a[0].plVal); }},
    {38, "RecordDevice", INVOKE_PROPERTYPUT, &PutI4,
     "Get/Set the recording device number (-1=default)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_RecordDevice(a[0].lVal); }},
    {39, "PlaybackDevice", INVOKE_PROPERTYGET, &GetI4,
     "Get/Set playback device number (-1=default device)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_PlaybackDevice(a[0].plVal); }},
    {39, "PlaybackDevice", INVOKE_PROPERTYPUT, &PutI4,
     "Get/Set playback device number (-1=default device)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_PlaybackDevice(a[0].lVal); }},
    {40, "Insert", INVOKE_PROPERTYGET, &GetI2, "Get/Set Insert mode (0=Overwrite 1=Insert)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_Insert(a[0].piVal); }},
    {40, "Insert", INVOKE_PROPERTYPUT, &PutI2, "Get/Set Insert mode (0=Overwrite 1=Insert)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_Insert(a[0].iVal); }},
    {41, "DeleteSamples", INVOKE_FUNC, &CountResult,
     "Delete a number of samples from the recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.DeleteSamples(a[0].lVal, a[1].piVal); }},
    {42, "DeleteTime", INVOKE_FUNC, &TimeResult, "Delete an amount of time from he recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.DeleteTime(a[0].dblVal, a[1].piVal); }},
    {43, "RePack", INVOKE_FUNC, &ResultOnly,
     "Re-Pack the file in use if there is spare space after Delete",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.RePack(a[0].piVal); }},
    {45, "AcmFormat", INVOKE_PROPERTYGET, &GetVariant, "Get/Set ACM file format",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_AcmFormat(a[0].pvarVal); }},
    {45, "AcmFormat", INVOKE_PROPERTYPUT, &PutVariant, "Get/Set ACM file format",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_AcmFormat(*a[0].pvarVal); }},
    {46, "ChooseAcmFormat", INVOKE_FUNC, &ChooseResult, "Choose an ACM Format",
     [](IKORA486Ctrl& c, VARIANT* a) {
         // Reads three elements in declared order: the owner as lVal, the title as bstrVal, and
         // the error-code slot as piVal at index 2.
         return c.ChooseAcmFormat(a[0].lVal, a[1].bstrVal, a[2].piVal);
     }},
    {47, "GetAcmFormatAsString", INVOKE_FUNC, &TextResult,
     "Get a string description of the current ACM format",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.GetAcmFormatAsString(a[0].pbstrVal, a[1].piVal); }},
    {48, "GetCurrentFormatAsString", INVOKE_FUNC, &TextResult,
     "Get the format of the currently-open file as a string",
     [](IKORA486Ctrl& c,
        VARIANT* a) { return c.GetCurrentFormatAsString(a[0].pbstrVal, a[1].piVal); }},
    {49, "VoxChannel", INVOKE_PROPERTYGET, &GetI2,
     "Get/Set VOX channel (0=off, 1=Left/Only, 2=Right, 3=Both",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_VoxChannel(a[0].piVal); }},
    {49, "VoxChannel", INVOKE_PROPERTYPUT, &PutI2,
     "Get/Set VOX channel (0=off, 1=Left/Only, 2=Right, 3=Both",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_VoxChannel(a[0].iVal); }},
    {50, "VoxStartLevel", INVOKE_PROPERTYGET, &GetR4,
     "Get/Set the VOX start level (should be 0 or negative)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_VoxStartLevel(a[0].pfltVal); }},
    {50, "VoxStartLevel", INVOKE_PROPERTYPUT, &PutR4,
     "Get/Set the VOX start level (should be 0 or negative)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_VoxStartLevel(a[0].fltVal); }},
    {51, "VoxStopLevel", INVOKE_PROPERTYGET, &GetR4,
     "Get/Set the VOX pause level (should be 0 or negative)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_VoxStopLevel(a[0].pfltVal); }},
    {51, "VoxStopLevel", INVOKE_PROPERTYPUT, &PutR4,
     "Get/Set the VOX pause level (should be 0 or negative)",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_VoxStopLevel(a[0].fltVal); }},
    {52, "VoxPaused", INVOKE_PROPERTYGET, &GetI2, "Non-zero if paused due to VOX",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_VoxPaused(a[0].piVal); }},
    {53, "VoxTime", INVOKE_PROPERTYGET, &GetI2,
     "Get/Set minimum quiet time (0.1 secs) for VOX to pause recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_VoxTime(a[0].piVal); }},
    {53, "VoxTime", INVOKE_PROPERTYPUT, &PutI2,
     "Get/Set minimum quiet time (0.1 secs) for VOX to pause recording",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_VoxTime(a[0].iVal); }},
    {54, "PlayOnly", INVOKE_PROPERTYGET, &GetI2, "Get/Set Play Only (read only) flag",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_PlayOnly(a[0].piVal); }},
    {54, "PlayOnly", INVOKE_PROPERTYPUT, &PutI2, "Get/Set Play Only (read only) flag",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_PlayOnly(a[0].iVal); }},
    {55, "ChooseSpecificAcmFormat", INVOKE_FUNC, &ChooseSpecificResult,
     "Choose a specific ACM format",
     [](IKORA486Ctrl& c,
        VARIANT*
            a) { return c.ChooseSpecificAcmFormat(a[0].lVal, a[1].bstrVal, a[2].iVal, a[3].piVal); }},
    {56, "DataOnly", INVOKE_PROPERTYGET, &GetI2, "Get/Set WAV (=0) or BINARY (=1) file type",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.get_DataOnly(a[0].piVal); }},
    {56, "DataOnly", INVOKE_PROPERTYPUT, &PutI2, "Get/Set WAV (=0) or BINARY (=1) file type",
     [](IKORA486Ctrl& c, VARIANT* a) { return c.put_DataOnly(a[0].iVal); }},

};

// Entries for the sink interface, for type information and name lookup. Their call is null, so a
// search over this table yields an entry but never a function to run.
const MemberInfo EventMembers[] = {
    {DISPID_RecordingStopped, "RecordingStopped", INVOKE_FUNC, &StopEvent,
     "method RecordingStopped", nullptr},
    {DISPID_PlaybackStopped, "PlaybackStopped", INVOKE_FUNC, &StopEvent, "method PlaybackStopped",
     nullptr},
    {DISPID_NewLevelValues, "NewLevelValues", INVOKE_FUNC, &LevelsEvent, "method NewLevelValues",
     nullptr},
    {DISPID_NewVoxState, "NewVoxState", INVOKE_FUNC, &VoxEvent, "method NewVoxState", nullptr},
};

}  // namespace

// Built once, on first call, as a function-local static whose initialisation C++ makes
// thread-safe. Every caller then shares the same InterfaceInfo over ControlMembers.
const InterfaceInfo& Kora486CtrlInterface() {
    static const InterfaceInfo info{IID_IKORA486Ctrl, "IKORA486Ctrl", "IKORA486Ctrl Interface",
                                    TKIND_INTERFACE, ControlMembers};
    return info;
}

// Marked TKIND_DISPATCH over the event table, unlike the control's TKIND_INTERFACE.
const InterfaceInfo& Kora486CtrlEventsInterface() {
    static const InterfaceInfo info{DIID__IKORA486CtrlEvents, "_IKORA486CtrlEvents",
                                    "_IKORA486CtrlEvents Interface", TKIND_DISPATCH, EventMembers};
    return info;
}

// The class has an empty member list. FindMember on it therefore always returns null, and
// FindMemberId and FindParameterId always answer DISPID_UNKNOWN.
const InterfaceInfo& Kora486CtrlClass() {
    static const InterfaceInfo info{
        CLSID_KORA486Ctrl, "KORA486Ctrl", "KORA486Ctrl Class", TKIND_COCLASS, {}};
    return info;
}

// Scans linearly in table order. kinds is a bit mask matched against each entry's kind, which
// separates a get from a put under the same id. For example, id 1 with INVOKE_PROPERTYPUT skips
// the BackColor get and returns the put; with INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT the get is
// returned, because it comes first. No match, or kinds of 0, gives null.
const MemberInfo* FindMember(const InterfaceInfo& info, DISPID id, uint16_t kinds) {
    for (const MemberInfo& member : info.members) {
        if (member.id == id && (member.kind & kinds) != 0) {
            return &member;
        }
    }
    return nullptr;
}

// Names compare without regard to case, so "backcolor" and "BACKCOLOR" both give 1. The first
// entry with the name wins, and a get and put share their id, so which of the two matches makes no
// difference. A null or unknown name gives DISPID_UNKNOWN.
DISPID FindMemberId(const InterfaceInfo& info, const char* name) {
    if (!name) {
        return DISPID_UNKNOWN;
    }
    for (const MemberInfo& member : info.members) {
        if (strcasecmp(member.name, name) == 0) {
            return member.id;
        }
    }
    return DISPID_UNKNOWN;
}

// Answers a parameter's zero-based position within member id, matching names without regard to
// case. Every entry with that id is examined, get before put, and the first hit returns; for
// example, id 36 with "devicenumber" gives 0. A null name, an unknown id or an unmatched name
// gives DISPID_UNKNOWN.
DISPID FindParameterId(const InterfaceInfo& info, DISPID id, const char* name) {
    if (!name) {
        return DISPID_UNKNOWN;
    }
    for (const MemberInfo& member : info.members) {
        if (member.id != id) {
            continue;
        }
        // Only the first CallerParameters() names are searched, so a name past that count never
        // matches even though the signature holds it.
        for (uint16_t i = 0; i < member.CallerParameters(); ++i) {
            if (strcasecmp(member.signature->names[i], name) == 0) {
                return i;
            }
        }
    }
    return DISPID_UNKNOWN;
}

}  // namespace kora486
