#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/InsertMerge.h"
#include "files/WavFile.h"
#include "files/WavLayout.h"
#include "kora486/ControlCodes.h"
#include "platform/files/RiffFile.h"

namespace kora486 {

/// The control's open recording file: the file on disk, its name, how it was opened (WAV or
/// data-only), and whether its last recording's sizes are still to be written.
///
/// Every step works on the layout it was made with (the engine's), and answers an error code. The
/// file's format is decided by its caller: this class reads and writes what the layout says.
/// Host thread only, and only while no recording or playback runs.
class RecordingFile {
public:
    explicit RecordingFile(WavLayout& layout) : layout_(layout) {}

    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    /// The open file for the engine, or nullptr.
    MmioFile* Handle() const { return file_.get(); }
    const std::string& Name() const { return name_; }
    bool IsDataOnly() const { return dataOnly_; }

    /// Creates the file at path, emptying one that exists. A WAV file gets its header with
    /// `formatRecord` (a "fact" chunk when `compressed`) and is flushed, so that it is whole on
    /// disk from the start; a data-only file starts with no chunks. ErrFileOpen when the file
    /// cannot be created, ErrFileWrite when its header cannot be written (the file is closed and
    /// the layout's conversion released).
    ErrorCode Create(const std::string& path, bool dataOnly, std::span<const uint8_t> formatRecord,
                     bool compressed);

    /// Opens an existing file, for reading only or for reading and writing; reads nothing yet.
    /// ErrFileOpen when it does not open.
    ErrorCode Open(const std::string& path, bool readOnly, bool dataOnly);

    /// Reads the opened WAV file's header into the layout's chunk descriptors (ReadWavHeader).
    ErrorCode ReadHeader(WavHeader& header) { return ReadWavHeader(*file_, layout_, header); }

    /// The opened data-only file's length; nothing when it cannot be had. Leaves the file at
    /// its start.
    std::optional<int64_t> Length();
    /// Up to out.size() bytes from `offset` (fewer only at the end of the file); -1 when a seek
    /// or read failed. Leaves the file at its start.
    int64_t ReadAt(int64_t offset, std::span<uint8_t> out);

    /// Makes `dataBytes` bytes of a data-only file, from `dataOffset` on, its data chunk.
    void UseAsData(uint32_t dataBytes, uint32_t dataOffset = 0);

    /// A recording has ended; its sizes are written by the next Finish.
    void MarkRecorded() { unfinished_ = true; }

    /// Writes the last recording's sizes (FinishRecordingFile) and leaves the file at frame
    /// `position`; nothing when they are written already. ErrFileWrite when a step failed (a
    /// full disk): `numSamples` then drops to the frames that reached the disk, and the sizes
    /// are written again to say so.
    ErrorCode Finish(int32_t& numSamples, int32_t position);

    /// Puts an insert recording's sound into the file, all or nothing (MergeInsert; `frames`: the
    /// frames of the new sound), and opens
    /// the new file in place of the old; the insert file is deleted once its sound is in.
    /// ErrFileWrite when the merge failed: the file then holds its old sound and the insert file
    /// is kept. ErrFileOpen when the new file would not open (nothing is open then).
    ErrorCode MergeInsert(const PendingInsert& insert, int32_t frames);

    /// Cuts `frames` frames out at `position` (DeleteFrames), after writing the last
    /// recording's sizes. A data-only file has nothing that says where its sound ends: once a cut
    /// has taken frames out of it, its close shortens it to its sound.
    ErrorCode Delete(int32_t position, int32_t& numSamples, int32_t frames);

    /// The length a repack would shorten the file to (RepackedLength), after writing the last
    /// recording's sizes; the file is then at frame `position`.
    std::optional<int64_t> RepackedLength(int32_t numSamples, int32_t position);

    /// Writes the sizes and the fact value a WAV file keeps (nothing for a play-only file's fact)
    /// and closes the file, releasing the layout's conversion; `remove` then deletes it (a
    /// temporary file). A data-only file that was cut is shortened to its `numSamples` frames,
    /// once they are durable (RiffFile::ShortenTo); one that was not keeps every byte, even those
    /// after its last whole frame. The file is closed whatever happens; ErrFileWrite when what it
    /// holds could not all be written, or a cut file could not be shortened (it then keeps all
    /// its sound, with the old tail after it).
    ErrorCode Close(int32_t numSamples, bool playOnly, bool remove);

    /// Closes the file as it stands, releasing the layout's conversion: for a file that failed
    /// to open.
    void Discard();

private:
    void MoveToFrame(int32_t position);
    /// The open file's codec streams and buffers go with it.
    void ReleaseConversion();

    WavLayout& layout_;
    std::unique_ptr<RiffFile> file_;
    std::string name_;
    bool dataOnly_ = false;
    // A recording has ended and its sizes are not yet in the file. Every start finishes it
    // first, so that the engine never works from stale chunk sizes.
    bool unfinished_ = false;
    // A data-only file was cut since it opened: what lies after its sound is the old tail.
    bool cut_ = false;
    // Closes the file a merge replaced; joined before the next one starts and at the end.
    std::jthread oldFileRelease_;
};

}  // namespace kora486
