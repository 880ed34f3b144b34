#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace sonvale::icons {

/// The program's icons and the glyphs of its speed buttons, all drawn from SVG.
enum class Icon {
    Program,         ///< "MAINICON": the program's windows, and the tray while idle
    Paused,          ///< "PAUSEICON": the tray while a recording or playback is paused
    Playing,         ///< "PLAYICON": the tray while playing
    Recording,       ///< "RECICON": the tray while recording
    WavDocument,     ///< "WAVICON": the WAV files the program is the default program for
    RecordGlyph,     ///< "record"
    PlayGlyph,       ///< "play"
    PauseGlyph,      ///< "pause"
    StopGlyph,       ///< "stop"
    VoxGlyph,        ///< "vox": the Vox button as it normally is
    VoxPausedGlyph,  ///< "vox-paused": the Vox button while VOX holds a recording paused
    InsertGlyph,     ///< "insert"
    MixerGlyph,      ///< "mixer"
};

/// Every icon, in the order above. The first five are the program's icon groups in the order
/// the desktop association counts them (index 4 is the WAV document).
inline constexpr std::array AllIcons{
    Icon::Program,        Icon::Paused,      Icon::Playing,    Icon::Recording, Icon::WavDocument,
    Icon::RecordGlyph,    Icon::PlayGlyph,   Icon::PauseGlyph, Icon::StopGlyph, Icon::VoxGlyph,
    Icon::VoxPausedGlyph, Icon::InsertGlyph, Icon::MixerGlyph,
};

/// The icon, sharp at any size and scale. Never null in a program built with its resources.
QIcon Get(Icon icon);

/// The icon named `name` (the names above, exactly), or none for a name the program has no
/// icon for.
std::optional<Icon> FromName(QStringView name);

/// The icon's name, as FromName takes it.
QString NameOf(Icon icon);

/// Where the icon's SVG document lies in the program's resources (a path QFile opens), for
/// whatever needs the drawing itself, such as an icon file for the desktop.
QString ResourcePath(Icon icon);

}  // namespace sonvale::icons
