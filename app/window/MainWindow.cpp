/*
 * Builds the fixed-size main window around the hosted recording control and keeps it in step with
 * the control's state. Handlers for buttons, menus, the track bar and the command line set the
 * control's properties from the settings, start or stop it, then call RefreshDisplay, which reads
 * the status back and sets the buttons, tray icon and labels. Calls returning an HResult go
 * through Check, which shows the control's error and throws RefusedCall, so they run inside
 * Guarded. A 250 ms timer and the control's stop signals refresh the window while a file records
 * or plays.
 */
#include "app/window/MainWindow.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/about/AboutDialog.h"
#include "app/codecs/FormatChooserHook.h"
#include "app/errors/ControlErrors.h"
#include "app/help/HelpKey.h"
#include "app/host/HostedControl.h"
#include "app/options/OptionsDialogs.h"
#include "app/properties/PropertyFrame.h"
#include "app/resources/Icons.h"
#include "app/settings/SettingsStore.h"
#include "app/theme/Theme.h"
#include "app/window/GuardedHandlers.h"
#include "app/window/MeterWidget.h"
#include "app/window/QtFileDialogs.h"
#include "kora486/ControlCodes.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Strings.h"

namespace sonvale {

using namespace kora486;

namespace {

// The track bar runs from 0 to this value; BarPosition and TrackBar1Change scale positions against
// it.
constexpr int BarMax = 500;

// To the nearest integer, halves to the even neighbour.
long RoundHalfEven(double value) {
    return std::lrint(value);  // the default rounding mode rounds halves to even
}

QToolButton* SpeedButton(QWidget* parent, const QString& hint, QRect place) {
    auto* button = new QToolButton(parent);
    button->setGeometry(place);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(false);
    button->setIconSize(QSize(17, 17));
    return button;
}

using icons::Icon;

}  // namespace

std::string FormatPosition(double seconds) {
    // Rounds to whole milliseconds, then wraps into one day: 3725.5 s gives "1:02:05.500", and -1
    // s wraps to "23:59:59.000".
    const auto ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    const int64_t dayMs = ((ms % 86400000) + 86400000) % 86400000;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", static_cast<int>(dayMs / 3600000),
                  static_cast<int>(dayMs / 60000 % 60), static_cast<int>(dayMs / 1000 % 60),
                  static_cast<int>(dayMs % 1000));
    return text;
}

int BarPosition(double position, double total) {
    // Example: 30 s into 120 s gives 500·30/120 = 125; a total of zero or less puts the bar at 0.
    return total > 0.0 ? static_cast<int>(RoundHalfEven(BarMax * position / total)) : 0;
}

