#pragma once

#include <cstdint>
#include <string>

#include "files/WavLayout.h"

namespace kora486 {

/// An insert recording's sound, kept in a WAV file of its own until it goes into the recording.
struct PendingInsert {
    std::string path;        ///< the insert file ("TVM….wav" in the temporary folder)
    int64_t from = 0;        ///< where its sound starts in that file
    int64_t bytes = 0;       ///< the bytes of sound it holds
    int64_t at = 0;          ///< the offset in the recording where they go in
    int64_t end = 0;         ///< the end of the recording's data, which moves up behind them
    int32_t startFrame = 0;  ///< the frame of the recording where they go in
    int32_t frames = 0;      ///< the frames they add
};

/// Puts the insert into the closed recording at `path`, all or nothing: the recording is rebuilt
/// as its bytes before `insert.at`, the inserted bytes and its data from there to `insert.end`,
/// and the rebuilt file renamed into place (ReplaceFileByCopy). For a WAV file (`layout` not
/// headerless) the rebuilt file is whole before it takes the name: the chunks kept after the
/// data follow the new data, and its RIFF size, data size and fact value (`frames`, the frames
/// of the new sound) are written. When the data after the insert point is the larger part, a
/// "JUNK" chunk right before the data chunk is added or resized so that this data keeps its
/// place within a page, and `layout.DataChunk.dataOffset` then gives the new place of the data.
/// A crash or a failure at any moment leaves the old recording or the new one, whole, and the
/// insert file as it was. False when a step failed.
bool MergeInsert(const std::string& path, const PendingInsert& insert, WavLayout& layout,
                 int32_t frames);

}  // namespace kora486
