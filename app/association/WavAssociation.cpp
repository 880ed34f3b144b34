/*
 * Makes the program the handler of WAV files in two places: class-root registry entries, and
 * freedesktop files under the user's data and config folders. MakeDefaultWavProgram runs the steps
 * in order: registry, icon, the three desktop entries, mimeapps.list, then
 * update-desktop-database. It stops at the first step that fails and leaves earlier writes in
 * place. Files are written through a temporary and a rename. mimeapps.list is read, edited line by
 * line by SetKey and Prepend so other lines survive, and written back.
 */
#include "app/association/WavAssociation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "platform/registry/Registry.h"

extern char** environ;

namespace sonvale {

using namespace kora486;

namespace {

constexpr const char* FileClass = "SonvaleFile";
constexpr const char* IconFileName = "sonvale-wav.svg";
constexpr const char* PlayEntry = "sonvale-play.desktop";
constexpr const char* RecordEntry = "sonvale-record.desktop";

// Writes `text` to `path` through a file beside it and a rename, so a reader never sees half.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path,
                                               std::string_view text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return "cannot make " + path.parent_path().string() + ": " + error.message();
    }
    // The temporary sits in the same folder, so the rename stays on one file system and replaces
    // the target in one step; e.g. mimeapps.list is first written as mimeapps.list.new.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // Checked after close so that a failed flush is caught too; the half-written temporary is
        // removed.
        if (!out) {
            std::filesystem::remove(temporary, error);
            return "cannot write " + temporary.string();
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return "cannot replace " + path.string();
    }
    return std::nullopt;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path, std::string& text) {
    std::error_code error;
    // A missing file reads as empty text, not as a failure, so a first run starts a new
    // mimeapps.list.
    if (!std::filesystem::exists(path, error)) {
        text.clear();
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in) {
        return "cannot read " + path.string();
    }
    text = all.str();
    return std::nullopt;
}

// Runs update-desktop-database on the folder. A desktop without the tool needs no database:
// mimeapps.list alone names the default.
std::optional<std::string> RefreshDesktopDatabase(const std::filesystem::path& applications) {
    const std::string folder = applications.string();
    char tool[] = "update-desktop-database";
    char* arguments[] = {tool, const_cast<char*>(folder.c_str()), nullptr};
    pid_t child = 0;
    const int started = posix_spawnp(&child, tool, nullptr, nullptr, arguments, environ);
    // posix_spawnp reports a tool missing from PATH as ENOENT, and that counts as success here.
    if (started == ENOENT) {
        return std::nullopt;
    }
    if (started != 0) {
        return std::string("cannot start update-desktop-database");
    }
    int status = 0;
    // Waits again when a signal interrupts the wait; any other error gives up on the child.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::string("update-desktop-database was lost");
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return std::nullopt;  // the shell's "not found"
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "update-desktop-database failed on " + folder;
    }
    return std::nullopt;
}

std::string EntryText(const std::string& name, const std::string& comment, const std::string& exec,
                      const std::string& icon, bool hidden, bool withActions,
                      const std::string& program) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=" +
        name +
        "\n"
        "GenericName=Sound Recorder\n"
        "Comment=" +
        comment +
        "\n"
        "Exec=" +
        exec +
        "\n"
        "Icon=" +
        icon +
        "\n"
        "Terminal=false\n"
        "Categories=AudioVideo;Audio;Recorder;\n"
        "MimeType=audio/wav;audio/x-wav;\n";
    // NoDisplay keeps the Play and Record entries out of menus, while their MimeType line still
    // offers them for WAV files.
    if (hidden) {
        text += "NoDisplay=true\n";
    }
    // Only the main entry carries the actions. Each runs `program` with the same switches as the
    // class-root commands (none, /p or /r), then %f for the file.
    if (withActions) {
        text +=
            "Actions=Open;Play;Record;\n"
            "\n[Desktop Action Open]\nName=Open\nExec=" +
            program +
            " %f\n"
            "\n[Desktop Action Play]\nName=Play\nExec=" +
            program +
            " /p %f\n"
            "\n[Desktop Action Record]\nName=Record\nExec=" +
            program + " /r %f\n";
    }
    return text;
}

