#include "files/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/files/LittleEndian.h"
#include "platform/files/RiffFile.h"
#include "platform/shell/TemporaryFiles.h"

namespace kora486 {

namespace {

// The folder part of a path: "." without one, "/" for a file in the root.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names, through a symbolic link, so that the rename replaces the file and not
// the link.
std::string FileNamedBy(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) {
            return target.string();
        }
    }
    return path;
}

bool CopyRange(const CopiedRange& range, RiffFile& to) {
    if (range.path.empty()) {
        const auto count = static_cast<int32_t>(range.bytes.size());
        return count == 0 || to.Write(range.bytes.data(), count) == count;
    }
    if (range.length <= 0) {
        return true;
    }
    const std::unique_ptr<RiffFile> from = RiffFile::Open(range.path, FileOpenMode::Read);
    return from &&
           from->CopyTo(to, range.offset, range.length, ReplacementPieceBytes) == range.length;
}

bool Patch(RiffFile& to, const ValuePatch& patch) {
    uint8_t bytes[4];
    WriteLe32(bytes, patch.value);
    return to.Seek(patch.offset, SeekOrigin::Start) == patch.offset && to.Write(bytes, 4) == 4;
}

bool CopyInto(const std::string& path, std::span<const CopiedRange> ranges,
              std::span<const ValuePatch> patches, const std::string& copy) {
    const std::unique_ptr<RiffFile> to = RiffFile::Open(copy, FileOpenMode::ReadWrite);
    if (!to) {
        return false;
    }
    bool copied = true;
    for (const CopiedRange& range : ranges) {
        copied = copied && CopyRange(range, *to);
    }
    for (const ValuePatch& patch : patches) {
        copied = copied && Patch(*to, patch);
    }
    // Whoever could read or write the file can do the same with its new self.
    struct stat info {};
    copied = copied && ::stat(path.c_str(), &info) == 0 &&
             ::chmod(copy.c_str(), info.st_mode & 07777) == 0;
    const bool synced = copied && to->Sync() == 0;
    const bool closed = to->Close() == 0;
    return synced && closed;
}

// A rename is durable only once the folder that holds the name is on disk; a failure here
// leaves a whole file under one name or the other, so it is not reported.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool ReplaceFileByCopy(const std::string& path, std::span<const CopiedRange> ranges,
                       std::span<const ValuePatch> patches) {
    const std::string target = FileNamedBy(path);
    const std::string folder = FolderOf(target);
    const std::optional<std::string> copy = CreateUniqueFileIn(folder, "TVM");
    if (!copy) {
        return false;
    }
    if (!CopyInto(target, ranges, patches, *copy) || ::rename(copy->c_str(), target.c_str()) != 0) {
        ::unlink(copy->c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace kora486
