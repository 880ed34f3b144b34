/*
 * Exercises the reading of MPEG audio files: frame header parsing, the search for ID3v2, ID3v1 and
 * APE tags, Xing and VBRI info frames, and MeasureMpegStream, which finds where the sound starts,
 * how many bytes it spans, its format and, when frames must be counted, its sample count. Every
 * read goes through a ReadBytesAt callback; MemoryReader serves it from a byte vector and can fail
 * any read that covers a chosen byte. Frames, tags and info frames come from the shared fixtures,
 * joined in the cases into whole files.
 */
#include "files/MpegStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "files/MpegInfoFrame.h"
#include "files/MpegTags.h"
#include "support/MpegFixtures.h"

namespace kora486 {
namespace {

using testing::ApeTag;
using testing::Append;
using testing::Bytes;
using testing::Frame;
using testing::Frames;
using testing::Id3v1Tag;
using testing::Id3v2Tag;
using testing::Join;
using testing::VbriFrame;
using testing::XingFrame;

// Reads from memory; fails every read that takes in byte `failAt`.
ReadBytesAt MemoryReader(const Bytes& bytes, int64_t failAt = -1) {
    // Captures bytes by reference, so the vector must outlive the reader. A read whose range holds
    // failAt fails; the default -1 lies in no range that starts at a non-negative offset. Offsets
    // past the end fail, a read at the end returns 0, and one near it returns only the bytes left.
    return [&bytes, failAt](int64_t offset, std::span<uint8_t> out) -> int64_t {
        if (failAt >= offset && failAt < offset + static_cast<int64_t>(out.size())) {
            return -1;
        }
        if (offset < 0 || offset > static_cast<int64_t>(bytes.size())) {
            return -1;
        }
        const size_t n = std::min(out.size(), bytes.size() - static_cast<size_t>(offset));
        std::memcpy(out.data(), bytes.data() + offset, n);
        return static_cast<int64_t>(n);
    };
}

MpegStreamResult Measure(const Bytes& bytes, MpegStream& stream) {
    // The reader borrows bytes, which outlives the call.
    return MeasureMpegStream(MemoryReader(bytes), static_cast<int64_t>(bytes.size()), stream);
}

TEST(MpegFrameTest, FrameLengthsAndSamplesPerFrame) {
    struct Case {
        std::array<uint8_t, 4> header;
        int32_t length;
        int32_t samples;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 417, 1152},  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
        {{0xFF, 0xFB, 0x92, 0x64}, 418, 1152},  // the same, padded
        {{0xFF, 0xFB, 0xE4, 0x00}, 960, 1152},  // 320 kbit/s, 48000 Hz
        {{0xFF, 0xF3, 0x80, 0xC0}, 208, 576},   // MPEG-2 Layer III, 64 kbit/s, 22050 Hz
        {{0xFF, 0xE3, 0xE8, 0xC0}, 1440, 576},  // MPEG 2.5 Layer III, 160 kbit/s, 8000 Hz
        {{0xFF, 0xFD, 0x80, 0x00}, 417, 1152},  // MPEG-1 Layer II, 128 kbit/s
        {{0xFF, 0xFF, 0x40, 0x00}, 136, 384},   // MPEG-1 Layer I, 128 kbit/s: 34 slots of 4
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 1152},    // free format: no length in the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int{c.header[1]} << " " << int{c.header[2]});
        // Only the four header bytes are parsed; free format has no length to compute, so 0.
        const MpegFrameInfo f = ParseMpegHeader(c.header.data());
        EXPECT_EQ(MpegFrameLength(f), c.length);
        EXPECT_EQ(MpegSamplesPerFrame(f), c.samples);
    }
    const uint8_t notAHeader[4] = {0xFF, 0xFE, 0x54, 0x00};  // a UTF-16 mark and a "T"
    EXPECT_EQ(MpegFrameLength(ParseMpegHeader(notAHeader)), 160) << "reads as Layer I";
}

