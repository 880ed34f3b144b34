/*
 * Exercises the MP3 driver on its own: which format records it accepts, what it offers and
 * suggests, how big its buffers must be, and what encoding and decoding do to a sound. Records
 * come either from ChooserRecord, which builds the 30-byte record for each row of a rate and
 * bit-rate table, or from Mp3Driver::MakeFormat. Encode and Decode run whole sounds through fresh
 * converters in 100 ms chunks sized by the converters' own size queries. Results are checked
 * against CodecShift and DecodedFrames, which predict where a sample lands and how long the
 * decoded sound is, and against the pitch and level of test tones.
 */
#include "codecs/drivers/Mp3Driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/CodecManager.h"
#include "files/MpegFrame.h"
#include "platform/files/LittleEndian.h"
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

// The MP3 chooser's table: bit rate in kbit/s, sampling rate, channels.
struct Mp3Row {
    uint32_t kbit;
    uint32_t rate;
    uint16_t channels;
};

// Each group expands into one row per listed bit rate, in table order, with the stereo groups
// first.
std::vector<Mp3Row> Mp3FormatTable() {
    const struct {
        uint32_t rate;
        uint16_t channels;
        std::vector<uint32_t> kbits;
    } groups[] = {
        {48000, 2, {320, 256, 224, 192, 160, 128, 112, 96}},
        {44100, 2, {320, 256, 224, 192, 160, 128, 112, 96}},
        {32000, 2, {320, 256, 224, 192, 160, 128, 112, 96}},
        {24000, 2, {64, 56, 48}},
        {22050, 2, {40, 64, 56, 48, 40}},
        {16000, 2, {56, 48, 40, 32}},
        {12000, 2, {32, 24, 20, 18}},
        {11025, 2, {32, 24, 20, 18}},
        {8000, 2, {32, 24, 20, 18}},
        {48000, 1, {64, 56, 48}},
        {44100, 1, {64, 56, 48}},
        {32000, 1, {64, 56, 48}},
        {24000, 1, {32, 24}},
        {22050, 1, {32, 24}},
        {16000, 1, {32, 24, 20, 18, 16}},
        {12000, 1, {20, 18, 16, 8}},
        {11025, 1, {20, 18, 16, 8}},
        {8000, 1, {16, 8}},
    };
    std::vector<Mp3Row> rows;
    for (const auto& g : groups) {
        for (const uint32_t kbit : g.kbits) {
            rows.push_back({kbit, g.rate, g.channels});
        }
    }
    return rows;
}

// The 30-byte record the program builds for a row, padding-off flag and all.
FormatRecord ChooserRecord(const Mp3Row& row) {
    // The fields are little-endian at fixed offsets; the byte rate is the bit rate × 1000 / 8, for
    // example 16000 for 128 kbit/s.
    std::vector<uint8_t> bytes(30);
    WriteLe16(&bytes[0], 0x55);
    WriteLe16(&bytes[2], row.channels);
    WriteLe32(&bytes[4], row.rate);
    WriteLe32(&bytes[8], row.kbit * 1000 / 8);
    WriteLe16(&bytes[12], 1);
    WriteLe16(&bytes[16], 12);
    WriteLe16(&bytes[18], 1);
    WriteLe32(&bytes[20], 2);
    // The frame length uses integer division: 144000 × 128 / 44100 gives 417 for 128 kbit/s at
    // 44100 Hz. Bit rates under 32 kbit/s use 72000 instead, for example 72 for 8 kbit/s at 8000
    // Hz; the branch depends on the bit rate alone.
    WriteLe16(&bytes[24],
              static_cast<uint16_t>((row.kbit >= 32 ? 144000 : 72000) * row.kbit / row.rate));
    WriteLe16(&bytes[26], 1);
    WriteLe16(&bytes[28], 1393);
    FormatRecord record;
    // The bytes must parse; a failure is recorded and a default record is returned.
    EXPECT_TRUE(FormatRecord::Parse(bytes, record));
    return record;
}

// Opens with a fresh driver; a failed open is recorded and leaves the pointer empty.
std::unique_ptr<CodecConverter> Open(const FormatRecord& from, const FormatRecord& to) {
    std::unique_ptr<CodecConverter> converter;
    EXPECT_EQ(Mp3Driver().Open(from, to, converter), CodecResult::Ok);
    return converter;
}

