/*
 * Exposes the recording control as a COM object. It answers QueryInterface for its automation,
 * view, in-place, persistence, connection-point and class-info interfaces, and forwards each call
 * to the Kora486Ctrl it owns. Reference counting lives in the inner unknown. Every other interface
 * delegates AddRef, Release and QueryInterface to the controlling unknown, which is the outer
 * object when aggregated and the inner one otherwise. Property and method calls become HResult
 * calls that write through caller pointers and refuse null ones before the control is touched. The
 * control's events come back through SetEventTarget and go out as dispatch calls to the sinks of
 * the event connection point.
 */
#include "surface/Kora486CtrlObject.h"

#include <iterator>
#include <new>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "surface/Kora486TypeInfo.h"
#include "surface/MemberDispatch.h"
#include "surface/ModuleLock.h"

namespace kora486 {

namespace {

// Writes value, converted to the out pointer's type. It answers E_POINTER and writes nothing when
// the caller gave no place, so every getter built on it rejects a null out argument.
template <typename T, typename U>
HResult Give(T* out, U value) {
    if (!out) {
        return E_POINTER;
    }
    *out = static_cast<T>(value);
    return S_OK;
}

// The string getters release what the caller's slot holds: the caller passes an empty one.
HResult GiveReplacing(BSTR* out, const std::string& text) {
    if (!out) {
        return E_POINTER;
    }
    // SysFreeString accepts null, so an empty slot passes. After a failed allocation the slot
    // holds null, not the freed string.
    SysFreeString(*out);
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A method's error code: E_POINTER without a place for it, else the control's answer and S_OK.
template <typename Call>
HResult GiveCode(int16_t* errorCode, Call call) {
    // The control's method runs only after this check, so a call with no error-code slot changes
    // nothing in the control.
    if (!errorCode) {
        return E_POINTER;
    }
    *errorCode = call();
    return S_OK;
}

// A null C string becomes empty, so the control's methods always get a std::string;
// OpenNewFile(nullptr) passes "" on.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace

// Makes one object and answers the interface iid through its inner unknown; the caller's slot is
// cleared first, so every failure leaves it null.
HResult Kora486CtrlObject::Create(SoundDeviceService& devices, IUnknown* outer, const IID& iid,
                                  void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // Under an outer object only IID_IUnknown may be asked for, since the aggregating object must
    // hold the inner, non-delegating unknown.
    if (outer && iid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    Kora486CtrlObject* created = nullptr;
    // Construction makes the control, whose constructor starts the engine and waits for it, so
    // failures there arrive as exceptions.
    try {
        created = new Kora486CtrlObject(devices, outer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // A message queue or the engine's thread could not be made.
        return E_FAIL;
    }
    // The object lives only while someone holds it; a failed QueryInterface frees it again.
    created->inner_.AddRef();
    const HResult result = created->inner_.QueryInterface(iid, object);
    created->inner_.Release();
    return result;
}

// controlling_ is the outer object when aggregated, else this object's own inner unknown; both
// connection points are given it.
Kora486CtrlObject::Kora486CtrlObject(SoundDeviceService& devices, IUnknown* outer)
    : inner_(*this),
      controlling_(outer ? outer : &inner_),
      events_(*controlling_, *this, DIID__IKORA486CtrlEvents),
      propertyNotify_(*controlling_, *this, IID_IPropertyNotifySink),
      control_(devices) {
    // Keeps the module loaded while this object exists; the destructor undoes it.
    LockModule();
    // Events the control dispatches on the host's thread come to this object as its ControlEvents
    // target.
    control_.SetEventTarget(this);
}

Kora486CtrlObject::~Kora486CtrlObject() {
    // Cleared first, so that nothing the control does from here on, its own destruction included,
    // calls back into this object.
    control_.SetEventTarget(nullptr);
    UnlockModule();
}

HResult Kora486CtrlObject::InnerUnknown::QueryInterface(const IID& iid, void** object) {
    return object_.InnerQueryInterface(iid, object);
}

uint32_t Kora486CtrlObject::InnerUnknown::AddRef() {
    // Relaxed order is enough for an increment; the answer is the new count.
    return object_.references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t Kora486CtrlObject::InnerUnknown::Release() {
    // Acquire-release makes every holder's earlier writes visible to the thread that sees zero.
    // That thread deletes the whole object, inner unknown included; left is the count after this
    // release.
    const uint32_t left = object_.references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete &object_;
    }
    return left;
}

// Answers each supported interface as the matching base of this object, AddRef'd. IUnknown alone
// answers the inner unknown, which keeps the object's identity and its count.
HResult Kora486CtrlObject::InnerQueryInterface(const IID& iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown) {
        found = &inner_;
    } else if (iid == IID_IKORA486Ctrl) {
        found = static_cast<IKORA486Ctrl*>(this);
    } else if (iid == IID_IDispatch) {
        // IDispatch, IOleWindow and IPersist are reached through one chosen base, because several
        // bases of this object derive from them and a direct cast would be ambiguous.
        found = static_cast<IDispatch*>(static_cast<IKORA486Ctrl*>(this));
    } else if (iid == IID_IViewObjectEx) {
        found = static_cast<IViewObjectEx*>(this);
    } else if (iid == IID_IViewObject2) {
        found = static_cast<IViewObject2*>(this);
    } else if (iid == IID_IViewObject) {
        found = static_cast<IViewObject*>(this);
    } else if (iid == IID_IOleInPlaceObjectWindowless) {
        found = static_cast<IOleInPlaceObjectWindowless*>(this);
    } else if (iid == IID_IOleInPlaceObject) {
        found = static_cast<IOleInPlaceObject*>(this);
    } else if (iid == IID_IOleWindow) {
        found = static_cast<IOleWindow*>(static_cast<IOleInPlaceObjectWindowless*>(this));
    } else if (iid == IID_IOleInPlaceActiveObject) {
        found = static_cast<IOleInPlaceActiveObject*>(this);
    } else if (iid == IID_IOleControl) {
        found = static_cast<IOleControl*>(this);
    } else if (iid == IID_IOleObject) {
        found = static_cast<IOleObject*>(this);
    } else if (iid == IID_IPersistStreamInit) {
        found = static_cast<IPersistStreamInit*>(this);
    } else if (iid == IID_IPersist) {
        found = static_cast<IPersist*>(static_cast<IPersistStreamInit*>(this));
    } else if (iid == IID_ISupportErrorInfo) {
        found = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
        found = static_cast<IConnectionPointContainer*>(this);
    } else if (iid == IID_ISpecifyPropertyPages) {
        found = static_cast<ISpecifyPropertyPages*>(this);
    } else if (iid == IID_IQuickActivate) {
        found = static_cast<IQuickActivate*>(this);
    } else if (iid == IID_IPersistStorage) {
        found = static_cast<IPersistStorage*>(this);
    } else if (iid == IID_IDataObject) {
        found = static_cast<IDataObject*>(this);
    } else if (iid == IID_IProvideClassInfo) {
        found = static_cast<IProvideClassInfo*>(this);
    } else if (iid == IID_IProvideClassInfo2) {
        found = static_cast<IProvideClassInfo2*>(this);
    }
    *object = found;
    // The slot was written above even when nothing matched, so E_NOINTERFACE leaves it null.
    if (!found) {
        return E_NOINTERFACE;
    }
    // Through a delegating base this AddRef reaches controlling_; for the inner unknown it counts
    // directly.
    found->AddRef();
    return S_OK;
}

// The delegating IUnknown shared by every interface but the inner one. When aggregated,
// QueryInterface sees the outer object's interfaces too.
HResult Kora486CtrlObject::QueryInterface(const IID& iid, void** object) {
    return controlling_->QueryInterface(iid, object);
}

uint32_t Kora486CtrlObject::AddRef() {
    return controlling_->AddRef();
}

uint32_t Kora486CtrlObject::Release() {
    return controlling_->Release();
}

// One type description: the control interface that GetTypeInfo hands out at index 0.
HResult Kora486CtrlObject::GetTypeInfoCount(uint32_t* count) {
    return Give(count, 1);
}

// The shared type description is AddRef'd for the caller, who releases it.
HResult Kora486CtrlObject::GetTypeInfo(uint32_t index, LCID, ITypeInfo** info) {
    if (!info) {
        return E_POINTER;
    }
    *info = nullptr;
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    *info = &Kora486TypeInfo::Control();
    (*info)->AddRef();
    return S_OK;
}

HResult Kora486CtrlObject::GetIDsOfNames(const IID& iid, const char* const* names, uint32_t count,
                                         LCID, DISPID* ids) {
    // IDispatch calls take IID_NULL in this place; any other value is refused before the name
    // table is looked at.
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    return IdsOfNames(Kora486CtrlInterface(), names, count, ids);
}

HResult Kora486CtrlObject::Invoke(DISPID id, const IID& iid, LCID, uint16_t flags,
                                  DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                  uint32_t* argumentError) {
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    // The member table of Kora486CtrlInterface leads the DISPID to this object's matching method,
    // so automation reaches the same methods as direct calls.
    return InvokeMember(Kora486CtrlInterface(), *this, id, flags, params, result, exception,
                        argumentError);
}

#define KORA486_DEFINE_GET(Name, Type)                   \
    HResult Kora486CtrlObject::get_##Name(Type* value) { \
        return Give(value, control_.Name());             \
    }
#define KORA486_DEFINE_GET_PUT(Name, Type)              \
    KORA486_DEFINE_GET(Name, Type)                      \
    HResult Kora486CtrlObject::put_##Name(Type value) { \
        return control_.Put##Name(value);               \
    }
// Each property the list hands to the first macro gets a getter and a setter; each one handed to
// the second gets only a getter. A setter answers the control's HResult, so a refused value comes
// back as DISP_E_EXCEPTION with an error object.
KORA486_PLAIN_PROPERTIES(KORA486_DEFINE_GET_PUT, KORA486_DEFINE_GET)
#undef KORA486_DEFINE_GET_PUT
#undef KORA486_DEFINE_GET

HResult Kora486CtrlObject::Reset(int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.Reset(); });
}

