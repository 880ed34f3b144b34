#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kora486 {

/// Reads up to out.size() bytes of a file from offset into out: answers the bytes read (fewer
/// only at the end of the file), or -1 when the read failed.
using ReadBytesAt = std::function<int64_t(int64_t offset, std::span<uint8_t> out)>;

/// The part of a bare MPEG audio file between the tags other programs put around its frames.
struct MpegTagBounds {
    int64_t start = 0;  ///< after the ID3v2 tags at the start (0 without)
    int64_t end = 0;    ///< before the ID3v1, APE, Lyrics3 and appended ID3v2 tags at the end
};

/// Finds the tags at both ends of a file of `length` bytes: ID3v2 tags at the start, however
/// large, with their footer when the flag says so, one after another; at the end any order of
/// ID3v1 (with an extended "TAG+" block), APE (with or without its header), Lyrics3 v2 and an
/// ID3v2 tag with a footer. A tag whose fields do not hold together is not one. Nothing when a
/// read failed.
std::optional<MpegTagBounds> FindMpegTagBounds(const ReadBytesAt& read, int64_t length);

}  // namespace kora486
