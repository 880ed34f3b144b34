/*
 * Maps a program-wide Message onto a modal QMessageBox owned by owner_, and maps the button
 * pressed back to a MessageAnswer.
 */
#include "app/window/QtMessageBoxes.h"

#include <QMessageBox>

namespace sonvale {

MessageAnswer QtMessageBoxes::Show(const Message& message) {
    QMessageBox box(owner_);
    box.setWindowTitle(QString::fromStdString(message.Caption));
    box.setText(QString::fromStdString(message.Text));
    switch (message.Icon) {
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    if (message.Buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only an explicit No default makes No the default button; any other Default gives Yes.
        box.setDefaultButton(message.Default == MessageAnswer::No ? QMessageBox::No
                                                                  : QMessageBox::Yes);
        // Any result other than Yes, a box closed by Escape included, answers No.
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // Every button set other than YesNo shows a single OK button, and the answer is always Ok.
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

}  // namespace sonvale
