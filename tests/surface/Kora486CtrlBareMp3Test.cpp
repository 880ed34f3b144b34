// Bare MP3 files made in code around real frames of the system's encoder: tags, info frames and
// bytes that are no frames. Each opens and plays what decodes, to the length it reports, or is
// refused at open.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "codecs/drivers/Mp3Driver.h"
#include "files/MpegFrame.h"
#include "support/CodecFiles.h"
#include "support/CodecTestSupport.h"
#include "support/MpegFixtures.h"
#include "surface/ControlFixture.h"
#include "surface/Kora486Ctrl.h"

namespace kora486::testing {
namespace {

// Samples in one MPEG-1 Layer III frame; the expected lengths are counted in these frames, and the
// playback checks allow one or two of them as slack.
constexpr int32_t FrameSamples = 1152;

// The stream cut into its frames.
std::vector<Bytes> SplitFrames(const Bytes& stream) {
    // Walks the stream header by header. It stops when fewer than 4 bytes remain, a header gives
    // length 0, or a frame would run past the end; a cut frame and anything after it are dropped.
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        const auto length = static_cast<size_t>(MpegFrameLength(ParseMpegHeader(&stream[at])));
        if (length == 0 || at + length > stream.size()) {
            break;
        }
        frames.emplace_back(stream.begin() + long(at), stream.begin() + long(at + length));
        at += length;
    }
    return frames;
}

// Joins the frames in the half-open range [from, to).
Bytes JoinFrames(const std::vector<Bytes>& frames, size_t from, size_t to) {
    Bytes bytes;
    for (size_t i = from; i < to; ++i) {
        Append(bytes, frames[i]);
    }
    return bytes;
}

class Kora486CtrlBareMp3Test : public ControlTest {
protected:
    // The fast clock lets WaitUntilIdle see the playback end without the test completing buffers
    // by hand.
    Kora486CtrlBareMp3Test() : ControlTest(VirtualClock::Fast) {}

    void SetUp() override {
        ControlTest::SetUp();
        // Three seconds of stereo at 44100 Hz is about 115 frames of 1152, which the check below
        // bounds from beneath.
        const FormatRecord mp3 = Mp3Driver::MakeFormat(44100, 2, 128);
        const auto sine = Sine(3 * 44100, 2, 44100, 440.0, 8000.0);
        frames = SplitFrames(EncodeWithCodec(mp3, sine));
        ASSERT_GT(frames.size(), 100u);
        // DataOnly 2 opens a bare MPEG stream, and PlayOnly keeps the control from writing to
        // these files.
        ASSERT_EQ(ctrl->PutDataOnly(2), S_OK);
        ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
    }

    // Plays the open file from `from` to its end; answers the frames the output was given.
    size_t PlayFrom(int32_t from) {
        played->Clear();
        EXPECT_EQ(ctrl->PutCurrentSamplePosition(from), S_OK);
        EXPECT_EQ(ctrl->StartPlayback(), ErrNone);
        WaitUntilIdle();
        // Output bytes over 4 gives frames, for two 16-bit channels.
        return played->Size() / 4;
    }

    std::vector<Bytes> frames;
};

TEST_F(Kora486CtrlBareMp3Test, OpensAndPlaysToTheLengthItReports) {
    const Bytes all = JoinFrames(frames, 0, frames.size());
    const auto count = static_cast<int32_t>(frames.size());
    // Length from the byte count at 16000 bytes per second, rounded: 417 bytes give 417 × 44100 /
    // 16000 = 1149.36, so 1149 samples.
    const auto byteRate = [](const Bytes& b) {
        return static_cast<int32_t>(std::trunc(double(b.size()) * 44100.0 / 16000.0 + 0.5));
    };
    Bytes garbage(3000);
    // A fixed-seed linear congruential generator, so the bytes that are no frames are the same on
    // every run.
    uint32_t x = 99;
    for (uint8_t& b : garbage) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // Byte count the info frames claim: the stream plus one 417-byte frame, which is what the info
    // frame adds.
    const auto xingBytes = static_cast<uint32_t>(all.size() + 417);
    const Bytes tag = Id3v2Tag(3, u"Ünïcödé", 200000);
    struct Case {
        const char* what;
        Bytes file;
        int32_t numSamples;
        uint32_t dataOffset;
    };
    const Case cases[] = {
        {"plain frames", all, byteRate(all), 0},
        {"tags at both ends", Join({tag, all, ApeTag(true), Id3v1Tag()}), byteRate(all),
         uint32_t(tag.size())},
        {"ID3v2.4 with a footer", Join({Id3v2Tag(4, u"Fuß", 20, true), all}), byteRate(all),
         uint32_t(Id3v2Tag(4, u"Fuß", 20, true).size())},
        // The decoder leaves out the delay and padding the info frame gives.
        {"Xing", Join({XingFrame(uint32_t(count), xingBytes, 576, 1000), all}),
         count * FrameSamples - 1576, 0},
        {"Xing the stream outgrew",
         Join({XingFrame(uint32_t(count / 2), xingBytes / 2, 576, 1000), all}),
         count * FrameSamples, 417},
        {"VBRI", Join({VbriFrame(uint32_t(count), xingBytes), all}), count * FrameSamples, 417},
        {"garbage between frames",
         Join({JoinFrames(frames, 0, 50), garbage, JoinFrames(frames, 50, frames.size())}),
         count * FrameSamples, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("bare.mp3"), c.file);
        ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path("bare.mp3")), ErrNone);
        EXPECT_EQ(ctrl->NumSamples(), c.numSamples);
        EXPECT_EQ(ctrl->State().Layout.DataChunk.dataOffset, c.dataOffset);
        EXPECT_EQ(ctrl->SampleRate(), 44100);
        const size_t playedFrames = PlayFrom(0);
        // Played length may differ from the reported one by up to one frame.
        EXPECT_NEAR(double(playedFrames), double(c.numSamples), double(FrameSamples));
        EXPECT_EQ(size_t(ctrl->CurrentSamplePosition()),
                  std::min(playedFrames, size_t(c.numSamples)));
        // The last frames are within reach.
        const int32_t nearEnd = c.numSamples - 3 * FrameSamples;
        // Three frames before the end should give about 3456 samples, within two frames.
        EXPECT_NEAR(double(PlayFrom(nearEnd)), double(c.numSamples - nearEnd), 2.0 * FrameSamples);
        // Reset closes the file so the next case can rewrite bare.mp3.
        ASSERT_EQ(ctrl->Reset(), ErrNone);
    }
}

TEST_F(Kora486CtrlBareMp3Test, AStreamThatDoesNotDecodeIsRefusedAtOpen) {
    Bytes garbage(20000);
    uint32_t x = 7;
    for (uint8_t& b : garbage) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // One good frame followed by noise, and a large tag with no frames after it; neither may open.
    const Bytes afterFirst = Join({frames[0], garbage});
    const Bytes bigTagOnly = Id3v2Tag(3, u"Cover", 100000);
    for (const Bytes& file : {afterFirst, bigTagOnly}) {
        WriteAll(Path("bad.mp3"), file);
        EXPECT_EQ(ctrl->OpenExistingOrNewFile(Path("bad.mp3")), ErrFormatUnusable);
        // Ready rather than FileOpen shows that the refused open left no file open.
        EXPECT_EQ(ctrl->Status(), StatusReady);
    }
}

}  // namespace
}  // namespace kora486::testing
