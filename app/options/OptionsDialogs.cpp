/*
 * Builds the shared options context, putting in a default WAV association command when the caller
 * gives none. It then creates the four option dialogs as children of the main window. The dialogs
 * are handed context_, which is declared before them and so is built first.
 */
#include "app/options/OptionsDialogs.h"

#include <QCoreApplication>
#include <QFile>

#include "app/association/WavAssociation.h"
#include "app/resources/Icons.h"

namespace sonvale {

namespace {

// The association for this program file, in the user's desktop folders.
bool AssociateThisProgram() {
    QFile icon(icons::ResourcePath(icons::Icon::WavDocument));
    if (!icon.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray svg = icon.readAll();
    // True when the call returns no value; an icon resource that cannot be opened fails before the
    // call is made.
    return !MakeDefaultWavProgram(
                QCoreApplication::applicationFilePath().toStdString(),
                std::string_view(svg.constData(), static_cast<size_t>(svg.size())),
                UserDesktopFolders())
                .has_value();
}

OptionsContext WithAssociation(OptionsContext context) {
    if (!context.MakeDefaultWavProgram) {
        context.MakeDefaultWavProgram = AssociateThisProgram;
    }
    return context;
}

}  // namespace

OptionsDialogs::OptionsDialogs(OptionsContext context, QWidget& window)
    : QObject(&window),
      context_(WithAssociation(std::move(context))),
      general_(new GeneralDialog(context_, &window)),
      wave_(new WaveDialog(context_, &window)),
      timeTone_(new TimeToneDialog(context_, &window)),
      mp3Chooser_(new Mp3ChooserDialog(&window)) {}

}  // namespace sonvale
