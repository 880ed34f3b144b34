// The File menu, the tray's menu and clicks, and the offer of what an interrupted session left,
// over a real control on the virtual devices, with the dialogs and questions answered by the test.

#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppTests.h"
#include "app/HostedWindow.h"
#include "app/options/Mp3Formats.h"
#include "app/recovery/LeftRecordings.h"
#include "app/recovery/RecoveryDialog.h"
#include "kora486/ControlCodes.h"
#include "support/FileBytes.h"
#include "support/WavBuilder.h"

namespace sonvale {

using namespace kora486;

namespace {

// The open and save dialogs and the MP3 chooser, answered as the test says.
class ScriptedDialogs final : public FileDialogs {
public:
    std::optional<OpenChoice> ChooseFileToOpen(bool readOnly) override {
        readOnlyOffered = readOnly;
        return open;
    }
    std::optional<std::string> ChooseSaveName(bool mp3) override {
        mp3Filter = mp3;
        return save;
    }
    std::optional<int> ChooseMp3Row(int row) override {
        mp3RowOffered = row;
        return mp3Row;
    }
    std::optional<OpenChoice> open;
    std::optional<std::string> save;
    std::optional<int> mp3Row;
    std::optional<bool> readOnlyOffered, mp3Filter;
    std::optional<int> mp3RowOffered;
};

// A 44.1 kHz 16-bit stereo WAV file of `frames` frames of a quiet square wave.
std::string WriteWav(const std::filesystem::path& path, uint32_t frames) {
    std::vector<uint8_t> data(frames * 4);
    for (size_t i = 0; i < data.size(); i += 2) {
        data[i + 1] = (i / 400) % 2 ? 0x10 : 0xF0;
    }
    kora486::testing::WriteAll(
        path, kora486::testing::WavBuilder()
                  .Riff()
                  .Chunk("fmt ", kora486::testing::WavBuilder::Format(1, 2, 44100, 16, 16))
                  .Chunk("data", data)
                  .Bytes());
    return path.string();
}

}  // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::HostedWindow> hosted_;
    ScriptedDialogs dialogs_;

    MainWindow& Window() { return hosted_->Window(); }
    IKORA486Ctrl& Ctrl() { return hosted_->Control().Ctrl(); }
    std::string Path(const char* name) { return (hosted_->Folder() / name).string(); }

    std::string Filename() {
        BSTR name = nullptr;
        Ctrl().get_Filename(&name);
        return TakeBstr(name);
    }
    int32_t Samples() {
        int32_t samples = 0;
        Ctrl().get_NumSamples(&samples);
        return samples;
    }
    int16_t Temporary() {
        int16_t temporary = 0;
        Ctrl().get_TemporaryFile(&temporary);
        return temporary;
    }

    // A temporary recording of one second, stopped at its limit and heard of.
    void RecordOneSecond() {
        Window().OpenRecordingFile("", false, false);
        QSignalSpy stops(&hosted_->Control(), &HostedControl::RecordingStopped);
        Ctrl().put_RecordTimeLimit(1.0);
        QTest::mouseClick(Window().RecordButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 10000);
        Ctrl().put_RecordTimeLimit(0.0);
        hosted_->messages.shown.clear();
    }

private Q_SLOTS:
    void init() {
        hosted_ = std::make_unique<testing::HostedWindow>();
        QVERIFY2(hosted_->Error().empty(), hosted_->Error().c_str());
        dialogs_ = ScriptedDialogs();
        hosted_->MakeWindow().show();
        Window().UseFileDialogs(dialogs_);
    }

    void cleanup() { hosted_.reset(); }

    // New and Exit ask only over a temporary recording that holds sound; No keeps it.
    void newAndExitAskBeforeARecordingIsLost() {
        Window().OpenRecordingFile(WriteWav(Path("named.wav"), 44100), false, false);
        Window().NewFile();
        QVERIFY(hosted_->messages.shown.empty());  // a named file: nothing to lose
        QCOMPARE(Temporary(), int16_t{1});
        Window().NewFile();
        QVERIFY(hosted_->messages.shown.empty());  // an empty temporary file

        RecordOneSecond();
        const std::string recording = Filename();
        hosted_->messages.answers = {MessageAnswer::No};
        Window().NewFile();
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown[0].Text,
                 std::string("Are you sure you want to lose the current file?"));
        QCOMPARE(Filename(), recording);