// The only PCM the driver pairs with MP3: 16-bit, with the record's channels and rate.
FormatRecord PcmFor(const FormatRecord& mp3) {
    return FormatRecord::Pcm(mp3.header.channels, mp3.header.samplesPerSec, 16);
}

std::vector<uint8_t> Encode(const FormatRecord& mp3, const std::vector<uint8_t>& pcm) {
    auto encoder = Open(PcmFor(mp3), mp3);
    // 100 ms of 16-bit PCM, for example 4410 × 2 × 2 = 17640 bytes at 44100 Hz stereo; the
    // encoder's own size query sets the room for each call.
    const size_t chunk = mp3.header.samplesPerSec / 10 * 2 * mp3.header.channels;
    uint32_t destination = 0;
    EXPECT_EQ(encoder->SizeBySource(static_cast<uint32_t>(chunk), destination), CodecResult::Ok);
    return RunConverter(*encoder, pcm, chunk, destination);
}

std::vector<int16_t> Decode(const FormatRecord& mp3, const std::vector<uint8_t>& frames) {
    auto decoder = Open(mp3, PcmFor(mp3));
    // The same 100 ms of PCM as output, with the source chunk taken from the decoder's size query.
    const uint32_t pcmBytes = mp3.header.samplesPerSec / 10 * 2 * mp3.header.channels;
    uint32_t source = 0;
    EXPECT_EQ(decoder->SizeByDestination(pcmBytes, source), CodecResult::Ok);
    return ToSamples(RunConverter(*decoder, frames, source, pcmBytes));
}

// Where a sample lands after encoding and decoding, and how long the decoded sound is: LAME's
// encoder delay (576) and mpg123's decoder delay (529) shift the sound; the end is padded to
// whole frames with room for both.
constexpr size_t CodecShift = 1105;

size_t DecodedFrames(size_t frames, uint32_t rate) {
    const size_t perFrame = Mp3Driver::SamplesPerFrame(rate);
    // For example, 44100 frames at 44100 Hz: (44100 + 1105 + 1151) / 1152 = 40 whole frames, or
    // 46080 samples per channel.
    return (frames + CodecShift + perFrame - 1) / perFrame * perFrame;
}

std::string RowName(const Mp3Row& row) {
    // Names each case in the failure trace.
    char name[64];
    std::snprintf(name, sizeof name, "%u kbit/s, %u Hz, %u channels", row.kbit, row.rate,
                  row.channels);
    return name;
}

TEST(Mp3DriverTest, EveryChooserRowWithAnMpegBitRateConverts) {
    const Mp3Driver driver;
    for (const Mp3Row& row : Mp3FormatTable()) {
        SCOPED_TRACE(RowName(row));
        const FormatRecord mp3 = ChooserRecord(row);
        // 18 and 20 kbit/s exist in no MPEG version's table: only a free-format stream could
        // carry them.
        if (row.kbit == 18 || row.kbit == 20) {
            // These rows must be refused everywhere: by CheckFormat, by Query in both directions
            // and by Suggest.
            EXPECT_EQ(driver.CheckFormat(mp3), CodecResult::BadFormat);
            EXPECT_EQ(driver.Query(PcmFor(mp3), mp3), CodecResult::NotPossible);
            EXPECT_EQ(driver.Query(mp3, PcmFor(mp3)), CodecResult::NotPossible);
            FormatRecord suggestion;
            EXPECT_EQ(driver.Suggest(mp3, {.formatTag = 1}, suggestion), CodecResult::NotPossible);
            continue;
        }
        ASSERT_EQ(driver.CheckFormat(mp3), CodecResult::Ok);
        FormatRecord suggestion;
        // Every accepted row must suggest its matching 16-bit PCM.
        ASSERT_EQ(driver.Suggest(mp3, {.formatTag = 1}, suggestion), CodecResult::Ok);
        EXPECT_EQ(suggestion, PcmFor(mp3));
        // 0.3 seconds of tone per row.
        const size_t frames = row.rate * 3 / 10;
        const auto bytes =
            Encode(mp3, ToBytes(Sine(frames, row.channels, row.rate, 440.0, 8192.0)));
        // Constant bit rate: the byte count is the bit rate's, give or take a padding byte a frame.
        const size_t mpegFrames =
            DecodedFrames(frames, row.rate) / Mp3Driver::SamplesPerFrame(row.rate);
        EXPECT_NEAR(
            double(bytes.size()),
            double(mpegFrames) * row.kbit * 125.0 * Mp3Driver::SamplesPerFrame(row.rate) / row.rate,
            double(mpegFrames));
        const auto out = Decode(mp3, bytes);
        // The decoded length must match the shift-and-pad prediction exactly.
        ASSERT_EQ(out.size(), DecodedFrames(frames, row.rate) * row.channels);
        for (uint16_t c = 0; c < row.channels; ++c) {
            // Each channel's middle 80%, moved later by the codec shift.
            const auto body = Channel(out, row.channels, c, CodecShift + frames / 10,
                                      CodecShift + frames * 9 / 10);
            EXPECT_NEAR(Frequency(body, row.rate), 440.0, 0.5);
            EXPECT_NEAR(SineLevelDb(body), -12.04, 1.0);
        }
    }
}

