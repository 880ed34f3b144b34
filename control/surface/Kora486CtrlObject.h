#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/OleControl.h"
#include "sound/SoundDeviceService.h"
#include "surface/ControlEvents.h"
#include "surface/Kora486Ctrl.h"
#include "surface/SavedState.h"

namespace kora486 {

/// The properties the object answers straight from its Kora486Ctrl, as (name, type): a get gives
/// the control's Name(), a put answers the control's PutName(value). Read-write ones first.
#define KORA486_PLAIN_PROPERTIES(READ_WRITE, READ_ONLY) \
    READ_WRITE(BackColor, OLE_COLOR)                    \
    READ_WRITE(LowColor, OLE_COLOR)                     \
    READ_WRITE(MidColor, OLE_COLOR)                     \
    READ_WRITE(HighColor, OLE_COLOR)                    \
    READ_WRITE(NumSegments, int16_t)                    \
    READ_WRITE(Orientation, int16_t)                    \
    READ_WRITE(SampleRate, int32_t)                     \
    READ_WRITE(BitsPerSample, int16_t)                  \
    READ_WRITE(NumChannels, int16_t)                    \
    READ_WRITE(Style, int16_t)                          \
    READ_WRITE(TemporaryFile, int16_t)                  \
    READ_WRITE(Paused, int16_t)                         \
    READ_WRITE(CurrentSamplePosition, int32_t)          \
    READ_WRITE(CurrentTimePosition, double)             \
    READ_WRITE(PreToneDuration, float)                  \
    READ_WRITE(PostToneDuration, float)                 \
    READ_WRITE(RecordLimit, int32_t)                    \
    READ_WRITE(RecordTimeLimit, double)                 \
    READ_WRITE(RecordDevice, int32_t)                   \
    READ_WRITE(PlaybackDevice, int32_t)                 \
    READ_WRITE(Insert, int16_t)                         \
    READ_WRITE(VoxChannel, int16_t)                     \
    READ_WRITE(VoxStartLevel, float)                    \
    READ_WRITE(VoxStopLevel, float)                     \
    READ_WRITE(VoxTime, int16_t)                        \
    READ_WRITE(PlayOnly, int16_t)                       \
    READ_WRITE(DataOnly, int16_t)                       \
    READ_ONLY(Status, int16_t)                          \
    READ_ONLY(NumSamples, int32_t)                      \
    READ_ONLY(LastError, int16_t)                       \
    READ_ONLY(TotalTime, double)                        \
    READ_ONLY(NRecordDevices, int32_t)                  \
    READ_ONLY(NPlaybackDevices, int32_t)                \
    READ_ONLY(VoxPaused, int16_t)

/// The recording control as a COM object: IKORA486Ctrl by vtable and by IDispatch over the
/// member table, error information, the two connection points, class information, drawing
/// (IViewObject2), its extent and in-place activation in a window of its own (IOleObject,
/// IOleInPlaceObject), and the other OLE control interfaces (which answer E_NOTIMPL until their
/// work arrives). It fires the control's events to the sinks of _IKORA486CtrlEvents. It may live
/// inside an outer object (aggregation). Apartment-threaded: call it, and release its last
/// reference, on the thread that created it.
class Kora486CtrlObject final : public IKORA486Ctrl,
                                public NotImplementedOleControl,
                                public ISupportErrorInfo,
                                public IConnectionPointContainer,
                                public IProvideClassInfo2,
                                private ControlEvents {
public:
    /// Makes a control over `devices` and answers its interface `iid`. With `outer` the object
    /// lives inside it and `iid` must be IID_IUnknown (else CLASS_E_NOAGGREGATION); the answer is
    /// then the object's own, non-delegating unknown.
    static HResult Create(SoundDeviceService& devices, IUnknown* outer, const IID& iid,
                          void** object);

    Kora486CtrlObject(const Kora486CtrlObject&) = delete;
    Kora486CtrlObject& operator=(const Kora486CtrlObject&) = delete;

    // IUnknown, for every interface: the controlling unknown's.
    HResult QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IDispatch.
    HResult GetTypeInfoCount(uint32_t* count) override;
    HResult GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) override;
    HResult GetIDsOfNames(const IID& iid, const char* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;
    HResult Invoke(DISPID id, const IID& iid, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

    // IKORA486Ctrl: the plain properties, then the members with more to do.
#define KORA486_DECLARE_GET(Name, Type) HResult get_##Name(Type* value) override;
#define KORA486_DECLARE_GET_PUT(Name, Type) \
    KORA486_DECLARE_GET(Name, Type)         \
    HResult put_##Name(Type value) override;
    KORA486_PLAIN_PROPERTIES(KORA486_DECLARE_GET_PUT, KORA486_DECLARE_GET)
#undef KORA486_DECLARE_GET_PUT
#undef KORA486_DECLARE_GET
    HResult Reset(int16_t* errorCode) override;
    HResult get_Filename(BSTR* value) override;
    HResult Stop() override;
    HResult OpenNewFile(const char* filename, int16_t* errorCode) override;
    HResult OpenTemporaryFile(int16_t* errorCode) override;
    HResult OpenExistingOrNewFile(const char* filename, int16_t* errorCode) override;
    HResult GetLevels(float* leftLevel, int16_t* leftOverload, float* rightLevel,
                      int16_t* rightOverload) override;
    HResult StartRecording(int16_t* errorCode) override;
    HResult StartPlayback(int16_t* errorCode) override;
    HResult ShowMixer(int16_t mixerType, int16_t* errorCode) override;
    HResult get_RecordDeviceName(int32_t deviceNumber, BSTR* value) override;
    HResult get_PlaybackDeviceName(int32_t deviceNumber, BSTR* value) override;
    HResult DeleteSamples(int32_t nSamples, int16_t* errorCode) override;
    HResult DeleteTime(double time, int16_t* errorCode) override;
    HResult RePack(int16_t* errorCode) override;
    HResult get_AcmFormat(VARIANT* value) override;
    HResult put_AcmFormat(const VARIANT& value) override;
    HResult ChooseAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                            int16_t* errorCode) override;
    HResult GetAcmFormatAsString(BSTR* outVal, int16_t* errorCode) override;
    HResult GetCurrentFormatAsString(BSTR* outVal, int16_t* errorCode) override;
    HResult ChooseSpecificAcmFormat(int32_t hwndOwner, const char* dialogTitle, int16_t waveFormat,
                                    int16_t* errorCode) override;

    // ISupportErrorInfo: S_OK for IKORA486Ctrl only.
    HResult InterfaceSupportsErrorInfo(const IID& iid) override;

    // IConnectionPointContainer: _IKORA486CtrlEvents and IPropertyNotifySink.
    HResult EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HResult FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

    // IProvideClassInfo2.
    HResult GetClassInfo(ITypeInfo** info) override;
    HResult GetGUID(uint32_t kind, Guid* guid) override;

    // IPersistStreamInit and IPersistStorage: the saved state, and the needs-saving flag that a
    // load clears.
    HResult GetClassID(CLSID* clsid) override;
    HResult IsDirty() override;
    HResult Load(IStream* stream) override;
    HResult Save(IStream* stream, bool clearDirty) override;
    HResult InitNew() override;
    /// The storage's stream "Contents" holds the saved state.
    HResult Load(IStorage* storage) override;
    HResult Save(IStorage* storage, bool sameAsLoad) override;
    HResult InitNew(IStorage* storage) override;
    HResult SaveCompleted(IStorage* storage) override;
    HResult HandsOffStorage() override;

    // ISpecifyPropertyPages: the stock colour page, then KORA486CtrlProp.
    HResult GetPages(CLSID* pages, uint32_t capacity, uint32_t* count) override;
    // IViewObject and IViewObject2: the content aspect only.
    HResult Draw(uint32_t aspect, int32_t index, void* aspectInfo, const void* targetDevice,
                 HDC targetInfo, HDC draw, const RECTL* bounds, const RECTL* windowBounds,
                 bool (*keepDrawing)(uintptr_t), uintptr_t keepDrawingArgument) override;
    HResult SetAdvise(uint32_t aspects, uint32_t flags, IAdviseSink* sink) override;
    HResult GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) override;
    HResult GetExtent(uint32_t aspect, int32_t index, const void* targetDevice,
                      Size* size) override;

