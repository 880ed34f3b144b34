/*
 * Makes the recording control through the class registry by its ProgID, loads a fixed design state
 * into it, subscribes a dispatch sink to its event connection point, and feeds the thread's wake
 * descriptors into Qt's event loop. When the class is unknown, the library found beside the
 * program is registered and creation is tried exactly once more. Create must succeed before
 * Activate, which places the control in a host window and watches the descriptors again. Surface
 * copies the control window's pixels. The sink turns the two stop events into the owner's signals,
 * and the destructor tears the pieces down one by one.
 */
#include "app/host/HostedControl.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "platform/com/ClassRegistry.h"
#include "platform/com/ConnectionPoints.h"
#include "platform/com/OleControl.h"
#include "platform/com/Storage.h"
#include "platform/files/LittleEndian.h"
#include "platform/messaging/ThreadWindows.h"

namespace sonvale {

using namespace kora486;

namespace {

// CreateByProgId resolves this to a CLSID, and the creation error text names it.
constexpr const char* ProgId = "KORA486.KORA486Ctrl";

// Where an installation keeps the control library beside the program: the one KORA486_LIBRARY
// names, else the build tree's control/ folder, or lib/ of an installed prefix.
std::vector<std::string> LibrariesBesideProgram() {
    std::vector<std::string> paths;
    // An empty variable counts as unset. When set, it comes first, so it wins over every folder
    // guess.
    if (const QByteArray named = qgetenv("KORA486_LIBRARY"); !named.isEmpty()) {
        paths.push_back(named.toStdString());
    }
    const QDir program(QCoreApplication::applicationDirPath());
    // Paths are joined to the program's folder without normalising. A program in /opt/s/bin gives
    // /opt/s/bin/../control/libkora486.so.
    for (const char* beside :
         {"../control/libkora486.so", "../lib/libkora486.so", "libkora486.so"}) {
        paths.push_back(program.filePath(beside).toStdString());
    }
    return paths;
}

// Registers the library beside the program, as its installer would; false when there is none
// or its registration failed.
bool RegisterLibraryBesideProgram(std::string* error) {
    // Only the first path that exists is used. Its load or registration result is final, and later
    // paths are not tried.
    for (const std::string& path : LibrariesBesideProgram()) {
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            continue;
        }
        // RTLD_NOW resolves every symbol now, so a missing dependency fails here with dlerror's
        // text instead of at a later call.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            *error = "cannot load " + path + ": " + dlerror();
            return false;
        }
        using Register = HResult (*)();
        const auto registerServer = reinterpret_cast<Register>(dlsym(library, "DllRegisterServer"));
        // A library without the DllRegisterServer export counts as a failed registration with
        // E_FAIL.
        const HResult hr = registerServer ? registerServer() : E_FAIL;
        // The handle is dropped straight after registering. Creation afterwards goes through the
        // class registry, not through this handle.
        dlclose(library);
        if (Failed(hr)) {
            *error = "registering " + path + " failed with " + HResultText(hr);
            return false;
        }
        return true;
    }
    *error = "the control library is not installed beside the program";
    return false;
}

// A failed ProgID lookup, such as CO_E_CLASSSTRING, is returned unchanged so that Create can
// recognise it and register.
HResult CreateByProgId(IKORA486Ctrl** ctrl) {
    CLSID clsid{};
    const HResult hr = CLSIDFromProgID(ProgId, &clsid);
    if (Failed(hr)) {
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKORA486Ctrl,
                            reinterpret_cast<void**>(ctrl));
}

}  // namespace