TEST(Mp3DriverTest, DelayAndPaddingShiftAndLengthenTheSound) {
    // Odd lengths such as 88217, 1000 and 8001 frames do not fill whole frames, so the padding
    // rule is checked as well as the shift.
    const struct {
        uint32_t rate;
        uint16_t channels;
        uint32_t kbit;
        size_t frames;
    } cases[] = {
        {44100, 1, 128, 44100}, {44100, 2, 128, 88217}, {48000, 2, 320, 1000},
        {22050, 2, 64, 22050},  {8000, 1, 16, 8001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RowName({c.kbit, c.rate, c.channels}));
        const FormatRecord mp3 = Mp3Driver::MakeFormat(c.rate, c.channels, c.kbit);
        // Silence with one loud sample on the first channel halfway through.
        std::vector<int16_t> click(c.frames * c.channels, 0);
        const size_t at = c.frames / 2;
        click[at * c.channels] = 30000;
        const auto out = Decode(mp3, Encode(mp3, ToBytes(click)));
        ASSERT_EQ(out.size(), DecodedFrames(c.frames, c.rate) * c.channels);
        size_t peak = 0;
        // Scans only the first channel's samples; the loudest one marks where the click landed.
        for (size_t i = 0; i < out.size(); i += c.channels) {
            if (std::abs(out[i]) > std::abs(out[peak])) {
                peak = i;
            }
        }
        // The peak index is converted to frames and expected exactly CodecShift after the click.
        EXPECT_EQ(peak / c.channels, at + CodecShift);
    }
}

TEST(Mp3DriverTest, NamesAndOffersEveryMpegFormat) {
    const Mp3Driver driver;
    // The largest record this driver writes is 30 bytes.
    EXPECT_EQ(driver.MaxFormatSize(), 30u);
    const auto formats = driver.Formats(0x55);
    // 252 records (9 × 2 × 14), each of which must be valid and 30 bytes long.
    ASSERT_EQ(formats.size(), 9u * 2 * 14);
    for (const FormatRecord& f : formats) {
        EXPECT_EQ(driver.CheckFormat(f), CodecResult::Ok);
        EXPECT_EQ(f.Size(), 30u);
    }
    // Listed from 320 kbit/s, 48 kHz stereo down to 8 kbit/s, 8 kHz mono.
    EXPECT_EQ(driver.FormatName(formats.front()), "320 kBit/s, 48.000 kHz, Stereo");
    EXPECT_EQ(driver.FormatName(formats.back()), "8 kBit/s, 8.000 kHz, Mono");
    // Tag 0x31 belongs to another driver, so this one offers nothing for it.
    EXPECT_TRUE(driver.Formats(0x31).empty());

    const CodecManager& manager = CodecManager::System();
    std::string name;
    ASSERT_EQ(manager.TagName(0x55, name), CodecResult::Ok);
    EXPECT_EQ(name, "MPEG Layer-3");
    ASSERT_EQ(manager.FormatName(Mp3Driver::MakeFormat(44100, 2, 128).Bytes(), name),
              CodecResult::Ok);
    EXPECT_EQ(name, "128 kBit/s, 44.100 kHz, Stereo");
    // The manager passes the driver's refusal of an 18 kbit/s record through as BadFormat.
    EXPECT_EQ(manager.FormatName(ChooserRecord({18, 8000, 1}).Bytes(), name),
              CodecResult::BadFormat);
    uint32_t size = 0;
    ASSERT_EQ(manager.MaxFormatSize(size), CodecResult::Ok);
    // At least the MP3 record's 30 bytes.
    EXPECT_GE(size, 30u);
}

