/*
 * Binds the desktop's help key in a window to one help context.
 */
#include "app/help/HelpKey.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "app/help/HelpWindow.h"

namespace sonvale::help {

void InstallHelpKey(QWidget& window, HelpContext context, HelpWindow& help) {
    // The desktop's help key: F1 on Linux.
    auto* key = new QShortcut(QKeySequence::HelpContents, &window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, &help,
                     [&help, context] { help.ShowContext(context); });
}

}  // namespace sonvale::help