// Each value is little-endian: u32 writes four bytes, low byte first, and record writes a two-byte
// VARTYPE and then `bytes` value bytes. The total is 12 + 4×6 + 5×4 + 6 + 2×6 + 10 = 84.
std::vector<uint8_t> MainWindowDesignState() {
    std::vector<uint8_t> state;
    const auto u32 = [&state](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            state.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const auto record = [&state](VARTYPE type, uint64_t value, int bytes) {
        state.push_back(static_cast<uint8_t>(type));
        state.push_back(static_cast<uint8_t>(type >> 8));
        for (int i = 0; i < bytes; ++i) {
            state.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    u32(0x0300);
    // 240 px / 96 dpi = 2.5 in = 63.5 mm = 6350 hundredths of a millimetre. 17 px gives 449.7,
    // rounded to 450.
    u32(6350);  // 240 × 17 pixels at 96 dots per inch, in HIMETRIC
    u32(450);
    record(VT_UI4, 0x00FFFFFF, 4);  // white
    record(VT_UI4, 0x0000FF00, 4);  // green
    record(VT_UI4, 0x0000FFFF, 4);  // yellow
    record(VT_UI4, 0x000000FF, 4);  // red
    record(VT_I2, 15, 2);           // NumSegments
    record(VT_I2, 0, 2);            // Orientation
    record(VT_I2, 0, 2);            // Style
    record(VT_I4, 44100, 4);        // SampleRate
    record(VT_I2, 2, 2);            // NumChannels
    record(VT_I2, 16, 2);           // BitsPerSample
    record(VT_R4, 0, 4);            // PreToneDuration 0.0
    record(VT_R4, 0, 4);            // PostToneDuration 0.0
    record(VT_R8, 0, 8);            // RecordTimeLimit 0.0
    return state;
}

// The program's sink of the control's events: the two stop events become signals.
class HostedControl::EventSink final : public IDispatch {
public:
    explicit EventSink(HostedControl& owner) : owner_(owner) {}

    // The sink answers for the event interface as IDispatch, and each successful query adds a
    // reference.
    HResult QueryInterface(const IID& iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IKORA486CtrlEvents) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at one, the creator's reference. Release deletes the sink when the count
    // reaches zero.
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // The sink offers no type information or names, so callers must invoke it by DISPID.
    HResult GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HResult GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HResult GetIDsOfNames(const IID&, const char* const*, uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HResult Invoke(DISPID id, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        if (id != DISPID_RecordingStopped && id != DISPID_PlaybackStopped) {
            return S_OK;  // levels and VOX: the window reads them when it refreshes
        }
        VARIANT code;
        // Exactly one argument is accepted, coerced to VT_I2; a VT_I4 of 3 becomes iVal 3.
        // Anything else returns DISP_E_TYPEMISMATCH and emits nothing.
        if (!params || params->cArgs != 1 ||
            Failed(VariantChangeType(&code, &params->rgvarg[0], 0, VT_I2))) {
            return DISP_E_TYPEMISMATCH;
        }
        if (id == DISPID_RecordingStopped) {
            // Q_EMIT runs connected slots directly in the thread that called Invoke, unless they
            // were connected as queued.
            Q_EMIT owner_.RecordingStopped(code.iVal);
        } else {
            Q_EMIT owner_.PlaybackStopped(code.iVal);
        }
        return S_OK;
    }

private:
    HostedControl& owner_;
    std::atomic<uint32_t> references_{1};
};

std::unique_ptr<HostedControl> HostedControl::Create(std::string* error) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<HostedControl> hosted(new HostedControl());
    HResult hr = CreateByProgId(hosted->ctrl_.Put());
    // Only these two codes, an unknown ProgID or an unregistered class, lead to registration. The
    // retry happens once.
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
        // Not registered yet: the installer's step, once, then the same way again.
        if (!RegisterLibraryBesideProgram(error)) {
            return nullptr;
        }
        hr = CreateByProgId(hosted->ctrl_.Put());
    }
    if (Failed(hr)) {
        *error = std::string(ProgId) + " could not be created (" + HResultText(hr) + ")";
        return nullptr;
    }
    ComPtr<IPersistStreamInit> persist;
    ComPtr<IStream> state;
    const std::vector<uint8_t> design = MainWindowDesignState();
    // The chain stops at its first failure: the interface query, the stream over the 84 bytes, or
    // Load.
    if (Failed(hosted->ctrl_->QueryInterface(IID_IPersistStreamInit, persist.PutVoid())) ||
        Failed(CreateMemoryStream(design, state.Put())) ||
        Failed(hr = persist->Load(state.Get()))) {
        *error = "the control did not take the window's design state (" + HResultText(hr) + ")";
        return nullptr;
    }
    // Events are connected before the descriptors are watched.
    if (!hosted->Connect(error)) {
        return nullptr;
    }
    hosted->WatchNotifications();
    return hosted;
}

bool HostedControl::Connect(std::string* error) {
    ComPtr<IConnectionPointContainer> container;
    // Each step runs only when the one before it succeeded, so a failure anywhere gives the single
    // error message below.
    HResult hr = ctrl_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (Succeeded(hr)) {
        hr = container->FindConnectionPoint(DIID__IKORA486CtrlEvents, events_.Put());
    }
    if (Succeeded(hr)) {
        // EventSink is born holding one reference, which sink_ takes over without adding another.
        sink_ = ComPtr<IDispatch>::Adopt(new EventSink(*this));
        // Advise fills cookie_, and the destructor hands it back through Unadvise.
        hr = events_->Advise(sink_.Get(), &cookie_);
    }
    if (Failed(hr)) {
        *error = "the control's events could not be connected (" + HResultText(hr) + ")";
        return false;
    }
    return true;
}

void HostedControl::WatchNotifications() {
    // Old notifiers are dropped first, so after a repeated call each descriptor has exactly one
    // notifier.
    notifiers_.clear();
    for (const int fd : ThreadWakeDescriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this,
                [] { DispatchThreadMessages(); });
        notifiers_.push_back(std::move(notifier));
    }
}

bool HostedControl::Activate(int width, int height, std::string* error) {
    ComPtr<IOleObject> object;
    ComPtr<IOleInPlaceObject> inPlace;
    if (Failed(ctrl_->QueryInterface(IID_IOleObject, object.PutVoid())) ||
        Failed(ctrl_->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()))) {
        *error = "the control cannot be activated in place";
        return false;
    }
    hostWindow_ = CreateHostWindow(width, height, [this](const PaintNotice& notice) {
        if (notice.window == controlWindow_) {
            Q_EMIT Painted();
        }
    });
    const Rect place{0, 0, width, height};
    // The control is placed over the whole host window, from its origin.
    HResult hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, hostWindow_, &place);
    uintptr_t window = 0;
    if (Succeeded(hr)) {
        hr = inPlace->GetWindow(&window);
    }
    if (Failed(hr)) {
        *error = "the control could not be activated in place (" + HResultText(hr) + ")";
        return false;
    }
    // Surface and the paint filter depend on this handle, which is set only after activation
    // succeeded.
    controlWindow_ = static_cast<WindowHandle>(window);
    // The control's window has a queue of its own, whose wake descriptor is new.
    WatchNotifications();
    return true;
}

