/*
 * Tests CompressedFormat, which holds the byte record of a compressed wave format and checks it
 * against a codec manager and a set of virtual devices. Check and Choose both require a codec path
 * to 16-bit PCM that the recording and playback devices accept, and they store nothing when that
 * fails. Store keeps bytes without checking. FileFormat, SuggestedPcmFormat and Description derive
 * their results from whatever is held. The fixture's device callbacks read flags the tests flip,
 * and they log each format the recording device is asked about.
 */
#include "files/CompressedFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "format/WaveFormatRecord.h"
#include "sound/virtual/VirtualDevices.h"
#include "support/CodecFiles.h"

namespace kora486 {
namespace {

using testing::OfferedFormat;

std::vector<uint8_t> WithField16(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
    WriteLe16(bytes.data() + at, value);
    return bytes;
}

// Devices that accept what the test says, and remember what they were asked.
class CompressedFormatTest : public ::testing::Test {
protected:
    // Config's lambdas capture this and read inputAccepts and outputAccepts at call time. Those
    // flags and asked are declared before devices, so they are initialised when devices is built.
    CompressedFormatTest() : devices(Config()), format(manager) {}

    VirtualDeviceConfig Config() {
        VirtualDeviceConfig config;
        config.clock = VirtualClock::Manual;
        config.inputs = {{"In", [this](const WaveFormatEx& f) {
                              asked.push_back(f);
                              // Every query to the recording device is logged, accepted or not.
                              // Acceptance needs both the flag and the default virtual-device
                              // rule.
                              return inputAccepts && DefaultVirtualFormatRule(f);
                          }}};
        config.outputs = {{"Out", [this](const WaveFormatEx& f) {
                               return outputAccepts && DefaultVirtualFormatRule(f);
                           }}};
        return config;
    }

    // Both the input and output checks go through WaveMapper.
    FormatCheckDevices Where() const { return {devices, WaveMapper, WaveMapper}; }

