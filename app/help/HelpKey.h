#pragma once

#include "app/help/HelpPages.h"

class QWidget;

namespace sonvale::help {

class HelpWindow;

/// Makes F1 in `window` (while it or any of its controls has the focus) open the page of
/// `context` in `help`. The key goes when either of the two does.
void InstallHelpKey(QWidget& window, HelpContext context, HelpWindow& help);

}  // namespace sonvale::help
