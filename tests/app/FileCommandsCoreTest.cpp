// The file commands' logic that needs no window: the Info text, the whole-or-nothing copy of
// Save As, and the search for what an interrupted recording left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/files/FileCopy.h"
#include "app/files/FileInfoText.h"
#include "app/recovery/LeftRecordings.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace sonvale {
namespace {

using kora486::testing::ReadAll;
using kora486::testing::TempFolder;
using kora486::testing::WavBuilder;
using kora486::testing::WriteAll;

// The text is the name, then a tag line ([Temporary], [Play Only] or empty), a blank line, the
// format, a blank line, and then the rate and channels, or the codec's words in the compressed
// case. Bits code 8 or 16 reads "N bit PCM", 100 reads "Compressed" and 106 reads "A-law".
// Data-only files say Binary File and the others say Wave File.
TEST(FileInfoTextTest, SaysTheFileAndItsFormatALineEach) {
    struct Case {
        FileFacts facts;
        std::string text;
    };
    // Name, temporary, play-only, bits code, data only, codec's words, rate, channels.
    const Case cases[] = {
        {{"/rec/a.wav", false, false, 16, false, "", 44100, 2},
         "/rec/a.wav\n\n16 bit PCM Wave File\n\n44100 samples/sec\n2 channels (stereo)"},
        {{"/tmp/TVMabcdef.tmp", true, false, 8, false, "", 11025, 1},
         "/tmp/TVMabcdef.tmp\n[Temporary]\n\n8 bit PCM Wave File\n\n11025 samples/sec\n"
         "1 channel (mono)"},
        {{"song.mp3", false, true, 100, true, "MPEG Layer-3, 128 kBit/s, 44.100 kHz, Stereo", 0, 0},
         "song.mp3\n[Play Only]\n\nCompressed Binary File\n\nMPEG Layer-3, 128 kBit/s, 44.100 "
         "kHz, Stereo"},
        {{"a.raw", false, false, 106, true, "", 8000, 1},
         "a.raw\n\nA-law Binary File\n\n8000 samples/sec\n1 channel (mono)"},
        {{"m.wav", false, false, 107, false, "", 8000, 2},
         "m.wav\n\n\xC2\xB5-law Wave File\n\n8000 samples/sec\n2 channels (stereo)"},
        // A code it has no name for adds nothing.
        {{"x.wav", false, false, 12, false, "", 8000, 1},
         "x.wav\n\n Wave File\n\n8000 samples/sec\n1 channel (mono)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeFileInfo(c.facts), c.text);
    }
}

// Each test gets its own temporary folder. sound_ is 3 << 20 = 3145728 bytes of 0x5A, so a copy
// reports progress at least at its start and its end.
class FileCopyTest : public ::testing::Test {
protected:
    TempFolder folder_{"sonvale-copy"};
    const std::vector<uint8_t> sound_ = std::vector<uint8_t>(3 << 20, 0x5A);

    // Lists the folder sorted, so a test can check that a copy leaves no extra file behind,
    // whatever order the directory yields.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Dir())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileCopyTest, CopiesByteForByteOverAnOldFileAndLeavesNothingElse) {
    WriteAll(folder_.Path("a.wav"), sound_);
    WriteAll(folder_.Path("b.wav"), {1, 2, 3});
    std::vector<uint64_t> seen;
    const CopyResult result =
        CopyFileWhole(folder_.Path("a.wav"), folder_.Path("b.wav"), [&](uint64_t done, uint64_t) {
            seen.push_back(done);
            return true;
        });
    // The error text is printed only when the outcome differs.
    EXPECT_EQ(result.Outcome, CopyOutcome::Copied) << result.Error;
    EXPECT_EQ(ReadAll(folder_.Path("b.wav")), sound_);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Progress starts at 0 bytes and ends at the full size.
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), sound_.size());
}

