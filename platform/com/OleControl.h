#pragma once

// The OLE control interfaces a control answers for in-place activation, drawing, persistence and
// its property pages, each with COM's identifier. They are narrow for now: only what a host can
// ask without windows, storages or drawing surfaces, which arrive with the work that needs them.

#include <cstdint>

#include "platform/com/Storage.h"
#include "platform/com/Unknown.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Geometry.h"

namespace kora486 {

inline constexpr Guid IID_IPersist{
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IPersistStreamInit{
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr Guid IID_IPersistStorage{
    0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IOleWindow{
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IOleInPlaceObject{
    0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IOleInPlaceObjectWindowless{
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
inline constexpr Guid IID_IOleInPlaceActiveObject{
    0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IOleControl{
    0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IOleObject{
    0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IViewObject{
    0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IViewObject2{
    0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IViewObjectEx{
    0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
inline constexpr Guid IID_IAdviseSink{
    0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_ISpecifyPropertyPages{
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IQuickActivate{
    0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
inline constexpr Guid IID_IDataObject{
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// An object that can say its class.
class IPersist : public IUnknown {
public:
    virtual HResult GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

/// Saved state in a stream.
class IPersistStreamInit : public IPersist {
public:
    /// S_OK when changed since the last load, else S_FALSE.
    virtual HResult IsDirty() = 0;
    /// Reads the saved state from the stream's position.
    virtual HResult Load(IStream* stream) = 0;
    /// Writes the saved state at the stream's position.
    virtual HResult Save(IStream* stream, bool clearDirty) = 0;
    virtual HResult GetSizeMax(uint64_t* size) = 0;
    virtual HResult InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

/// Saved state in a storage.
class IPersistStorage : public IPersist {
public:
    virtual HResult IsDirty() = 0;
    virtual HResult InitNew(IStorage* storage) = 0;
    virtual HResult Load(IStorage* storage) = 0;
    virtual HResult Save(IStorage* storage, bool sameAsLoad) = 0;
    virtual HResult SaveCompleted(IStorage* storage) = 0;
    virtual HResult HandsOffStorage() = 0;

protected:
    ~IPersistStorage() = default;
};

/// An object with a window of its own.
class IOleWindow : public IUnknown {
public:
    virtual HResult GetWindow(uintptr_t* window) = 0;
    virtual HResult ContextSensitiveHelp(bool enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

/// An object active in place in its container's window.
class IOleInPlaceObject : public IOleWindow {
public:
    /// Leaves in-place activation: the object's window goes.
    virtual HResult InPlaceDeactivate() = 0;
    virtual HResult UIDeactivate() = 0;
    /// Moves the object's window to `position` in the container's window; `clip` is the part
    /// the container shows (the object shows it all).
    virtual HResult SetObjectRects(const Rect* position, const Rect* clip) = 0;
    virtual HResult ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

/// An in-place object that could take its container's window messages.
class IOleInPlaceObjectWindowless : public IOleInPlaceObject {
public:
    virtual HResult OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                    intptr_t* result) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};

/// The in-place object's side of its container's frame.
class IOleInPlaceActiveObject : public IOleWindow {
public:
    virtual HResult OnFrameWindowActivate(bool activate) = 0;
    virtual HResult OnDocWindowActivate(bool activate) = 0;
    virtual HResult EnableModeless(bool enable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};

/// A control's dealings with its container: ambient properties and frozen events.
class IOleControl : public IUnknown {
public:
    virtual HResult OnAmbientPropertyChange(int32_t dispid) = 0;
    virtual HResult FreezeEvents(bool freeze) = 0;

protected:
    ~IOleControl() = default;
};

/// An embedded object.
class IOleObject : public IUnknown {
public:
    virtual HResult Close(uint32_t saveOption) = 0;
    /// Carries out `verb`. The in-place verbs make the object's window a child of `parent` at
    /// `position` (in the parent's client area); the message, the site and `index` are not
    /// needed here.
    virtual HResult DoVerb(int32_t verb, const void* message, IUnknown* site, int32_t index,
                           uintptr_t parent, const Rect* position) = 0;
    virtual HResult GetUserClassID(CLSID* clsid) = 0;
    /// The object's size in HIMETRIC.
    virtual HResult SetExtent(uint32_t aspect, const Size* size) = 0;
    virtual HResult GetExtent(uint32_t aspect, Size* size) = 0;
    virtual HResult GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;

protected:
    ~IOleObject() = default;
};

/// The aspect of an object that is drawn: its content, as it looks in place.
inline constexpr uint32_t DVASPECT_CONTENT = 1;

/// The verbs of IOleObject::DoVerb that activate an object where it lies in its container.
inline constexpr int32_t OLEIVERB_SHOW = -1;
inline constexpr int32_t OLEIVERB_UIACTIVATE = -4;
inline constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;

/// The object does not draw or size that aspect.
inline constexpr HResult DV_E_DVASPECT = static_cast<HResult>(0x8004006Bu);
/// The object has no verb of that number.
inline constexpr HResult OLEOBJ_E_INVALIDVERB = static_cast<HResult>(0x80040181u);

/// Hears that an object's view changed, so that a host that draws it draws it again.
class IAdviseSink : public IUnknown {
public:
    virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;

protected:
    ~IAdviseSink() = default;
};

/// An object that draws itself.
class IViewObject : public IUnknown {
public:
    /// Draws `aspect` into `draw` within `bounds`, in `draw`'s logical coordinates. The target
    /// device, its information context, `windowBounds` (for metafiles) and the callback that
    /// could cut a long drawing short are not needed here.
    virtual HResult Draw(uint32_t aspect, int32_t index, void* aspectInfo, const void* targetDevice,
                         HDC targetInfo, HDC draw, const RECTL* bounds, const RECTL* windowBounds,
                         bool (*keepDrawing)(uintptr_t), uintptr_t keepDrawingArgument) = 0;
    virtual HResult Unfreeze(uint32_t freeze) = 0;
    /// Tells `sink` (null: nobody) when the view of `aspects` changes.
    virtual HResult SetAdvise(uint32_t aspects, uint32_t flags, IAdviseSink* sink) = 0;
    /// The sink, with a reference the caller releases, and what SetAdvise gave with it.
    virtual HResult GetAdvise(uint32_t* aspects, uint32_t* flags, IAdviseSink** sink) = 0;

protected:
    ~IViewObject() = default;
};

class IViewObject2 : public IViewObject {
public:
    /// The drawn extent in HIMETRIC.
    virtual HResult GetExtent(uint32_t aspect, int32_t index, const void* targetDevice,
                              Size* size) = 0;

protected:
    ~IViewObject2() = default;
};

class IViewObjectEx : public IViewObject2 {
public:
    virtual HResult GetViewStatus(uint32_t* status) = 0;

protected:
    ~IViewObjectEx() = default;
};

/// The system's standard colour property page.
inline constexpr Guid CLSID_StockColorPage{
    0x7EBDAAE1, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};

/// Names the property pages that edit the object.
class ISpecifyPropertyPages : public IUnknown {
public:
    /// At most `capacity` page classes into `pages`; their number in `count`.
    virtual HResult GetPages(CLSID* pages, uint32_t capacity, uint32_t* count) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

/// Activation in one call.
class IQuickActivate : public IUnknown {
public:
    virtual HResult SetContentExtent(int32_t width, int32_t height) = 0;
    virtual HResult GetContentExtent(int32_t* width, int32_t* height) = 0;

protected:
    ~IQuickActivate() = default;
};

/// Data the object offers in clipboard formats.
class IDataObject : public IUnknown {
public:
    virtual HResult QueryGetData(uint32_t format) = 0;

protected:
    ~IDataObject() = default;
};

/// The OLE control interfaces with every method answering E_NOTIMPL, for a control to derive from
/// and override what it does implement. IUnknown is left to the control.
class NotImplementedOleControl : public IViewObjectEx,
                                 public IOleInPlaceObjectWindowless,
                                 public IOleInPlaceActiveObject,
                                 public IOleControl,
                                 public IOleObject,
                                 public IPersistStreamInit,
                                 public ISpecifyPropertyPages,
                                 public IQuickActivate,
                                 public IPersistStorage,
                                 public IDataObject {
public:
    // IPersist, IPersistStreamInit and IPersistStorage.
    HResult GetClassID(CLSID*) override { return E_NOTIMPL; }
    HResult IsDirty() override { return E_NOTIMPL; }
    HResult Load(IStream*) override { return E_NOTIMPL; }
    HResult Save(IStream*, bool) override { return E_NOTIMPL; }
    HResult GetSizeMax(uint64_t*) override { return E_NOTIMPL; }
    HResult InitNew() override { return E_NOTIMPL; }
    HResult InitNew(IStorage*) override { return E_NOTIMPL; }
    HResult Load(IStorage*) override { return E_NOTIMPL; }
    HResult Save(IStorage*, bool) override { return E_NOTIMPL; }
    HResult SaveCompleted(IStorage*) override { return E_NOTIMPL; }
    HResult HandsOffStorage() override { return E_NOTIMPL; }
    // IOleWindow, IOleInPlaceObject(Windowless) and IOleInPlaceActiveObject.
    HResult GetWindow(uintptr_t*) override { return E_NOTIMPL; }
    HResult ContextSensitiveHelp(bool) override { return E_NOTIMPL; }
    HResult InPlaceDeactivate() override { return E_NOTIMPL; }
    HResult UIDeactivate() override { return E_NOTIMPL; }
    HResult SetObjectRects(const Rect*, const Rect*) override { return E_NOTIMPL; }
    HResult ReactivateAndUndo() override { return E_NOTIMPL; }
    HResult OnWindowMessage(uint32_t, uintptr_t, intptr_t, intptr_t*) override { return E_NOTIMPL; }
    HResult OnFrameWindowActivate(bool) override { return E_NOTIMPL; }
    HResult OnDocWindowActivate(bool) override { return E_NOTIMPL; }
    HResult EnableModeless(bool) override { return E_NOTIMPL; }
    // IOleControl and IOleObject.
    HResult OnAmbientPropertyChange(int32_t) override { return E_NOTIMPL; }
    HResult FreezeEvents(bool) override { return E_NOTIMPL; }
    HResult Close(uint32_t) override { return E_NOTIMPL; }
    HResult DoVerb(int32_t, const void*, IUnknown*, int32_t, uintptr_t, const Rect*) override {
        return E_NOTIMPL;
    }
    HResult GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    HResult SetExtent(uint32_t, const Size*) override { return E_NOTIMPL; }
    HResult GetExtent(uint32_t, Size*) override { return E_NOTIMPL; }
    HResult GetMiscStatus(uint32_t, uint32_t*) override { return E_NOTIMPL; }
    // IViewObject, IViewObject2 and IViewObjectEx.
    HResult Draw(uint32_t, int32_t, void*, const void*, HDC, HDC, const RECTL*, const RECTL*,
                 bool (*)(uintptr_t), uintptr_t) override {
        return E_NOTIMPL;
    }
    HResult Unfreeze(uint32_t) override { return E_NOTIMPL; }
    HResult SetAdvise(uint32_t, uint32_t, IAdviseSink*) override { return E_NOTIMPL; }
    HResult GetAdvise(uint32_t*, uint32_t*, IAdviseSink**) override { return E_NOTIMPL; }
    HResult GetExtent(uint32_t, int32_t, const void*, Size*) override { return E_NOTIMPL; }
    HResult GetViewStatus(uint32_t*) override { return E_NOTIMPL; }
    // ISpecifyPropertyPages, IQuickActivate and IDataObject.
    HResult GetPages(CLSID*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HResult SetContentExtent(int32_t, int32_t) override { return E_NOTIMPL; }
    HResult GetContentExtent(int32_t*, int32_t*) override { return E_NOTIMPL; }
    HResult QueryGetData(uint32_t) override { return E_NOTIMPL; }

protected:
    ~NotImplementedOleControl() = default;
};

}  // namespace kora486