HResult Kora486CtrlObject::OpenTemporaryFile(int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.OpenTemporaryFile(); });
}

HResult Kora486CtrlObject::StartRecording(int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.StartRecording(); });
}

HResult Kora486CtrlObject::StartPlayback(int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.StartPlayback(); });
}

HResult Kora486CtrlObject::RePack(int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.RePack(); });
}

HResult Kora486CtrlObject::get_Filename(BSTR* value) {
    return GiveReplacing(value, control_.Filename());
}

// Stop has no error code to give, so it always answers S_OK.
HResult Kora486CtrlObject::Stop() {
    control_.Stop();
    return S_OK;
}

HResult Kora486CtrlObject::OpenNewFile(const char* filename, int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.OpenNewFile(Text(filename)); });
}

HResult Kora486CtrlObject::OpenExistingOrNewFile(const char* filename, int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.OpenExistingOrNewFile(Text(filename)); });
}

HResult Kora486CtrlObject::GetLevels(float* leftLevel, int16_t* leftOverload, float* rightLevel,
                                     int16_t* rightOverload) {
    // All four places are required; with any of them missing, none is written and the levels are
    // not read.
    if (!leftLevel || !leftOverload || !rightLevel || !rightOverload) {
        return E_POINTER;
    }
    control_.GetLevels(*leftLevel, *leftOverload, *rightLevel, *rightOverload);
    return S_OK;
}

