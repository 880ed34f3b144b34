#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonvale {

/// What an interrupted recording can leave in the temporary folder.
enum class LeftKind {
    Recording,  ///< a temporary recording ("TVM….tmp") that was never saved
    Insert,     ///< sound recorded for an insert ("TVM….wav") that was never merged
};

/// A file an interrupted recording left behind, with sound in it.
struct LeftRecording {
    std::string Path;
    LeftKind Kind = LeftKind::Recording;
    uint64_t SoundBytes = 0;  ///< the bytes after the data chunk's header
    std::time_t Modified = 0;
};

/// The recordings an ended program left in `folder`: the control's temporary and insert files
/// that are WAV files holding sound, are the user's own, and that no running program has open.
/// Newest first.
std::vector<LeftRecording> FindLeftRecordings(const std::string& folder);

/// The bytes after a RIFF WAVE file's data chunk header as the file stands (a crash can leave
/// the header's sizes behind the data); none for a file that is not one.
std::optional<uint64_t> WavSoundBytes(const std::string& path);

/// Whether any process this user may look at has the file open.
bool IsOpenByAnyProcess(const std::string& path);

}  // namespace sonvale
