/*
 * Checks the two virtual output sinks, which are each opened with a format, fed buffers through
 * Consume and then closed. The memory sink writes into a shared MemoryRecording that outlives the
 * sink, so bytes from later opens are added after earlier ones. The WAV file sink must leave a
 * file equal byte for byte to test::WavImage that ParsePcmWav reads back. A sink that cannot
 * create its file reports this through Failure(), naming the path.
 */
#include "sound/virtual/VirtualSinks.h"

#include <gtest/gtest.h>

#include "VirtualTestSupport.h"
#include "sound/virtual/PcmWavFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

using test::Pcm;

TEST(MemorySink, KeepsEveryBufferInOrderAcrossOpens) {
    // One recording serves two sinks in turn, so the second pass adds its six bytes after the
    // first pass's six instead of starting over.
    auto recording = std::make_shared<MemoryRecording>();
    const std::vector<uint8_t> a = {1, 2, 3}, b = {4}, c = {5, 6};
    for (const WaveFormatEx& format : {Pcm(8000, 1, 8), Pcm(44100, 2, 16)}) {
        auto sink = MakeMemorySink(recording);
        sink->Open(format);
        EXPECT_TRUE(recording->IsOpen());
        EXPECT_EQ(recording->Format(), format);
        sink->Consume(a.data(), 3);
        sink->Consume(b.data(), 1);
        sink->Consume(c.data(), 2);
        sink->Close();
        EXPECT_FALSE(recording->IsOpen());
    }
    // A new format on the second Open does not clear the bytes recorded under the first.
    EXPECT_EQ(recording->Bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    recording->Clear();
    EXPECT_EQ(recording->Size(), 0u);
}

TEST(WavFileSink, WritesAFileTheReaderTakesBack) {
    testing::TempFolder dir("vdev");
    const struct {
        WaveFormatEx format;
        std::vector<uint8_t> first, second;
    } cases[] = {
        {Pcm(8000, 1, 8), {1, 2, 3}, {4, 5, 6, 7, 8}},  // odd: a pad byte follows
        {Pcm(44100, 2, 16), {1, 2, 3, 4}, {5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        // Every case writes to the same path, so each case replaces the file the previous one
        // left.
        const std::string path = dir.Path("out.wav");
        auto sink = MakeWavFileSink(path);
        sink->Open(c.format);
        sink->Consume(c.first.data(), uint32_t(c.first.size()));
        sink->Consume(c.second.data(), uint32_t(c.second.size()));
        sink->Close();
        // Failure() is empty after a good close; the streamed message is evaluated only when it
        // holds one.
        EXPECT_FALSE(sink->Failure()) << *sink->Failure();

        // The expected data is both Consume buffers joined in call order, so the file must hold
        // them unsplit and in sequence.
        std::vector<uint8_t> played = c.first;
        played.insert(played.end(), c.second.begin(), c.second.end());
        const auto bytes = testing::ReadAll(path);
        EXPECT_EQ(bytes, test::WavImage(c.format, played));
        std::string error;
        const auto wav = ParsePcmWav(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(wav) << error;
        EXPECT_EQ(wav->format, c.format);
        EXPECT_EQ(wav->samples, played);
    }
}

TEST(WavFileSink, ReportsAFileItCannotCreate) {
    testing::TempFolder dir("vdev");
    // The folders below the temp folder do not exist, so the sink cannot create the file.
    const std::string path = dir.Path("no/such/dir/out.wav");
    auto sink = MakeWavFileSink(path);
    const uint8_t byte = 0;
    sink->Open(Pcm(8000, 1, 8));
    sink->Consume(&byte, 1);
    sink->Close();
    // Failure is checked only after the full Open, Consume and Close sequence.
    ASSERT_TRUE(sink->Failure());
    EXPECT_NE(sink->Failure()->find(path), std::string::npos) << *sink->Failure();
}

}  // namespace
}  // namespace kora486
