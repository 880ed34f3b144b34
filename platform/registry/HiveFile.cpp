/*
 * Keeps one registry root in a text file shared with other processes. Current reads and parses the
 * file again whenever its stamp (device, inode, size, modification time in nanoseconds) differs
 * from the one last read. Change takes an exclusive flock on a separate lock file, reloads,
 * applies the caller's edit to a copy and, when the copy differs, writes it through a synced
 * temporary file renamed over the hive. Load records problems in state_ instead of throwing, and
 * its changeStatus then decides whether a Change may go on. stamp_ ties the cached state to one
 * version of the file: it is left empty after a failed read or save so the next Current reads
 * again, and Save sets it to the renamed file so a process's own write does not force a reload.
 */
#include "platform/registry/HiveFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/Descriptor.h"
#include "platform/registry/HiveText.h"

namespace kora486 {

namespace {

// What a change answers for a system call that failed with error.
LSTATUS StatusOfErrno(int error) {
    // Permission errors answer ERROR_ACCESS_DENIED, ENOMEM answers ERROR_OUTOFMEMORY, and every
    // other error answers ERROR_WRITE_FAULT.
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_WRITE_FAULT;
    }
}

// mkdir -p, private to the user like the rest of ~/.config.
LSTATUS MakeFolders(const std::string& folder) {
    struct stat info;
    // An existing folder is accepted whatever its mode; an existing path that is not a folder
    // fails.
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    // Starts at 1 so a leading '/' gives no empty prefix: for "/a/b" it makes "/a", then "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') {
            const std::string prefix = folder.substr(0, at);
            // EEXIST is accepted at every level; the stat at the end checks that the whole path
            // really is a folder.
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
                return StatusOfErrno(errno);
            }
        }
    }
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_SUCCESS
                                                                       : ERROR_WRITE_FAULT;
}

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a
        // return of 0 counts as failure so the loop cannot spin.
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// The whole file, or nothing (errno tells why).
std::optional<std::string> ReadAll(int fd, size_t size) {
    std::string text;
    // Sized to the measured length, so an unchanged file fills the buffer exactly and the one
    // extra read returns 0.
    text.resize(size);
    size_t done = 0;
    for (;;) {
        if (done == text.size()) {
            // The file may have grown since it was measured.
            text.resize(done + 4096);
        }
        const ssize_t count = ::read(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            text.resize(done);
            return text;
        }
        done += static_cast<size_t>(count);
        // Checked after each read, so a file that keeps growing stops the read just past the
        // limit.
        if (done > kMaxHiveFileBytes) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

}  // namespace

HiveFile::HiveFile(std::string rootName) : rootName_(std::move(rootName)) {}

std::string HiveFile::PathIn(const std::string& folder) const {
    // For folder "/x" and root "user" this is "/x/user.reg".
    return folder + "/" + rootName_ + ".reg";
}

std::optional<HiveFile::Stamp> HiveFile::StampOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file, or a missing folder on its path, gives the empty stamp; two empty stamps
        // compare equal, so a file that is still missing is not read again.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Stamp{};
        }
        return std::nullopt;
    }
    return StampOf(info);
}

