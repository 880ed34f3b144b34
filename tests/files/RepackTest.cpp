/*
 * Tests two repacking helpers. RepackedLength takes a WAV layout and a file, and gives where the
 * used part of the file ends when bytes lie past it, or nothing when none do. ShortenByCopy cuts a
 * file down to its leading bytes through a copy. The RepackedLength cases place the RIFF body at
 * offset 8 and vary its size, the data chunk and the file's length. The ShortenByCopy tests run in
 * their own temporary folder and clear injected file faults after each test. After each call they
 * check that no second file is left beside the one shortened.
 */
#include "files/Repack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/DeleteSound.h"
#include "platform/files/FileFaults.h"
#include "platform/files/MemoryMmioFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::WriteAll;

// The i / 509 term breaks the 256-byte period that i * 13 alone would have, so a piece copied to
// the wrong offset is likely to differ from the original.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
    }
    return bytes;
}

TEST(RepackedLength, IsTheEndOfWhatTheFileUses) {
    struct Case {
        const char* name;
        bool dataOnly;
        uint32_t riffSize;
        uint32_t dataOffset;
        uint32_t dataSize;
        size_t fileBytes;
        std::optional<int64_t> length;
    };
    // Traced: a RIFF body of 1000 bytes starting at 8 ends at 1008, and a 2000-byte file has bytes
    // past it, so the result is 1008. A 1008-byte file has none, so nothing. A RIFF size of 100
    // ends at 108, inside data that ends at 46 + 900 = 946, so the data's end wins. Data of 901
    // bytes ends at 947, and its pad byte makes 948. Data-only files count only the data: 1800 of
    // 2000.
    const Case cases[] = {
        {"spare bytes after the RIFF chunk", false, 1000, 46, 900, 2000, 1008},
        {"no spare bytes", false, 1000, 46, 900, 1008, std::nullopt},
        {"a RIFF chunk longer than the file", false, 1000, 46, 900, 500, std::nullopt},
        {"a new file whose RIFF size is not written yet", false, 0, 46, 900, 5000, std::nullopt},
        {"a RIFF size that ends inside the data", false, 100, 46, 900, 2000, 946},
        {"odd data keeps its pad byte", false, 100, 46, 901, 2000, 948},
        {"data-only with spare bytes", true, 0, 0, 1800, 2000, 1800},
        {"data-only without", true, 0, 0, 2000, 2000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavLayout layout;
        // The RIFF body follows the chunk's 4-byte id and 4-byte size.
        layout.RiffChunk.dataOffset = 8;
        layout.RiffChunk.size = c.riffSize;
        layout.DataChunk.dataOffset = c.dataOffset;
        layout.DataChunk.size = c.dataSize;
        // Only the file's length matters here, so its bytes are left zero.
        MemoryMmioFile file(std::vector<uint8_t>(c.fileBytes));
        EXPECT_EQ(RepackedLength(file, layout, c.dataOnly), c.length);
    }
}

class ShortenByCopyTest : public ::testing::Test {
protected:
    // Injected faults would otherwise stay in force for the tests that run after this one.
    void TearDown() override { ClearFileFaults(); }

    // Files in the folder other than the one given: a copy left behind would be one.
    std::vector<std::string> Others(const fs::path& keep) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Dir())) {
            if (entry.path().filename() != keep.filename()) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // A folder of its own for each test, so Others sees only what that test made.
    testing::TempFolder folder{"kora486-repack"};
};

TEST_F(ShortenByCopyTest, KeepsTheLeadingBytesAndThePermissionBits) {
    const fs::path file = folder.Dir() / "take.wav";
    // Three whole pieces plus some, so the copy crosses piece boundaries and the kept length ends
    // partway into the third piece.
    const auto original = Pattern(3 * EditPieceBytes + 1234);
    WriteAll(file, original);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    const int64_t keep = 2 * EditPieceBytes + 99;
    ASSERT_TRUE(ShortenByCopy(file.string(), keep));
    const auto after = ReadAll(file);
    EXPECT_TRUE(after == std::vector<uint8_t>(original.begin(), original.begin() + keep));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(Others(file).empty());
}

TEST_F(ShortenByCopyTest, ANameWithoutAFolderWorksInTheCurrentOne) {
    const fs::path saved = fs::current_path();
    fs::current_path(folder.Dir());
    WriteAll("here.wav", Pattern(5000));
    const bool shortened = ShortenByCopy("here.wav", 3000);
    // The working folder is put back before any ASSERT can return from the test, so later tests
    // keep their own.
    fs::current_path(saved);
    ASSERT_TRUE(shortened);
    EXPECT_EQ(fs::file_size(folder.Dir() / "here.wav"), 3000u);
    EXPECT_TRUE(Others(folder.Dir() / "here.wav").empty());
}

TEST_F(ShortenByCopyTest, ALinkStillNamesTheFileItPointsAt) {
    fs::create_directory(folder.Dir() / "takes");
    const fs::path target = folder.Dir() / "takes" / "real.wav";
    const fs::path link = folder.Dir() / "link.wav";
    WriteAll(target, Pattern(4000));
    fs::create_symlink(target, link);
    // Shortening through a link must change the target, keep the link a link, and leave no copy in
    // either folder.
    ASSERT_TRUE(ShortenByCopy(link.string(), 1000));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(target), 1000u);
    EXPECT_EQ(Others(link), std::vector<std::string>{"takes"});
    EXPECT_EQ(fs::directory_iterator(folder.Dir() / "takes")->path(), target) << "no copy left";
}

TEST_F(ShortenByCopyTest, AFailedCopyLeavesTheOldFileAndNoCopy) {
    const fs::path file = folder.Dir() / "take.wav";
    const auto original = Pattern(2 * EditPieceBytes + 10);
    struct Case {
        const char* name;
        FileFault fault;
    };
    // An open that fails, a read that stops partway into the second piece, and a read that fails
    // at once: in each, the file must keep all its bytes.
    const Case cases[] = {
        {"the old file does not open", {FileOperation::Open}},
        {"a read stops short", {FileOperation::Read, EditPieceBytes + 5, FaultKind::Short}},
        {"a read fails", {FileOperation::Read, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(file, original);
        // The fault applies to this path only while this case runs.
        ScopedFileFault fault(file.string(), c.fault);
        EXPECT_FALSE(ShortenByCopy(file.string(), 2 * EditPieceBytes));
        EXPECT_TRUE(ReadAll(file) == original);
        EXPECT_TRUE(Others(file).empty());
    }
    // A path whose folder is missing must fail rather than create anything.
    EXPECT_FALSE(ShortenByCopy((folder.Dir() / "missing" / "take.wav").string(), 10))
        << "no copy can be made in a folder that does not exist";
}

}  // namespace
}  // namespace kora486
