// The main window's File menu: New, Open, Save As, Info and Exit, and the question before an
// unsaved recording is lost.

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/files/FileInfoText.h"
#include "app/host/HostedControl.h"
#include "app/options/Mp3Formats.h"
#include "app/recovery/RecoveryDialog.h"
#include "app/settings/SettingsStore.h"
#include "app/window/GuardedHandlers.h"
#include "app/window/MainWindow.h"
#include "kora486/ControlCodes.h"
#include "platform/com/Strings.h"
#include "platform/shell/TemporaryFiles.h"

namespace sonvale {

using namespace kora486;

namespace {

// Reads the control's file name through its BSTR out-parameter and turns it into a std::string
// with TakeBstr.
std::string Filename(IKORA486Ctrl& ctrl) {
    BSTR name = nullptr;
    ctrl.get_Filename(&name);
    return TakeBstr(name);
}

}  // namespace

// Used by closeEvent. It is true only when TemporaryFile reads exactly 1 and the sample count is
// above zero. If either read fails, its zero start value makes the answer false.
bool MainWindow::HoldsUnsavedRecording() {
    int16_t temporary = 0;
    int32_t samples = 0;
    control_.Ctrl().get_TemporaryFile(&temporary);
    control_.Ctrl().get_NumSamples(&samples);
    return temporary == 1 && samples > 0;
}

// New and Open go on without asking when the file is not temporary or holds no samples. Otherwise
// the question defaults to No, and only Yes goes on.
bool MainWindow::MayLoseCurrentFile() {
    int16_t temporary = 0;
    int32_t samples = 0;
    control_.Ctrl().get_TemporaryFile(&temporary);
    control_.Ctrl().get_NumSamples(&samples);
    if (temporary == 0 || samples == 0) {
        return true;
    }
    return messages_.Show({"Sonvale Open", "Are you sure you want to lose the current file?",
                           MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No}) ==
           MessageAnswer::Yes;
}

void MainWindow::NewFile() {
    if (MayLoseCurrentFile()) {
        // An empty name makes OpenRecordingFile open a new temporary file, not play-only and not
        // MP3.
        OpenRecordingFile("", false, false);
    }
}

void MainWindow::OpenFile() {
    if (!MayLoseCurrentFile()) {
        return;
    }
    // The dialog starts from the saved read-only choice; an empty result means the user cancelled,
    // and nothing changes.
    const std::optional<OpenChoice> choice = dialogs_->ChooseFileToOpen(settings_.ReadOnly);
    if (!choice) {
        return;
    }
    // A changed read-only choice is stored and saved at once, even if the open stops later at the
    // MP3 format question.
    if (choice->ReadOnly != settings_.ReadOnly) {
        settings_.ReadOnly = choice->ReadOnly;
        SaveSettings(settings_, messages_);
    }
    const std::string& path = choice->Path;
    struct stat info {};
    // A file whose attributes cannot be read counts as there and read-only.
    const bool exists = ::stat(path.c_str(), &info) == 0 || errno != ENOENT;
    bool playOnly = false;
    if (exists) {
        // Marked read-only (no one may write it), or not ours to write.
        const bool marked = (info.st_mode & 0222) == 0;
        // Play-only for any one of three reasons: the setting, no write bit at all, or access
        // denying writing. For example, a 0644 file owned by someone else is not marked, but
        // access fails, so it opens play-only.
        playOnly = settings_.ReadOnly || marked || ::access(path.c_str(), W_OK) != 0;
    } else if (settings_.ReadOnly) {
        messages_.Show({"New File - Not Read Only!",
                        "This NEW file will be opened for reading and writing",
                        MessageIcon::Information});
    }
    const bool mp3 = IsMp3FileName(path);
    // Only a new MP3 file asks for its format; an existing MP3 keeps its own.
    if (mp3 && !exists) {
        const std::optional<int> row = dialogs_->ChooseMp3Row(settings_.MP3FormatIndex);
        if (!row) {
            return;  // the file open before stays open
        }
        // The chosen row is kept both as the index and as the stored MP3 format with padding off,
        // then saved.
        settings_.MP3FormatIndex = *row;
        StoreMp3Format(settings_, *row, Mp3PaddingOff);
        SaveSettings(settings_, messages_);
    }
    OpenRecordingFile(path, playOnly, mp3);
    RefreshDisplay();
}

void MainWindow::StopAndFinish() {
    int16_t status = 0;
    control_.Ctrl().get_Status(&status);
    if (status == StatusRecording || status == StatusPlaying) {
        // The control finishes a recording (an insert is merged into its file) when its stop
        // notification is dispatched, so wait for it here.
        QEventLoop finished;
        // Either stop notification, or the 10-second timer, ends the local loop. The timer bounds
        // the wait when no notification comes.
        connect(&control_, &HostedControl::RecordingStopped, &finished, &QEventLoop::quit);
        connect(&control_, &HostedControl::PlaybackStopped, &finished, &QEventLoop::quit);
        QTimer::singleShot(10000, &finished, &QEventLoop::quit);
        control_.Ctrl().Stop();
        finished.exec();
    }
    QCoreApplication::processEvents();  // a stop that came by itself, not yet dispatched
}

CopyResult MainWindow::CopyWithProgress(const std::string& from, const std::string& to) {
    QProgressDialog progress(QString("Saving %1").arg(QString::fromStdString(to)), "Cancel", 0,
                             1000, this);
    progress.setWindowTitle("Sonvale");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);  // shown only for a copy that takes longer
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Progress is in thousandths: 250 of 1000 bytes copied gives 250, and a zero total shows full.
    // processEvents lets the dialog paint and see Cancel, and the callback returns false once
    // Cancel has been pressed.
    const CopyResult result = CopyFileWhole(from, to, [&](uint64_t copied, uint64_t total) {
        progress.setValue(total > 0 ? static_cast<int>(copied * 1000 / total) : 1000);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    // The wait cursor is set before the copy and restored after it, whatever the outcome.
    QGuiApplication::restoreOverrideCursor();
    return result;
}

void MainWindow::SaveFileAs() {
    // Check ends this lambda early when the control refuses a call.
    Guarded([&] {
        IKORA486Ctrl& ctrl = control_.Ctrl();
        int32_t samples = 0;
        ctrl.get_NumSamples(&samples);
        // Zero or negative sample counts are refused before any dialog appears.
        if (samples <= 0) {
            messages_.Show(
                {"Sonvale Save Error", "Cannot save an empty file", MessageIcon::Warning});
            return;
        }
        const std::string oldName = Filename(ctrl);
        // The save dialog is told whether the current file is MP3.
        const std::optional<std::string> newName = dialogs_->ChooseSaveName(IsMp3FileName(oldName));
        if (!newName) {
            return;
        }
        // What is being recorded is finished and kept before the file is closed and copied.
        StopAndFinish();
        // Read before put_TemporaryFile(0) clears it. It decides whether the old file is deleted
        // after a good copy, and it is restored after a failed one.
        int16_t wasTemporary = 0;
        ctrl.get_TemporaryFile(&wasTemporary);
        if (IsSameFile(oldName, *newName)) {
            // Saved under its own name: the file is already there, and stays open.
            Check(ctrl.put_TemporaryFile(0));
            RefreshDisplay();
            return;
        }
        Check(ctrl.put_TemporaryFile(0));  // closing keeps the file on disk
        int16_t code = 0;
        // A nonzero Reset code is shown and the handler stops there, with no copy attempted.
        ctrl.Reset(&code);
        if (code != ErrNone) {
            ShowControlError(code);
            RefreshDisplay();
            return;
        }
        const CopyResult copy = CopyWithProgress(oldName, *newName);
        if (copy.Outcome == CopyOutcome::Copied) {
            // The copy is reopened as a normal file, keeping the old name's MP3 kind. Only a
            // temporary original is then deleted: saving a.wav as b.wav keeps both files.
            OpenRecordingFile(*newName, false, IsMp3FileName(oldName));
            if (wasTemporary == 1) {
                std::remove(oldName.c_str());
            }
        } else {
            // A cancelled copy shows nothing, and a failed one shows why. Either way the old file
            // is reopened with its temporary flag back, so the exit question still guards it.
            if (copy.Outcome == CopyOutcome::Failed) {
                messages_.Show({"Sonvale Save Error", "Could not save the file\n\n" + copy.Error,
                                MessageIcon::Error});
            }
            int16_t ignored = 0;
            ctrl.OpenExistingOrNewFile(oldName.c_str(), &ignored);
            ctrl.put_TemporaryFile(wasTemporary);
        }
        RefreshDisplay();
    });
}

// Gathers the control's properties into FileFacts; ComposeFileInfo turns them into the text.
std::string MainWindow::FileInfoText() {
    IKORA486Ctrl& ctrl = control_.Ctrl();
    FileFacts facts;
    int16_t temporary = 0, playOnly = 0, bits = 0, dataOnly = 0, channels = 0;
    ctrl.get_TemporaryFile(&temporary);
    ctrl.get_PlayOnly(&playOnly);
    ctrl.get_BitsPerSample(&bits);
    ctrl.get_DataOnly(&dataOnly);
    ctrl.get_SampleRate(&facts.SampleRate);
    ctrl.get_NumChannels(&channels);
    facts.FileName = Filename(ctrl);
    facts.Temporary = temporary != 0;
    facts.PlayOnly = playOnly != 0;
    facts.BitsPerSample = bits;
    facts.DataOnly = dataOnly != 0;
    facts.Channels = channels;
    // The format string is fetched only when BitsPerSample reads 100.
    if (bits == 100) {
        BSTR format = nullptr;
        int16_t ignored = 0;
        ctrl.GetCurrentFormatAsString(&format, &ignored);
        facts.CompressedFormat = TakeBstr(format);
    }
    return ComposeFileInfo(facts);
}

void MainWindow::ShowFileInfo() {
    messages_.Show({"File Format Information", FileInfoText(), MessageIcon::Information});
}

void MainWindow::Exit() {
    // close() runs closeEvent; Finished is emitted only if the close was accepted.
    if (close()) {
        Q_EMIT Finished();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only an unsaved recording asks; the default is No, and any answer but Yes keeps the window
    // open.
    if (HoldsUnsavedRecording() &&
        messages_.Show({"Sonvale", "Are you sure you want to exit without saving this recording?",
                        MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No}) !=
            MessageAnswer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The tip is set just before the default handling shows it, so it is never stale.
    if (event->type() == QEvent::ToolTip) {
        // The tip is the file's summary as it is now.
        static_cast<QWidget*>(watched)->setToolTip(QString::fromStdString(FileInfoText()));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        ShowFileInfo();
        // The click is consumed here, so the watched object does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::OfferLeftRecordings() {
    std::vector<LeftRecording> left = FindLeftRecordings(TemporaryDirectory());
    // With no left-over recordings, no dialog is shown.
    if (left.empty()) {
        return;
    }
    RecoveryActions actions;
    // Each action returns true only when it was carried out; false means the user declined or it
    // failed.
    actions.Open = [this](const LeftRecording& file) {
        if (!MayLoseCurrentFile()) {
            return false;
        }
        OpenRecordingFile(file.Path, false, false);
        // Back as the unsaved recording it was: Save As keeps it, and the exit asks first.
        control_.Ctrl().put_TemporaryFile(1);
        RefreshDisplay();
        return true;
    };
    actions.Save = [this](const LeftRecording& file) {
        // The copy goes to the chosen name; a cancelled copy returns false with no message.
        const std::optional<std::string> name = dialogs_->ChooseSaveName(false);
        if (!name) {
            return false;
        }
        const CopyResult copy = CopyWithProgress(file.Path, *name);
        if (copy.Outcome == CopyOutcome::Failed) {
            messages_.Show({"Sonvale Save Error", "Could not save the file\n\n" + copy.Error,
                            MessageIcon::Error});
        }
        if (copy.Outcome != CopyOutcome::Copied) {
            return false;
        }
        // The left-over file is deleted only after a complete copy.
        std::remove(file.Path.c_str());  // saved: the left-over copy has done its work
        return true;
    };
    actions.Delete = [this](const LeftRecording& file) {
        if (messages_.Show({"Recover Recordings",
                            "Delete this recording? It cannot be brought back.",
                            MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No}) !=
            MessageAnswer::Yes) {
            return false;
        }
        // A failed delete shows the system's reason from errno.
        if (std::remove(file.Path.c_str()) != 0) {
            messages_.Show({"Recover Recordings",
                            "Could not delete " + file.Path + ": " + std::strerror(errno),
                            MessageIcon::Error});
            return false;
        }
        return true;
    };
    // The list and the actions move into the dialog, which runs modally until it is closed.
    RecoveryDialog dialog(std::move(left), std::move(actions), this);
    dialog.exec();
}

}  // namespace sonvale
