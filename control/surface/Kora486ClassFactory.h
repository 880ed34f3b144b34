#pragma once

#include <functional>

#include "platform/com/Unknown.h"
#include "sound/SoundDeviceService.h"
#include "surface/ModuleLock.h"

namespace kora486 {

/// Makes KORA486Ctrl objects, plain or inside an outer object. Its references and server locks
/// keep the library loaded; the factory itself lives as long as whoever made it keeps it.
class Kora486ClassFactory final
    : public ModuleLifetime<SingleInterface<IClassFactory, IID_IClassFactory>> {
public:
    /// `devices` answers the sound-device service of each new control, asked at each creation.
    explicit Kora486ClassFactory(std::function<SoundDeviceService&()> devices)
        : devices_(std::move(devices)) {}

    HResult CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HResult LockServer(bool lock) override;

private:
    std::function<SoundDeviceService&()> devices_;
};

/// Makes KORA486CtrlProp pages, plain or inside an outer object; like Kora486ClassFactory, it
/// keeps the library loaded while it is referenced or locked.
class Kora486PropertyPageFactory final
    : public ModuleLifetime<SingleInterface<IClassFactory, IID_IClassFactory>> {
public:
    HResult CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HResult LockServer(bool lock) override;
};

}  // namespace kora486
