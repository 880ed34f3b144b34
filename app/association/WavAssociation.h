#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvale {

/// One value of the class-root entries that make the program the handler of ".wav" files.
struct ClassRootEntry {
    std::string Key;
    std::string Name;  ///< empty: the key's default value
    std::string Data;  ///< a REG_SZ string
};

/// The entries, in the order they are written, for the program at `programPath` (unquoted).
std::vector<ClassRootEntry> WavClassRootEntries(const std::string& programPath);

/// Writes the entries into HKEY_CLASSES_ROOT, each key opened or made, its values written and
/// closed in turn; false at the first that fails (those before it stay written).
bool WriteWavClassRootEntries(const std::string& programPath);

/// Where the desktop keeps a user's entries and defaults.
struct DesktopFolders {
    std::filesystem::path DataHome;    ///< $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path ConfigHome;  ///< $XDG_CONFIG_HOME, else ~/.config
};
DesktopFolders UserDesktopFolders();

/// A desktop entry file: its name in the applications folder and its text.
struct DesktopEntry {
    std::string FileName;
    std::string Text;
};

/// The program's desktop entry, with Open, Play and Record actions, and the two hidden entries
/// that play or record a given file from "Open With".
std::vector<DesktopEntry> WavDesktopEntries(const std::string& programPath,
                                            const std::string& iconPath);

/// The entry WAV files open with.
inline constexpr std::string_view ProgramDesktopEntry = "sonvale.desktop";
/// The media types of WAV files: Debian's own name and its alias.
inline constexpr std::string_view WavMediaTypes[] = {"audio/wav", "audio/x-wav"};

/// `mimeapps` (the text of a mimeapps.list, maybe empty) with the program as the default for
/// the WAV types and its entries among their associations; every other line kept.
std::string WithWavDefaults(std::string_view mimeapps);

/// One argument of a desktop entry's Exec line, quoted and escaped when it needs to be.
std::string ExecArgument(std::string_view argument);

/// Makes the program at `programPath` the desktop's handler of WAV files: the class-root
/// entries, the document icon (`iconSvg`), the three desktop entries, the defaults in
/// mimeapps.list and a refreshed desktop database. Nothing when all went well; else what failed.
std::optional<std::string> MakeDefaultWavProgram(const std::string& programPath,
                                                 std::string_view iconSvg,
                                                 const DesktopFolders& folders);

}  // namespace sonvale
