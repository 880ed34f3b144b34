/*
 * Exercises the CodecManager built from MakeCodecDrivers through serialized format records. Each
 * test builds a record with a driver's Format helper or FormatRecord::Pcm, turns it into bytes
 * with Bytes(), hands those bytes to the manager and, where the manager writes a record back,
 * parses it with FormatRecord::Parse to compare. The cases cover parsing limits, format
 * suggestion, stream queries and opens with their refusal codes, tag and format names, the formats
 * each driver offers, and the host's format chooser hook.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/G711Driver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {
namespace {

// Each test gets a fresh manager, so a chooser set in one test cannot reach another.
class CodecManagerTest : public ::testing::Test {
protected:
    CodecManager manager_{MakeCodecDrivers()};
};

// An 18-byte PCM destination preset to tag 1, as the control asks for its PCM format.
std::array<uint8_t, 18> PcmPreset() {
    // The tag is the little-endian word at offset 0, so byte 0 alone sets tag 1; every other field
    // stays zero, cbSize at offset 16 included.
    std::array<uint8_t, 18> record{};
    record[0] = 1;
    return record;
}

// Records are read from exactly the bytes given: never past them, extra bytes after cbSize left.
TEST(FormatRecordTest, ParsesOnlyTheBytesGiven) {
    const std::vector<uint8_t> ima = ImaAdpcmDriver::Format(1, 8000, 256).Bytes();
    const std::vector<uint8_t> pcm = FormatRecord::Pcm(2, 44100, 16).Bytes();
    std::vector<uint8_t> pcmWithCbSize = pcm;
    // Byte 16 is the low byte of cbSize; PCM ignores it, so this record reads back as plain pcm.
    pcmWithCbSize[16] = 40;
    std::vector<uint8_t> imaWithTail = ima;
    imaWithTail.insert(imaWithTail.end(), {9, 9, 9});
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool read;
        std::vector<uint8_t> reread;
    };
    // A record must hold its 16-byte header plus the extra bytes cbSize announces, except PCM,
    // which is complete at 16 bytes and is rewritten as the full pcm record; bytes past the extra
    // ones are dropped on rewrite.
    const Case cases[] = {
        {"ima", ima, true, ima},
        {"ima one byte short", std::vector<uint8_t>(ima.begin(), ima.end() - 1), false, {}},
        {"ima with bytes after its extra bytes", imaWithTail, true, ima},
        {"16-byte pcm", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 16), true, pcm},
        {"16-byte ima", std::vector<uint8_t>(ima.begin(), ima.begin() + 16), false, {}},
        {"pcm cbSize ignored", pcmWithCbSize, true, pcm},
        {"empty", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatRecord record;
        // ASSERT stops the whole test at the first row whose parse result differs, so a record
        // that failed to parse is never compared.
        ASSERT_EQ(FormatRecord::Parse(c.bytes, record), c.read);
        if (c.read) {
            EXPECT_EQ(record.Bytes(), c.reread);
        }
    }
}

// Every compressed format, and 8-bit PCM too, is offered 16-bit PCM with its own channel count and
// rate, and streams must be possible both ways between the two.
TEST_F(CodecManagerTest, SuggestsThePcmOfEveryCompressedFormat) {
    const FormatRecord formats[] = {
        G711Driver::Format(WaveFormatALaw, 1, 8000),
        G711Driver::Format(WaveFormatMuLaw, 2, 22050),
        ImaAdpcmDriver::Format(2, 44100, 2048),
        MsAdpcmDriver::Format(1, 11025, 256),
        FormatRecord::Pcm(2, 48000, 8),
    };
    for (const FormatRecord& format : formats) {
        SCOPED_TRACE(format.header.formatTag);
        std::array<uint8_t, 18> destination = PcmPreset();
        // With SuggestKeepTag the preset's tag 1 is kept, so the answer has to be PCM.
        ASSERT_EQ(manager_.SuggestFormat(format.Bytes(), destination, SuggestKeepTag),
                  CodecResult::Ok);
        FormatRecord suggested;
        ASSERT_TRUE(FormatRecord::Parse(destination, suggested));
        EXPECT_EQ(suggested,
                  FormatRecord::Pcm(format.header.channels, format.header.samplesPerSec, 16));
        EXPECT_EQ(manager_.QueryStream(format.Bytes(), destination), CodecResult::Ok);
        EXPECT_EQ(manager_.QueryStream(destination, format.Bytes()), CodecResult::Ok);
    }
}

TEST_F(CodecManagerTest, SuggestsACompressedFormatForPcm) {
    const FormatRecord pcm = FormatRecord::Pcm(2, 22050, 16);
    // A 50-byte buffer tagged MS ADPCM; the suggestion must fill it exactly, with the block size
    // the driver picks for this rate.
    std::vector<uint8_t> destination(50, 0);
    WriteLe16(destination.data(), MsAdpcmDriver::Tag);
    ASSERT_EQ(manager_.SuggestFormat(pcm.Bytes(), destination, SuggestKeepTag), CodecResult::Ok);
    EXPECT_EQ(destination, MsAdpcmDriver::Format(2, 22050, 1024).Bytes());
    // The answer must fit: an IMA ADPCM record is 20 bytes.
    std::array<uint8_t, 18> small{};
    small[0] = ImaAdpcmDriver::Tag;
    // An 18-byte buffer is too small for the 20-byte answer, which is refused rather than cut
    // short.
    EXPECT_EQ(manager_.SuggestFormat(pcm.Bytes(), small, SuggestKeepTag), CodecResult::NotPossible);
}

TEST_F(CodecManagerTest, SuggestionRefusals) {
    const std::vector<uint8_t> ima = ImaAdpcmDriver::Format(1, 8000, 256).Bytes();
    std::vector<uint8_t> unknown = ima;
    // Tag 0x1234 written little-endian is no tag the drivers know, so the answer is NotPossible
    // rather than BadFormat.
    unknown[0] = 0x34;
    unknown[1] = 0x12;
    std::vector<uint8_t> noChannels = ima;
    // The record is mono, so clearing the low byte of the channel count at offset 2 makes it zero,
    // a BadFormat.
    noChannels[2] = 0;
    std::array<uint8_t, 18> destination = PcmPreset();
    EXPECT_EQ(manager_.SuggestFormat(unknown, destination, SuggestKeepTag),
              CodecResult::NotPossible);
    EXPECT_EQ(manager_.SuggestFormat(noChannels, destination, SuggestKeepTag),
              CodecResult::BadFormat);
    // 19 of the IMA record's 20 bytes fall short of what its cbSize announces, which is
    // InvalidParameter.
    EXPECT_EQ(manager_.SuggestFormat(std::span(ima).first(19), destination, SuggestKeepTag),
              CodecResult::InvalidParameter);
    EXPECT_EQ(manager_.SuggestFormat(ima, destination, 0x100000), CodecResult::InvalidFlag);
    // A kept rate that the codec cannot reach.
    WriteLe32(&destination[4], 22050);
    // Offset 4 is samplesPerSec; keeping 22050 from the destination while the IMA source runs at
    // 8000 gives NotPossible, not a suggestion at 8000.
    EXPECT_EQ(manager_.SuggestFormat(ima, destination, SuggestKeepTag | SuggestKeepSampleRate),
              CodecResult::NotPossible);
}

// Records that no stream can be opened with, for queries and opens alike.
TEST_F(CodecManagerTest, StreamRefusals) {
    const FormatRecord pcm = FormatRecord::Pcm(2, 44100, 16);
    const FormatRecord ima = ImaAdpcmDriver::Format(2, 44100, 2048);
    // Copies the record, applies one edit and serializes it, so each row changes a single field of
    // a valid record.
    const auto edited = [](FormatRecord record, auto edit) {
        edit(record);
        return record.Bytes();
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> source;
        std::vector<uint8_t> destination;
        CodecResult expected;
    };
    std::vector<uint8_t> hugeCbSize = ima.Bytes();
    // cbSize 0xFFFF claims far more extra bytes than the record holds, which is InvalidParameter;
    // zero counts or rates in a complete record are BadFormat, and well-formed pairs that cannot
    // be converted are NotPossible.
    WriteLe16(&hugeCbSize[16], 0xFFFF);
    const Case cases[] = {
        {"zero block align", edited(ima, [](FormatRecord& r) { r.header.blockAlign = 0; }),
         pcm.Bytes(), CodecResult::BadFormat},
        {"no channels", edited(ima, [](FormatRecord& r) { r.header.channels = 0; }), pcm.Bytes(),
         CodecResult::BadFormat},
        {"no rate", pcm.Bytes(), edited(ima, [](FormatRecord& r) { r.header.samplesPerSec = 0; }),
         CodecResult::BadFormat},
        {"cbSize past the bytes", hugeCbSize, pcm.Bytes(), CodecResult::InvalidParameter},
        {"shorter than a record", std::vector<uint8_t>(10, 1), pcm.Bytes(),
         CodecResult::InvalidParameter},
        {"rates differ", ima.Bytes(), FormatRecord::Pcm(2, 22050, 16).Bytes(),
         CodecResult::NotPossible},
        {"channels differ", ima.Bytes(), FormatRecord::Pcm(1, 44100, 16).Bytes(),
         CodecResult::NotPossible},
        {"8-bit pcm for adpcm", ima.Bytes(), FormatRecord::Pcm(2, 44100, 8).Bytes(),
         CodecResult::NotPossible},
        {"pcm rates differ", pcm.Bytes(), FormatRecord::Pcm(2, 48000, 16).Bytes(),
         CodecResult::NotPossible},
        {"pcm byte rate wrong", pcm.Bytes(),
         edited(pcm, [](FormatRecord& r) { r.header.avgBytesPerSec = 1000; }),
         CodecResult::NotPossible},
        {"ima block align off the word grid",
         edited(ima, [](FormatRecord& r) { r.header.blockAlign = 2047; }), pcm.Bytes(),
         CodecResult::NotPossible},
        {"ima samples per block beyond the block",
         edited(ima, [](FormatRecord& r) { WriteLe16(r.extra.data(), 2042); }), pcm.Bytes(),
         CodecResult::NotPossible},
        {"ima without its extra bytes", edited(ima, [](FormatRecord& r) { r.extra.clear(); }),
         pcm.Bytes(), CodecResult::NotPossible},
        {"ms without coefficients",
         edited(MsAdpcmDriver::Format(2, 44100, 2048),
                [](FormatRecord& r) { WriteLe16(&r.extra[2], 0); }),
         pcm.Bytes(), CodecResult::NotPossible},
        {"ms with more coefficients than bytes",
         edited(MsAdpcmDriver::Format(2, 44100, 2048),
                [](FormatRecord& r) { WriteLe16(&r.extra[2], 8); }),
         pcm.Bytes(), CodecResult::NotPossible},
        {"ms with 3 bits",
         edited(MsAdpcmDriver::Format(2, 44100, 2048),
                [](FormatRecord& r) { r.header.bitsPerSample = 3; }),
         pcm.Bytes(), CodecResult::NotPossible},
        {"adpcm to adpcm", ima.Bytes(), MsAdpcmDriver::Format(2, 44100, 2048).Bytes(),
         CodecResult::NotPossible},
        {"unknown tag", edited(ima, [](FormatRecord& r) { r.header.formatTag = 0x1234; }),
         pcm.Bytes(), CodecResult::NotPossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Query and open must agree on every row, and a refused open leaves the stream pointer
        // empty.
        EXPECT_EQ(manager_.QueryStream(c.source, c.destination), c.expected);
        std::unique_ptr<CodecStream> stream;
        EXPECT_EQ(manager_.OpenStream(c.source, c.destination, stream), c.expected);
        EXPECT_FALSE(stream);
    }
}

TEST_F(CodecManagerTest, NamesOfTagsAndFormats) {
    const std::pair<uint16_t, std::string> tags[] = {
        {1, "PCM"},          {6, "CCITT A-Law"},     {7, "CCITT u-Law"},
        {0x11, "IMA ADPCM"}, {2, "Microsoft ADPCM"},
    };
    for (const auto& [tag, expected] : tags) {
        std::string name;
        EXPECT_EQ(manager_.TagName(tag, name), CodecResult::Ok);
        EXPECT_EQ(name, expected);
    }
    // A failed lookup leaves the output string as it was.
    std::string name = "kept";
    EXPECT_EQ(manager_.TagName(0x1234, name), CodecResult::NotPossible);
    EXPECT_EQ(name, "kept");

    // The rate is printed in kHz with three decimals, so 44100 Hz becomes 44.100; both ADPCM
    // formats report 4 bits, and more than two channels are given as a count.
    const std::pair<FormatRecord, std::string> formats[] = {
        {ImaAdpcmDriver::Format(2, 44100, 2048), "44.100 kHz, 4 Bit, Stereo"},
        {FormatRecord::Pcm(1, 8000, 16), "8.000 kHz, 16 Bit, Mono"},
        {FormatRecord::Pcm(4, 192000, 8), "192.000 kHz, 8 Bit, 4 Channels"},
        {G711Driver::Format(WaveFormatMuLaw, 1, 11025), "11.025 kHz, 8 Bit, Mono"},
        {MsAdpcmDriver::Format(1, 22050, 512), "22.050 kHz, 4 Bit, Mono"},
    };
    for (const auto& [format, expected] : formats) {
        EXPECT_EQ(manager_.FormatName(format.Bytes(), name), CodecResult::Ok);
        EXPECT_EQ(name, expected);
    }
    FormatRecord broken = ImaAdpcmDriver::Format(2, 44100, 2048);
    // IMA ADPCM with 16 bits per sample is not a record the driver accepts, so it cannot be named.
    broken.header.bitsPerSample = 16;
    EXPECT_EQ(manager_.FormatName(broken.Bytes(), name), CodecResult::BadFormat);
}

// Every format the drivers offer is one they convert, both ways, from the PCM they suggest.
TEST_F(CodecManagerTest, EnumeratedFormatsWork) {
    const std::vector<FormatRecord> all = manager_.Formats();
    // Tags() lists the drivers' tags in this order.
    EXPECT_EQ(manager_.Tags(), (std::vector<uint16_t>{1, 6, 7, 0x11, 2, 0x31, 0x55}));
    uint32_t maxSize = 0;
    ASSERT_EQ(manager_.MaxFormatSize(maxSize), CodecResult::Ok);
    // The 50-byte MS ADPCM record from SuggestsACompressedFormatForPcm reaches this maximum.
    EXPECT_EQ(maxSize, 50u);
    // Each tag must offer at least one format, and each offered format must carry that tag, fit
    // the maximum size, be named, get a PCM suggestion and convert both ways with it.
    for (const uint16_t tag : manager_.Tags()) {
        const std::vector<FormatRecord> formats = manager_.Formats(tag);
        EXPECT_FALSE(formats.empty());
        for (const FormatRecord& format : formats) {
            SCOPED_TRACE(std::to_string(tag) + " " + std::to_string(format.header.samplesPerSec));
            EXPECT_EQ(format.header.formatTag, tag);
            EXPECT_LE(format.Size(), maxSize);
            std::string name;
            EXPECT_EQ(manager_.FormatName(format.Bytes(), name), CodecResult::Ok);
            std::array<uint8_t, 18> pcm = PcmPreset();
            ASSERT_EQ(manager_.SuggestFormat(format.Bytes(), pcm, SuggestKeepTag), CodecResult::Ok);
            EXPECT_EQ(manager_.QueryStream(format.Bytes(), pcm), CodecResult::Ok);
            EXPECT_EQ(manager_.QueryStream(pcm, format.Bytes()), CodecResult::Ok);
            // A block lasts less than the engine's 100 ms buffer, so both directions fit it.
            std::unique_ptr<CodecStream> decoder;
            ASSERT_EQ(manager_.OpenStream(format.Bytes(), pcm, decoder), CodecResult::Ok);
            // Offsets 12 and 8 of the suggested PCM are blockAlign and avgBytesPerSec; a tenth of
            // the byte rate, rounded down to whole frames, is the 100 ms buffer. For 44100 Hz
            // stereo 16-bit: 176400 / 10 = 17640, and 17640 / 4 * 4 = 17640.
            const uint32_t pcmAlign = ReadLe16(&pcm[12]);
            uint32_t source = 0;
            EXPECT_EQ(
                decoder->SizeByDestination(ReadLe32(&pcm[8]) / 10 / pcmAlign * pcmAlign, source),
                CodecResult::Ok);
        }
    }
}

// Without a chooser the call is NotSupported and the buffer keeps its 0xEE fill.
TEST_F(CodecManagerTest, ChooserIsTheHostsHook) {
    std::vector<uint8_t> choice(50, 0xEE);
    EXPECT_EQ(manager_.ChooseFormat("Pick", choice, false, 0), CodecResult::NotSupported);
    EXPECT_EQ(choice, std::vector<uint8_t>(50, 0xEE));

    FormatChooserRequest seen;
    FormatChooserAnswer answer = ImaAdpcmDriver::Format(1, 8000, 256);
    // The chooser records the request it saw and returns whatever answer holds at call time, so
    // later steps change answer without setting a new chooser.
    manager_.SetFormatChooser([&](const FormatChooserRequest& request) {
        seen = request;
        return answer;
    });
    const std::vector<uint8_t> start = ImaAdpcmDriver::Format(2, 22050, 1024).Bytes();
    std::copy(start.begin(), start.end(), choice.begin());
    // With the flag true the buffer's current record is sent as the initial choice, and the tag
    // limits the offered list to that tag's formats.
    ASSERT_EQ(manager_.ChooseFormat("Pick", choice, true, ImaAdpcmDriver::Tag), CodecResult::Ok);
    EXPECT_EQ(seen.title, "Pick");
    EXPECT_EQ(seen.restrictTag, ImaAdpcmDriver::Tag);
    ASSERT_TRUE(seen.initial);
    EXPECT_EQ(seen.initial->Bytes(), start);
    EXPECT_EQ(seen.offered, manager_.Formats(ImaAdpcmDriver::Tag));
    // The chosen record, and zeros after it.
    std::vector<uint8_t> expected = answer->Bytes();
    expected.resize(50, 0);
    EXPECT_EQ(choice, expected);

    // With the flag false no initial record is sent, and tag 0 offers every format.
    ASSERT_EQ(manager_.ChooseFormat("", choice, false, 0), CodecResult::Ok);
    EXPECT_FALSE(seen.initial);
    EXPECT_EQ(seen.offered.size(), manager_.Formats().size());

    answer = MsAdpcmDriver::Format(1, 8000, 256);
    std::vector<uint8_t> small(20, 0);
    // The MS ADPCM answer does not fit a 20-byte buffer: NotPossible, and the buffer is left
    // zeroed.
    EXPECT_EQ(manager_.ChooseFormat("", small, false, 0), CodecResult::NotPossible);
    EXPECT_EQ(small, std::vector<uint8_t>(20, 0));

    // An empty answer gives Cancelled, not NotPossible.
    answer.reset();
    EXPECT_EQ(manager_.ChooseFormat("", choice, false, 0), CodecResult::Cancelled);

    // Setting an empty function removes the chooser again.
    manager_.SetFormatChooser({});
    EXPECT_EQ(manager_.ChooseFormat("", choice, false, 0), CodecResult::NotSupported);
}

}  // namespace
}  // namespace kora486