TEST(Mp3DriverTest, RecordBytesAndSuggestions) {
    const std::vector<uint8_t> expected = {0x55, 0, 2, 0, 0x44, 0xAC, 0,  0, 0x80, 0x3E,
                                           0,    0, 1, 0, 0,    0,    12, 0, 1,    0,
                                           0,    0, 0, 0, 0xA1, 0x01, 1,  0, 0x71, 0x05};
    // MakeFormat must give exactly these fixed 30 bytes for 128 kbit/s stereo at 44100 Hz.
    EXPECT_EQ(Mp3Driver::MakeFormat(44100, 2, 128).Bytes(), expected);
    const Mp3Driver driver;
    FormatRecord suggestion;
    // 44100 Hz stereo PCM is suggested 128 kbit/s and 8000 Hz mono PCM 16 kbit/s; 6000 Hz is
    // refused, and so is 8-bit PCM as the decoded side.
    ASSERT_EQ(driver.Suggest(FormatRecord::Pcm(2, 44100, 16), {.formatTag = 0x55}, suggestion),
              CodecResult::Ok);
    EXPECT_EQ(suggestion, Mp3Driver::MakeFormat(44100, 2, 128));
    ASSERT_EQ(driver.Suggest(FormatRecord::Pcm(1, 8000, 16), {.formatTag = 0x55}, suggestion),
              CodecResult::Ok);
    EXPECT_EQ(suggestion, Mp3Driver::MakeFormat(8000, 1, 16));
    EXPECT_EQ(driver.Suggest(FormatRecord::Pcm(1, 6000, 16), {.formatTag = 0x55}, suggestion),
              CodecResult::NotPossible);
    EXPECT_EQ(driver.Suggest(Mp3Driver::MakeFormat(44100, 2, 128),
                             {.formatTag = 1, .bitsPerSample = 8}, suggestion),
              CodecResult::NotPossible);
    const FormatRecord mp3 = Mp3Driver::MakeFormat(22050, 2, 64);
    // Query refuses 8-bit PCM, a channel count other than the record's, and a change of rate.
    EXPECT_EQ(driver.Query(mp3, FormatRecord::Pcm(2, 22050, 8)), CodecResult::NotPossible);
    EXPECT_EQ(driver.Query(mp3, FormatRecord::Pcm(1, 22050, 16)), CodecResult::NotPossible);
    EXPECT_EQ(driver.Query(FormatRecord::Pcm(2, 44100, 16), mp3), CodecResult::NotPossible);
}

TEST(Mp3DriverTest, SizesCoverLameWorstCaseAndWholeFrames) {
    const FormatRecord mp3 = Mp3Driver::MakeFormat(44100, 2, 128);
    auto encoder = Open(PcmFor(mp3), mp3);
    auto decoder = Open(mp3, PcmFor(mp3));
    uint32_t size = 0;
    ASSERT_EQ(encoder->SizeBySource(17640, size), CodecResult::Ok);  // 100 ms
    // LAME's worst case for 4410 samples per channel is 1.25 × samples + 7200, that is 4410 + 1102
    // + 7200 = 12712 bytes.
    EXPECT_EQ(size, 4410u + 4410 / 4 + 7200);
    // The encoder cannot say how much PCM fits a given amount of output, so this query returns
    // NotPossible.
    EXPECT_EQ(encoder->SizeByDestination(7200, size), CodecResult::NotPossible);
    ASSERT_EQ(decoder->SizeByDestination(17640, size), CodecResult::Ok);
    EXPECT_EQ(size, 4u * 418);  // 4410 samples take four frames of 1152, each at most 418 bytes
    // One stereo sample frame (4 bytes) still needs one whole MPEG frame; 3 bytes hold no sample
    // frame and give NotPossible.
    ASSERT_EQ(decoder->SizeByDestination(4, size), CodecResult::Ok);
    EXPECT_EQ(size, 418u);
    EXPECT_EQ(decoder->SizeByDestination(3, size), CodecResult::NotPossible);
    ASSERT_EQ(decoder->SizeBySource(1254, size), CodecResult::Ok);
    // Three frames of at most 418 bytes decode to at least 3 × 1152 × 4 = 13824 bytes.
    EXPECT_GE(size, 3u * 4608);
}