QImage HostedControl::Surface() const {
    const PixelSurface* surface = controlWindow_ ? GetWindowSurface(controlWindow_) : nullptr;
    if (!surface) {
        return {};
    }
    // A QImage built over a foreign buffer does not own it. copy() gives the caller pixels that
    // survive a repaint or the window's destruction. The row stride assumes four bytes per pixel.
    return QImage(reinterpret_cast<const uchar*>(surface->Data()), surface->Width(),
                  surface->Height(), surface->Width() * 4, QImage::Format_RGB32)
        .copy();
}

HostedControl::~HostedControl() {
    // The notifiers go first, so no thread messages are dispatched while the control is being
    // taken apart.
    notifiers_.clear();
    if (ctrl_) {
        ComPtr<IOleInPlaceObject> inPlace;
        if (Succeeded(ctrl_->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()))) {
            inPlace->InPlaceDeactivate();
        }
    }
    // A cookie of 0 means Advise never succeeded.
    if (events_ && cookie_ != 0) {
        events_->Unadvise(cookie_);
    }
    if (hostWindow_ != 0) {
        DestroyWindow(hostWindow_);
    }
    // The connection point, the sink and the control are released in that order.
    // CoFreeUnusedLibraries follows, once the control is released.
    events_.Reset();
    sink_.Reset();
    ctrl_.Reset();
    CoFreeUnusedLibraries();
}

}  // namespace sonvale