TEST(MpegStreamTest, TagsAreNotSound) {
    const Bytes frames = Frames(10);
    const Bytes bomTag = Id3v2Tag(3, u"Übergröße", 100);
    const Bytes bigTag = Id3v2Tag(3, u"Cover", 300000);  // cover art: far past the search
    const Bytes footerTag = Id3v2Tag(4, u"Fußnote", 50, true);
    struct Case {
        const char* what;
        Bytes file;
        int64_t start;
        int64_t end;  // from the end of the file
    };
    // Leading ID3v2 tags move the start past them; trailing APE and ID3v1 tags move the end back,
    // and end here is counted back from the file's end.
    const Case cases[] = {
        {"no tags", frames, 0, 0},
        {"ID3v2.3 with a UTF-16 title", Join({bomTag, frames}), int64_t(bomTag.size()), 0},
        {"ID3v2.3 larger than the search", Join({bigTag, frames}), int64_t(bigTag.size()), 0},
        {"ID3v2.4 with its footer", Join({footerTag, frames}), int64_t(footerTag.size()), 0},
        {"two ID3v2 tags", Join({bomTag, footerTag, frames}),
         int64_t(bomTag.size() + footerTag.size()), 0},
        {"ID3v1", Join({frames, Id3v1Tag()}), 0, 128},
        {"APE with its header", Join({frames, ApeTag(true)}), 0, int64_t(ApeTag(true).size())},
        {"APE without a header, then ID3v1", Join({frames, ApeTag(false), Id3v1Tag()}), 0,
         int64_t(ApeTag(false).size() + 128)},
        {"every tag", Join({bomTag, frames, ApeTag(true), Id3v1Tag()}), int64_t(bomTag.size()),
         int64_t(ApeTag(true).size() + 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto length = static_cast<int64_t>(c.file.size());
        // The bounds are checked directly and then through Measure, which must start the data at
        // the same offset and count only the frames' bytes.
        const std::optional<MpegTagBounds> bounds = FindMpegTagBounds(MemoryReader(c.file), length);
        ASSERT_TRUE(bounds);
        EXPECT_EQ(bounds->start, c.start);
        EXPECT_EQ(bounds->end, length - c.end);

        MpegStream stream;
        ASSERT_EQ(Measure(c.file, stream), MpegStreamResult::Ok);
        EXPECT_EQ(stream.dataOffset, c.start);
        EXPECT_EQ(stream.dataBytes, int64_t(frames.size()));
        EXPECT_EQ(stream.frames, -1) << "a plain constant-rate stream keeps the bit-rate rule";
        EXPECT_EQ(stream.format.bitRate, 128);
        EXPECT_EQ(stream.format.samplingRate, 44100);
    }
}

TEST(MpegStreamTest, TagsThatDoNotHoldTogetherAreNotTags) {
    const Bytes frames = Frames(10);
    Bytes badSize = Id3v2Tag(3, u"x", 10);
    badSize[6] = 0x80;  // sizes are seven bits a byte
    // The APE footer is the last 32 bytes; its size field, 12 bytes in, is set to 1000000, more
    // than the file holds.
    Bytes apeTooLong = ApeTag(false);
    testing::PutLe32(&apeTooLong[apeTooLong.size() - 32 + 12], 1000000);
    struct Case {
        const char* what;
        Bytes file;
        int64_t dataBytes;
        int64_t frames;
    };
    const Case cases[] = {
        // Bytes before the first frame, as any junk there.
        {"ID3v2 size with a high bit", Join({badSize, frames}),
         int64_t(badSize.size() + frames.size()), -1},
        // Bytes after the last frame: a gap, so the frames are counted.
        {"APE size past the file", Join({frames, apeTooLong}),
         int64_t(frames.size() + apeTooLong.size()), 10 * 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegStream stream;
        // In both cases the rejected tag's bytes count as data, so no data starts later than byte
        // 0.
        ASSERT_EQ(Measure(c.file, stream), MpegStreamResult::Ok);
        EXPECT_EQ(stream.dataOffset, 0);
        EXPECT_EQ(stream.dataBytes, c.dataBytes);
        EXPECT_EQ(stream.frames, c.frames);
    }
}

TEST(MpegStreamTest, InfoFramesGiveTheLength) {
    const Bytes frames = Join({Frames(4, 10), Frames(6, 9)});  // 160, then 128 kbit/s
    const auto size = [](const Bytes& b) { return static_cast<uint32_t>(b.size()); };
    // The info frame claims 10 frames and the frames' bytes plus 417, its own length as the
    // skipped cases' data offset shows, with a delay of 576 and padding of 700.
    const Bytes xing = XingFrame(10, size(frames) + 417, 576, 700);
    const Bytes tag = Id3v2Tag(3, u"Titel", 40);
    struct Case {
        const char* what;
        Bytes file;
        int64_t dataOffset;
        int64_t dataBytes;
        int64_t frames;
    };
    // When the counts agree, the info frame stays in the data at offset 0 and the gap is trimmed:
    // 10 * 1152 - (576 + 700) = 10244. A byte count 33 off still agrees. When the frame counts
    // differ, or for VBRI, the data starts after the 417-byte info frame and every frame counts in
    // full.
    const Case cases[] = {
        // The decoder reads the delay and padding from the info frame and plays nothing for it.
        {"Xing", Join({xing, frames}), 0, int64_t(xing.size() + frames.size()), 10 * 1152 - 1276},
        {"Info between tags",
         Join({tag, XingFrame(10, size(frames) + 417, 576, 700, "Info"), frames, Id3v1Tag()}),
         int64_t(tag.size()), int64_t(xing.size() + frames.size()), 10 * 1152 - 1276},
        {"Xing whose byte count is a few bytes off",
         Join({XingFrame(10, size(frames) + 450, 576, 700), frames}), 0,
         int64_t(xing.size() + frames.size()), 10 * 1152 - 1276},
        // Frames added after the encoder wrote its counts: the frames there are count.
        {"Xing of fewer frames", Join({XingFrame(5, 5 * 417 + 417, 576, 700), frames}), 417,
         int64_t(frames.size()), 10 * 1152},
        {"Xing of more frames", Join({XingFrame(20, 20 * 417 + 417, 576, 700), frames}), 417,
         int64_t(frames.size()), 10 * 1152},
        {"VBRI", Join({VbriFrame(10, size(frames) + 417), frames}), 417, int64_t(frames.size()),
         10 * 1152},
        {"no info frame", frames, 0, int64_t(frames.size()), 10 * 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegStream stream;
        ASSERT_EQ(Measure(c.file, stream), MpegStreamResult::Ok);
        EXPECT_EQ(stream.dataOffset, c.dataOffset);
        EXPECT_EQ(stream.dataBytes, c.dataBytes);
        EXPECT_EQ(stream.frames, c.frames);
        EXPECT_EQ(stream.format.bitRate, 160) << "the format is the first frame of sound's";
    }

    // An info frame that claims no frames, with no sound after it, is not a stream.
    const Bytes only = XingFrame(0, 417, 576, 700);
    MpegStream stream;
    EXPECT_EQ(Measure(only, stream), MpegStreamResult::NoStream) << "info frames and no sound";
}

TEST(MpegStreamTest, InfoFrameFields) {
    const MpegFrameInfo header = ParseMpegHeader(Frame(9).data());
    const Bytes xing = XingFrame(1234, 56789, 576, 1500);
    // Frame(9) supplies the header the info frame is read against.
    const std::optional<MpegInfoFrame> info = ReadMpegInfoFrame(xing, header);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, MpegInfoFrame::Kind::Xing);
    EXPECT_EQ(info->frames, 1234);
    EXPECT_EQ(info->bytes, 56789);
    EXPECT_TRUE(info->hasEncoderGap);
    EXPECT_EQ(info->encoderDelay, 576);
    EXPECT_EQ(info->encoderPadding, 1500);

    const std::optional<MpegInfoFrame> vbri = ReadMpegInfoFrame(VbriFrame(77, 8888), header);
    ASSERT_TRUE(vbri);
    EXPECT_EQ(vbri->kind, MpegInfoFrame::Kind::Vbri);
    EXPECT_EQ(vbri->frames, 77);
    EXPECT_EQ(vbri->bytes, 8888);

    // No info frame is found in a plain frame, in one cut to 40 bytes, or when the header given is
    // Layer II.
    EXPECT_FALSE(ReadMpegInfoFrame(Frame(9), header));
    EXPECT_FALSE(ReadMpegInfoFrame(std::span(xing.data(), 40), header)) << "cut before its counts";
    const MpegFrameInfo layer2 = ParseMpegHeader(Frame(9, MpegVersion1, MpegLayer2).data());
    EXPECT_FALSE(ReadMpegInfoFrame(xing, layer2));
}

// A stream opens when its first frame starts a run of frames; bytes that are no frame are passed
// over, and a frame cut short holds no sound.
TEST(MpegStreamTest, AStreamIsARunOfFrames) {
    Bytes garbage(5000);
    // Pseudo-random bytes from a fixed linear congruential step, keeping bits 16 to 23, so every
    // run sees the same garbage.
    uint32_t x = 12345;
    for (uint8_t& b : garbage) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    const Bytes frame = Frame(9);
    const Bytes half(frame.begin(), frame.begin() + 200);
    // Ten zeros, one frame's four header bytes, then zeros where that frame's body would be.
    const Bytes lone =
        Join({Bytes(10, 0), Bytes(frame.begin(), frame.begin() + 4), Bytes(3000, 0)});
    struct Case {
        const char* what;
        Bytes file;
        MpegStreamResult result;
        int64_t frames;
    };
    // One frame followed by garbage or zeros is no run, nor is a single frame cut short. Garbage
    // between two runs is passed over and makes the frames counted, 10 * 1152, while a cut last
    // frame leaves the count at -1. Three Layer II frames are not accepted, and the first frame
    // must start by byte 1996: at 1997 no stream is found.
    const Case cases[] = {
        {"garbage after the first frame", Join({frame, garbage}), MpegStreamResult::NoStream, 0},
        {"a lone header", lone, MpegStreamResult::NoStream, 0},
        {"garbage between frames", Join({Frames(5), garbage, Frames(5)}), MpegStreamResult::Ok,
         10 * 1152},
        {"a last frame cut short", Join({Frames(10), half}), MpegStreamResult::Ok, -1},
        {"two frames", Frames(2), MpegStreamResult::Ok, -1},
        {"one frame cut short", half, MpegStreamResult::NoStream, 0},
        {"a Layer II stream",
         Join({Frame(9, MpegVersion1, MpegLayer2), Frame(9, MpegVersion1, MpegLayer2),
               Frame(9, MpegVersion1, MpegLayer2)}),
         MpegStreamResult::NoStream, 0},
        {"first frame at byte 1996", Join({Bytes(1996, 0), Frames(3)}), MpegStreamResult::Ok, -1},
        {"first frame at byte 1997", Join({Bytes(1997, 0), Frames(3)}), MpegStreamResult::NoStream,
         0},
        {"empty", {}, MpegStreamResult::NoStream, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegStream stream;
        ASSERT_EQ(Measure(c.file, stream), c.result);
        if (c.result == MpegStreamResult::Ok) {
            EXPECT_EQ(stream.frames, c.frames);
            // dataBytes spans the whole file, garbage and cut frame included.
            EXPECT_EQ(stream.dataBytes, int64_t(c.file.size()));
        }
    }
}

TEST(MpegStreamTest, AFailedReadIsReported) {
    const Bytes file = Join({Frames(40), Id3v1Tag()});
    // The tags' reads at both ends, and the walk's in the middle.
    for (const int64_t failAt : {int64_t{0}, int64_t{5000}, int64_t(file.size()) - 128}) {
        SCOPED_TRACE(failAt);
        MpegStream stream;
        // A failing read at any of the three points gives ReadFailed, not a partial result.
        EXPECT_EQ(MeasureMpegStream(MemoryReader(file, failAt), int64_t(file.size()), stream),
                  MpegStreamResult::ReadFailed);
    }
}

}  // namespace
}  // namespace kora486
