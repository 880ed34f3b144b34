// The tray icon on a real X display with a tray host (run through tests/app/with-tray): its tip
// follows the state, its picture changes with it, and a click brings back a hidden window.

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QtTest>

#include "app/AppTests.h"
#include "app/HostedWindow.h"

namespace sonvale {

class TrayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::HostedWindow> hosted_;

    // The tray host places the icon a moment after it is shown; until then it reads (0,0).
    static QRect PlacedIcon(const QSystemTrayIcon& tray) {
        const QRect place = tray.geometry();
        return place.topLeft() == QPoint(0, 0) ? QRect() : place;
    }

    static QImage Picture(const QRect& place) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
            .toImage();
    }

    // What the tip says when the pointer comes to rest on the icon.
    static QString TipOnHover(const QRect& place) {
        QToolTip::hideText();
        QCursor::setPos(place.center() + QPoint(0, 200));
        QTest::qWait(100);
        QCursor::setPos(place.center());
        QTest::qWait(50);
        QCursor::setPos(place.center() + QPoint(1, 1));  // a move within it wakes the tip
        QString shown;
        const bool visible = QTest::qWaitFor(
            [&] {
                shown = QToolTip::text();
                return QToolTip::isVisible() && !shown.isEmpty();
            },
            5000);
        return visible ? shown : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X display with a tray host (tests/app/with-tray)");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    }

    void init() {
        hosted_ = std::make_unique<testing::HostedWindow>();
        QVERIFY2(hosted_->Error().empty(), hosted_->Error().c_str());
    }

    void cleanup() { hosted_.reset(); }

    void theTipAndThePictureFollowTheState() {
        MainWindow& w = hosted_->MakeWindow();
        w.show();
        QRect place;
        QTRY_VERIFY_WITH_TIMEOUT((place = PlacedIcon(w.Tray())).isValid(), 5000);
        QTest::qWait(200);  // the host paints the icon after placing it
        const QImage idle = Picture(place);
        QCOMPARE(TipOnHover(place), QString("Sonvale"));

        w.OpenRecordingFile("", false, false);
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QCOMPARE(TipOnHover(place), QString("Sonvale Recording (Paused)"));
        QTRY_VERIFY(Picture(place) != idle);

        QTest::mouseClick(w.StopButton(), Qt::LeftButton);
        QCOMPARE(TipOnHover(place), QString("Sonvale"));
        QTRY_VERIFY(Picture(place) == idle);
    }

    // A right click opens the tray menu, with Play off while recording; with "Record/Stop" as
    // the one-click action, a left click stops the recording.
    void theRightClickOpensTheMenuAndTheLeftClickActs() {
        AppSettings recordStop;
        recordStop.DefaultItem = 1;
        MainWindow& w = hosted_->MakeWindow(recordStop);
        w.show();
        QRect place;
        QTRY_VERIFY_WITH_TIMEOUT((place = PlacedIcon(w.Tray())).isValid(), 5000);
        w.OpenRecordingFile("", false, false);
        QTest::mouseClick(w.RecordButton(), Qt::LeftButton);
        QCOMPARE(hosted_->Status(), int16_t{3});
        const QPoint at = place.center();
        const QStringList pointer = {"mousemove", QString::number(at.x()), QString::number(at.y())};
        QCOMPARE(QProcess::execute("xdotool", pointer + QStringList{"click", "3"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.TrayMenu()->isVisible(), 5000);
        QVERIFY(!w.TrayMenu()->findChild<QAction*>("Play1")->isEnabled());
        w.TrayMenu()->close();

        QCOMPARE(QProcess::execute("xdotool", pointer + QStringList{"click", "1"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(hosted_->Status(), int16_t{2}, 5000);
    }

    // With a tray, minimize hides the window to it; Restore brings it back.
    void minimizeHidesTheWindowToTheTray() {
        MainWindow& w = hosted_->MakeWindow();
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(PlacedIcon(w.Tray()).isValid(), 5000);
        QVERIFY(w.HidesToTray());
        w.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(w.isHidden(), 5000);
        w.TrayMenu()->findChild<QAction*>("Restore1")->trigger();
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
    }

    // A window hidden at start lives in the tray until a click there brings it back.
    void aClickOnTheIconShowsAHiddenWindow() {
        AppSettings hidden;
        hidden.ShowOnStartup = false;
        MainWindow& w = hosted_->MakeWindow(hidden);
        QRect place;
        QTRY_VERIFY_WITH_TIMEOUT((place = PlacedIcon(w.Tray())).isValid(), 5000);
        QVERIFY(!w.isVisible());
        QTest::qWait(QApplication::doubleClickInterval());  // not a second click of the last one
        const QPoint at = place.center();
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                               QString::number(at.y()), "click", "1"}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 5000);
    }
};

}  // namespace sonvale

namespace sonvale::testing {

std::unique_ptr<QObject> MakeTrayTest() {
    return std::make_unique<TrayTest>();
}

}  // namespace sonvale::testing

#include "TrayTest.moc"