    bool inputAccepts = true;
    bool outputAccepts = true;
    std::vector<WaveFormatEx> asked;
    VirtualDevices devices;
    CodecManager manager{MakeCodecDrivers()};
    CompressedFormat format;
};

TEST_F(CompressedFormatTest, ChecksAcceptUsableFormatsAndRefuseTheRestUnchanged) {
    const std::vector<uint8_t> ima = OfferedFormat(0x11, 8000, 1).Bytes();
    const std::vector<uint8_t> gsm = OfferedFormat(0x31, 8000, 1).Bytes();
    const std::vector<uint8_t> mp3 = OfferedFormat(0x55, 44100, 2, 16000).Bytes();
    std::vector<uint8_t> unknown = ima;
    // Overwriting the tag at offset 0 leaves a well-formed record for which no codec exists.
    WriteLe16(unknown.data(), 0x1234);
    std::vector<uint8_t> imaShort = ima;
    imaShort.pop_back();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool streamTest;
        bool inputAccepts;
        bool outputAccepts;
        bool accepted;
    };
    // The offsets follow the WAVEFORMATEX layout: channels at 2, blockAlign at 12 and cbSize at
    // 16, with an 18-byte fixed record. A 17-byte cut is too short for a record. imaShort is one
    // byte short of 18 + cbSize.
    const Case cases[] = {
        {"IMA ADPCM", ima, true, true, true, true},
        {"GSM 6.10", gsm, true, true, true, true},
        {"MPEG Layer-3", mp3, true, true, true, true},
        {"recording device refuses its PCM side", ima, true, false, true, false},
        {"playback device refuses its PCM side", ima, true, true, false, false},
        {"no codec for the tag", unknown, true, true, true, false},
        {"no codec, no stream test: 16-bit PCM of its rate", unknown, false, true, true, true},
        {"block align 0", WithField16(ima, 12, 0), false, true, true, false},
        {"no channels", WithField16(ima, 2, 0), false, true, true, false},
        {"cbSize beyond the bytes", WithField16(ima, 16, 3), false, true, true, false},
        {"huge cbSize", WithField16(ima, 16, 0xFFFF), false, true, true, false},
        {"shorter than its cbSize", imaShort, false, true, true, false},
        {"shorter than a record", std::vector<uint8_t>(ima.begin(), ima.begin() + 17), false, true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case keeps a previously accepted format from masking the IsHeld check
        // on a refusal.
        CompressedFormat checked(manager);
        inputAccepts = c.inputAccepts;
        outputAccepts = c.outputAccepts;
        EXPECT_EQ(checked.Check(c.bytes, Where(), c.streamTest), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(checked.IsHeld()) << "a refused format is not stored";
            // After a refusal the suggested PCM format is a default-constructed WaveFormatEx.
            EXPECT_EQ(checked.SuggestedPcmFormat(), WaveFormatEx{});
            continue;
        }
        EXPECT_EQ(checked.Bytes(), c.bytes);
        const WaveFormatEx pcm = checked.SuggestedPcmFormat();
        const WaveFormatEx compressed = DecodeWaveFormat(c.bytes);
        EXPECT_EQ(pcm.formatTag, WaveFormatPcm);
        EXPECT_EQ(pcm.bitsPerSample, 16);
        EXPECT_EQ(pcm.channels, compressed.channels);
        EXPECT_EQ(pcm.samplesPerSec, compressed.samplesPerSec);
        // The last format the recording device was asked about must be exactly the suggested PCM
        // side.
        EXPECT_EQ(asked.back(), pcm) << "the recording device was asked for the PCM side";
    }
}

TEST_F(CompressedFormatTest, TheBufferOnlyGrowsAndTheFileFormatTakesWhatTheRecordClaims) {
    const std::vector<uint8_t> ms = OfferedFormat(0x02, 22050, 2).Bytes();
    const std::vector<uint8_t> mp3 = OfferedFormat(0x55, 22050, 1).Bytes();
    ASSERT_GT(ms.size(), mp3.size());
    ASSERT_TRUE(format.Check(ms, Where(), true));
    ASSERT_TRUE(format.Check(mp3, Where(), true));
    // The held buffer never shrinks. The shorter MPEG record overwrites only the front of the MS
    // ADPCM bytes, and the rest of the MS ADPCM record stays behind it.
    ASSERT_EQ(format.Bytes().size(), ms.size()) << "a shorter format keeps the longer's tail";
    EXPECT_TRUE(std::equal(mp3.begin(), mp3.end(), format.Bytes().begin()));
    EXPECT_TRUE(std::equal(ms.begin() + mp3.size(), ms.end(), format.Bytes().begin() + mp3.size()));
    // FileFormat cuts the held bytes to 18 + cbSize of the current record, so the leftover tail is
    // excluded.
    EXPECT_EQ(format.FileFormat(), mp3) << "18 + cbSize bytes, not the tail";
    EXPECT_EQ(format.SuggestedPcmFormat().channels, 1) << "the PCM side of the last format";

    // A PCM record as a compressed format: cbSize 0, its sample size from its byte rate.
    CompressedFormat pcm(manager);
    // The fields in order are tag, 2 channels, 8000 Hz, 32000 bytes/s, blockAlign 4, 7 bits and
    // cbSize 99. Store keeps them unchecked. FileFormat rewrites cbSize to 0 and derives the bits
    // from the byte rate: 32000 / (8000·2) = 2 bytes, which is 16 bits.
    WaveFormatEx record{WaveFormatPcm, 2, 8000, 32000, 4, 7, 99};
    const auto bytes = EncodeWaveFormat(record);
    pcm.Store(bytes);
    const std::optional<std::vector<uint8_t>> file = pcm.FileFormat();
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 18u);
    EXPECT_EQ(DecodeWaveFormat(*file).cbSize, 0);
    EXPECT_EQ(DecodeWaveFormat(*file).bitsPerSample, 16);

