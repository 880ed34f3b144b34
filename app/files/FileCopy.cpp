/*
 * Replaces a file with a copy of another by writing the bytes to a hidden temporary file in the
 * target's folder, putting it on disk, then renaming it over the target in one step. A PartFile
 * guard removes the temporary on every early return, and Descriptor objects close the descriptors.
 * The progress callback is asked before the first chunk and after each 1 MiB chunk, and answering
 * false at any of those points cancels with the target untouched.
 */
#include "app/files/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files/Descriptor.h"

namespace sonvale {
namespace {

using kora486::Descriptor;

std::string Why(const std::string& what, const std::string& path) {
    // strerror reads errno when called, so this must be called straight after the failing call,
    // before anything else can change it.
    return what + " " + path + ": " + std::strerror(errno);
}

CopyResult Failure(std::string error) {
    return {CopyOutcome::Failed, std::move(error)};
}

// write may take fewer bytes than asked; the loop advances past what was written and retries a
// write interrupted by a signal.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    // Device and inode are compared, so two different paths to one file (a hard or symbolic link)
    // count as the same; if either path cannot be stat'ed the answer is false.
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

CopyResult CopyFileWhole(const std::string& from, const std::string& to,
                         const CopyProgress& progress) {
    // Checked before anything is opened, so a copy onto itself creates no temporary file.
    if (IsSameFile(from, to)) {
        return {CopyOutcome::SameFile, {}};
    }
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStat {};
    if (source.Get() < 0 || ::fstat(source.Get(), &sourceStat) != 0) {
        return Failure(Why("cannot read", from));
    }
    const std::filesystem::path target(to);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Kept in the target's folder so the final rename stays within one file system; "/a/b.wav"
    // gives "/a/.b.wav.XXXXXX". mkostemp rewrites the X's inside partName's own buffer, so
    // partName then names the real file.
    std::string partName = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor part(::mkostemp(partName.data(), O_CLOEXEC));
    if (part.Get() < 0) {
        return Failure(Why("cannot write in", folder.string()));
    }
    // From here on, any way out but the rename removes the part file.
    struct PartFile {
        // Built after mkostemp has filled in the name, so it holds the real file's path.
        std::string path;
        bool kept = false;
        ~PartFile() {
            if (!kept) {
                ::unlink(path.c_str());
            }
        }
    } partFile{partName};

    // The umask can only be read by setting it, so it is set to 0 and put back at once; a mask of
    // 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(part.Get(), 0666 & ~mask);  // as any new file of the user's, not mkstemp's 0600

    const auto total = static_cast<uint64_t>(sourceStat.st_size);
    std::vector<char> buffer(1 << 20);
    uint64_t copied = 0;
    // The total comes from fstat taken when the source was opened.
    if (progress && !progress(0, total)) {
        return {CopyOutcome::Cancelled, {}};
    }
    for (;;) {
        const ssize_t got = ::read(source.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure(Why("cannot read", from));
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(part.Get(), buffer.data(), static_cast<size_t>(got))) {
            return Failure(Why("cannot write", to));
        }
        copied += static_cast<uint64_t>(got);
        if (progress && !progress(copied, total)) {
            return {CopyOutcome::Cancelled, {}};
        }
    }
    // The data is synced before the rename so the target's name never points at a half-written
    // file; close is checked too, as it can report a failed write.
    if (::fsync(part.Get()) != 0 || part.Close() != 0) {
        return Failure(Why("cannot write", to));
    }
    if (::rename(partName.c_str(), to.c_str()) != 0) {
        return Failure(Why("cannot replace", to));
    }
    // After the rename the temporary name no longer exists, so the guard must not unlink it.
    partFile.kept = true;
    // The rename itself on disk too; a folder that cannot be synced changes nothing above.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or synced is ignored; the result is still Copied.
    if (directory.Get() >= 0) {
        ::fsync(directory.Get());
    }
    return {CopyOutcome::Copied, {}};
}

}  // namespace sonvale