HiveFile::Stamp HiveFile::StampOf(const struct stat& info) {
    // Seconds and nanoseconds become one count: 5 s and 7 ns give 5000000007.
    return Stamp{true, info.st_dev, info.st_ino, info.st_size,
                 static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

const HiveState& HiveFile::Current(const std::string& folder) {
    // Reloads when nothing was loaded yet, when the folder differs, when the last load kept no
    // stamp, or when the stamp now cannot be told or differs.
    if (!loaded_ || folder != folder_ || !stamp_ || StampOf(PathIn(folder)) != stamp_) {
        Load(folder);
    }
    return state_;
}

void HiveFile::Load(const std::string& folder) {
    loaded_ = true;
    folder_ = folder;
    stamp_.reset();
    // Reset first, so each early return leaves an empty hive with only its fault and status.
    state_ = HiveState{};
    if (folder.empty()) {
        state_.fault =
            "no folder for the registry: none of KORA486_REGISTRY, XDG_CONFIG_HOME "
            "and HOME is set";
        state_.changeStatus = ERROR_WRITE_FAULT;
        return;
    }
    const std::string path = PathIn(folder);
    const auto refuse = [&](const std::string& why, LSTATUS status) {
        state_.fault = path + ": " + why;
        state_.changeStatus = status;
    };
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        const int error = errno;
        // A missing file or folder is no fault. Any other open error is one, answering
        // ERROR_ACCESS_DENIED for permission errors and ERROR_BADDB for the rest.
        if (error == ENOENT || error == ENOTDIR) {
            stamp_ = Stamp{};  // no file: an empty hive
        } else {
            // Not kept: the file is tried again on the next call.
            refuse(std::string("cannot be read: ") + std::strerror(error),
                   StatusOfErrno(error) == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : ERROR_BADDB);
        }
        return;
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0) {
        const int error = errno;
        refuse(std::string("cannot be read: ") + std::strerror(error), ERROR_BADDB);
        return;
    }
    // Taken from the open descriptor, so the stamp belongs to the very file read below even if the
    // path is replaced meanwhile.
    const Stamp stamp = StampOf(info);
    if (!S_ISREG(info.st_mode)) {
        refuse("not a regular file", ERROR_BADDB);
        return;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxHiveFileBytes) {
        refuse("larger than " + std::to_string(kMaxHiveFileBytes >> 20) + " MiB", ERROR_BADDB);
        // The stamp is kept, so an oversized file is not measured again until it changes; its
        // fault stays with it.
        stamp_ = stamp;
        return;
    }
    std::optional<std::string> text = ReadAll(file.Get(), static_cast<size_t>(info.st_size));
    if (!text) {
        const int error = errno;
        refuse(std::string("cannot be read: ") + std::strerror(error), ERROR_BADDB);
        return;
    }
    ParsedHive parsed = ParseHive(*text, rootName_);
    // state_.hive takes whatever ParseHive returned, with a fault or without one.
    state_.hive = std::move(parsed.hive);
    if (parsed.fault) {
        state_.fault = path + ":" + std::to_string(parsed.fault->line) + ": " + parsed.fault->what;
        state_.changeStatus = ERROR_BADDB;
    }
    stamp_ = stamp;
}

LSTATUS HiveFile::Change(const std::string& folder, const std::function<LSTATUS(Hive&)>& change) {
    if (folder.empty()) {
        // Load records the no-folder fault and its status, which is then the answer.
        Load(folder);
        return state_.changeStatus;
    }
    const std::string path = PathIn(folder);
    // The permission bits decide, not access(): a process running as root may write anything,
    // and a hive made read-only must stay as it is for it too.
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return ERROR_WRITE_FAULT;
        }
        if ((info.st_mode & S_IWUSR) == 0) {
            return ERROR_ACCESS_DENIED;
        }
    }
    // A new file gets 0600; an existing one keeps all its permission bits (07777).
    mode_t mode = 0600;
    if (::stat(path.c_str(), &info) == 0) {
        if ((info.st_mode & S_IWUSR) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        mode = info.st_mode & 07777;
    }
    // Created only after the checks; a folder that does not exist yet skipped them above.
    if (const LSTATUS made = MakeFolders(folder); made != ERROR_SUCCESS) {
        return made;
    }
    // The lock has its own file because the hive is replaced by rename, and a lock held on the old
    // inode would not keep out a writer of the new one.
    const std::string lockPath = folder + "/." + rootName_ + ".lock";
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        return StatusOfErrno(errno);
    }
    // Waits until other processes' changes are done; EINTR retries.
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return StatusOfErrno(errno);
        }
    }
    // Another process may have changed the file since it was last read: change what is there.
    Load(folder);
    if (state_.changeStatus != ERROR_SUCCESS) {
        return state_.changeStatus;
    }
    // The change works on a copy, so a failing change leaves state_ as the file holds it.
    Hive hive = state_.hive;
    const LSTATUS status = change(hive);
    // A hive the change left equal is not written, so neither the file nor its stamp is touched.
    if (status != ERROR_SUCCESS || hive == state_.hive) {
        return status;
    }
    const std::string text = FormatHive(hive, rootName_);
    if (text.size() > kMaxHiveFileBytes) {
        return ERROR_OUTOFMEMORY;
    }
    const LSTATUS saved = Save(folder, text, mode);
    // Save leaves stamp_ empty when the rename did not happen; the cached hive then stays the old
    // one and the next Current reads the file again.
    if (stamp_) {
        // Renamed into place (even if the folder's sync then failed): the file holds the hive.
        state_.hive = std::move(hive);
    }
    return saved;
}

LSTATUS HiveFile::Save(const std::string& folder, const std::string& text, mode_t mode) {
    // In the same folder so the rename stays on one filesystem; mkostemp replaces the XXXXXX with
    // a unique name.
    std::string temporary = folder + "/." + rootName_ + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0) {
        return StatusOfErrno(errno);
    }
    struct stat info;
    // Order matters: the data is written and synced and the stat taken before the rename, so the
    // file that appears is complete and the stamp matches it.
    if (!WriteAll(file.Get(), text) || ::fchmod(file.Get(), mode) != 0 ||
        ::fsync(file.Get()) != 0 || ::fstat(file.Get(), &info) != 0 || file.Close() != 0 ||
        ::rename(temporary.c_str(), PathIn(folder).c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        // Emptied so the next Current reads the file again instead of trusting the cache.
        stamp_.reset();
        return StatusOfErrno(error);
    }
    // The inode and its times stay with the file through the rename.
    stamp_ = StampOf(info);
    // The temporary file was synced before the rename; syncing the folder as well is what makes
    // the rename itself last.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0 || ::fsync(directory.Get()) != 0) {
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

}  // namespace kora486
