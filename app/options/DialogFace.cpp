/*
 * Gives the option dialogs a shared look and behaviour, and centres them on their owner while
 * keeping them on the screen.
 */
#include "app/options/DialogFace.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <algorithm>

namespace sonvale::dialogs {

void Dress(QDialog& dialog, const char* name, const QString& caption) {
    dialog.setObjectName(name);
    dialog.setWindowTitle(caption);
    // MSWindowsFixedSizeDialogHint, together with the fixed-size layout constraint below, keeps
    // the border from resizing.
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    dialog.setAutoFillBackground(true);
    QPalette white = dialog.palette();
    white.setColor(QPalette::Window, Qt::white);
    dialog.setPalette(white);
    // The constraint applies only to a layout that already exists, so call Dress after the
    // dialog's layout has been built.
    if (dialog.layout() != nullptr) {
        dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
}

void Hint(QWidget& widget, const QString& hint) {
    widget.setToolTip(hint);
    widget.setAccessibleDescription(hint);
}

QLabel* BuddyLabel(const QString& text, QWidget& buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(&buddy);
    QString name = text;
    // For "O&ne click action:", the accessible name becomes "One click action".
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    buddy.setAccessibleName(name);
    return label;
}

QComboBox* DropDownList(const char* name, const QStringList& items, const QString& hint) {
    auto* list = new QComboBox;
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(items);
    Hint(*list, hint);
    return list;
}

QPushButton* Button(const char* name, const QString& text, const QString& hint) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // With autoDefault off, Enter triggers only a button explicitly made default.
    button->setAutoDefault(false);
    if (!hint.isEmpty()) {
        Hint(*button, hint);
    }
    return button;
}

void CentreOn(QWidget& dialog, const QWidget* window) {
    // adjustSize comes first, so frameGeometry has the dialog's real size before it is centred.
    dialog.adjustSize();
    QRect area;
    if (window != nullptr) {
        area = window->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    QRect place = dialog.frameGeometry();
    place.moveCenter(area.center());
    // A window near the screen's edge must not push the dialog off it.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect room = screen->availableGeometry();
        // On a screen with left 0 and right 1919, a dialog 400 wide at left 1700 moves to
        // min(1700, 1519) = 1519, then max(0, 1519) = 1519.
        place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width())));
        place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height())));
    }
    dialog.move(place.topLeft());
}

void ShowError(MessageBoxes& messages, const std::string& text) {
    messages.Show({"Sonvale", text, MessageIcon::Error});
}

}  // namespace sonvale::dialogs