    // IOleObject: the extent and the in-place verbs (show, in-place and UI activation).
    HResult DoVerb(int32_t verb, const void* message, IUnknown* site, int32_t index,
                   uintptr_t parent, const Rect* position) override;
    HResult SetExtent(uint32_t aspect, const Size* size) override;
    HResult GetExtent(uint32_t aspect, Size* size) override;

    // IOleWindow and IOleInPlaceObject: the window while active in place.
    HResult GetWindow(uintptr_t* window) override;
    HResult InPlaceDeactivate() override;
    HResult UIDeactivate() override;
    HResult SetObjectRects(const Rect* position, const Rect* clip) override;

private:
    // The object's own unknown: the identity, and the reference count, of an aggregated object.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(Kora486CtrlObject& object) : object_(object) {}
        HResult QueryInterface(const IID& iid, void** object) override;
        uint32_t AddRef() override;
        uint32_t Release() override;

    private:
        Kora486CtrlObject& object_;
    };

    Kora486CtrlObject(SoundDeviceService& devices, IUnknown* outer);
    ~Kora486CtrlObject();

    HResult InnerQueryInterface(const IID& iid, void** object);
    /// The two format descriptions: the text and the error code that `describe` answers.
    HResult GiveFormatText(BSTR* outVal, int16_t* errorCode,
                           int16_t (Kora486Ctrl::*describe)(std::string&));

    // ControlEvents: fired to every sink of _IKORA486CtrlEvents.
    void RecordingStopped(int16_t errorCode) override;
    void PlaybackStopped(int16_t errorCode) override;
    void NewLevelValues(float leftLevel, int16_t leftOverload, float rightLevel,
                        int16_t rightOverload) override;
    void NewVoxState(int16_t voxState) override;
    /// Calls event `id` on every sink with `args` (last argument first).
    void Fire(DISPID id, VARIANT* args, uint32_t count);

    InnerUnknown inner_;
    IUnknown* controlling_;
    ControlExtent extent_;
    bool needsSaving_ = false;
    std::atomic<uint32_t> references_{0};
    // Released after the control has stopped and ended its engine.
    ConnectionPoint events_;
    ConnectionPoint propertyNotify_;
    Kora486Ctrl control_;
};

}  // namespace kora486