MainWindow::MainWindow(HostedControl& control, MessageBoxes& messages, AppSettings settings)
    : control_(control),
      messages_(messages),
      settings_(std::move(settings)),
      ownDialogs_(std::make_unique<QtFileDialogs>(this)),
      dialogs_(ownDialogs_.get()) {
    setWindowTitle("Sonvale 2");
    setWindowIcon(icons::Get(Icon::Program));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(256, 141);
    setObjectName("TMainForm");
    setAutoFillBackground(true);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // BuildMenus must come first, because ConnectOptions finds its actions by object name;
    // ConnectOptions in turn creates options_, which the next line uses.
    BuildMenus();
    ConnectOptions();
    ownDialogs_->UseMp3Chooser(options_->Mp3Chooser());

    panel_ = new QLabel("Peak level", this);
    panel_->setObjectName(theme::MeterPanelName);
    panel_->setGeometry(4, 20, 249, 25);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel_->setAlignment(Qt::AlignCenter);
    panel_->setToolTip(
        "A bar graph display appears here during recording and playback, to indicate peak level");
    // The meter sits inside the panel and stays hidden until RefreshDisplay sees a recording or
    // playback; until then the panel's own text shows.
    meter_ = new MeterWidget(control_, panel_);
    meter_->setObjectName("rc1");
    meter_->setGeometry(4, 4, 240, 17);
    meter_->hide();

    BuildTransport();

    trackBar_ = new QSlider(Qt::Horizontal, this);
    trackBar_->setObjectName("TrackBar1");
    // 256 rather than 257: the last pixel would fall outside the window and cut the handle.
    trackBar_->setGeometry(0, 76, 256, 29);
    trackBar_->setRange(0, BarMax);
    trackBar_->setPageStep(10);
    trackBar_->setTickPosition(QSlider::NoTicks);
    trackBar_->setToolTip("Use this bar to select the start point for playing or recording");
    trackBar_->setAccessibleName("Position");
    // valueChanged fires on moves made in code too; TrackBar1Change ignores those made while
    // RefreshDisplay runs.
    connect(trackBar_, &QSlider::valueChanged, this, &MainWindow::TrackBar1Change);

    label1_ = new QLabel("0", this);
    label1_->setObjectName("Label1");
    label1_->move(8, 104);
    label2_ = new QLabel("Time", this);
    label2_->setObjectName("Label2");
    label2_->move(112, 104);
    endTime_ = new QLabel("0", this);
    endTime_->setObjectName("EndTime");
    // Right-aligned at 248 like the 40-pixel original, with room on its left for "h:nn:ss.zzz"
    // in today's fonts.
    endTime_->setGeometry(160, 104, 88, 15);
    endTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    endTime_->setAccessibleName("Length");

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setGeometry(0, 141 - 19, 256, 19);
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setToolTip(
        "The status bar shows the current file name and the current position for recording and "
        "playback");
    fileNamePanel_ = new QLabel(statusBar_);
    fileNamePanel_->setFixedWidth(160);
    fileNamePanel_->setAccessibleName("File name");
    positionPanel_ = new QLabel(statusBar_);
    // Wide enough for "h:nn:ss.zzz" in the theme's font.
    positionPanel_->setFixedWidth(90);
    positionPanel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    positionPanel_->setAccessibleName("Position in the file");
    statusBar_->addWidget(fileNamePanel_);
    statusBar_->addWidget(positionPanel_);
    for (QWidget* part : {static_cast<QWidget*>(statusBar_), static_cast<QWidget*>(fileNamePanel_),
                          static_cast<QWidget*>(positionPanel_)}) {
        // Events of the status bar and its two panels go to this window's eventFilter.
        part->installEventFilter(this);
    }

    connect(&control_, &HostedControl::RecordingStopped, this, &MainWindow::RecordingStopped);
    connect(&control_, &HostedControl::PlaybackStopped, this, &MainWindow::PlaybackStopped);
    // The timer always runs, but Timer1Timer refreshes only while the control records or plays.
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    timer_.start();

    // The tray icon stands for the program: idle, and "Sonvale", until the state says more.
    tray_.setIcon(icons::Get(Icon::Program));
    tray_.setToolTip("Sonvale");
    BuildTrayMenu();
    connect(&tray_, &QSystemTrayIcon::activated, this, &MainWindow::TrayActivated);
    // Without a system tray the icon is still kept up to date but is never shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_.show();
    }

    // The control gets the tone and limit settings now, and the display starts from the control's
    // current status.
    ApplyToneAndLimitSettings();
    RefreshDisplay();
}

void MainWindow::BuildMenus() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName("TeMenuBar1");
    menuBar_->setGeometry(0, 0, 256, 19);
    QMenu* file = menuBar_->addMenu("&File");
    QAction* newFile = file->addAction("&New wav file");
    newFile->setObjectName("New1");
    connect(newFile, &QAction::triggered, this, &MainWindow::NewFile);
    QAction* open = file->addAction("&Open file...");
    open->setObjectName("Open1");
    connect(open, &QAction::triggered, this, &MainWindow::OpenFile);
    saveAs_ = file->addAction("Save file &As...");
    saveAs_->setObjectName("SaveAs1");
    connect(saveAs_, &QAction::triggered, this, &MainWindow::SaveFileAs);
    file->addSeparator();
    QAction* info = file->addAction("Info...");
    info->setObjectName("Info1");
    connect(info, &QAction::triggered, this, &MainWindow::ShowFileInfo);
    file->addSeparator();
    QAction* exit = file->addAction("E&xit");
    exit->setObjectName("Exit1");
    connect(exit, &QAction::triggered, this, &MainWindow::Exit);
    QMenu* options = menuBar_->addMenu("&Options");
    // These three actions and ControlProperties1 are connected by object name in ConnectOptions,
    // so their names must stay as they are.
    options->addAction("&General...")->setObjectName("General1");
    options->addAction("&Wave...")->setObjectName("Wave1");
    options->addAction("&Times and tones...")->setObjectName("Timesandtones1");
    QMenu* help = menuBar_->addMenu("&Help");
    QAction* contents = help->addAction("&Contents");
    contents->setObjectName("Contents1");
    connect(contents, &QAction::triggered, this, [this] { help_.ShowContents(); });
    help->addAction("Control &properties...")->setObjectName("ControlProperties1");
    help->addSeparator();
    QAction* about = help->addAction("&About...");
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, [this] { AboutDialog(help_, this).exec(); });
    help::InstallHelpKey(*this, help::HelpContext::MainWindow, help_);
}