HResult Kora486CtrlObject::ShowMixer(int16_t mixerType, int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.ShowMixer(mixerType); });
}

HResult Kora486CtrlObject::get_RecordDeviceName(int32_t deviceNumber, BSTR* value) {
    return GiveReplacing(value, control_.RecordDeviceName(deviceNumber));
}

HResult Kora486CtrlObject::get_PlaybackDeviceName(int32_t deviceNumber, BSTR* value) {
    return GiveReplacing(value, control_.PlaybackDeviceName(deviceNumber));
}

HResult Kora486CtrlObject::DeleteSamples(int32_t nSamples, int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.DeleteSamples(nSamples); });
}

HResult Kora486CtrlObject::DeleteTime(double time, int16_t* errorCode) {
    return GiveCode(errorCode, [&] { return control_.DeleteTime(time); });
}

HResult Kora486CtrlObject::get_AcmFormat(VARIANT* value) {
    if (!value) {
        return S_OK;
    }
    const std::vector<uint8_t>& format = control_.AcmFormat();
    // No format is one byte 0.
    static constexpr uint8_t NoFormat[1] = {0};
    // A host that writes this one byte back has it ignored, as PutAcmFormat ignores fewer than 18
    // bytes, so reading and then writing an unset format changes nothing.
    return InitVariantFromBytes(
        format.empty() ? std::span<const uint8_t>(NoFormat) : std::span<const uint8_t>(format),
        value);
}

