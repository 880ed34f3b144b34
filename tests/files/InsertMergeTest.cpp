/*
 * Exercises MergeInsert, which rewrites a recording with bytes taken from a separate insert file
 * spliced in at a given offset. The fixture writes both files into a temporary folder and builds
 * the PendingInsert: where the inserted bytes start in the insert file, how many there are, where
 * they go and where the recording's data ends. Headerless layouts check plain byte splicing;
 * injected read and open faults check that a failed merge leaves the old recording and no extra
 * file. WAV cases check sizes, the fact value, trailing chunks and how a JUNK chunk keeps the
 * moved data's place in a page.
 */
#include "files/InsertMerge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/FileReplacement.h"
#include "files/WavFile.h"
#include "platform/files/FileFaults.h"
#include "platform/files/LittleEndian.h"
#include "platform/files/RiffFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::ReadAll;
using testing::WavBuilder;
using testing::WriteAll;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // seed + 7i alone repeats every 256 bytes; adding i / 251 shifts each later stretch by one
        // more, so bytes copied from a wrong offset show. For seed 1, byte 251 is 1 + 1757 + 1 =
        // 1759, which is 223 as a byte.
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

std::vector<uint8_t> Spliced(const std::vector<uint8_t>& file, size_t at,
                             const std::vector<uint8_t>& inserted) {
    // The expected file is the bytes before at, then the inserted bytes, then the rest from at on.
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<ptrdiff_t>(at));
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(at), file.end());
    return out;
}

// The tests below merge raw bytes: a headerless recording has no sizes to write.
WavLayout Headerless() {
    WavLayout layout;
    layout.Headerless = true;
    return layout;
}

// A recording and an insert file (the inserted bytes after a header of its own) in a folder.
class InsertMergeTest : public ::testing::Test {
protected:
    // The insert file begins with this many 0xEE bytes and from points past them, so copying from
    // the file's start would show in the result.
    static constexpr size_t InsertHeader = 46;

    PendingInsert Prepare(const std::vector<uint8_t>& recording, size_t at,
                          const std::vector<uint8_t>& inserted) {
        WriteAll(recordingPath, recording);
        std::vector<uint8_t> insertFile(InsertHeader, 0xEE);
        insertFile.insert(insertFile.end(), inserted.begin(), inserted.end());
        WriteAll(insertPath, insertFile);
        PendingInsert insert;
        insert.path = insertPath;
        insert.from = InsertHeader;
        insert.bytes = static_cast<int64_t>(inserted.size());
        insert.at = static_cast<int64_t>(at);
        // For a headerless recording the whole file is data, so the data ends at the file's
        // length; the WAV test sets its own end.
        insert.end = static_cast<int64_t>(recording.size());
        return insert;
    }

    // Nothing but the recording and the insert file is left in the folder.
    bool OnlyTheTwoFiles() const {
        size_t count = 0;
        // Every entry counts, so a third file would be a copy the merge left behind.
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Dir())) {
            ++count;
        }
        return count == 2;
    }

    WavLayout headerless = Headerless();
    testing::TempFolder folder{"kora486-merge"};
    const std::string recordingPath = folder.Path("recording.wav");
    const std::string insertPath = folder.Path("TVMinsert.wav");
};