void MainWindow::BuildTransport() {
    record_ = SpeedButton(this, "Record", {8, 48, 25, 25});
    play_ = SpeedButton(this, "Play", {34, 48, 25, 25});
    pause_ = SpeedButton(this, "Pause", {60, 48, 25, 25});
    stop_ = SpeedButton(this, "Stop", {86, 48, 25, 25});
    vox_ = SpeedButton(this, "Vox On/Off", {144, 48, 25, 25});
    insertMode_ = SpeedButton(this, "Insert On/Off", {170, 48, 25, 25});
    mixer_ = SpeedButton(this, "Show Windows Mixer", {224, 48, 25, 25});
    const std::pair<QToolButton*, const char*> named[] = {
        {record_, "RecordButton"}, {play_, "PlayButton"}, {pause_, "PauseButton"},
        {stop_, "StopButton"},     {vox_, "Vox"},         {insertMode_, "InsertMode"},
        {mixer_, "SpeedButton1"},
    };
    for (const auto& [button, name] : named) {
        button->setObjectName(name);
    }
    record_->setIcon(icons::Get(Icon::RecordGlyph));
    play_->setIcon(icons::Get(Icon::PlayGlyph));
    pause_->setIcon(icons::Get(Icon::PauseGlyph));
    stop_->setIcon(icons::Get(Icon::StopGlyph));
    vox_->setIcon(icons::Get(Icon::VoxGlyph));
    insertMode_->setIcon(icons::Get(Icon::InsertGlyph));
    mixer_->setIcon(icons::Get(Icon::MixerGlyph));

    // Record, Play and Stop: one of them down at a time; the others toggle on their own.
    auto* transport = new QButtonGroup(this);
    transport->setExclusive(true);
    for (QToolButton* button : {record_, play_, stop_}) {
        button->setCheckable(true);
        transport->addButton(button);
    }
    stop_->setChecked(true);
    for (QToolButton* button : {pause_, vox_, insertMode_}) {
        button->setCheckable(true);
    }
    connect(record_, &QToolButton::clicked, this, &MainWindow::RecordButtonClick);
    connect(play_, &QToolButton::clicked, this, &MainWindow::PlayButtonClick);
    connect(pause_, &QToolButton::clicked, this, &MainWindow::PauseButtonClick);
    connect(stop_, &QToolButton::clicked, this, &MainWindow::StopButtonClick);
    connect(vox_, &QToolButton::clicked, this, &MainWindow::VoxClick);
    connect(insertMode_, &QToolButton::clicked, this, &MainWindow::InsertModeClick);
    connect(mixer_, &QToolButton::clicked, this, [this] {
        // The mixer call's answer is ignored, and no refusal is checked here.
        int16_t ignored = 0;
        control_.Ctrl().ShowMixer(0, &ignored);
    });
}

void MainWindow::ApplyToneAndLimitSettings() {
    // The first refused property skips the rest; when UseMaxRecord is off, the limit is sent as 0.
    Guarded([&] {
        IKORA486Ctrl& ctrl = control_.Ctrl();
        Check(ctrl.put_PreToneDuration(static_cast<float>(settings_.PreTone)));
        Check(ctrl.put_PostToneDuration(static_cast<float>(settings_.PostTone)));
        Check(ctrl.put_RecordTimeLimit(settings_.UseMaxRecord ? settings_.MaxRecord : 0.0));
    });
}

