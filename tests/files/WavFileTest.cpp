/*
 * Tests how a WAV file's header sizes are written. FinishRecordingFile runs when a recording
 * stops, FixUpWavFileForClose runs when the file is closed, and IsCompleteFormatBody checks a
 * format body. NewFile writes a header with WriteWavHeader into a file held in memory. Its Append
 * writes frames after those already counted and marks the RIFF and data chunks dirty, as recording
 * does. Each test then reads the little-endian sizes back at fixed offsets. For 8-bit PCM the RIFF
 * size sits at 4, the data size at 42 and the sound at 46. For A-law and mu-law the fact value
 * sits at 46, the data size at 54 and the sound at 58.
 */
#include "files/WavFile.h"

#include <gtest/gtest.h>

#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "platform/files/MemoryMmioFile.h"
#include "support/FailingFile.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::FailingFile;
using testing::Le32At;
using testing::TextAt;

// A new file in memory with frames of sound appended as the engine writes them.
struct NewFile {
    explicit NewFile(SampleFormatCode code, uint16_t channels, uint32_t rate) {
        // The layout's format is set first, because the header is written from it.
        layout.WaveFormat = BuildWaveFormat(code, channels, rate);
        EXPECT_EQ(WriteWavHeader(file, layout, EncodeWaveFormat(layout.WaveFormat)), ErrNone);
    }

    void Append(int32_t frames, uint8_t value) {
        const std::vector<uint8_t> bytes(static_cast<size_t>(frames) * layout.WaveFormat.blockAlign,
                                         value);
        // Seeks to the end of the frames counted so far. After an odd-length finish, that end is
        // the pad byte, so new frames overwrite it.
        file.Seek(layout.DataChunk.dataOffset + DataBytesOfFrames(layout, numSamples),
                  SeekOrigin::Start);
        file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        numSamples += frames;
        position = numSamples;
        // Dirty flags mark the chunk sizes on disk as out of date for the header writers.
        layout.DataChunk.flags |= ChunkDirty;
        layout.RiffChunk.flags |= ChunkDirty;
    }

    WavLayout layout;
    int32_t numSamples = 0;
    int32_t position = 0;
    MemoryMmioFile file;
};

TEST(WavFile, OddEightBitDataGetsItsPadByte) {
    NewFile f(FormatPcm8, 1, 8000);
    f.Append(3, 200);
    FinishRecordingFile(f.file, f.layout, f.numSamples, f.position, false);
    auto bytes = f.file.Bytes();
    // Three one-byte frames make odd data: 46 header bytes, 3 of sound and a zero pad byte. The
    // RIFF size is 50 - 8 = 42.
    ASSERT_EQ(bytes.size(), 46u + 3 + 1);
    EXPECT_EQ(Le32At(bytes, 42), 3u) << "the data size stays odd";
    EXPECT_EQ(Le32At(bytes, 4), 42u) << "the RIFF size counts the pad byte";
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(f.layout.DataChunk.size, 3u) << "found again with its new size";
    EXPECT_EQ(f.file.Position(), 46 + 3);

    // A second stretch goes on over the pad byte; the close puts it back.
    f.Append(2, 100);
    // Two more frames start at 49, over the old pad: the data becomes 5 bytes, the file 52 bytes
    // with a new pad, and the RIFF size 44.
    FixUpWavFileForClose(f.file, f.layout, f.numSamples, false);
    bytes = f.file.Bytes();
    ASSERT_EQ(bytes.size(), 46u + 5 + 1);
    EXPECT_EQ(Le32At(bytes, 42), 5u);
    EXPECT_EQ(Le32At(bytes, 4), 44u);
    EXPECT_EQ(bytes[46 + 3], 100);
}

TEST(WavFile, SizesOnDiskChangeOnlyAtTheFixUps) {
    NewFile f(FormatALaw, 2, 8000);
    // A-law stereo has a block align of 2, so 1000 frames are 2000 data bytes.
    f.Append(1000, 0xD5);
    EXPECT_EQ(Le32At(f.file.Bytes(), 54), 0u) << "a recording in progress leaves the sizes";
    FinishRecordingFile(f.file, f.layout, f.numSamples, f.position, false);
    EXPECT_EQ(Le32At(f.file.Bytes(), 54), 2000u);
    EXPECT_EQ(Le32At(f.file.Bytes(), 46), 0u) << "the fact value waits for the close";

    FixUpWavFileForClose(f.file, f.layout, f.numSamples, true);
    EXPECT_EQ(Le32At(f.file.Bytes(), 46), 0u) << "play-only files keep their fact value";
    FixUpWavFileForClose(f.file, f.layout, f.numSamples, false);
    EXPECT_EQ(Le32At(f.file.Bytes(), 46), 1000u);
    // The RIFF size is 50 header bytes past its own field plus the data, with no pad because 2000
    // is even.
    EXPECT_EQ(Le32At(f.file.Bytes(), 4), 50u + 2000u);
}