HResult Kora486CtrlObject::put_AcmFormat(const VARIANT& value) {
    // The variant is handed on as it is; the control checks its type and dimensions.
    return control_.PutAcmFormat(value);
}

HResult Kora486CtrlObject::ChooseAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                           int16_t* errorCode) {
    return GiveCode(errorCode,
                    [&] { return control_.ChooseAcmFormat(hwndOwner, Text(dialogTitle)); });
}

HResult Kora486CtrlObject::ChooseSpecificAcmFormat(int32_t hwndOwner, const char* dialogTitle,
                                                   int16_t waveFormat, int16_t* errorCode) {
    return GiveCode(errorCode, [&] {
        return control_.ChooseSpecificAcmFormat(hwndOwner, Text(dialogTitle), waveFormat);
    });
}

HResult Kora486CtrlObject::GetAcmFormatAsString(BSTR* outVal, int16_t* errorCode) {
    return GiveFormatText(outVal, errorCode, &Kora486Ctrl::GetAcmFormatAsString);
}

HResult Kora486CtrlObject::GetCurrentFormatAsString(BSTR* outVal, int16_t* errorCode) {
    return GiveFormatText(outVal, errorCode, &Kora486Ctrl::GetCurrentFormatAsString);
}

HResult Kora486CtrlObject::GiveFormatText(BSTR* outVal, int16_t* errorCode,
                                          int16_t (Kora486Ctrl::*describe)(std::string&)) {
    // Both places are required. A missing one is refused through the error object
    // (DISP_E_EXCEPTION), not E_POINTER, and the describe method is not called.
    if (!outVal || !errorCode) {
        return control_.ReportPropertyError("All parameters are mandatory");
    }
    std::string text;
    *errorCode = (control_.*describe)(text);
    *outVal = SysAllocString(text);
    // The error code is already written, so even on E_OUTOFMEMORY it holds the describe method's
    // answer, e.g. 7 when no file is open.
    return *outVal ? S_OK : E_OUTOFMEMORY;
}

// Only IKORA486Ctrl calls set error objects, the ones ReportPropertyError makes; callers of other
// interfaces learn not to look for one.
HResult Kora486CtrlObject::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == IID_IKORA486Ctrl ? S_OK : S_FALSE;
}

HResult Kora486CtrlObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points) {
        *points = nullptr;
    }
    // Connection points are found only by interface; no enumerator is offered, and the caller's
    // slot is cleared.
    return E_NOTIMPL;
}

HResult Kora486CtrlObject::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    if (!point) {
        return E_POINTER;
    }
    *point = nullptr;
    // Two points are offered: the event interface, whose sinks Fire calls, and property-change
    // notifications. The one handed out is AddRef'd for the caller.
    if (iid == DIID__IKORA486CtrlEvents) {
        *point = &events_;
    } else if (iid == IID_IPropertyNotifySink) {
        *point = &propertyNotify_;
    } else {
        return CONNECT_E_NOCONNECTION;
    }
    (*point)->AddRef();
    return S_OK;
}

HResult Kora486CtrlObject::GetClassInfo(ITypeInfo** info) {
    if (!info) {
        return E_POINTER;
    }
    *info = &Kora486TypeInfo::Class();
    (*info)->AddRef();
    return S_OK;
}

HResult Kora486CtrlObject::GetGUID(uint32_t kind, Guid* guid) {
    if (!guid) {
        return E_POINTER;
    }
    // Only the default source dispatch IID is known; any other kind clears the GUID and answers
    // E_INVALIDARG.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = DIID__IKORA486CtrlEvents;
    return S_OK;
}

HResult Kora486CtrlObject::GetClassID(CLSID* clsid) {
    if (!clsid) {
        return E_POINTER;
    }
    *clsid = CLSID_KORA486Ctrl;
    return S_OK;
}

