/*
 * Exercises DeleteFrames, which cuts a run of frames out of a WAV file's data in place and
 * rewrites its sizes. Each test opens an in-memory file the way OpenWav does, cuts, then checks
 * the data against counting samples, the RIFF and data sizes, the refound data descriptor and the
 * file position. The file keeps its length, so the freed bytes stay at its end. Further tests
 * cover chunks after the data, an odd pad byte, headerless data and a write that fails partway.
 */
#include "files/DeleteSound.h"

#include <gtest/gtest.h>

#include "files/WavFile.h"
#include "format/SampleFormat.h"
#include "platform/files/MemoryMmioFile.h"
#include "support/CountingSource.h"
#include "support/FailingFile.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::CountingMonoWav;
using testing::CountingSamples;
using testing::FailingFile;
using testing::Le32At;
using testing::TextAt;
using testing::WavBuilder;

// The layout of a PCM file with an 18-byte "fmt " body.
constexpr size_t DataSizeAt = 42;
// 46 is 12 bytes of RIFF header, 8 + 18 for the "fmt " chunk and 8 for the data chunk's id and
// size, whose size field sits at 42.
constexpr size_t DataAt = 46;
// The RIFF size counts from byte 8, so bytes 8 to 46 give 38, and the data bytes are added to
// that.
constexpr uint32_t RiffSizeOfHeader = 38;

// An open WAV file in memory, read as the control opens it and positioned at `position`.
struct OpenWav {
    // Fills layout and numSamples as opening does; a header that fails to read is reported, but
    // the object is still built.
    OpenWav(std::vector<uint8_t> bytes, int32_t at) : position(at), file(std::move(bytes)) {
        WavHeader header;
        EXPECT_EQ(ReadWavHeader(file, layout, header), ErrNone);
        EXPECT_EQ(AcceptUncompressedFormat(header, layout, numSamples), ErrNone);
    }

    // The data as the file's own sizes describe it now.
    std::vector<uint8_t> Data() const {
        const auto& bytes = file.Bytes();
        // The size is read back from the bytes, not from the layout, so this shows what
        // DeleteFrames wrote.
        const uint32_t size = Le32At(bytes, DataSizeAt);
        return {bytes.begin() + DataAt, bytes.begin() + DataAt + size};
    }

    // Cuts frames at the position, as the control does.
    ErrorCode Delete(MmioFile& target, int32_t frames) {
        // numSamples goes in so the cut can lower it; false here, while the data-only test passes
        // true for a file with no header.
        return DeleteFrames(target, layout, position, numSamples, frames, false);
    }
    // The overload taking a target lets a test send the writes through a FailingFile around the
    // same memory.
    ErrorCode Delete(int32_t frames) { return Delete(file, frames); }

    WavLayout layout;
    int32_t numSamples = 0;
    int32_t position = 0;
    MemoryMmioFile file;
};

TEST(DeleteSound, CutsMoveTheFollowingFramesForwardAndKeepTheFileLength) {
    // Mono 16-bit frames take two bytes each, so a piece holds half as many frames as bytes.
    const int32_t pieceFrames = EditPieceBytes / 2;
    struct Case {
        const char* name;
        int total;
        int32_t position;
        int32_t frames;
        int remaining;
    };
    const Case cases[] = {
        {"in the middle", 1000, 200, 100, 900},
        {"exactly to the end", 1000, 200, 800, 200},
        {"past the end", 1000, 200, 5000, 200},
        {"at the end", 1000, 1000, 50, 1000},
        {"at the start", 1000, 0, 1, 999},
        {"a tail of several pieces", 3 * pieceFrames + 7, 10, 5, 3 * pieceFrames + 2},
        {"nothing", 1000, 200, 0, 1000},
        {"a negative count", 1000, 200, -5, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWav wav(CountingMonoWav(c.total), c.position);
        const auto before = wav.file.Bytes();
        ASSERT_EQ(wav.Delete(c.frames), ErrNone);
        // A zero or negative count must leave every byte as it was, not just the sizes.
        if (c.frames <= 0) {
            EXPECT_TRUE(wav.file.Bytes() == before) << "nothing is written";
            EXPECT_EQ(wav.numSamples, c.total);
            continue;
        }

        EXPECT_EQ(wav.numSamples, c.remaining);
        EXPECT_EQ(wav.position, c.position);
        EXPECT_EQ(wav.file.Bytes().size(), before.size())
            << "the file keeps its length until a repack";
        // Expected data is samples 0 to position, then the tail that began at total - (remaining -
        // position); in the middle case that is 200 samples, then 700 from sample 300, so samples
        // 200 to 299 are gone.
        std::vector<uint8_t> expected = CountingSamples(0, c.position);
        const auto after =
            CountingSamples(c.total - (c.remaining - c.position), c.remaining - c.position);
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_TRUE(wav.Data() == expected);
        EXPECT_EQ(Le32At(wav.file.Bytes(), 4), RiffSizeOfHeader + 2u * c.remaining);
        EXPECT_EQ(wav.layout.DataChunk.size, 2u * c.remaining) << "the descriptor was found again";
        // The file is left at the cut point: 46 + 2 * 200 = 446 in the middle case.
        EXPECT_EQ(wav.file.Position(), DataAt + 2 * c.position);
    }
}

TEST(DeleteSound, ChunksAfterTheDataFollowItInsideTheRiffChunk) {
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 6,   0,   0,
                                       0,   'I', 'N', 'F', 'O', 'a', 'b'};
    OpenWav wav(CountingMonoWav(1000, list), 200);
    ASSERT_EQ(wav.Delete(101), ErrNone);

    const auto& bytes = wav.file.Bytes();
    // Cutting 101 of 1000 frames leaves 899, so the data ends at 46 + 1798 = 1844, where the LIST
    // must now begin.
    const size_t dataEnd = DataAt + 2 * 899;
    EXPECT_EQ(TextAt(bytes, dataEnd), "LIST");
    EXPECT_TRUE(std::equal(list.begin(), list.end(), bytes.begin() + dataEnd));
    EXPECT_EQ(Le32At(bytes, 4), dataEnd + list.size() - 8) << "the RIFF chunk holds the LIST";

    // The file reads back as the same sound with the same trailing chunk.
    OpenWav again(bytes, 0);
    EXPECT_EQ(again.numSamples, 899);
    EXPECT_TRUE(again.layout.TrailingChunks == list);
}

