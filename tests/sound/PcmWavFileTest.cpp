/*
 * Tests the PCM WAV reader. ParsePcmWav takes a byte image and returns its format and sample
 * bytes; on failure it returns nothing and writes an error that names the problem, often with its
 * byte offset. ReadPcmWavFile does the same for a path and puts the path at the front of its
 * errors. Riff builds images chunk by chunk, so a test can put chunks in any order, give them odd
 * sizes, or claim sizes the bytes do not back. Fmt borrows the 16-byte fmt body from PcmWavHeader.
 */
#include "sound/virtual/PcmWavFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "VirtualTestSupport.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

using test::Pcm;

// Builds RIFF images chunk by chunk, with the sizes written as given.
struct Riff {
    std::vector<uint8_t> bytes;

    // The RIFF size field starts as zero; Done fills it in.
    Riff() : bytes(12) { std::memcpy(bytes.data(), "RIFF\0\0\0\0WAVE", 12); }

    // size overrides the written length without changing the body, for chunks that claim more
    // bytes than they hold. An odd body gets a pad byte that is not counted in the size.
    Riff& Chunk(const char* id, std::vector<uint8_t> body, std::optional<uint32_t> size = {}) {
        bytes.insert(bytes.end(), id, id + 4);
        const uint32_t n = size.value_or(uint32_t(body.size()));
        // Little-endian: the low byte is written first.
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(uint8_t(n >> (8 * i)));
        }
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (body.size() % 2 != 0) {
            bytes.push_back(0);
        }
        return *this;
    }
    Riff& Fmt(const WaveFormatEx& f) {
        const auto header = PcmWavHeader(f, 0);
        std::vector<uint8_t> body(16);
        // The header's first 20 bytes are the 12-byte RIFF header and the 8-byte fmt chunk header,
        // so bytes 20 to 35 are the fmt body.
        std::memcpy(body.data(), header.data() + 20, body.size());
        return Chunk("fmt ", std::move(body));
    }
    std::vector<uint8_t> Done() {
        // The RIFF size counts everything after the RIFF id and the size field itself, so 8 is
        // taken off.
        const auto n = uint32_t(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = uint8_t(n >> (8 * i));
        }
        return bytes;
    }
};

TEST(PcmWavFile, ReadsWhatItsHeaderDescribes) {
    for (const WaveFormatEx& format :
         {Pcm(8000, 1, 8), Pcm(11025, 2, 8), Pcm(44100, 1, 16), Pcm(192000, 2, 16)}) {
        // Seven whole frames. The pattern i*37 wraps modulo 256, so each format gets varied bytes.
        std::vector<uint8_t> samples(format.blockAlign * 7);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = uint8_t(i * 37);
        }
        const auto image = test::WavImage(format, samples);
        const auto wav = ParsePcmWav(image.data(), image.size(), nullptr);
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->format, format);
        EXPECT_EQ(wav->samples, samples);
    }
}

TEST(PcmWavFile, SkipsUnknownChunksAndCutsShortData) {
    const WaveFormatEx f = Pcm(8000, 2, 16);
    // Frames here are 4 bytes (2 channels of 16 bits). A 10-byte data chunk keeps 8 bytes, and a
    // chunk claiming 4000 bytes while holding 12 keeps the 12.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        size_t samples;
    } cases[] = {
        {"odd unknown chunk first",
         Riff().Chunk("LIST", {1, 2, 3}).Fmt(f).Chunk("data", std::vector<uint8_t>(8)).Done(), 8},
        {"data before fmt", Riff().Chunk("data", std::vector<uint8_t>(8)).Fmt(f).Done(), 8},
        {"part frame at the end", Riff().Fmt(f).Chunk("data", std::vector<uint8_t>(10)).Done(), 8},
        {"data claims more than the file holds",
         Riff().Fmt(f).Chunk("data", std::vector<uint8_t>(12), 4000).Done(), 12},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto wav = ParsePcmWav(c.image.data(), c.image.size(), &error);
        ASSERT_TRUE(wav) << c.what << ": " << error;
        EXPECT_EQ(wav->samples.size(), c.samples) << c.what;
    }
}

TEST(PcmWavFile, RefusesWhatItCannotPlayAndSaysWhere) {
    const std::vector<uint8_t> data(8);
    // Starts from a valid stereo 16-bit format and applies one change, so each row breaks a single
    // field.
    auto fmtWith = [](auto change) {
        WaveFormatEx f = Pcm(8000, 2, 16);
        change(f);
        return f;
    };
    // In the last row, the data chunk starts at byte 36 (12 + 8 + 16), and its 3 bytes are less
    // than one 4-byte frame.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a RIFF WAVE file (byte 0)"},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF WAVE"},
        {"no fmt", Riff().Chunk("data", data).Done(), "no fmt chunk"},
        {"short fmt", Riff().Chunk("fmt ", std::vector<uint8_t>(14)).Chunk("data", data).Done(),
         "fmt chunk at byte 12 is 14 bytes, needs 16"},
        {"A-law", Riff().Fmt(fmtWith([](auto& f) { f.formatTag = WaveFormatALaw; })).Done(),
         "format tag 6 is not PCM"},
        {"3 channels", Riff().Fmt(Pcm(8000, 3, 16)).Chunk("data", data).Done(), "3 channels"},
        {"24 bits", Riff().Fmt(Pcm(8000, 1, 24)).Chunk("data", data).Done(), "24 bits"},
        {"block align", Riff().Fmt(fmtWith([](auto& f) { f.blockAlign = 3; })).Done(),
         "block align 3"},
        {"rate 0", Riff().Fmt(fmtWith([](auto& f) { f.samplesPerSec = 0; })).Done(),
         "sample rate 0"},
        {"no data", Riff().Fmt(Pcm(8000, 2, 16)).Done(), "no data chunk"},
        {"empty data", Riff().Fmt(Pcm(8000, 2, 16)).Chunk("data", {1, 2, 3}).Done(),
         "data chunk at byte 36 holds no whole sample frame"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParsePcmWav(c.image.data(), c.image.size(), &error)) << c.what;
        // Only a substring is required, so a message may carry more detail.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(PcmWavFile, ReadsOnlyRegularFiles) {
    testing::TempFolder dir("vdev");
    const std::string good = dir.Write("good.wav", test::WavImage(Pcm(8000, 1, 8), {1, 2, 3, 4}));
    ASSERT_TRUE(ReadPcmWavFile(good, nullptr));
    // A folder, a device file and a missing file all fail, and each error starts with the path
    // followed by a colon.
    for (const std::string& path : {dir.Path(""), std::string("/dev/zero"), dir.Path("none.wav")}) {
        std::string error;
        EXPECT_FALSE(ReadPcmWavFile(path, &error));
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace kora486
