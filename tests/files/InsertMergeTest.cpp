#include "files/InsertMerge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/FileReplacement.h"
#include "platform/files/FileFaults.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

using testing::ReadAll;
using testing::WriteAll;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

std::vector<uint8_t> Spliced(const std::vector<uint8_t>& file, size_t at,
                             const std::vector<uint8_t>& inserted) {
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
        insert.end = static_cast<int64_t>(recording.size());
        return insert;
    }

    // Nothing but the recording and the insert file is left in the folder.
    bool OnlyTheTwoFiles() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Dir())) {
            ++count;
        }
        return count == 2;
    }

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
        ASSERT_TRUE(MergeInsert(recordingPath, insert, Headerless(), 0));
        EXPECT_TRUE(ReadAll(recordingPath) == Spliced(original, c.insertAt, inserted));
        EXPECT_TRUE(OnlyTheTwoFiles()) << "the copy became the recording";
        EXPECT_TRUE(ReadAll(insertPath).size() == InsertHeader + inserted.size())
            << "the insert file is the host's to delete";
    }
}

TEST_F(InsertMergeTest, NothingToInsertChangesNothing) {
    const auto original = Pattern(1000, 3);
    const PendingInsert insert = Prepare(original, 10, {});
    EXPECT_TRUE(MergeInsert(recordingPath, insert, Headerless(), 0));
    EXPECT_EQ(ReadAll(recordingPath), original);
}

// A merge stopped at any piece (a read or write that fails, as a full disk or a failing disk
// makes it) leaves the old recording as it was, the inserted sound in its file, and no copy.
TEST_F(InsertMergeTest, AMergeStoppedAtAnyPieceLeavesTheOldRecording) {
    constexpr int64_t Piece = ReplacementPieceBytes;
    const auto original = Pattern(3 * Piece + 100, 5);
    const auto inserted = Pattern(Piece + 10, 50);
    std::vector<std::pair<std::string, FileFault>> faults;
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
            merged = MergeInsert(recordingPath, insert, Headerless(), 0);
        }
        EXPECT_FALSE(merged);
        EXPECT_TRUE(ReadAll(recordingPath) == original);
        EXPECT_TRUE(ReadAll(insertPath).size() == InsertHeader + inserted.size());
        EXPECT_TRUE(OnlyTheTwoFiles()) << "the copy is removed";
    }
}

}  // namespace
}  // namespace kora486
