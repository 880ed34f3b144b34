#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/G711Driver.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "support/CodecTestSupport.h"

namespace kora486 {
namespace {

using testing::SinePcm;

class CodecStreamTest : public ::testing::Test {
protected:
    std::unique_ptr<CodecStream> Open(const FormatRecord& from, const FormatRecord& to) {
        std::unique_ptr<CodecStream> stream;
        EXPECT_EQ(manager_.OpenStream(from.Bytes(), to.Bytes(), stream), CodecResult::Ok);
        return stream;
    }

    // One conversion of the given source into a destination of room bytes.
    static ConvertCounts ConvertOnce(CodecStream& stream, const std::vector<uint8_t>& source,
                                     uint32_t room, uint32_t flags,
                                     std::vector<uint8_t>* produced = nullptr) {
        ConversionHeader header;
        header.source = source;
        header.sourceLength = static_cast<uint32_t>(source.size());
        header.destination.resize(room);
        header.destinationLength = room;
        EXPECT_EQ(stream.Prepare(header), CodecResult::Ok);
        EXPECT_EQ(stream.Convert(header, flags), CodecResult::Ok);
        EXPECT_EQ(stream.Unprepare(header), CodecResult::Ok);
        if (produced != nullptr) {
            produced->assign(header.destination.begin(),
                             header.destination.begin() + header.destinationUsed);
        }
        return {header.sourceUsed, header.destinationUsed};
    }

    CodecManager manager_{MakeCodecDrivers()};
};

struct BlockCase {
    std::string name;
    FormatRecord coded;
    uint32_t samplesPerBlock;
};

std::vector<BlockCase> BlockCases() {
    return {
        {"ima mono", ImaAdpcmDriver::Format(1, 8000, 256), 505},
        {"ima stereo", ImaAdpcmDriver::Format(2, 44100, 2048), 2041},
        {"ms mono", MsAdpcmDriver::Format(1, 11025, 256), 500},
        {"ms stereo", MsAdpcmDriver::Format(2, 44100, 2048), 2036},
    };
}

// Whole-blocks mode leaves a partial block for the caller; the end flag encodes it, filled up.
TEST_F(CodecStreamTest, EncoderUsesWholeBlocksUntilTheEnd) {
    for (const BlockCase& c : BlockCases()) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        auto encoder = Open(pcm, c.coded);
        ASSERT_TRUE(encoder);
        const uint32_t blockPcm = c.samplesPerBlock * pcm.header.blockAlign;
        const std::vector<uint8_t> input =
            SinePcm(c.samplesPerBlock * 5 / 2, h.channels, h.samplesPerSec);
        const uint32_t room = 4u * h.blockAlign;

        const ConvertCounts whole =
            ConvertOnce(*encoder, input, room, ConvertStart | ConvertWholeBlocks);
        EXPECT_EQ(whole.sourceUsed, 2 * blockPcm);
        EXPECT_EQ(whole.destinationUsed, 2u * h.blockAlign);

        const ConvertCounts ended =
            ConvertOnce(*encoder, input, room, ConvertStart | ConvertWholeBlocks | ConvertEnd);
        EXPECT_EQ(ended.sourceUsed, input.size());
        EXPECT_EQ(ended.destinationUsed, 3u * h.blockAlign);

        // Without room for a whole block nothing is used, whatever the flags.
        const ConvertCounts cramped =
            ConvertOnce(*encoder, input, h.blockAlign - 1u, ConvertWholeBlocks | ConvertEnd);
        EXPECT_EQ(cramped.sourceUsed, 0u);
        EXPECT_EQ(cramped.destinationUsed, 0u);
    }
}

// The decoder likewise; at the end a cut-off block gives the samples it holds.
TEST_F(CodecStreamTest, DecoderUsesWholeBlocksUntilTheEnd) {
    for (const BlockCase& c : BlockCases()) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        const uint32_t blockPcm = c.samplesPerBlock * pcm.header.blockAlign;
        std::vector<uint8_t> coded;
        auto encoder = Open(pcm, c.coded);
        ASSERT_TRUE(encoder);
        ConvertOnce(*encoder, SinePcm(c.samplesPerBlock * 3, h.channels, h.samplesPerSec),
                    3u * h.blockAlign, ConvertStart, &coded);
        ASSERT_EQ(coded.size(), 3u * h.blockAlign);
        coded.resize(2u * h.blockAlign + h.blockAlign / 2);

        auto decoder = Open(c.coded, pcm);
        ASSERT_TRUE(decoder);
        const ConvertCounts whole =
            ConvertOnce(*decoder, coded, 4 * blockPcm, ConvertStart | ConvertWholeBlocks);
        EXPECT_EQ(whole.sourceUsed, 2u * h.blockAlign);
        EXPECT_EQ(whole.destinationUsed, 2 * blockPcm);

        std::vector<uint8_t> tail;
        const ConvertCounts ended =
            ConvertOnce(*decoder, coded, 4 * blockPcm, ConvertWholeBlocks | ConvertEnd, &tail);
        EXPECT_EQ(ended.sourceUsed, coded.size());
        EXPECT_GT(ended.destinationUsed, 2 * blockPcm);
        EXPECT_LT(ended.destinationUsed, 3 * blockPcm);

        // A fragment shorter than the block's headers is dropped at the end.
        const std::vector<uint8_t> scrap(coded.begin(), coded.begin() + 3);
        const ConvertCounts dropped = ConvertOnce(*decoder, scrap, blockPcm, ConvertEnd);
        EXPECT_EQ(dropped.sourceUsed, 3u);
        EXPECT_EQ(dropped.destinationUsed, 0u);
    }
}