        QSignalSpy finished(&Window(), &MainWindow::Finished);
        hosted_->messages.answers = {MessageAnswer::No};
        Window().Exit();
        QCOMPARE(hosted_->messages.shown.back().Text,
                 std::string("Are you sure you want to exit without saving this recording?"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(Window().isVisible());
        QCOMPARE(Filename(), recording);

        hosted_->messages.answers = {MessageAnswer::Yes};
        Window().Exit();
        QCOMPARE(finished.count(), 1);
    }

    // Open: play-only when the setting or the file says so, a new name is made, and a new MP3
    // waits for its format, Cancel keeping the file open before.
    void openDecidesPlayOnlyAndAsksForANewMp3sFormat() {
        const std::string marked = WriteWav(Path("marked.wav"), 44100);
        ::chmod(marked.c_str(), 0444);
        dialogs_.open = OpenChoice{marked, false};
        Window().OpenFile();
        QCOMPARE(Filename(), marked);
        QVERIFY(!Window().RecordButton()->isEnabled());
        QVERIFY(Window().PlayButton()->isEnabled());

        AppSettings readOnly;
        readOnly.ReadOnly = true;
        hosted_->MakeWindow(readOnly).show();
        Window().UseFileDialogs(dialogs_);
        dialogs_.open = OpenChoice{Path("new.wav"), true};
        Window().OpenFile();
        QCOMPARE(dialogs_.readOnlyOffered, std::optional<bool>(true));
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown[0].Caption, std::string("New File - Not Read Only!"));
        QCOMPARE(Filename(), Path("new.wav"));
        QVERIFY(Window().RecordButton()->isEnabled());

        dialogs_.open = OpenChoice{Path("new.mp3"), false};
        dialogs_.mp3Row = std::nullopt;
        Window().OpenFile();
        QCOMPARE(dialogs_.mp3RowOffered, std::optional<int>(1));
        QCOMPARE(Filename(), Path("new.wav"));  // Cancel: the file before stays open
        QVERIFY(!std::filesystem::exists(Path("new.mp3")));

        dialogs_.mp3Row = 5;
        Window().OpenFile();
        QCOMPARE(Filename(), Path("new.mp3"));
        QCOMPARE(Window().Settings().MP3FormatIndex, 5);
        const auto record = BuildMp3Format(5, Mp3PaddingOff);
        QVERIFY(record.has_value());
        std::vector<uint8_t> stored(record->begin(), record->end());
        stored.resize(32, 0);
        QCOMPARE(Window().Settings().MP3Format, stored);
        int16_t bits = 0;
        Ctrl().get_BitsPerSample(&bits);
        QCOMPARE(bits, int16_t{100});
    }

    void saveAsMakesTheCopyTheFileAndDropsTheTemporaryOne() {
        RecordOneSecond();
        const std::string temporary = Filename();
        dialogs_.save = Path("take.wav");
        Window().SaveFileAs();
        QCOMPARE(dialogs_.mp3Filter, std::optional<bool>(false));
        QVERIFY(hosted_->messages.shown.empty());
        QCOMPARE(Filename(), Path("take.wav"));
        QCOMPARE(Window().FileNamePanel()->text(), QString("take.wav"));
        QCOMPARE(Temporary(), int16_t{0});
        QCOMPARE(Samples(), 44100);
        QVERIFY(!std::filesystem::exists(temporary));
    }

    // Onto its own name the recording is kept, not closed and copied onto itself.
    void saveAsOntoItsOwnNameKeepsTheRecording() {
        const std::string named = WriteWav(Path("own.wav"), 44100);
        const std::vector<uint8_t> before = kora486::testing::ReadAll(named);
        Window().OpenRecordingFile(named, false, false);
        dialogs_.save = named;
        Window().SaveFileAs();
        QCOMPARE(kora486::testing::ReadAll(named), before);
        QCOMPARE(Filename(), named);
        QCOMPARE(Samples(), 44100);

        RecordOneSecond();
        const std::string temporary = Filename();
        dialogs_.save = temporary;
        Window().SaveFileAs();
        QCOMPARE(Filename(), temporary);
        QCOMPARE(Temporary(), int16_t{0});  // saved where it is
        QCOMPARE(Samples(), 44100);
    }