HResult Kora486CtrlObject::IsDirty() {
    // needsSaving_ is cleared by a successful stream Load; Save leaves it as it is, whatever
    // clearDirty says.
    return needsSaving_ ? S_OK : S_FALSE;
}

HResult Kora486CtrlObject::Load(IStream* stream) {
    if (!stream) {
        return E_POINTER;
    }
    // The state is read through this object's own IKORA486Ctrl interface together with extent_;
    // needsSaving_ stays as it was when loading fails.
    const HResult hr = LoadControlState(*static_cast<IKORA486Ctrl*>(this), extent_, *stream);
    if (Succeeded(hr)) {
        needsSaving_ = false;
    }
    return hr;
}

HResult Kora486CtrlObject::Save(IStream* stream, bool /*clearDirty*/) {
    if (!stream) {
        return E_POINTER;
    }
    return SaveControlState(*static_cast<IKORA486Ctrl*>(this), extent_, *stream);
}

HResult Kora486CtrlObject::InitNew() {
    return S_OK;  // the construction defaults stand
}

HResult Kora486CtrlObject::Load(IStorage* storage) {
    if (!storage) {
        return E_POINTER;
    }
    ComPtr<IStream> contents;
    // The state sits in a stream named Contents inside the storage; streams of a storage must be
    // opened share-exclusive.
    const HResult hr =
        storage->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents.Put());
    return Failed(hr) ? hr : Load(contents.Get());
}

HResult Kora486CtrlObject::Save(IStorage* storage, bool /*sameAsLoad*/) {
    if (!storage) {
        return E_POINTER;
    }
    ComPtr<IStream> contents;
    // STGM_CREATE replaces a Contents stream left by an earlier save.
    const HResult hr = storage->CreateStream(
        "Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, contents.Put());
    return Failed(hr) ? hr : Save(contents.Get(), true);
}

// No storage is kept: Load and Save open their stream each time, so a new storage, a finished save
// or a hand-off asks nothing of this object.
HResult Kora486CtrlObject::InitNew(IStorage*) {
    return S_OK;
}

HResult Kora486CtrlObject::SaveCompleted(IStorage*) {
    return S_OK;
}

HResult Kora486CtrlObject::HandsOffStorage() {
    return S_OK;
}

HResult Kora486CtrlObject::GetPages(CLSID* pages, uint32_t capacity, uint32_t* count) {
    // A count is always needed; pages are needed only when there is room to fill.
    if (!count || (capacity > 0 && !pages)) {
        return E_POINTER;
    }
    const CLSID ours[] = {CLSID_StockColorPage, CLSID_KORA486CtrlProp};
    *count = static_cast<uint32_t>(std::size(ours));
    // count always reports both pages, but the copy takes only what fits. Capacity 1 writes the
    // stock color page and still answers count 2, so a caller can ask with capacity 0 first.
    for (uint32_t i = 0; i < capacity && i < *count; ++i) {
        pages[i] = ours[i];
    }
    return S_OK;
}

HResult Kora486CtrlObject::Draw(uint32_t aspect, int32_t, void*, const void*, HDC, HDC draw,
                                const RECTL* bounds, const RECTL*, bool (*)(uintptr_t), uintptr_t) {
    // Only the content aspect is drawn, into draw within bounds; the other device context, the
    // target details and the continue callback are not used.
    if (aspect != DVASPECT_CONTENT) {
        return DV_E_DVASPECT;
    }
    if (!draw || !bounds) {
        return E_INVALIDARG;
    }
    return control_.View().Draw(*draw, *bounds);
}

HResult Kora486CtrlObject::SetAdvise(uint32_t aspects, uint32_t flags, IAdviseSink* sink) {
    // The view keeps the sink with its aspects and flags; GetAdvise answers them.
    control_.View().SetAdvise(sink, aspects, flags);
    return S_OK;
}

HResult Kora486CtrlObject::GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) {
    const MeterView& view = control_.View();
    if (aspects) {
        *aspects = view.AdviseAspects();
    }
    if (flags) {
        *flags = view.AdviseFlags();
    }
    if (sink) {
        *sink = view.AdviseSink();
        // The sink handed out is AddRef'd, because the caller owns a reference to what it gets.
        if (*sink) {
            (*sink)->AddRef();
        }
    }
    return S_OK;
}