void MainWindow::RunCommandLine(const CommandLine& commandLine) {
    Guarded([&] {
        // Device numbers from the command line replace the settings for this run only; nothing
        // here saves them.
        if (commandLine.PlayDevice) {
            settings_.PlayDevice = *commandLine.PlayDevice;
        }
        if (commandLine.RecordDevice) {
            settings_.RecordDevice = *commandLine.RecordDevice;
        }
        quitAfterPlayback_ = commandLine.QuitAfterPlayback;
        quitAfterRecording_ = commandLine.QuitAfterRecording;
        if (commandLine.OpenFile) {
            OpenRecordingFile(commandLine.FileName, commandLine.PlayOnly, commandLine.IsMp3);
            if (commandLine.RecordTimeLimit) {
                Check(control_.Ctrl().put_RecordTimeLimit(*commandLine.RecordTimeLimit));
            }
            if (commandLine.Start == StartCommand::Play) {
                // setChecked does not emit clicked, so the handler is called directly after the
                // button is put down.
                play_->setChecked(true);
                PlayButtonClick();
            } else if (commandLine.Start == StartCommand::Record) {
                record_->setChecked(true);
                RecordButtonClick();
            }
        }
        // A refusal earlier in this handler skips this message.
        if (commandLine.Error) {
            messages_.Show(CommandLineErrorMessage());
        }
    });
}

void MainWindow::OpenRecordingFile(const std::string& fileName, bool playOnly, bool isMp3) {
    Guarded([&] {
        IKORA486Ctrl& ctrl = control_.Ctrl();
        int16_t result = 0;
        // Reset's result decides below whether a file is opened at all.
        ctrl.Reset(&result);
        Check(ctrl.put_SampleRate(settings_.SampleRate));
        Check(ctrl.put_NumChannels(static_cast<int16_t>(settings_.Channels)));
        const std::vector<uint8_t>& format = isMp3 ? settings_.MP3Format : settings_.AcmFormat;
        // For MP3 the control gets 100, the compressed-format code, with MP3Format as the format;
        // otherwise it gets the saved bits and AcmFormat.
        Check(ctrl.put_BitsPerSample(static_cast<int16_t>(isMp3 ? 100 : settings_.BitsPerSample)));
        VARIANT value;
        InitVariantFromBytes(format, &value);
        const HResult accepted = ctrl.put_AcmFormat(value);
        // The variant is cleared before Check, because Check may throw and would otherwise skip
        // the clearing.
        VariantClear(&value);
        Check(accepted);
        Check(ctrl.put_DataOnly(static_cast<int16_t>(isMp3 ? 2 : 0)));
        Check(ctrl.put_PlayOnly(static_cast<int16_t>(playOnly ? 1 : 0)));
        if (result == ErrNone) {
            // An empty name opens a temporary file, which RefreshDisplay shows as "(Untitled)".
            if (fileName.empty()) {
                ctrl.OpenTemporaryFile(&result);
            } else {
                ctrl.OpenExistingOrNewFile(fileName.c_str(), &result);
            }
        }
        // Shows Reset's code when Reset failed, otherwise the open's code.
        ShowControlError(result);
        RefreshDisplay();
    });
}

