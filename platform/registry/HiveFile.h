#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"

namespace kora486 {

/// The largest hive file read or written.
inline constexpr size_t kMaxHiveFileBytes = 64u << 20;

/// A hive as its file holds it, and what a change of it would answer.
struct HiveState {
    Hive hive;
    /// "file:line: what" for a file that does not parse, or why it could not be read; "" when
    /// the file parsed or does not exist.
    std::string fault;
    /// ERROR_SUCCESS, or what every change answers: ERROR_BADDB for a fault, ERROR_ACCESS_DENIED
    /// for a file that may not be read.
    LSTATUS changeStatus = ERROR_SUCCESS;
};

/// One root's hive file, <folder>/<root>.reg, shared with other processes. Reads take the file
/// again whenever it changed (another inode, size or modification time); changes run under an
/// exclusive flock of <folder>/.<root>.lock on the hive as the file holds it then, and replace
/// the file atomically (a synced temporary file renamed over it, then the folder synced). A
/// file that does not parse is never replaced. Not thread-safe: one caller at a time.
class HiveFile {
public:
    explicit HiveFile(std::string rootName);

    const std::string& RootName() const { return rootName_; }

    /// The hive of the file in folder as it is now.
    const HiveState& Current(const std::string& folder);

    /// Applies change to the hive as the file holds it under the lock and saves the result, if
    /// change answers ERROR_SUCCESS and the hive differs. Answers change's status, or why nothing
    /// was changed: ERROR_ACCESS_DENIED when the folder or file lacks its owner's write bit or
    /// the system refuses, ERROR_BADDB for a file with a fault, ERROR_OUTOFMEMORY when the text
    /// would pass kMaxHiveFileBytes, ERROR_WRITE_FAULT when writing fails (or, after the rename,
    /// the folder could not be synced: the change is then in place but may not survive a crash).
    LSTATUS Change(const std::string& folder, const std::function<LSTATUS(Hive&)>& change);

private:
    // What tells one version of the file from another.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modifiedNs = 0;

        bool operator==(const Stamp&) const = default;
    };

    std::string PathIn(const std::string& folder) const;
    // The file's stamp now; nothing when it cannot be told (then the file is read again).
    static std::optional<Stamp> StampOf(const std::string& path);
    static Stamp StampOf(const struct stat& info);
    void Load(const std::string& folder);
    LSTATUS Save(const std::string& folder, const std::string& text, mode_t mode);

    std::string rootName_;
    bool loaded_ = false;
    std::string folder_;
    std::optional<Stamp> stamp_;
    HiveState state_;
};

}  // namespace kora486
