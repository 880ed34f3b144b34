// Sonvale: a small recorder window hosting one KORA486Ctrl, created through the class registry.

#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/commandline/CommandLine.h"
#include "app/host/HostedControl.h"
#include "app/recovery/LeftRecordings.h"
#include "app/settings/SettingsStore.h"
#include "app/theme/Theme.h"
#include "app/window/MainWindow.h"
#include "app/window/QtMessageBoxes.h"
#include "platform/com/Strings.h"
#include "platform/graphics/SystemColors.h"
#include "platform/messaging/SignalWindow.h"
#include "platform/shell/TemporaryFiles.h"

namespace {

// The control's one property write while settings load.
class ControlSettings final : public sonvale::SettingsControl {
public:
    explicit ControlSettings(kora486::IKORA486Ctrl& ctrl) : ctrl_(ctrl) {}
    void PutAcmFormat(const std::vector<uint8_t>& format) override {
        kora486::VARIANT value;
        kora486::InitVariantFromBytes(format, &value);
        ctrl_.put_AcmFormat(value);
        kora486::VariantClear(&value);
    }

private:
    kora486::IKORA486Ctrl& ctrl_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonvale");
    sonvale::theme::ApplyTheme(application);
    // The meter's button face follows the theme.
    kora486::SetSysColor(kora486::COLOR_BTNFACE, sonvale::theme::ButtonFaceColorRef());

    // SONVALE_MESSAGES=stderr: every box printed and answered with its default, for scripts.
    sonvale::QtMessageBoxes shown;
    sonvale::StreamMessageBoxes printed(std::cerr);
    const char* messagesTo = std::getenv("SONVALE_MESSAGES");
    sonvale::MessageBoxes& messages =
        messagesTo != nullptr && std::strcmp(messagesTo, "stderr") == 0
            ? static_cast<sonvale::MessageBoxes&>(printed)
            : shown;

    // A logout (SIGTERM) or Ctrl-C ends the program as Exit does, asking nothing.
    kora486::SignalWindow endSignals({SIGINT, SIGTERM}, [](int) { QApplication::quit(); });

    std::string error;
    std::unique_ptr<sonvale::HostedControl> control = sonvale::HostedControl::Create(&error);
    if (!control) {
        messages.Show({"Sonvale", "The recording control cannot be started: " + error,
                       sonvale::MessageIcon::Error});
        return 1;
    }
    kora486::IKORA486Ctrl& ctrl = control->Ctrl();
    int32_t records = 0, playbacks = 0;
    ctrl.get_NRecordDevices(&records);
    ctrl.get_NPlaybackDevices(&playbacks);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ControlSettings controlSettings(ctrl);
    const sonvale::LoadedSettings loaded =
        sonvale::LoadSettings(controlSettings, {records, playbacks},
                              {screen.left(), screen.top(), screen.width(), screen.height()});

    sonvale::MainWindow window(*control, messages, loaded.Settings);
    shown.SetOwner(&window);
    const qreal scale = window.devicePixelRatioF();
    if (!control->Activate(static_cast<int>(240 * scale), static_cast<int>(17 * scale), &error)) {
        messages.Show({"Sonvale", error, sonvale::MessageIcon::Error});
        return 1;
    }
    if (loaded.Position) {
        window.move(loaded.Position->Left, loaded.Position->Top);
    }
    QObject::connect(&window, &sonvale::MainWindow::Finished, &application, &QApplication::quit);
    // Hidden at start, the program lives in the tray; with no tray to live in, it shows.
    if (loaded.Settings.ShowOnStartup || !QSystemTrayIcon::isSystemTrayAvailable()) {
        window.show();
    }

    std::vector<std::string> arguments(argv + 1, argv + argc);
    const sonvale::CommandLine commandLine = sonvale::ParseCommandLine(
        arguments, {records, playbacks}, sonvale::LocalClock(sonvale::CurrentLocalDateTime));
    window.RunCommandLine(commandLine);
    // What an interrupted session left is offered once the window is up; a run that plays or
    // records by its command line asks nothing, and a run without a user is only told.
    if (commandLine.Start == sonvale::StartCommand::None) {
        if (&messages == &printed) {
            for (const sonvale::LeftRecording& left :
                 sonvale::FindLeftRecordings(kora486::TemporaryDirectory())) {
                std::cerr << "Sonvale: a recording an interrupted session left is in " << left.Path
                          << "\n";
            }
        } else {
            QTimer::singleShot(0, &window, &sonvale::MainWindow::OfferLeftRecordings);
        }
    }
    const int status = application.exec();
    const int signal = endSignals.Caught();
    if (signal != 0) {
        // What was recorded is kept: a temporary recording with sound stays on disk, under its
        // own name, for the user to find.
        ctrl.Stop();
        int16_t temporary = 0;
        int32_t samples = 0;
        ctrl.get_TemporaryFile(&temporary);
        ctrl.get_NumSamples(&samples);
        if (temporary == 1 && samples > 0) {
            kora486::BSTR name = nullptr;
            ctrl.get_Filename(&name);
            std::cerr << "Sonvale: the unsaved recording is kept in " << kora486::TakeBstr(name)
                      << "\n";
            ctrl.put_TemporaryFile(0);
        }
    }
    sonvale::SaveWindowPosition({window.y(), window.x()});
    int16_t ignored = 0;
    ctrl.Reset(&ignored);
    if (signal != 0) {
        window.hide();
        control.reset();
        kora486::SignalWindow::EndAsSignalled(signal);
    }
    return status;
}