// The lines of a mimeapps.list with `key` set to `value` in `section`, made when missing.
void SetKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::function<std::string(const std::string& old)>& value) {
    // Finds the section's header line; `at` ends at lines.size() when there is none.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "[" + section + "]") {
        ++at;
    }
    if (at == lines.size()) {
        // A new section is set off from earlier text by one blank line, but none is added to an
        // empty file or after a line that is already blank.
        if (!lines.empty() && !lines.back().empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value({}));
        return;
    }
    size_t end = at + 1;
    // Scans up to the next header. A key already present is rewritten in place, and `value` is
    // given its old text after "=" so that it can keep other entries.
    while (end < lines.size() && (lines[end].empty() || lines[end].front() != '[')) {
        if (lines[end].rfind(key + "=", 0) == 0) {
            lines[end] = key + "=" + value(lines[end].substr(key.size() + 1));
            return;
        }
        ++end;
    }
    // After the section's last line that is not blank.
    while (end > at + 1 && lines[end - 1].empty()) {
        --end;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), key + "=" + value({}));
}

// `entries` first in a ';'-list, then what it held besides.
std::string Prepend(const std::string& list, const std::vector<std::string>& entries) {
    std::string result;
    for (const std::string& entry : entries) {
        result += entry + ";";
    }
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ';')) {
        // Empty items, as from ";;" or a trailing ";", are dropped, as are copies of `entries`, so
        // a second run adds nothing. Example: "a.desktop;sonvale.desktop;" with entries
        // {sonvale.desktop} becomes "sonvale.desktop;a.desktop;".
        bool ours = item.empty();
        for (const std::string& entry : entries) {
            ours = ours || item == entry;
        }
        if (!ours) {
            result += item + ";";
        }
    }
    return result;
}

}  // namespace

std::vector<ClassRootEntry> WavClassRootEntries(const std::string& programPath) {
    const std::string file = FileClass;
    return {
        {".wav", "", file},
        {".wav", "Content Type", "audio/wav"},
        {file, "", "Wave Sound"},
        {file + "\\DefaultIcon", "", programPath + ",4"},
        {file + "\\Shell", "", "Open"},
        {file + "\\Shell\\Open", "", "&Open"},
        {file + "\\Shell\\Open\\Command", "", programPath + " \"%1\""},
        {file + "\\Shell\\Play", "", "&Play"},
        {file + "\\Shell\\Play\\Command", "", programPath + " /p \"%1\""},
        {file + "\\Shell\\Record", "", "&Record"},
        {file + "\\Shell\\Record\\Command", "", programPath + " /r \"%1\""},
    };
}

bool WriteWavClassRootEntries(const std::string& programPath) {
    const std::vector<ClassRootEntry> entries = WavClassRootEntries(programPath);
    // Entries with the same key are consecutive, so each key is opened once and the inner loop
    // advances i over all of its values.
    for (size_t i = 0; i < entries.size();) {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, entries[i].Key.c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                           nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // Every value of this key, then the key is closed.
        const std::string& name = entries[i].Key;
        bool written = true;
        for (; i < entries.size() && entries[i].Key == name && written; ++i) {
            const std::string& data = entries[i].Data;
            // The size counts the terminating zero byte along with the text.
            written = RegSetValueEx(key, entries[i].Name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const uint8_t*>(data.c_str()),
                                    static_cast<uint32_t>(data.size() + 1)) == ERROR_SUCCESS;
        }
        // Closed before any failure is returned, so no key handle is left open.
        RegCloseKey(key);
        if (!written) {
            return false;
        }
    }
    return true;
}