void MainWindow::RefreshDisplay() {
    // Blocks re-entry: the setChecked and setValue calls below emit signals whose handlers call
    // back here, and TrackBar1Change checks the same flag so that showing a position never seeks.
    if (refreshBusy_) {
        return;
    }
    refreshBusy_ = true;
    IKORA486Ctrl& ctrl = control_.Ctrl();
    int16_t status = 0, paused = 0, voxPaused = 0, playOnly = 0, temporary = 0;
    int32_t samples = 0;
    ctrl.get_Status(&status);
    ctrl.get_Paused(&paused);
    ctrl.get_VoxPaused(&voxPaused);
    ctrl.get_PlayOnly(&playOnly);
    ctrl.get_TemporaryFile(&temporary);
    ctrl.get_NumSamples(&samples);

    const bool running = status == StatusRecording || status == StatusPlaying;
    meter_->setVisible(running);
    panel_->setText(running ? QString() : QString("Peak level"));

    vox_->setEnabled(status != StatusRecording);
    vox_->setChecked(settings_.UseVox);
    insertMode_->setEnabled(vox_->isEnabled());
    insertMode_->setChecked(settings_.UseInsertMode);

    const bool voxPausedNow = voxPaused == 1 && status == StatusRecording;
    // The Vox glyph is swapped only when the VOX pause state changes, not on every timer tick.
    if (voxPausedNow != voxPausedGlyphShown_) {
        voxPausedGlyphShown_ = voxPausedNow;
        vox_->setIcon(icons::Get(voxPausedNow ? Icon::VoxPausedGlyph : Icon::VoxGlyph));
    }

    // For statuses above StatusPlaying the buttons, tray and labels keep what they showed; only
    // the meter, panel text and Vox parts above are updated.
    if (status > StatusPlaying) {
        refreshBusy_ = false;
        return;
    }
    // Statuses from StatusFileOpen up mean a file is open; Play needs at least one sample, and
    // Record needs a file that is not play-only.
    const bool open = status >= StatusFileOpen;
    saveAs_->setEnabled(open);
    trayRecord_->setEnabled(status == StatusFileOpen || status == StatusRecording);
    trayPlay_->setEnabled((status == StatusFileOpen && samples > 0) || status == StatusPlaying);
    trayPause_->setEnabled(open);
    record_->setEnabled((status == StatusFileOpen || status == StatusRecording) && playOnly == 0);
    play_->setEnabled((status == StatusFileOpen && samples > 0) || status == StatusPlaying);
    pause_->setEnabled(open);
    stop_->setEnabled(open);
    trackBar_->setEnabled(status == StatusFileOpen && samples > 0);
    if (!open) {
        // The checked button follows the status: Record while recording, Play while playing, Stop
        // otherwise.
        stop_->setChecked(true);
        pause_->setChecked(false);
    } else {
        (status == StatusRecording ? record_
         : status == StatusPlaying ? play_
                                   : stop_)
            ->setChecked(true);
    }
    // Example: a recording with Paused 1 gives the Paused tray icon and the tip "Sonvale Recording
    // (Paused)".
    const bool pausedRun = running && paused == 1;
    const Icon trayIcon = pausedRun                   ? Icon::Paused
                          : status == StatusRecording ? Icon::Recording
                          : status == StatusPlaying   ? Icon::Playing
                                                      : Icon::Program;
    const char* tip =
        status == StatusRecording ? (pausedRun ? "Sonvale Recording (Paused)" : "Sonvale Recording")
        : status == StatusPlaying ? (pausedRun ? "Sonvale Playing (Paused)" : "Sonvale Playing")
                                  : "Sonvale";
    // The icon and tip are set only when they change, so the 250 ms refresh does not set them
    // again on every tick.
    if (trayIcon != trayIcon_) {
        trayIcon_ = trayIcon;
        tray_.setIcon(icons::Get(trayIcon));
    }
    if (tray_.toolTip() != QLatin1String(tip)) {
        tray_.setToolTip(tip);
    }
    if (!open) {
        fileNamePanel_->clear();
        endTime_->setText("0");
        positionPanel_->clear();
    } else {
        BSTR name = nullptr;
        ctrl.get_Filename(&name);
        const std::string path = TakeBstr(name);
        // Only the file name is shown, without its folder, and a temporary file shows as
        // "(Untitled)".
        fileNamePanel_->setText(temporary == 1
                                    ? QString("(Untitled)")
                                    : QFileInfo(QString::fromStdString(path)).fileName());
        ShowPosition();
    }
    refreshBusy_ = false;
}

void MainWindow::ShowPosition() {
    IKORA486Ctrl& ctrl = control_.Ctrl();
    int32_t samples = 0;
    ctrl.get_NumSamples(&samples);
    // An empty file shows 0 in both labels and puts the bar at the start.
    if (samples == 0) {
        endTime_->setText("0");
        positionPanel_->setText("0");
        trackBar_->setValue(0);
        return;
    }
    double position = 0.0, total = 0.0;
    ctrl.get_CurrentTimePosition(&position);
    ctrl.get_TotalTime(&total);
    positionPanel_->setText(QString::fromStdString(FormatPosition(position)));
    endTime_->setText(QString::fromStdString(FormatPosition(total)));
    // This runs inside RefreshDisplay's guard, so moving the bar here does not seek the control.
    trackBar_->setValue(BarPosition(position, total));
}