// Makes one Convert call; the destination is trimmed to what was produced and, when asked, the
// number of source bytes used is passed back.
std::vector<uint8_t> ConvertOnce(CodecConverter& converter, std::span<const uint8_t> source,
                                 size_t room, uint32_t flags, uint32_t* used = nullptr) {
    std::vector<uint8_t> destination(room);
    ConvertCounts counts;
    EXPECT_EQ(converter.Convert(source, destination, flags, counts), CodecResult::Ok);
    if (used != nullptr) {
        *used = counts.sourceUsed;
    }
    destination.resize(counts.destinationUsed);
    return destination;
}

TEST(Mp3DriverTest, EncoderTakesWholeSampleFramesAndFlushesAtTheEnd) {
    const FormatRecord mp3 = Mp3Driver::MakeFormat(44100, 2, 128);
    const auto pcm = ToBytes(Sine(44100, 2, 44100, 440.0, 8192.0));
    // The whole sound through Encode is the reference that every variant below must reproduce.
    const std::vector<uint8_t> reference = Encode(mp3, pcm);

    // Half a sample frame waits for the rest unless the stream ends.
    auto encoder = Open(PcmFor(mp3), mp3);
    uint32_t used = 0;
    // 4003 bytes are 1000 sample frames of 4 bytes plus 3 bytes.
    ConvertOnce(*encoder, std::span(pcm).first(4003), 20000, ConvertStart | ConvertWholeBlocks,
                &used);
    EXPECT_EQ(used, 4000u);
    encoder = Open(PcmFor(mp3), mp3);
    ConvertOnce(*encoder, std::span(pcm).first(4003), 20000, ConvertStart | ConvertEnd, &used);
    EXPECT_EQ(used, 4003u);

    // Without the end flag LAME keeps its last frames; the end flag gets them, once.
    encoder = Open(PcmFor(mp3), mp3);
    auto stream = ConvertOnce(*encoder, pcm, 200000, ConvertStart | ConvertWholeBlocks, &used);
    EXPECT_EQ(used, pcm.size());
    // Without the end flag the encoder holds back its last frames.
    EXPECT_LT(stream.size(), reference.size());
    const auto flushed = ConvertOnce(*encoder, {}, 200000, ConvertWholeBlocks | ConvertEnd);
    EXPECT_GT(flushed.size(), 0u);
    stream.insert(stream.end(), flushed.begin(), flushed.end());
    EXPECT_EQ(stream, reference);
    // A second end call on the drained encoder produces nothing.
    EXPECT_TRUE(ConvertOnce(*encoder, {}, 200000, ConvertWholeBlocks | ConvertEnd).empty());

    // A destination smaller than a frame still gets every byte, a little at a time.
    encoder = Open(PcmFor(mp3), mp3);
    // 100 bytes of room per call, smaller than a 418-byte frame.
    EXPECT_EQ(RunConverter(*encoder, pcm, 17640, 100), reference);

    // The start flag makes a used encoder new again.
    encoder = Open(PcmFor(mp3), mp3);
    // 40000 bytes are encoded and left unfinished; the following run must still match the
    // reference.
    ConvertOnce(*encoder, std::span(pcm).first(40000), 200000, ConvertStart);
    EXPECT_EQ(RunConverter(*encoder, pcm, 17640, 20000), reference);
}

TEST(Mp3DriverTest, EncodingGoesOnAfterAnEnd) {
    // A pause ends the stream (the post-record tone); recording on resumes in the same stream.
    const FormatRecord mp3 = Mp3Driver::MakeFormat(22050, 1, 64);
    const auto first = ToBytes(Sine(22050, 1, 22050, 440.0, 8192.0));
    const auto second = ToBytes(Sine(22050, 1, 22050, 1000.0, 8192.0));
    auto encoder = Open(PcmFor(mp3), mp3);
    // The first second goes in 4410-byte chunks, 100 ms of 16-bit mono each.
    std::vector<uint8_t> stream = RunConverter(*encoder, first, 4410, 20000);
    const size_t firstBytes = stream.size();
    // The second second goes in one call with the end flag, on the same encoder.
    const auto more = ConvertOnce(*encoder, second, 200000, ConvertWholeBlocks | ConvertEnd);
    stream.insert(stream.end(), more.begin(), more.end());
    const auto out = Decode(mp3, stream);
    // Constant bit rate lets the share of bytes locate the boundary within the decoded samples.
    const size_t split = out.size() * firstBytes / stream.size();
    // 2000 samples are kept clear on each side of the estimated boundary.
    EXPECT_NEAR(Frequency(Channel(out, 1, 0, CodecShift + 2000, split - 2000), 22050), 440.0, 0.5);
    EXPECT_NEAR(Frequency(Channel(out, 1, 0, split + CodecShift + 2000, out.size() - 2000), 22050),
                1000.0, 1.0);
    // Twice one second's decoded length, because each ended part carries its own delay and
    // padding.
    EXPECT_EQ(out.size(), DecodedFrames(22050, 22050) * 2);
}

