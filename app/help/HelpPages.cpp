/*
 * Maps help contexts to pages in the Qt resource tree under "/sonvale/help/", and checks any
 * address against that tree before the help window will show it.
 */
#include "app/help/HelpPages.h"

#include <QFile>

#include "app/resources/FaceResources.h"

namespace sonvale::help {
namespace {

QUrl Page(const char* file) {
    // A "qrc" URL's path is the resource path without its leading ":", which IsHelpPage adds back
    // to look the file up.
    return QUrl(QStringLiteral("qrc:/sonvale/help/") + QLatin1String(file));
}

}  // namespace

QUrl ContentsPage() {
    return Page("contents.html");
}

QUrl PageFor(HelpContext context) {
    switch (context) {
        case HelpContext::About:
            return Page("about.html");
        case HelpContext::MainWindow:
            return Page("main-window.html");
        case HelpContext::GeneralOptions:
            return Page("general-options.html");
        case HelpContext::WaveOptions:
            return Page("wave-options.html");
        case HelpContext::TimeAndTone:
            return Page("time-and-tone.html");
    }
    // A value outside the enumeration (cast from a number) has no page of its own.
    return ContentsPage();
}

bool IsHelpPage(const QUrl& page) {
    // Called before the resource tree is searched below.
    EnsureFaceResources();
    const QString path = page.path();
    // All four tests must pass: "qrc:/sonvale/help/about.html" is accepted if that file is among
    // the resources, while a file or web address, or a resource outside the help folder, is not.
    return page.scheme() == QLatin1String("qrc") &&
           path.startsWith(QLatin1String("/sonvale/help/")) &&
           path.endsWith(QLatin1String(".html")) && QFile::exists(QLatin1Char(':') + path);
}

QString PageStyleSheet() {
    EnsureFaceResources();
    QFile file(QStringLiteral(":/sonvale/help/help.css"));
    // A missing style sheet gives an empty string, and the pages are then shown without it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace sonvale::help