DesktopFolders UserDesktopFolders() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the root folder.
    const std::filesystem::path homeDir = home != nullptr && *home != '\0' ? home : "/";
    const auto folder = [&](const char* variable, const char* fallback) {
        const char* set = std::getenv(variable);
        // Only an absolute path counts; anything else is to be ignored.
        return set != nullptr && set[0] == '/' ? std::filesystem::path(set) : homeDir / fallback;
    };
    return {folder("XDG_DATA_HOME", ".local/share"), folder("XDG_CONFIG_HOME", ".config")};
}

std::string ExecArgument(std::string_view argument) {
    // An empty argument is never plain, so it becomes "" and is not lost from the Exec line.
    bool plain = !argument.empty();
    for (const char c : argument) {
        plain = plain &&
                std::string_view(" \t\n\"'\\><~|&;$*?#()`=%").find(c) == std::string_view::npos;
    }
    if (plain) {
        return std::string(argument);
    }
    // Quoted, with ", `, $ and \ escaped by a backslash; then, as in every string of the file,
    // each backslash doubled; and % doubled so it is no field code.
    std::string quoted = "\"";
    // Example: the argument /opt/my app/50%/sonvale becomes "/opt/my app/50%%/sonvale"; a " inside
    // becomes \\" and a backslash becomes four backslashes.
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += "\\\\";
        }
        if (c == '\\') {
            quoted += "\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::vector<DesktopEntry> WavDesktopEntries(const std::string& programPath,
                                            const std::string& iconPath) {
    // Quoted once and then used in every Exec line of the three entries.
    const std::string program = ExecArgument(programPath);
    return {
        {std::string(ProgramDesktopEntry),
         EntryText("Sonvale", "Record and play WAV files", program + " %f", iconPath, false, true,
                   program)},
        {PlayEntry, EntryText("Play with Sonvale", "Play the WAV file and close",
                              program + " /p %f", iconPath, true, false, program)},
        {RecordEntry, EntryText("Record with Sonvale", "Record into the WAV file",
                                program + " /r %f", iconPath, true, false, program)},
    };
}

std::string WithWavDefaults(std::string_view mimeapps) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(mimeapps)};
    std::string line;
    // getline drops each line's newline; the loop at the end puts one after every line, so text
    // without a final newline gains one.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    const std::vector<std::string> ours{std::string(ProgramDesktopEntry), PlayEntry, RecordEntry};
    for (const std::string_view type : WavMediaTypes) {
        // The default lists only the main entry first, while Added Associations puts all three
        // entries first, in that order, for both WAV types.
        SetKey(lines, "Default Applications", std::string(type), [](const std::string& old) {
            return Prepend(old, {std::string(ProgramDesktopEntry)});
        });
        SetKey(lines, "Added Associations", std::string(type),
               [&](const std::string& old) { return Prepend(old, ours); });
    }
    std::string text;
    for (const std::string& kept : lines) {
        text += kept + "\n";
    }
    return text;
}

std::optional<std::string> MakeDefaultWavProgram(const std::string& programPath,
                                                 std::string_view iconSvg,
                                                 const DesktopFolders& folders) {
    if (!WriteWavClassRootEntries(programPath)) {
        return std::string("the class registry cannot be written");
    }
    // The icon goes under DataHome/icons, and its absolute path goes into the entries' Icon lines.
    const std::filesystem::path icon = folders.DataHome / "icons" / IconFileName;
    if (auto failed = WriteFileAtomically(icon, iconSvg)) {
        return failed;
    }
    const std::filesystem::path applications = folders.DataHome / "applications";
    for (const DesktopEntry& entry : WavDesktopEntries(programPath, icon.string())) {
        if (auto failed = WriteFileAtomically(applications / entry.FileName, entry.Text)) {
            return failed;
        }
    }
    const std::filesystem::path list = folders.ConfigHome / "mimeapps.list";
    std::string old;
    if (auto failed = ReadFile(list, old)) {
        return failed;
    }
    if (auto failed = WriteFileAtomically(list, WithWavDefaults(old))) {
        return failed;
    }
    // Runs last, once the entries and mimeapps.list are in place, and its outcome becomes the
    // function's result.
    return RefreshDesktopDatabase(applications);
}

}  // namespace sonvale