TEST(Mp3DriverTest, DecoderSkipsJunkAndCutFramesWithoutHanging) {
    const FormatRecord mp3 = Mp3Driver::MakeFormat(44100, 2, 128);
    const size_t frames = 44100;
    const auto stream = Encode(mp3, ToBytes(Sine(frames, 2, 44100, 440.0, 8192.0)));
    // 44100 frames decode to 46080 frames per channel.
    const size_t whole = DecodedFrames(frames, 44100);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(55);
    auto noise = [&random](size_t n) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t minFrames;
        size_t maxFrames;
    };
    // Clean input must decode exactly, and leading zeros add nothing. Leading noise may be taken
    // for up to 20 frames or cost one. Cutting 200 bytes off the end loses exactly the last
    // 1152-sample frame, and 300 bytes, less than one frame, decode to nothing. A hole of noise in
    // the middle may cost 4 frames or add 10, noise alone may give up to 200 frames, and empty
    // input gives none.
    const Case cases[] = {
        {"the stream", stream, whole, whole},
        {"zeros before the first frame", join(std::vector<uint8_t>(5000, 0), stream), whole, whole},
        {"noise before the first frame", join(noise(20000), stream), whole - 1152,
         whole + 20 * 1152},
        {"last frame cut short", std::vector<uint8_t>(stream.begin(), stream.end() - 200),
         whole - 1152, whole - 1152},
        {"cut inside the first frame", std::vector<uint8_t>(stream.begin(), stream.begin() + 300),
         0, 0},
        {"a hole of noise in the middle",
         join(join(std::vector<uint8_t>(stream.begin(), stream.begin() + 8000), noise(3000)),
              std::vector<uint8_t>(stream.begin() + 8000, stream.end())),
         whole - 4 * 1152, whole + 10 * 1152},
        {"noise only", noise(65536), 0, 200 * 1152},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Decode(mp3, c.bytes);
        // out holds stereo samples, so halving gives frames.
        EXPECT_GE(out.size() / 2, c.minFrames);
        EXPECT_LE(out.size() / 2, c.maxFrames);
        if (c.minFrames > 0) {
            // The last quarter second, well behind any junk decoded on the way.
            const auto tail =
                Channel(out, 2, 0, out.size() / 2 - frames / 4, out.size() / 2 - 3000);
            EXPECT_NEAR(Frequency(tail, 44100), 440.0, 0.5);
        }
    }
}

TEST(Mp3DriverTest, DecoderGivesTheRecordsChannelsAndStartsAgain) {
    // A mono stream in a file whose record says stereo plays on both channels.
    const FormatRecord mono = Mp3Driver::MakeFormat(32000, 1, 64);
    const auto stream = Encode(mono, ToBytes(Sine(32000, 1, 32000, 440.0, 8192.0)));
    // A mono stream decoded under a stereo record comes out stereo, at the predicted length.
    const auto out = Decode(Mp3Driver::MakeFormat(32000, 2, 64), stream);
    ASSERT_EQ(out.size(), DecodedFrames(32000, 32000) * 2);
    // The second channel must carry the tone at full level.
    EXPECT_NEAR(SineLevelDb(Channel(out, 2, 1, 4000, 30000)), -12.04, 1.0);

    // Chunks of 2000 source bytes with 6400 bytes of room.
    auto decoder = Open(mono, PcmFor(mono));
    const auto once = RunConverter(*decoder, stream, 2000, 6400);
    // A second run over the same decoder must match the first, so nothing from the first run may
    // remain.
    EXPECT_EQ(RunConverter(*decoder, stream, 2000, 6400), once);
}

}  // namespace
}  // namespace kora486