HResult Kora486CtrlObject::GetExtent(uint32_t aspect, int32_t, const void*, Size* size) {
    // The device and target details are ignored; the extent is the same for every device.
    return GetExtent(aspect, size);
}

HResult Kora486CtrlObject::DoVerb(int32_t verb, const void*, IUnknown*, int32_t, uintptr_t parent,
                                  const Rect* position) {
    // Show, in-place activation and UI activation all activate in place. The last argument asks
    // for UI activation for every one of them but OLEIVERB_INPLACEACTIVATE.
    switch (verb) {
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            // Window handles are 32 bits; a wider number names no window.
            if (parent > UINT32_MAX) {
                return E_INVALIDARG;
            }
            return control_.View().ActivateInPlace(static_cast<WindowHandle>(parent), position,
                                                   verb != OLEIVERB_INPLACEACTIVATE);
        default:
            // A positive verb is not one this object offers; zero and the other negative verbs are
            // not carried out.
            return verb > 0 ? OLEOBJ_E_INVALIDVERB : E_NOTIMPL;
    }
}

HResult Kora486CtrlObject::SetExtent(uint32_t aspect, const Size* size) {
    if (aspect != DVASPECT_CONTENT) {
        return DV_E_DVASPECT;
    }
    if (!size) {
        return E_POINTER;
    }
    return control_.View().SetExtent(*size);
}

HResult Kora486CtrlObject::GetExtent(uint32_t aspect, Size* size) {
    if (aspect != DVASPECT_CONTENT) {
        return DV_E_DVASPECT;
    }
    if (!size) {
        return E_POINTER;
    }
    *size = control_.View().Extent();
    return S_OK;
}

HResult Kora486CtrlObject::GetWindow(uintptr_t* window) {
    if (!window) {
        return E_POINTER;
    }
    *window = control_.View().Window();
    // A zero window means the view has none now, e.g. before in-place activation, so the host gets
    // E_FAIL.
    return *window != 0 ? S_OK : E_FAIL;
}

HResult Kora486CtrlObject::InPlaceDeactivate() {
    control_.View().DeactivateInPlace();
    return S_OK;
}

HResult Kora486CtrlObject::UIDeactivate() {
    control_.View().DeactivateUI();
    return S_OK;
}

HResult Kora486CtrlObject::SetObjectRects(const Rect* position, const Rect*) {
    if (!position) {
        return E_INVALIDARG;
    }
    // Only the position counts; the clip rectangle is ignored.
    return control_.View().SetPosition(*position);
}

void Kora486CtrlObject::RecordingStopped(int16_t errorCode) {
    VARIANT args[1];
    // The event's one argument goes as a 16-bit integer variant.
    args[0].vt = VT_I2;
    args[0].iVal = errorCode;
    Fire(DISPID_RecordingStopped, args, 1);
}

void Kora486CtrlObject::PlaybackStopped(int16_t errorCode) {
    VARIANT args[1];
    args[0].vt = VT_I2;
    args[0].iVal = errorCode;
    Fire(DISPID_PlaybackStopped, args, 1);
}

void Kora486CtrlObject::NewLevelValues(float leftLevel, int16_t leftOverload, float rightLevel,
                                       int16_t rightOverload) {
    // Last argument first.
    VARIANT args[4];
    args[0].vt = VT_I2;
    args[0].iVal = rightOverload;
    args[1].vt = VT_R4;
    args[1].fltVal = rightLevel;
    args[2].vt = VT_I2;
    args[2].iVal = leftOverload;
    args[3].vt = VT_R4;
    args[3].fltVal = leftLevel;
    Fire(DISPID_NewLevelValues, args, 4);
}

void Kora486CtrlObject::NewVoxState(int16_t voxState) {
    VARIANT args[1];
    args[0].vt = VT_I2;
    args[0].iVal = voxState;
    Fire(DISPID_NewVoxState, args, 1);
}

// events_ is the point FindConnectionPoint hands out for the event interface, so the sinks advised
// there receive the call.
void Kora486CtrlObject::Fire(DISPID id, VARIANT* args, uint32_t count) {
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    // A sink may release the host's last reference while it is called; the object stays until
    // every sink has had the event.
    controlling_->AddRef();
    events_.FireInvoke(id, &params);
    controlling_->Release();
}

}  // namespace kora486
