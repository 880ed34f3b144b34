#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sonvale {

enum class CopyOutcome {
    Copied,
    SameFile,   ///< the target is the source itself: nothing to copy
    Cancelled,  ///< the progress callback said stop; the target is as it was
    Failed,     ///< the target is as it was; Error says why
};

struct CopyResult {
    CopyOutcome Outcome = CopyOutcome::Failed;
    std::string Error;
};

/// Told the bytes copied so far and the total; answers false to cancel the copy.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;

/// Copies `from` byte for byte to `to`, replacing a file of that name. The copy is written to a
/// hidden file beside `to`, put on disk and then renamed over it, so `to` is either what it was
/// or the whole copy, whatever fails or however the program ends.
CopyResult CopyFileWhole(const std::string& from, const std::string& to,
                         const CopyProgress& progress = {});

/// Whether two paths name the same file on disk (false when either does not exist).
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace sonvale
