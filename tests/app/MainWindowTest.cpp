// The main window over a real control, made through the class registry in a registry of the
// test's own, on the virtual devices with the fast clock, on Qt's offscreen platform.

#include "app/window/MainWindow.h"

#include "app/AppTests.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/HostedWindow.h"
#include "app/host/HostedControl.h"
#include "app/window/MeterWidget.h"
#include "kora486/ControlCodes.h"
#include "support/WavBuilder.h"

namespace sonvale {
namespace {

using namespace kora486;
using icons::Icon;

// The states the window's refresh tells apart, each reached as a user would.
enum class State {
    NoFile,
    EmptyFile,
    StoppedWithSound,
    PlayOnlyFile,
    Recording,
    RecordingPaused,
    RecordingVoxPaused,
    Playing,
    PlayingPaused,
};

enum class Held { Record, Play, Stop };

struct RefreshCase {
    const char* name;
    State state;
    int16_t status;
    bool saveAs, record, play, pauseAndStop, bar, voxAndInsert, meter;
    bool trayRecord, trayPlay, trayPause;  // the tray menu's items
    Held held;
    const char* fileName;
    const char* endTime;  // null while it moves
    const char* tip;
    Icon trayIcon;
    Icon voxGlyph;
};

// clang-format off
constexpr RefreshCase kRefreshCases[] = {
//   name                    state                      status  saveAs  record  play   p&s    bar    vox&ins  meter  tray R  tray P  tray Pa  held          file name     end time       tray tip                      tray icon        Vox glyph
    {"no file",              State::NoFile,             0,      false,  false,  false, false, false, true,    false, false,  false,  false,   Held::Stop,   "",           "0",           "Sonvale",                    Icon::Program,   Icon::VoxGlyph},
    {"empty new file",       State::EmptyFile,          2,      true,   true,   false, true,  false, true,    false, true,   false,  true,    Held::Stop,   "(Untitled)", "0",           "Sonvale",                    Icon::Program,   Icon::VoxGlyph},
    {"stopped with sound",   State::StoppedWithSound,   2,      true,   true,   true,  true,  true,  true,    false, true,   true,   true,    Held::Stop,   "take.wav",   "0:00:01.000", "Sonvale",                    Icon::Program,   Icon::VoxGlyph},
    {"play-only file",       State::PlayOnlyFile,       2,      true,   false,  true,  true,  true,  true,    false, true,   true,   true,    Held::Stop,   "take.wav",   "0:00:01.000", "Sonvale",                    Icon::Program,   Icon::VoxGlyph},
    {"recording",            State::Recording,          3,      true,   true,   false, true,  false, false,   true,  true,   false,  true,    Held::Record, "(Untitled)", nullptr,       "Sonvale Recording",          Icon::Recording, Icon::VoxGlyph},
    {"recording paused",     State::RecordingPaused,    3,      true,   true,   false, true,  false, false,   true,  true,   false,  true,    Held::Record, "(Untitled)", "0",           "Sonvale Recording (Paused)", Icon::Paused,    Icon::VoxGlyph},
    {"recording VOX-paused", State::RecordingVoxPaused, 3,      true,   true,   false, true,  false, false,   true,  true,   false,  true,    Held::Record, "(Untitled)", nullptr,       "Sonvale Recording",          Icon::Recording, Icon::VoxPausedGlyph},
    {"playing",              State::Playing,            4,      true,   false,  true,  true,  false, true,    true,  false,  true,   true,    Held::Play,   "hour.wav",   "1:00:00.000", "Sonvale Playing",            Icon::Playing,   Icon::VoxGlyph},
    {"playing paused",       State::PlayingPaused,      4,      true,   false,  true,  true,  false, true,    true,  false,  true,   true,    Held::Play,   "hour.wav",   "1:00:00.000", "Sonvale Playing (Paused)",   Icon::Paused,    Icon::VoxGlyph},
};
// clang-format on

// Whether a picture of the meter shows lit segments: the input's -6 dBFS lights the green ones.
bool ShowsLevels(const QImage& meter) {
    for (int y = 0; y < meter.height(); ++y) {
        for (int x = 0; x < meter.width(); ++x) {
            const QColor pixel = meter.pixelColor(x, y);
            if (pixel.green() > 150 && pixel.red() < 100 && pixel.blue() < 100) {
                return true;
            }
        }
    }
    return false;
}

// A silent 44.1 kHz stereo WAV file of `seconds`, its data left sparse on disk.
std::string WriteSilentWav(const std::filesystem::path& path, uint32_t seconds) {
    const uint32_t dataBytes = seconds * 44100 * 4;
    const std::vector<uint8_t> header =
        kora486::testing::WavBuilder()
            .Riff()
            .Chunk("fmt ", kora486::testing::WavBuilder::Format(1, 2, 44100, 16, 16))
            .Chunk("data", {}, dataBytes)
            .Bytes(4 + 24 + 8 + dataBytes);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size()));
    }
    std::filesystem::resize_file(path, header.size() + dataBytes);
    return path.string();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::HostedWindow> hosted_;

    // Brings the window into `state` through its own commands and buttons.
    void Reach(State state) {
        const std::filesystem::path folder = hosted_->Folder();
        switch (state) {
            case State::NoFile:
                break;
            case State::EmptyFile:
                hosted_->Window().OpenRecordingFile("", false, false);
                break;
            case State::StoppedWithSound:
            case State::PlayOnlyFile:
                hosted_->Window().OpenRecordingFile(WriteSilentWav(folder / "take.wav", 1),
                                                    state == State::PlayOnlyFile, false);
                break;
            case State::RecordingVoxPaused: {
                // Every level lies below a 0 dB threshold, so VOX pauses after a tenth of a second.
                AppSettings vox;
                vox.UseVox = true;
                vox.VoxPauseLevel = 0.0;
                vox.VoxRestartLevel = 0.0;
                vox.VoxPauseTime = 0.1;
                hosted_->MakeWindow(vox).show();
                hosted_->Window().OpenRecordingFile("", false, false);
                QTest::mouseClick(hosted_->Window().RecordButton(), Qt::LeftButton);
                break;
            }
            case State::Recording:
            case State::RecordingPaused:
                hosted_->Window().OpenRecordingFile("", false, false);
                if (state == State::RecordingPaused) {
                    QTest::mouseClick(hosted_->Window().PauseButton(), Qt::LeftButton);
                }
                QTest::mouseClick(hosted_->Window().RecordButton(), Qt::LeftButton);
                break;
            case State::Playing:
            case State::PlayingPaused:
                // An hour, so that the fast clock cannot play it out while the test looks.
                hosted_->Window().OpenRecordingFile(WriteSilentWav(folder / "hour.wav", 3600),
                                                    false, false);
                if (state == State::PlayingPaused) {
                    QTest::mouseClick(hosted_->Window().PauseButton(), Qt::LeftButton);
                }
                QTest::mouseClick(hosted_->Window().PlayButton(), Qt::LeftButton);
                break;
        }
    }

    int16_t Status() { return hosted_->Status(); }