TEST_F(InsertMergeTest, InsertedBytesLandAtTheInsertPointWithTheRestAfterThem) {
    constexpr size_t Piece = ReplacementPieceBytes;
    struct Case {
        const char* name;
        size_t fileBytes;
        size_t insertAt;
        size_t insertBytes;
    };
    const Case cases[] = {
        {"at the start", 10000, 0, 1764},
        {"in the middle", 10000, 4321, 17},
        {"at the end", 10000, 10000, 500},
        {"a rest of several pieces", 3 * Piece + 12345, 1000, 3000},
        {"an insert longer than a piece", Piece / 2, 100, Piece + 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = Pattern(c.fileBytes, 1);
        const auto inserted = Pattern(c.insertBytes, 99);
        const PendingInsert insert = Prepare(original, c.insertAt, inserted);
        // Zero frames: a headerless layout has no fact value or sizes to write.
        ASSERT_TRUE(MergeInsert(recordingPath, insert, headerless, 0));
        EXPECT_TRUE(ReadAll(recordingPath) == Spliced(original, c.insertAt, inserted));
        EXPECT_TRUE(OnlyTheTwoFiles()) << "the copy became the recording";
        EXPECT_TRUE(ReadAll(insertPath).size() == InsertHeader + inserted.size())
            << "the insert file is the host's to delete";
    }
}

TEST_F(InsertMergeTest, NothingToInsertChangesNothing) {
    const auto original = Pattern(1000, 3);
    const PendingInsert insert = Prepare(original, 10, {});
    // An empty insert is a success and leaves the recording byte for byte.
    EXPECT_TRUE(MergeInsert(recordingPath, insert, headerless, 0));
    EXPECT_EQ(ReadAll(recordingPath), original);
}

// A merge stopped at any piece (a read or write that fails, as a full disk or a failing disk
// makes it) leaves the old recording as it was, the inserted sound in its file, and no copy.
TEST_F(InsertMergeTest, AMergeStoppedAtAnyPieceLeavesTheOldRecording) {
    constexpr int64_t Piece = ReplacementPieceBytes;
    const auto original = Pattern(3 * Piece + 100, 5);
    const auto inserted = Pattern(Piece + 10, 50);
    std::vector<std::pair<std::string, FileFault>> faults;
    // One short read of the recording in each piece from byte 1, one failed read of the insert
    // file in each piece after its header, and a recording that fails to open; each fault gets a
    // fresh pair of files from Prepare.
    for (int64_t at = 1; at < static_cast<int64_t>(original.size()); at += Piece) {
        faults.push_back({recordingPath, {FileOperation::Read, at, FaultKind::Short}});
    }
    for (int64_t at = InsertHeader + 1; at < static_cast<int64_t>(InsertHeader + inserted.size());
         at += Piece) {
        faults.push_back({insertPath, {FileOperation::Read, at, FaultKind::Fail}});
    }
    faults.push_back({recordingPath, {FileOperation::Open}});
    for (const auto& [path, fault] : faults) {
        SCOPED_TRACE(path + " at " + std::to_string(fault.atByte));
        const PendingInsert insert = Prepare(original, 2 * Piece + 7, inserted);
        bool merged = true;
        {
            ScopedFileFault failing(path, fault);
            merged = MergeInsert(recordingPath, insert, headerless, 0);
        }
        EXPECT_FALSE(merged);
        EXPECT_TRUE(ReadAll(recordingPath) == original);
        EXPECT_TRUE(ReadAll(insertPath).size() == InsertHeader + inserted.size());
        EXPECT_TRUE(OnlyTheTwoFiles()) << "the copy is removed";
    }
}

// A WAV recording as the merge leaves it: its layout as the file's reader finds it, and its data.
struct MergedWav {
    WavHeader header;
    std::vector<uint8_t> data;
    std::vector<uint8_t> bytes;
    int junkChunks = 0;
};

// Reads the file whole for its bytes, and through RiffFile so that ReadWavHeader fills the layout
// whose offset and size cut the data out.
MergedWav ReadMerged(const std::string& path, WavLayout& layout) {
    MergedWav merged;
    merged.bytes = ReadAll(path);
    const std::unique_ptr<RiffFile> file = RiffFile::Open(path, FileOpenMode::Read);
    EXPECT_EQ(ReadWavHeader(*file, layout, merged.header), ErrNone);
    const auto data = merged.bytes.begin() + layout.DataChunk.dataOffset;
    merged.data.assign(data, data + layout.DataChunk.size);
    // Walks the chunk headers from byte 12, after the RIFF header, up to the data, counting JUNK
    // chunks.
    for (size_t at = 12; at + 8 <= layout.DataChunk.dataOffset;) {
        merged.junkChunks += std::equal(&merged.bytes[at], &merged.bytes[at + 4], "JUNK") ? 1 : 0;
        // A chunk takes its 8-byte header plus its size rounded up to even, so a size of 5 steps
        // 14 bytes.
        at += 8 + ((ReadLe32(&merged.bytes[at + 4]) + 1) & ~size_t{1});
    }
    return merged;
}

// WAV recordings get their sizes; when most of the copy is the data after the insert point, a
// padding chunk keeps that data on its place within a page (so the copy moves whole pages),
// and a later insert resizes that chunk instead of adding one.
TEST_F(InsertMergeTest, AWavRecordingIsWholeAndItsLargerPartKeepsItsPlaceInAPage) {
    struct Case {
        const char* name;
        size_t dataBytes;
        size_t insertAt;     // bytes into the data
        size_t insertBytes;  // of 16-bit stereo, or odd for 8-bit mono
        bool aligned;        // the data after the insert point keeps its place in a page
    };
    const Case cases[] = {
        {"at the start", 5 * 4096 + 100, 0, 1764, true},
        {"in the first half", 5 * 4096 + 100, 400, 4096 + 8, true},
        {"an insert of whole pages", 5 * 4096 + 100, 0, 4096, true},
        {"in the second half", 5 * 4096 + 100, 4 * 4096, 1764, false},
        {"an odd number of bytes", 5 * 4096 + 101, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An odd insert needs one-byte frames, so 8-bit mono; otherwise 16-bit stereo, four bytes
        // a frame.
        const bool mono8 = c.insertBytes % 2 == 1;
        const auto data = Pattern(c.dataBytes, 1);
        const auto trailing = WavBuilder().Chunk("LIST", {'I', 'N', 'F', 'O'}).Bytes();
        const auto original =
            WavBuilder()
                .Riff()
                .Chunk("fmt ", WavBuilder::Format(1, mono8 ? 1 : 2, 8000, mono8 ? 8 : 16))
                .Chunk("fact", WavBuilder::Le32(0))
                .Chunk("data", data)
                .Raw(trailing)
                .Bytes();
        WriteAll(recordingPath, original);
        const auto inserted = Pattern(c.insertBytes, 99);
        auto expected = Spliced(data, c.insertAt, inserted);
        // The second round inserts into the first round's result, so a JUNK chunk the first merge
        // added must be resized, not joined by another.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("insert " + std::to_string(round));
            WavLayout layout;
            const MergedWav before = ReadMerged(recordingPath, layout);
            const uint32_t dataBefore = layout.DataChunk.dataOffset;
            // The trailing LIST is handed over in the layout for the merge to write after the new
            // data.
            layout.TrailingChunks = trailing;
            PendingInsert insert = Prepare(before.bytes, dataBefore + c.insertAt, inserted);
            // The data ends before the LIST; the file's length would count the trailing chunk as
            // data.
            insert.end = dataBefore + layout.DataChunk.size;
            // At the start, 5 * 4096 + 100 + 1764 = 22344 bytes over 4 gives 5586 frames.
            const auto frames = static_cast<int32_t>(expected.size() / (mono8 ? 1 : 4));
            ASSERT_TRUE(MergeInsert(recordingPath, insert, layout, frames));

            WavLayout read;
            const MergedWav after = ReadMerged(recordingPath, read);
            EXPECT_EQ(read.DataChunk.dataOffset, layout.DataChunk.dataOffset)
                << "the caller learns where the data went";
            EXPECT_TRUE(after.data == expected);
            EXPECT_EQ(after.header.factValue, static_cast<uint32_t>(frames));
            // The RIFF size is everything after its 8-byte header.
            EXPECT_EQ(ReadLe32(&after.bytes[4]), after.bytes.size() - 8);
            const std::vector<uint8_t> end(
                after.bytes.end() - static_cast<ptrdiff_t>(trailing.size()), after.bytes.end());
            EXPECT_TRUE(end == trailing) << "the chunks after the data follow the new data";
            EXPECT_LE(after.junkChunks, 1);
            // Aligned means the byte after the inserted ones lands at the same place in a page as
            // the insert point held in the old file, where that following data began; otherwise
            // the data offset must not move at all.
            if (c.aligned) {
                EXPECT_EQ((read.DataChunk.dataOffset + c.insertAt + c.insertBytes) % 4096,
                          insert.at % 4096);
            } else {
                EXPECT_EQ(read.DataChunk.dataOffset, dataBefore) << "the header stays as it was";
            }
            // The next round expects a second splice at the same data offset.
            expected = Spliced(expected, c.insertAt, inserted);
        }
    }
}

}  // namespace
}  // namespace kora486
