#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <string>

#include "app/messages/MessageBoxes.h"

namespace sonvale::dialogs {

/// A modal dialog of the program: white, a border that does not resize, its caption, and the
/// name it goes by.
void Dress(QDialog& dialog, const char* name, const QString& caption);

/// Gives a control its hint (the tool tip, which accessibility reads as its description).
void Hint(QWidget& widget, const QString& hint);

/// A label whose mnemonic moves to `buddy`, which takes the label's words as its accessible name.
QLabel* BuddyLabel(const QString& text, QWidget& buddy);

/// A drop-down list that cannot be typed into, holding `items`.
QComboBox* DropDownList(const char* name, const QStringList& items, const QString& hint);

QPushButton* Button(const char* name, const QString& text, const QString& hint = {});

/// Places `dialog` over the middle of `window`, or of the screen when there is none.
void CentreOn(QWidget& dialog, const QWidget* window);

/// Shows a conversion error as the main window's default handler shows any failure.
void ShowError(MessageBoxes& messages, const std::string& text);

}  // namespace sonvale::dialogs