// The start flag drops what the encoder carried over: the same PCM gives the same blocks again.
TEST_F(CodecStreamTest, StartFlagBeginsAfresh) {
    for (const BlockCase& c : BlockCases()) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        auto encoder = Open(pcm, c.coded);
        ASSERT_TRUE(encoder);
        const std::vector<uint8_t> input =
            SinePcm(c.samplesPerBlock * 2, h.channels, h.samplesPerSec, 3000.0);
        std::vector<uint8_t> first;
        std::vector<uint8_t> again;
        ConvertOnce(*encoder, input, 2u * h.blockAlign, ConvertStart, &first);
        ConvertOnce(*encoder, SinePcm(c.samplesPerBlock, h.channels, h.samplesPerSec, 30000.0),
                    h.blockAlign, 0);
        ConvertOnce(*encoder, input, 2u * h.blockAlign, ConvertStart, &again);
        EXPECT_EQ(first, again);
    }
}

// What the sizes promise is what a conversion really uses and produces.
TEST_F(CodecStreamTest, SizesAgreeWithConversions) {
    std::vector<FormatRecord> coded = {G711Driver::Format(WaveFormatALaw, 2, 8000),
                                       FormatRecord::Pcm(1, 22050, 8)};
    for (const BlockCase& c : BlockCases()) {
        coded.push_back(c.coded);
    }
    for (const FormatRecord& format : coded) {
        const WaveFormatEx& h = format.header;
        SCOPED_TRACE(std::to_string(h.formatTag) + "/" + std::to_string(h.channels));
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        auto encoder = Open(pcm, format);
        auto decoder = Open(format, pcm);
        ASSERT_TRUE(encoder && decoder);
        const std::vector<uint8_t> input =
            SinePcm(h.samplesPerSec / 10, h.channels, h.samplesPerSec);
        std::vector<uint8_t> encoded;
        const uint32_t frame = pcm.header.blockAlign;
        const auto total = static_cast<uint32_t>(input.size());
        for (const uint32_t bytes : {frame, total / 3 / frame * frame + frame, total}) {
            const std::vector<uint8_t> source(input.begin(), input.begin() + bytes);
            uint32_t size = 0;
            ASSERT_EQ(encoder->SizeBySource(bytes, size), CodecResult::Ok);
            const ConvertCounts counts =
                ConvertOnce(*encoder, source, size + 64, ConvertStart | ConvertEnd, &encoded);
            EXPECT_EQ(counts.sourceUsed, bytes);
            EXPECT_EQ(counts.destinationUsed, size);
        }
        for (const uint32_t bytes :
             {static_cast<uint32_t>(encoded.size()), static_cast<uint32_t>(encoded.size() / 3)}) {
            const std::vector<uint8_t> source(encoded.begin(), encoded.begin() + bytes);
            uint32_t size = 0;
            ASSERT_EQ(decoder->SizeBySource(bytes, size), CodecResult::Ok);
            EXPECT_EQ(ConvertOnce(*decoder, source, size + 64, ConvertEnd).destinationUsed, size);
        }
        // By destination: whole blocks that fit; converting them fills no more than asked.
        const uint32_t room = pcm.header.avgBytesPerSec / 10;
        uint32_t needed = 0;
        ASSERT_EQ(decoder->SizeByDestination(room, needed), CodecResult::Ok);
        ASSERT_LE(needed, encoded.size());
        const std::vector<uint8_t> more(encoded.begin(), encoded.end());
        const ConvertCounts counts = ConvertOnce(*decoder, more, room, ConvertWholeBlocks);
        EXPECT_EQ(counts.sourceUsed, needed);
        EXPECT_LE(counts.destinationUsed, room);
        EXPECT_EQ(decoder->SizeByDestination(h.blockAlign == 1 ? 1 : 3, needed),
                  CodecResult::NotPossible);
    }
}

