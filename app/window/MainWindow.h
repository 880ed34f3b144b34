#pragma once

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <string>

#include "app/commandline/CommandLine.h"
#include "app/files/FileCopy.h"
#include "app/files/FileDialogs.h"
#include "app/help/HelpWindow.h"
#include "app/messages/MessageBoxes.h"
#include "app/resources/Icons.h"
#include "app/settings/AppSettings.h"
#include "app/window/QtFileDialogs.h"
#include "platform/com/HResult.h"

namespace sonvale {

class HostedControl;
class MeterWidget;
class OptionsDialogs;

/// `TMainForm`: the recorder's one window. It hosts the control, drives it with its transport
/// buttons and position bar, and shows its state (RefreshDisplay) after every command, every
/// stop and every 250 ms while recording or playing.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    MainWindow(HostedControl& control, MessageBoxes& messages, AppSettings settings);

    /// Acts on the command line: opens the file it names (or a new temporary one) and starts
    /// what it asks for.
    void RunCommandLine(const CommandLine& commandLine);

    /// Closes the current file, sets the format from the settings and opens `fileName` (a new
    /// temporary file when empty); says what went wrong and refreshes.
    void OpenRecordingFile(const std::string& fileName, bool playOnly, bool isMp3);
    /// Brings every part of the window in line with the control's state.
    void RefreshDisplay();
    /// Shows the message for a control error code, or nothing for 0.
    void ShowControlError(int code);

    // The File menu's commands.
    void NewFile();
    void OpenFile();
    void SaveFileAs();
    void ShowFileInfo();
    /// The Exit command: the window's closing question, then the end of the program.
    void Exit();
    /// The open file's name, kind and format, as Info shows them.
    std::string FileInfoText();
    /// Answers the file commands' dialogs with `dialogs` from now on (for tests).
    void UseFileDialogs(FileDialogs& dialogs) { dialogs_ = &dialogs; }

    /// Offers what an interrupted session left in the temporary folder, if anything.
    void OfferLeftRecordings();

    /// Brings back the window hidden to the tray, and any dialog that was open over it.
    void RestoreFromTray();
    /// A click on the tray icon: the one-click action of the settings, or the menu.
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);
    /// Whether minimizing hides the window to the tray: a tray host is there to show the icon.
    bool HidesToTray() const;

    const AppSettings& Settings() const { return settings_; }
    /// The option dialogs, made with the window and reused.
    OptionsDialogs& Options() const { return *options_; }

    // The parts of the window, by their names, for tests and for the tray.
    QToolButton* RecordButton() const { return record_; }
    QToolButton* PlayButton() const { return play_; }
    QToolButton* PauseButton() const { return pause_; }
    QToolButton* StopButton() const { return stop_; }
    QToolButton* VoxButton() const { return vox_; }
    QToolButton* InsertModeButton() const { return insertMode_; }
    QSlider* TrackBar() const { return trackBar_; }
    QLabel* EndTime() const { return endTime_; }
    QLabel* FileNamePanel() const { return fileNamePanel_; }
    QLabel* PositionPanel() const { return positionPanel_; }
    QAction* SaveAsAction() const { return saveAs_; }
    MeterWidget* Meter() const { return meter_; }
    const QSystemTrayIcon& Tray() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    /// What the tray and the Vox button show now, as RefreshDisplay left them.
    icons::Icon TrayIconShown() const { return trayIcon_; }
    icons::Icon VoxGlyphShown() const {
        return voxPausedGlyphShown_ ? icons::Icon::VoxPausedGlyph : icons::Icon::VoxGlyph;
    }

Q_SIGNALS:
    /// The program should end (a command-line run is over, or the user chose Exit).
    void Finished();

protected:
    /// `FormCloseQuery`: asks before an unsaved recording is lost.
    void closeEvent(QCloseEvent* event) override;
    /// Minimizing hides the window to the tray.
    void changeEvent(QEvent* event) override;
    /// The status bar's tip is the file's summary, and a click on it shows Info.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTrayMenu();
    /// A temporary recording that holds sound and would be lost.
    bool HoldsUnsavedRecording();
    /// New and Open's question over an unsaved recording; true to go on.
    bool MayLoseCurrentFile();
    /// Stops a recording or playback and lets the control finish it (an insert is merged when
    /// its stop is heard) before anything else happens to the file.
    void StopAndFinish();
    /// Copies the open file for Save As, with a progress dialog for a long copy.
    CopyResult CopyWithProgress(const std::string& from, const std::string& to);

    void BuildMenus();
    void BuildTransport();
    /// Makes the option dialogs and the format chooser, and connects the Options menu and the
    /// control's properties to them.
    void ConnectOptions();
    void ShowPosition();
    void ApplyToneAndLimitSettings();

    void RecordButtonClick();
    void PlayButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void VoxClick();
    void InsertModeClick();
    void TrackBar1Change(int position);
    void Timer1Timer();
    void RecordingStopped(int errorCode);
    void PlaybackStopped(int errorCode);
    /// Shows a call the control refused, with its own words, and ends the handler in progress
    /// (see Guarded).
    void Check(kora486::HResult result);
    /// Reads Status until it has left `state` (the control posts its stop just before).
    void WaitWhileStatusIs(int16_t state);

    HostedControl& control_;
    MessageBoxes& messages_;
    AppSettings settings_;
    bool refreshBusy_ = false;
    bool quitAfterPlayback_ = false;
    bool quitAfterRecording_ = false;
    bool voxPausedGlyphShown_ = false;
    icons::Icon trayIcon_ = icons::Icon::Program;

    OptionsDialogs* options_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QAction* saveAs_ = nullptr;
    QLabel* panel_ = nullptr;
    MeterWidget* meter_ = nullptr;
    QToolButton* record_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* vox_ = nullptr;
    QToolButton* insertMode_ = nullptr;
    QToolButton* mixer_ = nullptr;
    QSlider* trackBar_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* endTime_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* fileNamePanel_ = nullptr;
    QLabel* positionPanel_ = nullptr;
    QTimer timer_;
    help::HelpWindow help_;
    QSystemTrayIcon tray_;
    QMenu* trayMenu_ = nullptr;
    QAction* trayRecord_ = nullptr;
    QAction* trayPlay_ = nullptr;
    QAction* trayPause_ = nullptr;
    std::unique_ptr<QtFileDialogs> ownDialogs_;
    FileDialogs* dialogs_ = nullptr;
};

/// "h:nn:ss.zzz" of a time in seconds, the hour of the day without a leading zero (hours wrap
/// at 24), to the nearest millisecond.
std::string FormatPosition(double seconds);

/// The position bar's place for a position: 500 × position / total, to the nearest integer with
/// halves to the even neighbour.
int BarPosition(double position, double total);

}  // namespace sonvale
