#pragma once

#include <atomic>
#include <cstdint>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/OleControl.h"
#include "sound/SoundDeviceService.h"
#include "surface/ControlEvents.h"
#include "surface/Kora486Ctrl.h"

namespace kora486 {

/// The recording control as a COM object: IKORA486Ctrl by vtable and by IDispatch over the
/// member table, error information, the two connection points, class information, and the OLE
/// control interfaces (which answer E_NOTIMPL until their work arrives). It fires the control's
/// events to the sinks of _IKORA486CtrlEvents. It may live inside an outer object (aggregation).
/// Apartment-threaded: call it, and release its last reference, on the thread that created it.
class Kora486CtrlObject final : public IKORA486Ctrl,
                                public IViewObjectEx,
                                public IOleInPlaceObjectWindowless,
                                public IOleInPlaceActiveObject,
                                public IOleControl,
                                public IOleObject,
                                public IPersistStreamInit,
                                public ISupportErrorInfo,
                                public IConnectionPointContainer,
                                public ISpecifyPropertyPages,
                                public IQuickActivate,
                                public IPersistStorage,
                                public IDataObject,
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

    // IKORA486Ctrl.
    HResult get_BackColor(OLE_COLOR* value) override;
    HResult put_BackColor(OLE_COLOR value) override;
    HResult get_LowColor(OLE_COLOR* value) override;
    HResult put_LowColor(OLE_COLOR value) override;
    HResult get_MidColor(OLE_COLOR* value) override;
    HResult put_MidColor(OLE_COLOR value) override;
    HResult get_HighColor(OLE_COLOR* value) override;
    HResult put_HighColor(OLE_COLOR value) override;
    HResult get_NumSegments(int16_t* value) override;
    HResult put_NumSegments(int16_t value) override;
    HResult get_Orientation(int16_t* value) override;
    HResult put_Orientation(int16_t value) override;
    HResult get_SampleRate(int32_t* value) override;
    HResult put_SampleRate(int32_t value) override;
    HResult get_BitsPerSample(int16_t* value) override;
    HResult put_BitsPerSample(int16_t value) override;
    HResult get_NumChannels(int16_t* value) override;
    HResult put_NumChannels(int16_t value) override;
    HResult get_Style(int16_t* value) override;
    HResult put_Style(int16_t value) override;
    HResult get_Status(int16_t* value) override;
    HResult Reset(int16_t* errorCode) override;
    HResult get_Filename(BSTR* value) override;
    HResult get_TemporaryFile(int16_t* value) override;
    HResult put_TemporaryFile(int16_t value) override;
    HResult Stop() override;
    HResult OpenNewFile(const char* filename, int16_t* errorCode) override;
    HResult OpenTemporaryFile(int16_t* errorCode) override;
    HResult OpenExistingOrNewFile(const char* filename, int16_t* errorCode) override;
    HResult get_NumSamples(int32_t* value) override;
    HResult get_Paused(int16_t* value) override;
    HResult put_Paused(int16_t value) override;
    HResult get_CurrentSamplePosition(int32_t* value) override;
    HResult put_CurrentSamplePosition(int32_t value) override;
    HResult GetLevels(float* leftLevel, int16_t* leftOverload, float* rightLevel,
                      int16_t* rightOverload) override;
    HResult StartRecording(int16_t* errorCode) override;
    HResult StartPlayback(int16_t* errorCode) override;
    HResult get_LastError(int16_t* value) override;
    HResult get_CurrentTimePosition(double* seconds) override;
    HResult put_CurrentTimePosition(double seconds) override;
    HResult get_TotalTime(double* seconds) override;
    HResult ShowMixer(int16_t mixerType, int16_t* errorCode) override;
    HResult get_PreToneDuration(float* seconds) override;
    HResult put_PreToneDuration(float seconds) override;
    HResult get_PostToneDuration(float* seconds) override;
    HResult put_PostToneDuration(float seconds) override;
    HResult get_RecordLimit(int32_t* frames) override;
    HResult put_RecordLimit(int32_t frames) override;
    HResult get_RecordTimeLimit(double* seconds) override;
    HResult put_RecordTimeLimit(double seconds) override;
    HResult get_NRecordDevices(int32_t* value) override;
    HResult get_NPlaybackDevices(int32_t* value) override;
    HResult get_RecordDeviceName(int32_t deviceNumber, BSTR* value) override;
    HResult get_PlaybackDeviceName(int32_t deviceNumber, BSTR* value) override;
    HResult get_RecordDevice(int32_t* value) override;
    HResult put_RecordDevice(int32_t value) override;
    HResult get_PlaybackDevice(int32_t* value) override;
    HResult put_PlaybackDevice(int32_t value) override;
    HResult get_Insert(int16_t* value) override;
    HResult put_Insert(int16_t value) override;
    HResult DeleteSamples(int32_t nSamples, int16_t* errorCode) override;
    HResult DeleteTime(double time, int16_t* errorCode) override;
    HResult RePack(int16_t* errorCode) override;
    HResult get_AcmFormat(VARIANT* value) override;
    HResult put_AcmFormat(const VARIANT& value) override;
    HResult ChooseAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                            int16_t* errorCode) override;
    HResult GetAcmFormatAsString(BSTR* outVal, int16_t* errorCode) override;
    HResult GetCurrentFormatAsString(BSTR* outVal, int16_t* errorCode) override;
    HResult get_VoxChannel(int16_t* value) override;
    HResult put_VoxChannel(int16_t value) override;
    HResult get_VoxStartLevel(float* decibels) override;
    HResult put_VoxStartLevel(float decibels) override;
    HResult get_VoxStopLevel(float* decibels) override;
    HResult put_VoxStopLevel(float decibels) override;
    HResult get_VoxPaused(int16_t* value) override;
    HResult get_VoxTime(int16_t* tenths) override;
    HResult put_VoxTime(int16_t tenths) override;
    HResult get_PlayOnly(int16_t* value) override;
    HResult put_PlayOnly(int16_t value) override;
    HResult ChooseSpecificAcmFormat(int32_t hwndOwner, const char* dialogTitle, int16_t waveFormat,
                                    int16_t* errorCode) override;
    HResult get_DataOnly(int16_t* value) override;
    HResult put_DataOnly(int16_t value) override;

    // ISupportErrorInfo: S_OK for IKORA486Ctrl only.
    HResult InterfaceSupportsErrorInfo(const IID& iid) override;

    // IConnectionPointContainer: _IKORA486CtrlEvents and IPropertyNotifySink.
    HResult EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HResult FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

    // IProvideClassInfo2.
    HResult GetClassInfo(ITypeInfo** info) override;
    HResult GetGUID(uint32_t kind, Guid* guid) override;

    // The OLE control interfaces: E_NOTIMPL until persistence, the property page, in-place
    // activation and drawing arrive.
    HResult GetClassID(CLSID* clsid) override;
    HResult IsDirty() override;
    HResult InitNew() override;
    HResult HandsOffStorage() override;
    HResult GetWindow(uintptr_t* window) override;
    HResult ContextSensitiveHelp(bool enterMode) override;
    HResult InPlaceDeactivate() override;
    HResult UIDeactivate() override;
    HResult ReactivateAndUndo() override;
    HResult OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                            intptr_t* result) override;
    HResult OnFrameWindowActivate(bool activate) override;
    HResult OnDocWindowActivate(bool activate) override;
    HResult EnableModeless(bool enable) override;
    HResult OnAmbientPropertyChange(int32_t dispid) override;
    HResult FreezeEvents(bool freeze) override;
    HResult Close(uint32_t saveOption) override;
    HResult GetUserClassID(CLSID* clsid) override;
    HResult GetMiscStatus(uint32_t aspect, uint32_t* status) override;
    HResult Unfreeze(uint32_t freeze) override;
    HResult GetExtent(uint32_t aspect, int32_t* width, int32_t* height) override;
    HResult GetViewStatus(uint32_t* status) override;
    HResult GetPages(CLSID* pages, uint32_t capacity, uint32_t* count) override;
    HResult SetContentExtent(int32_t width, int32_t height) override;
    HResult GetContentExtent(int32_t* width, int32_t* height) override;
    HResult QueryGetData(uint32_t format) override;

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
    std::atomic<uint32_t> references_{0};
    // Released after the control has stopped and ended its engine.
    ConnectionPoint events_;
    ConnectionPoint propertyNotify_;
    Kora486Ctrl control_;
};

}  // namespace kora486