TEST(DeleteSound, OddDataGetsItsPadByteBeforeTheTrailingChunks) {
    const std::vector<uint8_t> junk = {'J', 'U', 'N', 'K', 2, 0, 0, 0, 7, 7};
    const auto bytes = WavBuilder()
                           .Riff()
                           .Chunk("fmt ", WavBuilder::Format(1, 1, 8000, 8))
                           .Chunk("data", std::vector<uint8_t>(100, 5))
                           .Raw(junk)
                           .Bytes();
    // 8-bit mono with 100 data bytes; cutting one frame leaves 99, an odd size that needs a zero
    // pad byte before JUNK, so the RIFF size counts 99 + 1.
    OpenWav wav(bytes, 10);
    ASSERT_EQ(wav.Delete(1), ErrNone);
    const auto& after = wav.file.Bytes();
    EXPECT_EQ(Le32At(after, DataSizeAt), 99u);
    EXPECT_EQ(after[DataAt + 99], 0) << "pad byte";
    EXPECT_EQ(TextAt(after, DataAt + 100), "JUNK");
    EXPECT_EQ(Le32At(after, 4), RiffSizeOfHeader + 100 + junk.size());
}

TEST(DeleteSound, DataOnlyFilesShortenTheirData) {
    WavLayout layout;
    layout.WaveFormat = BuildWaveFormat(FormatPcm16, 1, 8000);
    // Raw samples with no header; the layout is filled by hand, as a data-only file has it.
    MemoryMmioFile file(CountingSamples(0, 1000));
    layout.DataChunk.size = 2000;
    int32_t numSamples = 1000;
    ASSERT_EQ(DeleteFrames(file, layout, 200, numSamples, 100, true), ErrNone);
    EXPECT_EQ(numSamples, 900);
    EXPECT_EQ(layout.DataChunk.size, 1800u);
    // Only the sizes shrink: cutting 100 frames gives 1800 data bytes, but the file stays 2000
    // bytes long.
    EXPECT_EQ(file.Bytes().size(), 2000u);
    std::vector<uint8_t> expected = CountingSamples(0, 200);
    const auto after = CountingSamples(300, 700);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.Bytes().begin()));
}

TEST(DeleteSound, AFailedMoveIsReportedAndLeavesTheSizes) {
    const int total = EditPieceBytes;  // two pieces of 16-bit frames
    // The cut at frame 10 starts at byte 46 + 20, and the rest moves forward piece by piece; the
    // fault lies one piece past that byte.
    OpenWav wav(CountingMonoWav(total), 10);
    const auto before = wav.file.Bytes();
    // The first piece moves; the second does not fit.
    FailingFile failing(wav.file, DataAt + 10 * 2 + EditPieceBytes);
    // The failure comes back as ErrOperationFailed, and neither numSamples nor either header size
    // is rewritten.
    EXPECT_EQ(wav.Delete(failing, 5), ErrOperationFailed);
    EXPECT_EQ(wav.numSamples, total);
    EXPECT_EQ(Le32At(wav.file.Bytes(), DataSizeAt), Le32At(before, DataSizeAt));
    EXPECT_EQ(Le32At(wav.file.Bytes(), 4), Le32At(before, 4));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + DataAt + 20, wav.file.Bytes().begin()))
        << "the frames before the cut are untouched";
}

}  // namespace
}  // namespace kora486
