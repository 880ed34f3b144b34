/*
 * Looks in a folder for recordings a run of the program left behind. For each file it checks the
 * name pattern, that it is a regular file owned by this user, that it is a RIFF WAVE with sound
 * after its data chunk header, and that no process has it open. The amount of sound is measured
 * from the file's real size, because the header's size fields may lag behind the data. Results are
 * sorted newest first.
 */
#include "app/recovery/LeftRecordings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace sonvale {
namespace {

// Reads four bytes as a little-endian unsigned value, which is how RIFF stores chunk sizes.
uint32_t Le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// "TVM", six characters of a unique name, then the kind's extension.
std::optional<LeftKind> KindOf(const std::string& name) {
    // 13 characters: the 3-character prefix, 6 name characters and a 4-character extension
    // starting at index 9.
    if (name.size() != 13 || name.compare(0, 3, "TVM") != 0) {
        return std::nullopt;
    }
    const std::string extension = name.substr(9);
    if (extension == ".tmp") {
        return LeftKind::Recording;
    }
    if (extension == ".wav") {
        return LeftKind::Insert;
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> WavSoundBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    uint64_t offset = 12;
    // The chunks before the sound are few and small; a bound keeps a damaged file from looping.
    for (int chunk = 0; chunk < 64 && offset + 8 <= fileSize; ++chunk) {
        unsigned char chunkHeader[8];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(chunkHeader), sizeof chunkHeader)) {
            return std::nullopt;
        }
        if (std::memcmp(chunkHeader, "data", 4) == 0) {
            // The count is taken from the file's end, not from the data chunk's size field; with a
            // 16-byte fmt chunk the data header sits at 36, so the sound is fileSize-44.
            return fileSize - (offset + 8);
        }
        const uint64_t size = Le32(chunkHeader + 4);
        // Chunks are padded to an even length: a 17-byte chunk moves the offset on by 8+17+1 = 26.
        offset += 8 + size + (size & 1);
    }
    return std::nullopt;
}

bool IsOpenByAnyProcess(const std::string& path) {
    struct stat wanted {};
    // A file that cannot be stat'ed, or an unreadable /proc, counts as not open.
    if (::stat(path.c_str(), &wanted) != 0) {
        return false;
    }
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    bool open = false;
    while (!open) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) {
            break;
        }
        // Only entries starting with a digit from 1 to 9 are process directories.
        if (process->d_name[0] < '1' || process->d_name[0] > '9') {
            continue;
        }
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (descriptors == nullptr) {
            continue;  // another user's, or gone
        }
        while (const dirent* descriptor = ::readdir(descriptors)) {
            struct stat found {};
            // stat follows each descriptor link to its target, so matching device and inode finds
            // the file under any name it is open by.
            if (descriptor->d_name[0] != '.' &&
                ::stat((fds + "/" + descriptor->d_name).c_str(), &found) == 0 &&
                found.st_dev == wanted.st_dev && found.st_ino == wanted.st_ino) {
                open = true;
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return open;
}

std::vector<LeftRecording> FindLeftRecordings(const std::string& folder) {
    std::vector<LeftRecording> found;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::optional<LeftKind> kind = KindOf(entry->d_name);
        if (!kind) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        // lstat keeps symbolic links out: only a regular file owned by the current user is
        // offered.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        const std::optional<uint64_t> sound = WavSoundBytes(path);
        // A file with no sound is skipped. So is one still open, such as a recording in progress.
        if (!sound || *sound == 0 || IsOpenByAnyProcess(path)) {
            continue;
        }
        found.push_back({path, *kind, *sound, info.st_mtime});
    }
    ::closedir(directory);
    std::sort(found.begin(), found.end(), [](const LeftRecording& a, const LeftRecording& b) {
        return a.Modified > b.Modified;
    });
    return found;
}

}  // namespace sonvale
