#pragma once

#include <QTest>
#include <memory>
#include <string>

#include "app/AppTestSupport.h"
#include "app/host/HostedControl.h"
#include "app/window/MainWindow.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

namespace sonvale::testing {

/// The main window over a real control made through the class registry, in a registry and a
/// temporary folder of its own, on the virtual devices with the fast clock and a -6 dBFS sine.
class HostedWindow {
public:
    HostedWindow() {
        qputenv("KORA486_AUDIO", "virtual");
        qputenv("KORA486_VIRTUAL_CLOCK", "fast");
        qputenv("KORA486_VIRTUAL_INPUT", "sine:1000:-6");
        qputenv("KORA486_LIBRARY", KORA486_CONTROL_LIBRARY);
        qputenv("TMPDIR", QByteArray::fromStdString(folder_.Dir().string()));
        control_ = HostedControl::Create(&error_);
        if (control_ && !control_->Activate(240, 17, &error_)) {
            control_.reset();
        }
    }
    ~HostedWindow() {
        window_.reset();
        control_.reset();
        qunsetenv("TMPDIR");
    }
    HostedWindow(const HostedWindow&) = delete;
    HostedWindow& operator=(const HostedWindow&) = delete;

    /// Why the control could not be made; empty when it was.
    const std::string& Error() const { return error_; }

    /// A new window with `settings` in place of the last one.
    MainWindow& MakeWindow(const AppSettings& settings = {}) {
        window_.reset();
        window_ = std::make_unique<MainWindow>(*control_, messages, settings);
        return *window_;
    }

    HostedControl& Control() { return *control_; }
    MainWindow& Window() { return *window_; }
    const std::filesystem::path& Folder() const { return folder_.Dir(); }

    int16_t Status() {
        int16_t status = 0;
        control_->Ctrl().get_Status(&status);
        return status;
    }

    RecordedMessages messages;

private:
    kora486::testing::TempRegistry registry_;
    kora486::testing::TempFolder folder_{"sonvale-window"};
    std::string error_;
    std::unique_ptr<HostedControl> control_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace sonvale::testing