    CompressedFormat none(manager);
    EXPECT_FALSE(none.FileFormat());
    CompressedFormat claimsMore(manager);
    // cbSize 40 claims more extra bytes than the record holds, so no file format can be cut from
    // it.
    claimsMore.Store(WithField16(OfferedFormat(0x11, 8000, 1).Bytes(), 16, 40));
    EXPECT_FALSE(claimsMore.FileFormat()) << "cbSize beyond the held bytes";
}

TEST_F(CompressedFormatTest, ChoosingGoesThroughTheHostsChooser) {
    uint32_t maxSize = 0;
    // maxSize is the size the manager reports as the largest format record. A successful Choose
    // leaves the held buffer at exactly this size.
    ASSERT_EQ(manager.MaxFormatSize(maxSize), CodecResult::Ok);
    const FormatRecord ima = OfferedFormat(0x11, 11025, 2);
    std::vector<FormatChooserRequest> requests;
    FormatChooserAnswer answer = ima;
    // The chooser logs each request and returns the current answer. A nullopt answer acts as a
    // cancel.
    manager.SetFormatChooser([&](const FormatChooserRequest& request) {
        requests.push_back(request);
        return answer;
    });

    // With restrictTag 0x11, every record offered to the chooser carries that tag.
    EXPECT_EQ(format.Choose("Pick one", 0x11, Where(), true), ErrNone);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Pick one");
    EXPECT_EQ(requests[0].restrictTag, 0x11);
    EXPECT_FALSE(requests[0].initial) << "nothing held to start from";
    ASSERT_FALSE(requests[0].offered.empty());
    for (const FormatRecord& offered : requests[0].offered) {
        EXPECT_EQ(offered.header.formatTag, 0x11);
    }
    ASSERT_EQ(format.Bytes().size(), maxSize) << "a choice fills the whole chooser buffer";
    const std::vector<uint8_t> imaBytes = ima.Bytes();
    EXPECT_TRUE(std::equal(imaBytes.begin(), imaBytes.end(), format.Bytes().begin()));
    EXPECT_EQ(format.FileFormat(), imaBytes);

    // The next chooser starts from the choice; a cancel keeps it.
    answer = std::nullopt;
    EXPECT_EQ(format.Choose("", 0, Where(), true), ErrChooserCancelled);
    ASSERT_EQ(requests.size(), 2u);
    // Once something is held, the next request passes it as the initial record.
    EXPECT_EQ(requests[1].initial, ima);
    EXPECT_EQ(requests[1].restrictTag, 0);
    EXPECT_EQ(format.FileFormat(), imaBytes);

    // MPEG Layer-3 is kept with cbSize 12 whatever the chooser said.
    FormatRecord mp3 = OfferedFormat(0x55, 44100, 2, 16000);
    // Fourteen extra bytes are supplied, yet the stored cbSize is 12, so the file format is 18 +
    // 12 = 30 bytes.
    mp3.extra.resize(14);
    answer = mp3;
    EXPECT_EQ(format.Choose("", 0x55, Where(), true), ErrNone);
    EXPECT_EQ(DecodeWaveFormat(format.Bytes()).cbSize, 12);
    EXPECT_EQ(format.FileFormat()->size(), 30u);

    // A choice the devices cannot serve is refused and not stored.
    inputAccepts = false;
    answer = ima;
    // The chooser returns IMA, but the recording device now refuses, so the call fails and the
    // earlier 30-byte MPEG choice stays held.
    EXPECT_EQ(format.Choose("", 0, Where(), true), ErrFormatUnusable);
    EXPECT_EQ(format.FileFormat()->size(), 30u);
    inputAccepts = true;

    // A choice larger than any codec's format does not fit the buffer.
    FormatRecord huge = ima;
    // Extra bytes of maxSize make the record 18 + maxSize bytes, which cannot fit the chooser
    // buffer. The call returns ErrChooserCancelled, not a format error.
    huge.extra.resize(maxSize);
    answer = huge;
    EXPECT_EQ(format.Choose("", 0, Where(), true), ErrChooserCancelled);

    // Clearing the chooser makes every Choose return ErrChooserCancelled.
    manager.SetFormatChooser({});
    EXPECT_EQ(format.Choose("", 0, Where(), true), ErrChooserCancelled) << "no chooser";
}

TEST_F(CompressedFormatTest, DescriptionsAreTagNameAndFormatName) {
    EXPECT_FALSE(format.Description()) << "nothing held";
    const FormatRecord gsm = OfferedFormat(0x31, 8000, 1);
    ASSERT_TRUE(format.Check(gsm.Bytes(), Where(), true));
    std::string formatName;
    ASSERT_EQ(manager.FormatName(gsm.Bytes(), formatName), CodecResult::Ok);
    EXPECT_EQ(format.Description(), "GSM 6.10: " + formatName);

    const auto pcm = EncodeWaveFormat(WaveFormatEx{WaveFormatPcm, 1, 8000, 16000, 2, 16, 0});
    // A PCM record is described with the prefix "PCM: " followed by a name.
    EXPECT_EQ(FormatDescription(manager, pcm).value_or("").rfind("PCM: ", 0), 0u);
    std::vector<uint8_t> unknown = gsm.Bytes();
    WriteLe16(unknown.data(), 0x1234);
    EXPECT_FALSE(FormatDescription(manager, unknown));
    // Ten bytes are shorter than the 18-byte record, so no description is given.
    EXPECT_FALSE(FormatDescription(manager, std::span<const uint8_t>(pcm).first(10)));
}

}  // namespace
}  // namespace kora486
