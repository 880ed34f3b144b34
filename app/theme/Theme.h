#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "platform/graphics/Colors.h"

class QApplication;

namespace sonvale::theme {

/// The object name the main window gives the panel its level meter sits in; the theme draws that
/// panel lowered.
inline constexpr char MeterPanelName[] = "meterPanel";

/// The program's style sheet, one for every window. Empty only if the program was built without
/// its resources.
QString StyleSheet();

/// The palette under the style sheet: white windows, dark text, the blue accent.
QPalette Palette();

/// Gives the application the program's look: the Fusion style, Palette() and StyleSheet().
/// Answers false, leaving the style sheet unset, when the style sheet cannot be read.
bool ApplyTheme(QApplication& application);

/// The colour the theme gives a button's face. Whatever draws its own face in the window (the
/// control's level meter) is given it, so that it matches the buttons around it.
QColor ButtonFaceColor();

/// ButtonFaceColor() as a drawing colour of the control (0x00BBGGRR).
kora486::COLORREF ButtonFaceColorRef();

}  // namespace sonvale::theme