    // While recording an insert, Save As stops it and lets the insert be merged first: the copy
    // holds the file's sound and the insert's.
    void saveAsWhileRecordingKeepsWhatWasRecorded() {
        Window().OpenRecordingFile(WriteWav(Path("base.wav"), 44100), false, false);
        Ctrl().put_CurrentSamplePosition(22050);
        QTest::mouseClick(Window().InsertModeButton(), Qt::LeftButton);
        QTest::mouseClick(Window().RecordButton(), Qt::LeftButton);
        QTRY_VERIFY(Samples() > 44100 || hosted_->Status() == StatusRecording);
        QTest::qWait(50);
        dialogs_.save = Path("copy.wav");
        Window().SaveFileAs();
        QCOMPARE(hosted_->Status(), int16_t{StatusFileOpen});
        QCOMPARE(Filename(), Path("copy.wav"));
        QVERIFY2(Samples() > 44100, qPrintable(QString::number(Samples())));
    }

    // A copy that cannot be made leaves the old file open as it was.
    void aFailedSaveAsKeepsTheOldFileOpen() {
        RecordOneSecond();
        const std::string temporary = Filename();
        dialogs_.save = Path("no-such-folder/take.wav");
        Window().SaveFileAs();
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown[0].Caption, std::string("Sonvale Save Error"));
        QVERIFY(hosted_->messages.shown[0].Text.rfind("Could not save the file", 0) == 0);
        QCOMPARE(Filename(), temporary);
        QCOMPARE(Temporary(), int16_t{1});
        QCOMPARE(Samples(), 44100);