TEST_F(FileCopyTest, ACancelledOrFailedCopyLeavesTheTargetAsItWas) {
    WriteAll(folder_.Path("a.wav"), sound_);
    WriteAll(folder_.Path("b.wav"), {1, 2, 3});
    // The callback returns false once 1 << 20 = 1048576 bytes are done, a third of the way
    // through, and that must cancel the copy.
    const CopyResult cancelled =
        CopyFileWhole(folder_.Path("a.wav"), folder_.Path("b.wav"),
                      [](uint64_t done, uint64_t) { return done < (1u << 20); });
    EXPECT_EQ(cancelled.Outcome, CopyOutcome::Cancelled);
    // A cancelled copy leaves the old three-byte target untouched and no partial file beside it.
    EXPECT_EQ(ReadAll(folder_.Path("b.wav")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "b.wav"}));

    const CopyResult missing = CopyFileWhole(folder_.Path("none.wav"), folder_.Path("b.wav"));
    EXPECT_EQ(missing.Outcome, CopyOutcome::Failed);
    // The error text names the source that could not be read.
    EXPECT_NE(missing.Error.find("none.wav"), std::string::npos) << missing.Error;

    if (::geteuid() != 0) {  // root writes anywhere
        std::filesystem::create_directory(folder_.Path("locked"));
        ::chmod(folder_.Path("locked").c_str(), 0555);
        const CopyResult refused =
            CopyFileWhole(folder_.Path("a.wav"), folder_.Path("locked/b.wav"));
        ::chmod(folder_.Path("locked").c_str(), 0755);
        EXPECT_EQ(refused.Outcome, CopyOutcome::Failed);
        // A refused copy creates nothing at the target.
        EXPECT_FALSE(std::filesystem::exists(folder_.Path("locked/b.wav")));
    }
}

TEST_F(FileCopyTest, TheSameFileUnderAnyNameIsNotCopiedOntoItself) {
    WriteAll(folder_.Path("a.wav"), sound_);
    std::filesystem::create_directory(folder_.Path("sub"));
    // The second name reaches a.wav through sub/.., so sameness is judged on the file and not on
    // how its path is spelled.
    for (const std::string& name : {folder_.Path("a.wav"), folder_.Path("sub/../a.wav")}) {
        EXPECT_EQ(CopyFileWhole(folder_.Path("a.wav"), name).Outcome, CopyOutcome::SameFile);
    }
    EXPECT_EQ(ReadAll(folder_.Path("a.wav")), sound_);
}

// A WAV file with `soundBytes` of sound after a JUNK chunk, as the control writes them.
std::vector<uint8_t> WavWithSound(size_t soundBytes, uint32_t statedSize) {
    // statedSize is the length written in the data chunk header and may differ from soundBytes. 0
    // matches a header whose sizes were never filled in.
    return WavBuilder()
        .Riff()
        .Chunk("fmt ", WavBuilder::Format(1, 2, 44100, 16, 16))
        .Chunk("JUNK", std::vector<uint8_t>(28))
        .Chunk("data", std::vector<uint8_t>(soundBytes, 7), statedSize)
        .Bytes();
}

TEST(LeftRecordingsTest, FindsTheControlsFilesWithSoundThatNoProgramHasOpen) {
    TempFolder folder("sonvale-left");
    WriteAll(folder.Path("TVMaaaaaa.tmp"), WavWithSound(4000, 4000));
    WriteAll(folder.Path("TVMbbbbbb.wav"), WavWithSound(800, 0));  // sizes never written
    WriteAll(folder.Path("TVMcccccc.tmp"), WavWithSound(0, 0));    // no sound
    WriteAll(folder.Path("TVMdddddd.tmp"), {'n', 'o', 't', ' ', 'w', 'a', 'v'});
    WriteAll(folder.Path("TVMeeeeee.mp3"), WavWithSound(4000, 4000));  // not the control's
    WriteAll(folder.Path("take.wav"), WavWithSound(4000, 4000));
    WriteAll(folder.Path("TVMffffff.tmp"), WavWithSound(4000, 4000));
    // Holding this file open makes it count as still in use, and it is closed only after the
    // search.
    const int held = ::open(folder.Path("TVMffffff.tmp").c_str(), O_RDONLY);  // still recording

    const std::vector<LeftRecording> left = FindLeftRecordings(folder.Dir().string());
    ::close(held);
    // Only two of the seven files qualify: TVMcccccc has no sound, TVMdddddd is not a WAV,
    // TVMeeeeee has the .mp3 extension, take.wav lacks the TVM prefix, and TVMffffff is held open.
    ASSERT_EQ(left.size(), 2u);
    std::vector<std::pair<std::string, LeftKind>> found;
    for (const LeftRecording& file : left) {
        found.emplace_back(std::filesystem::path(file.Path).filename().string(), file.Kind);
    }
    // Sorted by name, because the test does not rely on the order the search returns.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, LeftKind>>{{"TVMaaaaaa.tmp", LeftKind::Recording},
                                                             {"TVMbbbbbb.wav", LeftKind::Insert}}));
    // With a stated size of 0, the sound is measured from the bytes present, which gives 800.
    EXPECT_EQ(WavSoundBytes(folder.Path("TVMbbbbbb.wav")), 800u);
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(FindLeftRecordings(folder.Path("missing")).empty());
}

}  // namespace
}  // namespace sonvale
