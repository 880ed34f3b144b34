// The main window's tray icon: its menu, its clicks, and hiding the window to it.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "app/host/HostedControl.h"
#include "app/window/MainWindow.h"
#include "kora486/ControlCodes.h"

namespace sonvale {

using namespace kora486;

void MainWindow::BuildTrayMenu() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName("TePopupMenu1");
    QAction* restore = trayMenu_->addAction("&Restore");
    restore->setObjectName("Restore1");
    connect(restore, &QAction::triggered, this, &MainWindow::RestoreFromTray);
    trayMenu_->addSeparator();
    trayRecord_ = trayMenu_->addAction("R&ecord");
    trayRecord_->setObjectName("Record1");
    connect(trayRecord_, &QAction::triggered, this, [this] {
        if (record_->isEnabled()) {
            RecordButtonClick();
        }
    });
    trayPlay_ = trayMenu_->addAction("&Play");
    trayPlay_->setObjectName("Play1");
    connect(trayPlay_, &QAction::triggered, this, &MainWindow::PlayButtonClick);
    trayPause_ = trayMenu_->addAction("P&ause");
    trayPause_->setObjectName("Pause1");
    connect(trayPause_, &QAction::triggered, this, [this] {
        pause_->setChecked(!pause_->isChecked());
        PauseButtonClick();
    });
    QAction* stop = trayMenu_->addAction("&Stop");
    stop->setObjectName("Stop1");
    connect(stop, &QAction::triggered, this, &MainWindow::StopButtonClick);
    trayMenu_->addSeparator();
    QAction* exit = trayMenu_->addAction("E&xit");
    exit->setObjectName("Exit2");
    connect(exit, &QAction::triggered, this, &MainWindow::Exit);
    tray_.setContextMenu(trayMenu_);
}

void MainWindow::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the menu (Qt shows it); moves and double clicks do nothing.
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    int16_t status = 0;
    control_.Ctrl().get_Status(&status);
    const auto action = [this](const char* name) {
        if (QAction* item = trayMenu_->findChild<QAction*>(name); item && item->isEnabled()) {
            item->trigger();
        }
    };
    switch (settings_.DefaultItem) {
        case 0:
            RestoreFromTray();
            break;
        case 1:
            action(status == StatusRecording ? "Stop1" : "Record1");
            break;
        case 2:
            action(status == StatusPlaying ? "Stop1" : "Play1");
            break;
        case 3:
            action("Pause1");
            break;
        case 4:
            action("Stop1");
            break;
        default:
            break;
    }
}

void MainWindow::RestoreFromTray() {
    showNormal();
    raise();
    activateWindow();
    // A dialog that was open when the window went to the tray comes back in front of it.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
}

bool MainWindow::HidesToTray() const {
    // Without a tray host the icon is nowhere to be seen, and a hidden window would be lost.
    return QSystemTrayIcon::isSystemTrayAvailable() && tray_.isVisible();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) {
        return;
    }
    if (!tray_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_.show();  // a tray host that came after the program
    }
    if (HidesToTray()) {
        // Hidden rather than minimized, after the state change has run its course.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

}  // namespace sonvale