void MainWindow::Check(HResult result) {
    if (Succeeded(result)) {
        return;
    }
    // The program's one default handler: the control's own words, from its error object.
    const std::string text = TakeErrorDescription().value_or(
        "The recording control refused the call (" + HResultText(result) + ")");
    messages_.Show({"Sonvale", text, MessageIcon::Error});
    // The enclosing Guarded catches this and ends the handler without a second message, so Check
    // belongs only inside Guarded bodies.
    throw RefusedCall{};
}

void MainWindow::ShowControlError(int code) {
    if (const std::optional<Message> message = ControlErrorMessage(code)) {
        messages_.Show(*message);
    }
}

void MainWindow::RecordButtonClick() {
    Guarded([&] {
        IKORA486Ctrl& ctrl = control_.Ctrl();
        int16_t status = 0;
        ctrl.get_Status(&status);
        // Only an open, idle file can start recording; otherwise the refresh puts the buttons back
        // to match the status.
        if (status != StatusFileOpen) {
            RefreshDisplay();
            return;
        }
        if (vox_->isChecked()) {
            // Settings count channels from 0 (left, right, both) and the control from 1, where 0
            // is sent below when the Vox button is up; the pause time goes over times ten, rounded
            // half to even, so 1.25 becomes 12.
            Check(ctrl.put_VoxChannel(static_cast<int16_t>(settings_.VoxChannel + 1)));
            Check(ctrl.put_VoxStopLevel(static_cast<float>(settings_.VoxPauseLevel)));
            Check(ctrl.put_VoxStartLevel(static_cast<float>(settings_.VoxRestartLevel)));
            Check(ctrl.put_VoxTime(
                static_cast<int16_t>(RoundHalfEven(settings_.VoxPauseTime * 10.0))));
        } else {
            Check(ctrl.put_VoxChannel(0));
        }
        // The Insert and Pause buttons are read at the moment recording starts.
        Check(ctrl.put_Insert(static_cast<int16_t>(insertMode_->isChecked() ? 1 : 0)));
        Check(ctrl.put_RecordDevice(settings_.RecordDevice));
        Check(ctrl.put_Paused(static_cast<int16_t>(pause_->isChecked() ? 1 : 0)));
        int16_t result = 0;
        ctrl.StartRecording(&result);
        ShowControlError(result);
        RefreshDisplay();
    });
}

void MainWindow::PlayButtonClick() {
    Guarded([&] {
        IKORA486Ctrl& ctrl = control_.Ctrl();
        int16_t status = 0;
        int32_t samples = 0;
        ctrl.get_Status(&status);
        ctrl.get_NumSamples(&samples);
        if (status != StatusFileOpen || samples <= 0) {
            RefreshDisplay();
            return;
        }
        Check(ctrl.put_PlaybackDevice(settings_.PlayDevice));
        double position = 0.0, total = 0.0;
        ctrl.get_CurrentTimePosition(&position);
        ctrl.get_TotalTime(&total);
        // With under a second left, playback starts from the beginning: at 119.5 s of 120 s it
        // starts at 0.
        if (total - position < 1.0) {
            Check(ctrl.put_CurrentSamplePosition(0));  // too near the end: from the start
        }
        Check(ctrl.put_Paused(static_cast<int16_t>(pause_->isChecked() ? 1 : 0)));
        int16_t code = 0;
        ctrl.StartPlayback(&code);
        // If the control refuses to start at the current position, it tries once more from the
        // start; a second failure is shown.
        if (code == ErrPlayStart) {
            trackBar_->setValue(0);
            Check(ctrl.put_CurrentSamplePosition(0));
            ctrl.StartPlayback(&code);
        }
        ShowControlError(code);
        RefreshDisplay();
    });
}