TEST(WavFile, ACloseWithoutAFinishStillWritesTheFactValue) {
    NewFile f(FormatMuLaw, 1, 8000);
    f.Append(700, 0xFF);
    EXPECT_EQ(FixUpWavFileForClose(f.file, f.layout, f.numSamples, false), ErrNone);
    EXPECT_EQ(Le32At(f.file.Bytes(), 46), 700u);
    EXPECT_EQ(Le32At(f.file.Bytes(), 54), 700u);
    EXPECT_EQ(Le32At(f.file.Bytes(), 4), 50u + 700u);
}

TEST(WavFile, FinishingLeavesTheFileAtTheCurrentPosition) {
    NewFile f(FormatPcm16, 2, 8000);
    f.Append(100, 1);
    f.position = 40;
    FinishRecordingFile(f.file, f.layout, f.numSamples, f.position, false);
    // 16-bit stereo frames are 4 bytes, so frame 40 lies at 46 + 160.
    EXPECT_EQ(f.file.Position(), 46 + 40 * 4);

    WavLayout dataOnly;
    dataOnly.WaveFormat = BuildWaveFormat(FormatPcm16, 1, 8000);
    MemoryMmioFile raw(std::vector<uint8_t>(600, 0));
    // A data-only file has no header, so its data chunk starts at 0. Here 300 frames of 2 bytes
    // fill the 600-byte file, and frame 10 is at byte 20.
    FinishRecordingFile(raw, dataOnly, 300, 10, true);
    EXPECT_EQ(dataOnly.DataChunk.size, 600u);
    EXPECT_EQ(raw.Position(), 20);
}

// Both fix-ups say when the file could not take what they wrote, and go on with their later steps.
TEST(WavFile, FixUpsReportAFileThatCannotBeWritten) {
    struct Case {
        const char* name;
        int64_t writableEnd;
        bool flushFails;
    };
    // Either no byte can be written at all, or every write fits and only the flush fails.
    const Case cases[] = {
        {"no write fits", 0, false},
        {"the write-back fails", INT64_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFile f(FormatALaw, 1, 8000);
        f.Append(10, 0xD5);
        // FailingFile wraps f.file, which is why the position check reads f.file.
        FailingFile full(f.file, c.writableEnd, c.flushFails);
        EXPECT_EQ(FinishRecordingFile(full, f.layout, f.numSamples, f.position, false),
                  ErrFileWrite);
        EXPECT_EQ(f.file.Position(), 58 + 10) << "left at the position all the same";
        // Only when no write fits is the close also expected to report the error.
        if (c.writableEnd == 0) {
            EXPECT_EQ(FixUpWavFileForClose(full, f.layout, f.numSamples, false), ErrFileWrite);
        }
        // Sizes that did not reach the file are written by the next fix-up that can.
        EXPECT_EQ(FixUpWavFileForClose(f.file, f.layout, f.numSamples, false), ErrNone);
        EXPECT_EQ(Le32At(f.file.Bytes(), 54), 10u);
        EXPECT_EQ(Le32At(f.file.Bytes(), 46), 10u);
    }
}

// A body needs at least 18 bytes, the last two of which hold cbSize at offset 16, and it is
// complete once it holds 18 + cbSize bytes: 18 with cbSize 2 is short, 20 is enough, and longer
// bodies pass.
TEST(WavFile, FormatBodyCompleteness) {
    struct Case {
        size_t size;
        uint16_t cbSize;
        bool complete;
    };
    const Case cases[] = {{0, 0, false},  {17, 0, false}, {18, 0, true},
                          {18, 2, false}, {20, 2, true},  {50, 2, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> body(c.size, 0);
        // cbSize is written only when the body is long enough to hold it.
        if (c.size >= 18) {
            WriteLe16(body.data() + 16, c.cbSize);
        }
        EXPECT_EQ(IsCompleteFormatBody(body), c.complete) << c.size << " " << c.cbSize;
    }
}

}  // namespace
}  // namespace kora486
