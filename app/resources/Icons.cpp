/*
 * Maps each Icon to its name and SVG file through a table indexed by the enumeration's value, and
 * builds icons with SvgIconEngine from the face resources. Get, NameOf and ResourcePath look an
 * entry up by index, while FromName scans the table for a matching name.
 */
#include "app/resources/Icons.h"

#include "app/resources/FaceResources.h"
#include "app/resources/SvgIconEngine.h"

namespace sonvale::icons {
namespace {

struct IconEntry {
    Icon icon;
    const char16_t* name;
    const char16_t* file;
};

// There is one row per enumerator, in enumeration order, so a row's index is its Icon's value; a
// new icon goes here, in the enumeration and in AllIcons, all at the same place.
constexpr std::array<IconEntry, AllIcons.size()> Entries{{
    {Icon::Program, u"MAINICON", u"main.svg"},
    {Icon::Paused, u"PAUSEICON", u"paused.svg"},
    {Icon::Playing, u"PLAYICON", u"playing.svg"},
    {Icon::Recording, u"RECICON", u"recording.svg"},
    {Icon::WavDocument, u"WAVICON", u"wav-document.svg"},
    {Icon::RecordGlyph, u"record", u"record.svg"},
    {Icon::PlayGlyph, u"play", u"play.svg"},
    {Icon::PauseGlyph, u"pause", u"pause.svg"},
    {Icon::StopGlyph, u"stop", u"stop.svg"},
    {Icon::VoxGlyph, u"vox", u"vox.svg"},
    {Icon::VoxPausedGlyph, u"vox-paused", u"vox-paused.svg"},
    {Icon::InsertGlyph, u"insert", u"insert.svg"},
    {Icon::MixerGlyph, u"mixer", u"mixer.svg"},
}};

// Checked at compile time: each row must match AllIcons at its index, and each enumerator's value
// must equal that index, so EntryOf can index without searching.
constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (Entries[i].icon != AllIcons[i] || static_cast<std::size_t>(AllIcons[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(), "one entry per icon, in the order of the enumeration");

const IconEntry& EntryOf(Icon icon) {
    return Entries[static_cast<std::size_t>(icon)];
}

}  // namespace

// Resources are registered before the engine's constructor reads the document; each call makes a
// new engine, which the QIcon then owns.
QIcon Get(Icon icon) {
    EnsureFaceResources();
    return QIcon(new SvgIconEngine(ResourcePath(icon)));
}

std::optional<Icon> FromName(QStringView name) {
    for (const IconEntry& entry : Entries) {
        // The match is exact and case-sensitive: "play" gives PlayGlyph, "Play" gives none.
        if (name == QStringView(entry.name)) {
            return entry.icon;
        }
    }
    return std::nullopt;
}

QString NameOf(Icon icon) {
    return QString::fromUtf16(EntryOf(icon).name);
}

QString ResourcePath(Icon icon) {
    return QStringLiteral(":/sonvale/icons/") + QString::fromUtf16(EntryOf(icon).file);
}

}  // namespace sonvale::icons