void MainWindow::PauseButtonClick() {
    Guarded([&] {
        // Only the control's paused flag changes here; the tray icon follows at the next refresh.
        Check(control_.Ctrl().put_Paused(static_cast<int16_t>(pause_->isChecked() ? 1 : 0)));
    });
}

void MainWindow::StopButtonClick() {
    control_.Ctrl().Stop();
    RefreshDisplay();
}

void MainWindow::VoxClick() {
    settings_.UseVox = vox_->isChecked();
    // Each click writes every setting, and the new state reaches the control only at the next
    // Record.
    SaveSettings(settings_, messages_);
}

void MainWindow::InsertModeClick() {
    settings_.UseInsertMode = insertMode_->isChecked();
    SaveSettings(settings_, messages_);
}

void MainWindow::TrackBar1Change(int position) {
    Guarded([&] {
        // Moves made by RefreshDisplay are ignored, so only the user's moves seek.
        if (refreshBusy_) {
            return;
        }
        int32_t samples = 0;
        control_.Ctrl().get_NumSamples(&samples);
        Check(control_.Ctrl().put_CurrentSamplePosition(
            static_cast<int32_t>(RoundHalfEven(static_cast<double>(samples) * position / BarMax))));
        RefreshDisplay();
    });
}

void MainWindow::Timer1Timer() {
    int16_t status = 0;
    control_.Ctrl().get_Status(&status);
    // Idle states need no timed refresh, because the handlers refresh after each change.
    if (status == StatusRecording || status == StatusPlaying) {
        RefreshDisplay();
    }
}

void MainWindow::WaitWhileStatusIs(int16_t state) {
    int16_t status = state;
    // Yields the thread until the status leaves `state` or the status call fails, so the refresh
    // that follows sees the stopped state.
    while (control_.Ctrl().get_Status(&status) == S_OK && status == state) {
        QThread::yieldCurrentThread();
    }
}

void MainWindow::RecordingStopped(int errorCode) {
    // When the command line asked to quit after recording, a normal end or reaching the time limit
    // is not reported; any other code is.
    if (!quitAfterRecording_ || (errorCode != ErrNone && errorCode != ErrRecordLimit)) {
        ShowControlError(errorCode);
    }
    WaitWhileStatusIs(StatusRecording);
    stop_->setChecked(true);
    RefreshDisplay();
    if (quitAfterRecording_) {
        // Finished is emitted only after the display has been refreshed.
        Q_EMIT Finished();
    }
}

void MainWindow::PlaybackStopped(int errorCode) {
    ShowControlError(errorCode);
    WaitWhileStatusIs(StatusPlaying);
    stop_->setChecked(true);
    RefreshDisplay();
    if (quitAfterPlayback_) {
        Q_EMIT Finished();
    }
}

void MainWindow::ConnectOptions() {
    // The options dialogs share settings_ and get callbacks that report control errors, open a new
    // file with the current settings, and apply the tone and limit settings again.
    options_ = new OptionsDialogs(OptionsContext{control_.Ctrl(),
                                                 settings_,
                                                 messages_,
                                                 [this](int code) { ShowControlError(code); },
                                                 [this] { OpenRecordingFile({}, false, false); },
                                                 [this] { ApplyToneAndLimitSettings(); },
                                                 {},
                                                 &help_},
                                  *this);
    new FormatChooserHook(*this);
    const std::pair<const char*, std::function<void()>> items[] = {
        {"General1", [this] { options_->General().Run(); }},
        {"Wave1", [this] { options_->Wave().Run(); }},
        {"Timesandtones1", [this] { options_->TimeTone().Run(); }},
        {"ControlProperties1",
         [this] {
             ComPtr<IUnknown> object;
             // The property frame needs the control's IUnknown; if the query fails, nothing is
             // shown.
             if (Succeeded(control_.Ctrl().QueryInterface(IID_IUnknown, object.PutVoid()))) {
                 ShowPropertyFrame(*object.Get(), messages_, this);
             }
         }},
    };
    for (const auto& [name, run] : items) {
        // Each name must match an action made in BuildMenus, since findChild searches the menu
        // bar's descendants by object name.
        connect(menuBar_->findChild<QAction*>(name), &QAction::triggered, this, run);
    }
}

}  // namespace sonvale