private Q_SLOTS:
    void init() {
        hosted_ = std::make_unique<testing::HostedWindow>();
        QVERIFY2(hosted_->Error().empty(), hosted_->Error().c_str());
        hosted_->MakeWindow().show();
    }

    void cleanup() { hosted_.reset(); }

    // What the window shows follows the control's state: each state reached as a user would,
    // then every part of the window the refresh sets.
    void refreshDisplayFollowsTheState_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < std::size(kRefreshCases); ++i) {
            QTest::newRow(kRefreshCases[i].name) << static_cast<int>(i);
        }
    }

    void refreshDisplayFollowsTheState() {
        QFETCH(int, row);
        const RefreshCase& c = kRefreshCases[row];
        Reach(c.state);
        MainWindow& w = hosted_->Window();
        if (c.state == State::RecordingVoxPaused) {
            // VOX pauses on the engine's thread; the timer's next refresh shows it.
            QTRY_VERIFY_WITH_TIMEOUT(w.VoxGlyphShown() == Icon::VoxPausedGlyph, 5000);
        }
        QCOMPARE(Status(), c.status);
        QCOMPARE(w.SaveAsAction()->isEnabled(), c.saveAs);
        QCOMPARE(w.RecordButton()->isEnabled(), c.record);
        QCOMPARE(w.PlayButton()->isEnabled(), c.play);
        QCOMPARE(w.PauseButton()->isEnabled(), c.pauseAndStop);
        QCOMPARE(w.StopButton()->isEnabled(), c.pauseAndStop);
        QCOMPARE(w.TrackBar()->isEnabled(), c.bar);
        QCOMPARE(w.VoxButton()->isEnabled(), c.voxAndInsert);
        QCOMPARE(w.InsertModeButton()->isEnabled(), c.voxAndInsert);
        QCOMPARE(w.Meter()->isVisible(), c.meter);
        QCOMPARE(w.TrayMenu()->findChild<QAction*>("Record1")->isEnabled(), c.trayRecord);
        QCOMPARE(w.TrayMenu()->findChild<QAction*>("Play1")->isEnabled(), c.trayPlay);
        QCOMPARE(w.TrayMenu()->findChild<QAction*>("Pause1")->isEnabled(), c.trayPause);
        QToolButton* held = c.held == Held::Record ? w.RecordButton()
                            : c.held == Held::Play ? w.PlayButton()
                                                   : w.StopButton();
        QVERIFY(held->isChecked());
        QCOMPARE(w.FileNamePanel()->text(), QString(c.fileName));
        if (c.endTime != nullptr) {
            QCOMPARE(w.EndTime()->text(), QString(c.endTime));
        }
        QCOMPARE(w.Tray().toolTip(), QString(c.tip));
        QCOMPARE(w.TrayIconShown(), c.trayIcon);
        QCOMPARE(w.VoxGlyphShown(), c.voxGlyph);
    }

    // Record, pause, play and stop through the buttons, the meter drawing the input's level.
    void theButtonsDriveTheControlAndTheMeterMoves() {
        MainWindow& w = hosted_->Window();
        w.OpenRecordingFile("", false, false);
        QVERIFY(!ShowsLevels(w.Meter()->grab().toImage()));
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QCOMPARE(Status(), int16_t{StatusRecording});
        QTRY_VERIFY_WITH_TIMEOUT(ShowsLevels(w.Meter()->grab().toImage()), 5000);
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
        int16_t paused = 0;
        hosted_->Control().Ctrl().get_Paused(&paused);
        QCOMPARE(paused, int16_t{1});
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
        QSignalSpy stops(&hosted_->Control(), &HostedControl::RecordingStopped);
        QTest::mouseClick(w.StopButton(), Qt::LeftButton);
        QTRY_COMPARE(stops.count(), 1);
        QCOMPARE(Status(), int16_t{StatusFileOpen});
        QVERIFY(w.PlayButton()->isEnabled());

        QSignalSpy played(&hosted_->Control(), &HostedControl::PlaybackStopped);
        QTest::mouseClick(w.PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, 10000);
        QVERIFY(w.StopButton()->isChecked());
        QVERIFY(hosted_->messages.shown.empty());
    }

    // A recording that reaches its time limit stops with its message, and the file it made
    // plays from its start although the position stands at its end.
    void aRecordingStoppedAtItsLimitPlaysBack() {
        MainWindow& w = hosted_->Window();
        w.OpenRecordingFile("", false, false);
        QSignalSpy stops(&hosted_->Control(), &HostedControl::RecordingStopped);
        hosted_->Control().Ctrl().put_RecordTimeLimit(1.0);
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 10000);
        QCOMPARE(Status(), int16_t{StatusFileOpen});
        QVERIFY(w.StopButton()->isChecked());
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown[0].Text,
                 std::string("The recording time limit has been exceeded"));
        int32_t samples = 0;
        hosted_->Control().Ctrl().get_NumSamples(&samples);
        QCOMPARE(samples, 44100);
        QCOMPARE(w.EndTime()->text(), QString("0:00:01.000"));

        QSignalSpy played(&hosted_->Control(), &HostedControl::PlaybackStopped);
        QTest::mouseClick(w.PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, 10000);
        QVERIFY(w.StopButton()->isChecked());
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
    }

    // A value the control refuses is shown in its own words, and the rest of the handler is
    // skipped: no file is opened with settings the control will not take.
    void aRefusedWriteIsShownAndEndsTheHandler() {
        AppSettings odd;
        odd.SampleRate = 12345;
        hosted_->MakeWindow(odd).OpenRecordingFile("", false, false);
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QVERIFY2(hosted_->messages.shown[0].Text.rfind("KORA486 SampleRate", 0) == 0,
                 hosted_->messages.shown[0].Text.c_str());
        QCOMPARE(hosted_->messages.shown[0].Caption, std::string("Sonvale"));
        QVERIFY(Status() < StatusFileOpen);
    }

    void positionsAndTheBar() {
        QCOMPARE(FormatPosition(65.25), std::string("0:01:05.250"));
        QCOMPARE(FormatPosition(0.0), std::string("0:00:00.000"));
        QCOMPARE(FormatPosition(90000.0), std::string("1:00:00.000"));
        QCOMPARE(FormatPosition(3599.9996), std::string("1:00:00.000"));
        QCOMPARE(BarPosition(1.0, 8.0), 62);
        QCOMPARE(BarPosition(3.0, 8.0), 188);
        QCOMPARE(BarPosition(1.0, 1.0), 500);
        QCOMPARE(BarPosition(0.0, 0.0), 0);
    }

    void everyButtonHasANameAndTheMeterToo() {
        for (QToolButton* button : hosted_->Window().findChildren<QToolButton*>()) {
            if (button->objectName().startsWith("qt_")) {
                continue;  // the menu bar's own overflow button
            }
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
            QVERIFY(access != nullptr);
            QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        QAccessibleInterface* meter =
            QAccessible::queryAccessibleInterface(hosted_->Window().Meter());
        QCOMPARE(meter->text(QAccessible::Name), QString("Level meter"));
    }
};

}  // namespace sonvale

namespace sonvale::testing {

std::unique_ptr<QObject> MakeMainWindowTest() {
    return std::make_unique<MainWindowTest>();
}

}  // namespace sonvale::testing

#include "MainWindowTest.moc"