        hosted_->messages.answers = {MessageAnswer::Yes};
        Window().NewFile();  // an empty file cannot be saved
        hosted_->messages.shown.clear();
        Window().SaveFileAs();
        QCOMPARE(hosted_->messages.shown.at(0).Text, std::string("Cannot save an empty file"));
    }

    void infoSaysTheFileAndItsFormat() {
        const std::string file = WriteWav(Path("a.wav"), 4410);
        Window().OpenRecordingFile(file, false, false);
        Window().ShowFileInfo();
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown[0].Caption, std::string("File Format Information"));
        QCOMPARE(hosted_->messages.shown[0].Text,
                 file + "\n\n16 bit PCM Wave File\n\n44100 samples/sec\n2 channels (stereo)");
    }

    // The tray menu's items follow the state; each one-click action does its item's work.
    void theTrayClickDoesTheChosenAction_data() {
        QTest::addColumn<int>("defaultItem");
        QTest::addColumn<int>("startStatus");
        QTest::addColumn<int>("endStatus");
        QTest::addColumn<bool>("pauseDown");
        QTest::newRow("Record/Stop records") << 1 << 2 << 3 << false;
        QTest::newRow("Record/Stop stops") << 1 << 3 << 2 << false;
        QTest::newRow("Play/Stop plays") << 2 << 2 << 4 << false;
        QTest::newRow("Play/Stop stops") << 2 << 4 << 2 << false;
        QTest::newRow("Pause") << 3 << 2 << 2 << true;
        QTest::newRow("Stop") << 4 << 3 << 2 << false;
        QTest::newRow("anything else") << 9 << 2 << 2 << false;
    }

    void theTrayClickDoesTheChosenAction() {
        QFETCH(int, defaultItem);
        QFETCH(int, startStatus);
        QFETCH(int, endStatus);
        QFETCH(bool, pauseDown);
        AppSettings settings;
        settings.DefaultItem = defaultItem;
        hosted_->MakeWindow(settings).show();
        // An hour of sound, so that nothing ends by itself while the test looks.
        std::vector<uint8_t> header =
            kora486::testing::WavBuilder()
                .Riff()
                .Chunk("fmt ", kora486::testing::WavBuilder::Format(1, 2, 44100, 16, 16))
                .Chunk("data", {}, 3600 * 176400)
                .Bytes(36 + 3600 * 176400);
        kora486::testing::WriteAll(Path("hour.wav"), header);
        std::filesystem::resize_file(Path("hour.wav"), header.size() + 3600 * 176400);
        Window().OpenRecordingFile(Path("hour.wav"), false, false);
        if (startStatus == StatusRecording) {
            QTest::mouseClick(Window().RecordButton(), Qt::LeftButton);
        } else if (startStatus == StatusPlaying) {
            QTest::mouseClick(Window().PlayButton(), Qt::LeftButton);
        }
        QCOMPARE(hosted_->Status(), int16_t(startStatus));
        const QMenu* menu = Window().TrayMenu();
        const auto item = [menu](const char* name) { return menu->findChild<QAction*>(name); };
        QCOMPARE(item("Record1")->isEnabled(), startStatus != StatusPlaying);
        QCOMPARE(item("Play1")->isEnabled(), startStatus != StatusRecording);
        QVERIFY(item("Pause1")->isEnabled());

        Window().TrayActivated(QSystemTrayIcon::Trigger);
        QCOMPARE(hosted_->Status(), int16_t(endStatus));
        QCOMPARE(Window().PauseButton()->isChecked(), pauseDown);
        Window().TrayActivated(QSystemTrayIcon::DoubleClick);  // does nothing
        QCOMPARE(hosted_->Status(), int16_t(endStatus));
    }

    // With no tray to live in (the offscreen platform has none), minimize only minimizes.
    void withoutATrayMinimizeKeepsTheWindow() {
        QVERIFY(!Window().HidesToTray());
        Window().setWindowState(Qt::WindowMinimized);
        QTest::qWait(50);
        QVERIFY(!Window().isHidden());
    }

    void aClickRestoresAWindowHiddenToTheTray() {
        Window().hide();
        Window().TrayActivated(QSystemTrayIcon::Trigger);  // Restore, the first choice
        QVERIFY(Window().isVisible());
    }

    // A recording killed in the middle is found at the next start, opened as the unsaved
    // recording it was, and saved under a name.
    void aKilledRecordingIsOfferedBack() {
        QProcess sonvale;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORA486_VIRTUAL_CLOCK", "realtime");
        environment.insert("SONVALE_MESSAGES", "stderr");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        sonvale.setProcessEnvironment(environment);
        sonvale.start(SONVALE_PROGRAM, {"/r", ""});
        QVERIFY(sonvale.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!FindLeftRecordingsIncludingOpen().empty(), 10000);
        QTest::qWait(1200);  // a second of sound, its sizes written
        ::kill(static_cast<pid_t>(sonvale.processId()), SIGKILL);
        QVERIFY(sonvale.waitForFinished());

        const std::vector<LeftRecording> left = FindLeftRecordings(hosted_->Folder().string());
        QCOMPARE(left.size(), size_t{1});
        QCOMPARE(left[0].Kind, LeftKind::Recording);
        QVERIFY(left[0].SoundBytes >= 176400 / 2);

        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<RecoveryDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->List()->topLevelItemCount(), 1);
            QTest::mouseClick(dialog->OpenButton(), Qt::LeftButton);
        });
        Window().OfferLeftRecordings();
        QCOMPARE(Filename(), left[0].Path);
        QCOMPARE(Temporary(), int16_t{1});
        QCOMPARE(Window().FileNamePanel()->text(), QString("(Untitled)"));
        QVERIFY(Samples() >= 44100 / 2);

        dialogs_.save = Path("found.wav");
        Window().SaveFileAs();
        QCOMPARE(Filename(), Path("found.wav"));
        QVERIFY(!std::filesystem::exists(left[0].Path));
        QVERIFY(FindLeftRecordings(hosted_->Folder().string()).empty());
    }

private:
    // The control's temporary files in the test's folder, open or not.
    std::vector<std::filesystem::path> FindLeftRecordingsIncludingOpen() {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(hosted_->Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("TVM", 0) == 0 && WavSoundBytes(entry.path().string()).value_or(0) > 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

}  // namespace sonvale

namespace sonvale::testing {

std::unique_ptr<QObject> MakeFileCommandsTest() {
    return std::make_unique<FileCommandsTest>();
}

}  // namespace sonvale::testing

#include "FileCommandsTest.moc"