TEST_F(CodecStreamTest, HeaderRules) {
    const FormatRecord pcm = FormatRecord::Pcm(1, 8000, 16);
    const FormatRecord ima = ImaAdpcmDriver::Format(1, 8000, 256);
    auto stream = Open(pcm, ima);
    auto other = Open(ima, pcm);
    ASSERT_TRUE(stream && other);
    ConversionHeader header;
    header.source.resize(2020);
    header.destination.resize(512);

    EXPECT_EQ(stream->Convert(header, 0), CodecResult::Unprepared);
    EXPECT_EQ(stream->Unprepare(header), CodecResult::Unprepared);
    header.sourceLength = 2021;
    EXPECT_EQ(stream->Prepare(header), CodecResult::InvalidParameter);
    header.sourceLength = 1010;
    header.destinationLength = 512;
    ASSERT_EQ(stream->Prepare(header), CodecResult::Ok);
    EXPECT_EQ(stream->Prepare(header), CodecResult::Busy);
    EXPECT_EQ(other->Prepare(header), CodecResult::Busy);
    EXPECT_EQ(other->Convert(header, 0), CodecResult::InvalidHandle);
    EXPECT_EQ(other->Unprepare(header), CodecResult::InvalidHandle);
    EXPECT_EQ(stream->Convert(header, 0x08), CodecResult::InvalidFlag);
    // Lengths changed after Prepare are checked again before any byte moves.
    header.destinationLength = 513;
    EXPECT_EQ(stream->Convert(header, 0), CodecResult::InvalidParameter);
    header.destinationLength = 512;
    EXPECT_EQ(stream->Convert(header, ConvertStart), CodecResult::Ok);
    EXPECT_EQ(header.sourceUsed, 1010u);
    EXPECT_EQ(header.destinationUsed, 256u);
    EXPECT_EQ(stream->Unprepare(header), CodecResult::Ok);
}

// Channel and width changes of the PCM converter, sample by sample.
TEST_F(CodecStreamTest, PcmConverterShapes) {
    const std::vector<uint8_t> stereo16 = {0x00, 0x10, 0x00, 0x20, 0x00, 0x80, 0xFF, 0x7F};
    struct Case {
        std::string name;
        FormatRecord from;
        FormatRecord to;
        std::vector<uint8_t> input;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"stereo to mono is the mean",
         FormatRecord::Pcm(2, 8000, 16),
         FormatRecord::Pcm(1, 8000, 16),
         stereo16,
         {0x00, 0x18, 0xFF, 0xFF}},
        {"mono to stereo doubles",
         FormatRecord::Pcm(1, 8000, 16),
         FormatRecord::Pcm(2, 8000, 16),
         {0x34, 0x12},
         {0x34, 0x12, 0x34, 0x12}},
        {"16 to 8 bits rounds",
         FormatRecord::Pcm(2, 8000, 16),
         FormatRecord::Pcm(2, 8000, 8),
         stereo16,
         {0x90, 0xA0, 0x00, 0xFF}},
        {"8 to 16 bits",
         FormatRecord::Pcm(1, 8000, 8),
         FormatRecord::Pcm(2, 8000, 16),
         {0x80, 0x00, 0xFF},
         {0, 0, 0, 0, 0x00, 0x80, 0x00, 0x80, 0x00, 0x7F, 0x00, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Open(c.from, c.to);
        ASSERT_TRUE(stream);
        std::vector<uint8_t> out;
        ConvertOnce(*stream, c.input, 64, ConvertStart | ConvertEnd, &out);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace kora486
