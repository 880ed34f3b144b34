#include "app/codecs/FormatChooserHook.h"

#include <dlfcn.h>

#include <QApplication>

#include <cstring>

#include "app/codecs/FormatChooserDialog.h"
#include "app/options/DialogFace.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"

namespace sonvale {

using namespace kora486;

namespace {

constexpr const char* ControlProgId = "KORA486.KORA486Ctrl";

// The module the class registry names as the control's server, or why there is none.
std::string ControlModulePath(std::string* error) {
    CLSID clsid{};
    if (Failed(CLSIDFromProgID(ControlProgId, &clsid))) {
        *error = std::string("the control's class is not registered");
        return {};
    }
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    HKEY server = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) {
        *error = "no server is registered under " + key;
        return {};
    }
    char path[4096] = {};
    uint32_t size = sizeof path - 1;
    uint32_t type = 0;
    const LSTATUS status =
        RegQueryValueEx(server, "", nullptr, &type, reinterpret_cast<uint8_t*>(path), &size);
    RegCloseKey(server);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        *error = "the server path under " + key + " cannot be read";
        return {};
    }
    return std::string(path, strnlen(path, sizeof path));
}

int32_t ChooseFormat(void* context, const Kora486FormatChooserRequest* request, uint8_t* chosen,
                     uint32_t capacity, uint32_t* chosenSize) {
    if (request == nullptr || chosen == nullptr || chosenSize == nullptr) {
        return 0;
    }
    // Over the dialog that asked (the Wave dialog, say), else over the program's window.
    auto* owner = static_cast<QPointer<QWidget>*>(context);
    QWidget* over = QApplication::activeModalWidget();
    if (over == nullptr && owner != nullptr) {
        over = owner->data();
    }
    FormatChooserDialog dialog(*request, over);
    dialogs::CentreOn(dialog, over);
    if (dialog.exec() != QDialog::Accepted) {
        return 0;
    }
    const std::vector<uint8_t> record = dialog.Chosen();
    if (record.empty() || record.size() > capacity) {
        return 0;
    }
    std::memcpy(chosen, record.data(), record.size());
    *chosenSize = static_cast<uint32_t>(record.size());
    return 1;
}

}  // namespace

FormatChooserHook::FormatChooserHook(QWidget& owner) : QObject(&owner), owner_(&owner) {
    const std::string path = ControlModulePath(&error_);
    if (path.empty()) {
        return;
    }
    // The control made through the registry has loaded it already: this only finds it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        error_ = "the control library " + path + " is not loaded";
        return;
    }
    setChooser_ = reinterpret_cast<decltype(&Kora486SetFormatChooser)>(
        dlsym(module, "Kora486SetFormatChooser"));
    if (setChooser_ == nullptr) {
        dlclose(module);
        error_ = "the control library " + path + " takes no format chooser";
        return;
    }
    // Held until the chooser is taken away again, so the library stays while it calls us.
    module_ = module;
    setChooser_(&ChooseFormat, &owner_);
}

FormatChooserHook::~FormatChooserHook() {
    if (setChooser_ != nullptr) {
        setChooser_(nullptr, nullptr);
        dlclose(module_);
    }
}

}  // namespace sonvale
