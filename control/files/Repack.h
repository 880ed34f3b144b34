#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/WavLayout.h"
#include "platform/files/MmioFile.h"

namespace kora486 {

// Shrinking a recording file to what it uses. Host thread only, and only while no recording or
// playback runs.

/// The length a repack shortens the open file to: the end of the RIFF chunk for a WAV file (never
/// before the end of its data chunk), the end of the data for a data-only file. Nothing when the
/// file holds no bytes past that end, and for a new WAV file whose RIFF size has not been written
/// yet (0), which would otherwise lose its header. Leaves the file position at the file's end.
std::optional<int64_t> RepackedLength(MmioFile& file, const WavLayout& layout, bool dataOnly);

/// Replaces the closed file at path by a copy of its first `length` bytes (ReplaceFileByCopy:
/// a crash leaves the old file or the new one, whole). False when a step failed; then the old
/// file is as it was.
bool ShortenByCopy(const std::string& path, int64_t length);

}  // namespace kora486
