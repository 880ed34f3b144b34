#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kora486 {

/// Bytes a file replacement copies per read and per write.
inline constexpr int32_t ReplacementPieceBytes = 4 * 1024 * 1024;

/// `length` bytes of the file at `path`, from `offset` on; or, with no path, the bytes given.
struct CopiedRange {
    std::string path;
    int64_t offset = 0;
    int64_t length = 0;
    std::span<const uint8_t> bytes = {};
};

/// A 32-bit little-endian value written over the new contents at `offset`, before the new file
/// takes the old one's name.
struct ValuePatch {
    int64_t offset = 0;
    uint32_t value = 0;
};

/// Replaces the closed file at `path` by the bytes of `ranges`, one after the other, with
/// `patches` written over them.
///
/// The new contents go to a new unique file beginning "TVM" in the file's own folder (the current
/// one for a name without a folder), in pieces of ReplacementPieceBytes; it gets the old file's
/// permission bits and is made durable before it is renamed over the old name, and the folder is
/// synced after. A crash at any moment therefore leaves either the old file or the new one,
/// whole. A symbolic link keeps pointing at the file it named, which is the one replaced.
///
/// @return true when the file was replaced; false when a step failed (no new name could be made,
///         a file did not open, a piece was read or written short, the sync or the rename
///         failed); then the old file is as it was and the copy is removed.
bool ReplaceFileByCopy(const std::string& path, std::span<const CopiedRange> ranges,
                       std::span<const ValuePatch> patches = {});

}  // namespace kora486
