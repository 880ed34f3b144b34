// The main window over a real control, made through the class registry in a registry of the
// test's own, on the virtual devices with the fast clock, on Qt's offscreen platform.

#include "app/window/MainWindow.h"

#include "app/AppTests.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>
#include <vector>

#include "app/host/HostedControl.h"
#include "app/window/MeterWidget.h"
#include "kora486/ControlCodes.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

namespace sonvale {
namespace {

using namespace kora486;

// Every box the window shows, answered with its default.
class RecordedMessages final : public MessageBoxes {
public:
    MessageAnswer Show(const Message& message) override {
        shown.push_back(message);
        return message.Default;
    }
    std::vector<Message> shown;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kora486::testing::TempRegistry> registry_;
    std::unique_ptr<kora486::testing::TempFolder> folder_;
    std::unique_ptr<HostedControl> control_;
    std::unique_ptr<MainWindow> window_;
    RecordedMessages messages_;

    int16_t Status() {
        int16_t status = 0;
        control_->Ctrl().get_Status(&status);
        return status;
    }

private Q_SLOTS:
    void init() {
        qputenv("KORA486_AUDIO", "virtual");
        qputenv("KORA486_VIRTUAL_CLOCK", "fast");
        qputenv("KORA486_VIRTUAL_INPUT", "sine:1000:-6");
        qputenv("KORA486_LIBRARY", KORA486_CONTROL_LIBRARY);
        registry_ = std::make_unique<kora486::testing::TempRegistry>();
        folder_ = std::make_unique<kora486::testing::TempFolder>("sonvale-window");
        qputenv("TMPDIR", QByteArray::fromStdString(folder_->Dir().string()));
        std::string error;
        control_ = HostedControl::Create(&error);
        QVERIFY2(control_ != nullptr, error.c_str());
        QVERIFY2(control_->Activate(240, 17, &error), error.c_str());
        messages_.shown.clear();
        window_ = std::make_unique<MainWindow>(*control_, messages_, AppSettings{});
        window_->show();
    }

    void cleanup() {
        window_.reset();
        control_.reset();
        folder_.reset();
        registry_.reset();
        qunsetenv("TMPDIR");
    }

    // What the window shows follows the control's state, one state at a time.
    void refreshFollowsTheState() {
        MainWindow& w = *window_;
        // No file.
        QVERIFY(!w.RecordButton()->isEnabled());
        QVERIFY(!w.PlayButton()->isEnabled());
        QVERIFY(!w.StopButton()->isEnabled());
        QVERIFY(w.StopButton()->isChecked());
        QVERIFY(!w.SaveAsAction()->isEnabled());
        QCOMPARE(w.EndTime()->text(), QString("0"));
        QCOMPARE(w.FileNamePanel()->text(), QString());
        QCOMPARE(w.Tray().toolTip(), QString("Sonvale"));

        // An empty new file: Record, not Play; the bar off; lengths "0".
        w.OpenRecordingFile("", false, false);
        QCOMPARE(Status(), int16_t{StatusFileOpen});
        QVERIFY(w.RecordButton()->isEnabled());
        QVERIFY(!w.PlayButton()->isEnabled());
        QVERIFY(!w.TrackBar()->isEnabled());
        QVERIFY(w.SaveAsAction()->isEnabled());
        QCOMPARE(w.FileNamePanel()->text(), QString("(Untitled)"));
        QCOMPARE(w.PositionPanel()->text(), QString("0"));

        // Recording, paused at its start: the tray says so.
        QSignalSpy stops(control_.get(), &HostedControl::RecordingStopped);
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QCOMPARE(Status(), int16_t{StatusRecording});
        QCOMPARE(w.Tray().toolTip(), QString("Sonvale Recording (Paused)"));
        QVERIFY(w.RecordButton()->isChecked());
        QVERIFY(!w.PlayButton()->isEnabled());
        QVERIFY(!w.VoxButton()->isEnabled());
        QTest::mouseClick(w.StopButton(), Qt::LeftButton);
        QTRY_COMPARE(stops.count(), 1);  // heard of before the next recording starts
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);

        // Recording one second: Record held, Play off, the meter shown.
        control_->Ctrl().put_RecordTimeLimit(1.0);
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 2, 10000);
        QCOMPARE(Status(), int16_t{StatusFileOpen});
        QVERIFY(w.StopButton()->isChecked());
        QCOMPARE(messages_.shown.size(), size_t{1});
        QCOMPARE(messages_.shown[0].Text,
                 std::string("The recording time limit has been exceeded"));
        int32_t samples = 0;
        control_->Ctrl().get_NumSamples(&samples);
        QCOMPARE(samples, 44100);
        QVERIFY(w.PlayButton()->isEnabled());
        QVERIFY(w.TrackBar()->isEnabled());
        QCOMPARE(w.EndTime()->text(), QString("0:00:01.000"));

        // Play from a position less than a second before the end: from the start.
        QSignalSpy played(control_.get(), &HostedControl::PlaybackStopped);
        QTest::mouseClick(w.PlayButton(), Qt::LeftButton);
        QVERIFY(w.PlayButton()->isChecked() || Status() != StatusPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, 10000);
        QVERIFY(w.StopButton()->isChecked());
        QCOMPARE(messages_.shown.size(), size_t{1});
    }

    // A value the control refuses is shown in its own words, and the rest of the handler is
    // skipped: no file is opened with settings the control will not take.
    void aRefusedWriteIsShownAndEndsTheHandler() {
        AppSettings odd;
        odd.SampleRate = 12345;
        window_ = std::make_unique<MainWindow>(*control_, messages_, odd);
        window_->OpenRecordingFile("", false, false);
        QCOMPARE(messages_.shown.size(), size_t{1});
        QVERIFY2(messages_.shown[0].Text.rfind("KORA486 SampleRate", 0) == 0,
                 messages_.shown[0].Text.c_str());
        QCOMPARE(messages_.shown[0].Caption, std::string("Sonvale"));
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
        for (QToolButton* button : window_->findChildren<QToolButton*>()) {
            if (button->objectName().startsWith("qt_")) {
                continue;  // the menu bar's own overflow button
            }
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
            QVERIFY(access != nullptr);
            QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(window_->Meter());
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
