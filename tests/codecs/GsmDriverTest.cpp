/*
 * Exercises the GSM driver on its own: the 20-byte format record it builds, which records and
 * conversions it accepts, what it suggests, and how the system manager names and lists it,
 * followed by real encoding and decoding. The Encoder and Decoder helpers open converters between
 * 16-bit mono PCM and GSM at one rate. The conversion tests drive them through RunConverter or
 * through single Convert calls. They check byte counts against blocks of 65 GSM bytes, each
 * holding 320 samples (640 PCM bytes). The size and partial-block cases show how the converter
 * rounds to whole blocks and when a cut block still yields its first 160 samples.
 */
#include "codecs/drivers/GsmDriver.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/CodecManager.h"
#include "support/CodecTestSupport.h"

namespace kora486 {
namespace {

using testing::Channel;
using testing::Frequency;
using testing::RunConverter;
using testing::Sine;
using testing::SineLevelDb;
using testing::ToBytes;
using testing::ToSamples;

// A failed open is recorded as a non-fatal failure and leaves the returned pointer empty, so
// callers that dereference it rely on the open having succeeded.
std::unique_ptr<CodecConverter> Open(const FormatRecord& from, const FormatRecord& to) {
    std::unique_ptr<CodecConverter> converter;
    EXPECT_EQ(GsmDriver().Open(from, to, converter), CodecResult::Ok);
    return converter;
}

// Converts 16-bit mono PCM to GSM at the same rate, 8000 Hz unless given; Decoder below opens the
// reverse direction.
std::unique_ptr<CodecConverter> Encoder(uint32_t rate = 8000) {
    return Open(FormatRecord::Pcm(1, rate, 16), GsmDriver::MakeFormat(rate));
}

std::unique_ptr<CodecConverter> Decoder(uint32_t rate = 8000) {
    return Open(GsmDriver::MakeFormat(rate), FormatRecord::Pcm(1, rate, 16));
}

TEST(GsmDriverTest, FormatRecordIsTheWavLayout) {
    const std::vector<uint8_t> bytes = GsmDriver::MakeFormat(8000).Bytes();
    const std::vector<uint8_t> expected = {0x31, 0, 1,  0, 0x40, 0x1F, 0, 0, 0x59, 0x06,
                                           0,    0, 65, 0, 0,    0,    2, 0, 0x40, 0x01};
    // The whole record is compared byte for byte against a fixed 20-byte layout, and MaxFormatSize
    // must equal that length, so this driver is not expected to produce a larger record.
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(GsmDriver().MaxFormatSize(), bytes.size());
}

TEST(GsmDriverTest, AcceptsMonoWavLayoutAtTheControlsRates) {
    // Starts from the valid 8000 Hz record and changes one field, so each rejected case differs
    // from an accepted record in exactly that field.
    auto with = [](auto change) {
        FormatRecord format = GsmDriver::MakeFormat(8000);
        change(format);
        return format;
    };
    struct Case {
        const char* name;
        FormatRecord format;
        bool usable;
    };
    // The byte rate at 8000 Hz is 8000 / 320 × 65 = 1625, so 1626 passes as rounding while 1000
    // fails. 16000 Hz is accepted even though the manager does not list it, and 12345 Hz is
    // refused.
    const Case cases[] = {
        {"8000 Hz", GsmDriver::MakeFormat(8000), true},
        {"44100 Hz", GsmDriver::MakeFormat(44100), true},
        {"16000 Hz, not offered but accepted", GsmDriver::MakeFormat(16000), true},
        {"byte rate rounded up", with([](FormatRecord& f) { f.header.avgBytesPerSec = 1626; }),
         true},
        {"no extra bytes", with([](FormatRecord& f) { f.extra.clear(); }), true},
        {"12345 Hz", GsmDriver::MakeFormat(12345), false},
        {"stereo", with([](FormatRecord& f) { f.header.channels = 2; }), false},
        {"block of 64 bytes", with([](FormatRecord& f) { f.header.blockAlign = 64; }), false},
        {"160 samples a block", with([](FormatRecord& f) {
             f.extra = {160, 0};
         }),
         false},
        {"byte rate far off", with([](FormatRecord& f) { f.header.avgBytesPerSec = 1000; }), false},
        {"other tag", with([](FormatRecord& f) { f.header.formatTag = 0x55; }), false},
    };
    const GsmDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A record that CheckFormat rejects with BadFormat must also make Query return NotPossible
        // against 16-bit mono PCM at the record's own rate, and a good record must pass both
        // checks.
        EXPECT_EQ(driver.CheckFormat(c.format),
                  c.usable ? CodecResult::Ok : CodecResult::BadFormat);
        EXPECT_EQ(driver.Query(c.format, FormatRecord::Pcm(1, c.format.header.samplesPerSec, 16)),
                  c.usable ? CodecResult::Ok : CodecResult::NotPossible);
    }
}

TEST(GsmDriverTest, ConvertsOnlyToSixteenBitMonoPcmOfTheSameRate) {
    const GsmDriver driver;
    // Only one pairing passes, in either direction: GSM with 16-bit mono PCM at the same rate. A
    // different bit depth, channel count or rate, or GSM to GSM, is refused.
    const FormatRecord gsm = GsmDriver::MakeFormat(8000);
    EXPECT_EQ(driver.Query(gsm, FormatRecord::Pcm(1, 8000, 16)), CodecResult::Ok);
    EXPECT_EQ(driver.Query(FormatRecord::Pcm(1, 8000, 16), gsm), CodecResult::Ok);
    EXPECT_EQ(driver.Query(gsm, FormatRecord::Pcm(1, 8000, 8)), CodecResult::NotPossible);
    EXPECT_EQ(driver.Query(gsm, FormatRecord::Pcm(2, 8000, 16)), CodecResult::NotPossible);
    EXPECT_EQ(driver.Query(gsm, FormatRecord::Pcm(1, 11025, 16)), CodecResult::NotPossible);
    EXPECT_EQ(driver.Query(gsm, gsm), CodecResult::NotPossible);
}

TEST(GsmDriverTest, SuggestsPcmForGsmAndGsmForPcm) {
    const GsmDriver driver;
    FormatRecord suggestion;
    // The template sets only formatTag and the rest comes from the source, so the 22050 Hz GSM
    // record yields 16-bit mono PCM at 22050 Hz, and 11025 Hz PCM yields the 11025 Hz GSM record.
    ASSERT_EQ(driver.Suggest(GsmDriver::MakeFormat(22050), {.formatTag = 1}, suggestion),
              CodecResult::Ok);
    EXPECT_EQ(suggestion, FormatRecord::Pcm(1, 22050, 16));
    ASSERT_EQ(driver.Suggest(FormatRecord::Pcm(1, 11025, 16), {.formatTag = 0x31}, suggestion),
              CodecResult::Ok);
    EXPECT_EQ(suggestion, GsmDriver::MakeFormat(11025));
    // A request for two channels, or a stereo PCM source, cannot be met and returns NotPossible.
    EXPECT_EQ(
        driver.Suggest(GsmDriver::MakeFormat(8000), {.formatTag = 1, .channels = 2}, suggestion),
        CodecResult::NotPossible);
    EXPECT_EQ(driver.Suggest(FormatRecord::Pcm(2, 8000, 16), {.formatTag = 0x31}, suggestion),
              CodecResult::NotPossible);
}

TEST(GsmDriverTest, ManagerNamesAndOffersItsFormats) {
    // The system manager knows tag 0x31 by name and lists exactly four rates in this order; 16000
    // Hz, accepted above, is not among them.
    const CodecManager& manager = CodecManager::System();
    std::string name;
    ASSERT_EQ(manager.TagName(0x31, name), CodecResult::Ok);
    EXPECT_EQ(name, "GSM 6.10");
    ASSERT_EQ(manager.FormatName(GsmDriver::MakeFormat(8000).Bytes(), name), CodecResult::Ok);
    EXPECT_EQ(name, "8.000 kHz, Mono");
    std::vector<uint32_t> rates;
    for (const FormatRecord& f : manager.Formats(0x31)) {
        rates.push_back(f.header.samplesPerSec);
    }
    EXPECT_EQ(rates, (std::vector<uint32_t>{8000, 11025, 22050, 44100}));
    uint32_t size = 0;
    ASSERT_EQ(manager.MaxFormatSize(size), CodecResult::Ok);
    // At least 20 bytes, the size of the GSM record; other registered drivers may raise the
    // maximum.
    EXPECT_GE(size, 20u);
}

TEST(GsmDriverTest, SineRoundTripKeepsPitchAndLevel) {
    for (const uint32_t rate : {8000u, 44100u}) {
        SCOPED_TRACE(rate);
        // At 44100 Hz, one second is 44100 / 320 ≈ 137.8 blocks, rounded up to 138, so the last
        // block is padded; at 8000 Hz one second is exactly 25 blocks.
        const size_t frames = rate;  // one second, not a whole number of blocks at 44100
        // The tone scales with the rate, 440 Hz at 8000 Hz and 2425.5 Hz at 44100 Hz. The
        // amplitude 8192 is a quarter of 32768, which is 20·log10(0.25) ≈ −12.04 dB.
        const auto input = ToBytes(Sine(frames, 1, rate, rate / 8000.0 * 440.0, 8192.0));
        auto encoder = Encoder(rate);
        // Source chunks of rate / 10 × 2 bytes hold 100 ms of 16-bit mono samples, for example
        // 1600 bytes at 8000 Hz; 4000 bytes of room covers several 65-byte blocks.
        const auto gsm = RunConverter(*encoder, input, rate / 10 * 2, 4000);
        const size_t blocks = (frames + 319) / 320;
        ASSERT_EQ(gsm.size(), blocks * 65);
        auto decoder = Decoder(rate);
        // The decoder is fed 650 bytes (ten blocks) at a time into 6400 bytes, which is exactly
        // ten blocks of 640 PCM bytes.
        const auto pcm = ToSamples(RunConverter(*decoder, gsm, 650, 6400));
        ASSERT_EQ(pcm.size(), blocks * 320);
        // Only the middle 80% is measured, away from the codec's start-up and the padded end.
        const auto body = Channel(pcm, 1, 0, frames / 10, frames * 9 / 10);
        EXPECT_NEAR(Frequency(body, rate), rate / 8000.0 * 440.0, rate / 8000.0 * 2.0);
        EXPECT_NEAR(SineLevelDb(body), -12.04, 1.5);
    }
}

TEST(GsmDriverTest, ConvertFlagsTakeWholeBlocksAndEndPadsOrCuts) {
    // Each case opens a new converter with ConvertStart, makes one Convert call on 0x11 filler
    // whose content does not matter, and checks only the counts. An encoder block turns 640 source
    // bytes into 65, and a decoder block turns 65 into 640.
    struct Case {
        const char* name;
        bool encode;
        size_t sourceBytes;
        size_t destinationBytes;
        uint32_t flags;
        uint32_t used;
        uint32_t produced;
    };
    // Encoding 1000 bytes takes one block and leaves 360 bytes unless ConvertEnd pads them into a
    // second block. 600 bytes, less than one block, are taken in whole and held, with nothing
    // produced. Decoding 170 bytes is two blocks plus 40 bytes; at the end, those 40 bytes yield
    // the cut block's first 160 samples (320 bytes), while 30 leftover bytes yield nothing. With
    // less room than one block, a whole block is consumed and its output is handed out only as far
    // as the room allows.
    const Case cases[] = {
        {"encode: whole blocks only", true, 1000, 4000, ConvertWholeBlocks, 640, 65},
        {"encode: a partial block waits even without the block flag", true, 1000, 4000, 0, 640, 65},
        {"encode: end pads the partial block", true, 1000, 4000, ConvertEnd, 1000, 130},
        {"encode: what fits into the destination", true, 1920, 130, ConvertWholeBlocks, 1280, 130},
        {"encode: less room than a block takes a block, given in part", true, 1920, 64, ConvertEnd,
         640, 64},
        {"encode: a source shorter than a block is gathered", true, 600, 4000, ConvertWholeBlocks,
         600, 0},
        {"decode: whole blocks only", false, 170, 4000, ConvertWholeBlocks, 130, 1280},
        {"decode: end gives the first frame of a cut block", false, 170, 4000, ConvertEnd, 170,
         1600},
        {"decode: end drops a cut block without its first frame", false, 160, 4000, ConvertEnd, 160,
         1280},
        {"decode: less room than a block takes a block, given in part", false, 130, 639,
         ConvertWholeBlocks, 65, 639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto converter = c.encode ? Encoder() : Decoder();
        const std::vector<uint8_t> source(c.sourceBytes, 0x11);
        std::vector<uint8_t> destination(c.destinationBytes);
        ConvertCounts counts;
        ASSERT_EQ(converter->Convert(source, destination, c.flags | ConvertStart, counts),
                  CodecResult::Ok);
        EXPECT_EQ(counts.sourceUsed, c.used);
        EXPECT_EQ(counts.destinationUsed, c.produced);
    }
}

TEST(GsmDriverTest, SizesMatchWholeBlocks) {
    auto encoder = Encoder();
    auto decoder = Decoder();
    uint32_t size = 0;
    // 1600 bytes are 800 samples, or 2.5 blocks, rounded up to 3 × 65 = 195.
    ASSERT_EQ(encoder->SizeBySource(1600, size), CodecResult::Ok);  // 100 ms at 8000 Hz
    EXPECT_EQ(size, 3u * 65);
    // 200 bytes hold only 3 whole blocks (195 bytes), which need 3 × 640 source bytes.
    ASSERT_EQ(encoder->SizeByDestination(200, size), CodecResult::Ok);
    EXPECT_EQ(size, 3u * 640);
    // Room for less than one block still maps to one whole block of source.
    ASSERT_EQ(encoder->SizeByDestination(64, size), CodecResult::Ok);  // given in parts
    EXPECT_EQ(size, 640u);
    // 1600 PCM bytes hold 2.5 blocks of output, rounded down to 2, so 130 source bytes.
    ASSERT_EQ(decoder->SizeByDestination(1600, size), CodecResult::Ok);
    EXPECT_EQ(size, 2u * 65);
    // The 40 bytes after two blocks count as the cut block's first 160 samples, which is 320
    // bytes.
    ASSERT_EQ(decoder->SizeBySource(130 + 40, size), CodecResult::Ok);
    EXPECT_EQ(size, 2u * 640 + 320);
    // A destination one byte short of a block still asks for one whole block, but zero room gives
    // NotPossible.
    ASSERT_EQ(decoder->SizeByDestination(639, size), CodecResult::Ok);
    EXPECT_EQ(size, 65u);
    EXPECT_EQ(decoder->SizeByDestination(0, size), CodecResult::NotPossible);
}

TEST(GsmDriverTest, GarbageAndCutStreamsDecodeToTheirLength) {
    // A fixed seed keeps the random bytes the same on every run.
    std::mt19937 random(31);
    // 50 whole blocks and a 47-byte tail.
    std::vector<uint8_t> garbage(65 * 50 + 47);
    for (uint8_t& b : garbage) {
        b = static_cast<uint8_t>(random());
    }
    auto decoder = Decoder();
    // 300-byte source chunks split blocks across calls, so partial blocks must carry over from one
    // call to the next.
    const auto pcm = RunConverter(*decoder, garbage, 300, 3200);
    // Every 65-byte block decodes to 640 bytes whatever its content, and the 47-byte tail gives
    // its first 320 bytes.
    EXPECT_EQ(pcm.size(), 50u * 640 + 320);
}

}  // namespace
}  // namespace kora486
