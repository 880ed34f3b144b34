#pragma once

#include <QString>
#include <QUrl>
#include <array>

namespace sonvale::help {

/// The help contexts of the program's windows: F1 in a window opens the page of its context.
enum class HelpContext : int {
    About = 1,           ///< the About dialog
    MainWindow = 5,      ///< the main window, its menus, the tray icon and the command line
    GeneralOptions = 6,  ///< the General Options dialog
    WaveOptions = 7,     ///< the Wave Options dialog
    TimeAndTone = 8,     ///< the Time and Tone Options dialog
};

inline constexpr std::array AllHelpContexts{
    HelpContext::About,       HelpContext::MainWindow,  HelpContext::GeneralOptions,
    HelpContext::WaveOptions, HelpContext::TimeAndTone,
};

/// The page Help, Contents opens: every topic, and a first recording.
QUrl ContentsPage();

/// The page of a help context.
QUrl PageFor(HelpContext context);

/// Whether `page` is one of the program's help pages (the only pages its help window shows).
bool IsHelpPage(const QUrl& page);

/// The style sheet every help page is shown with.
QString PageStyleSheet();

}  // namespace sonvale::help
