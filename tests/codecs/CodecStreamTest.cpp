#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecDrivers.h"
#include "codecs/CodecManager.h"
#include "codecs/drivers/G711Driver.h"
#include "codecs/drivers/GsmDriver.h"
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

        // Without room for a whole block the first block is used and given out in part.
        const ConvertCounts cramped =
            ConvertOnce(*encoder, input, h.blockAlign - 1u, ConvertWholeBlocks | ConvertEnd);
        EXPECT_EQ(cramped.sourceUsed, blockPcm);
        EXPECT_EQ(cramped.destinationUsed, h.blockAlign - 1u);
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
        // Less room than a block still takes a block, given out in parts; no room takes none.
        uint32_t oneBlock = 0;
        ASSERT_EQ(decoder->SizeBySource(h.blockAlign, oneBlock), CodecResult::Ok);
        ASSERT_EQ(decoder->SizeByDestination(oneBlock - 1, needed), CodecResult::Ok);
        EXPECT_EQ(needed, h.blockAlign);
        EXPECT_EQ(decoder->SizeByDestination(0, needed), CodecResult::NotPossible);
    }
}

// Runs input through a stream as the engine does: the source buffer holds at most `piece`
// bytes, what the codec leaves unused is carried into the next call, the destination has `room`
// bytes, and at the end the end flag is given until nothing more comes.
std::vector<uint8_t> StreamInPieces(CodecStream& stream, const std::vector<uint8_t>& input,
                                    uint32_t piece, uint32_t room) {
    ConversionHeader header;
    header.source.resize(piece);
    header.destination.resize(room);
    EXPECT_EQ(stream.Prepare(header), CodecResult::Ok);
    std::vector<uint8_t> output;
    uint32_t held = 0;
    size_t next = 0;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    for (int calls = 0; calls < 100000; ++calls) {
        const auto take =
            static_cast<uint32_t>(std::min<size_t>(piece - held, input.size() - next));
        std::copy_n(input.begin() + static_cast<ptrdiff_t>(next), take,
                    header.source.begin() + held);
        next += take;
        const bool end = next == input.size();
        header.sourceLength = held + take;
        header.destinationLength = room;
        EXPECT_EQ(stream.Convert(header, flags | (end ? ConvertEnd : 0)), CodecResult::Ok);
        flags = ConvertWholeBlocks;
        output.insert(output.end(), header.destination.begin(),
                      header.destination.begin() + header.destinationUsed);
        held = header.sourceLength - header.sourceUsed;
        std::copy_n(header.source.begin() + header.sourceUsed, held, header.source.begin());
        if (end && header.destinationUsed == 0 && header.sourceUsed == header.sourceLength) {
            break;
        }
        if (header.sourceUsed == 0 && header.destinationUsed == 0 && take == 0) {
            ADD_FAILURE() << "the stream stalled with " << held << " bytes held";
            break;
        }
    }
    EXPECT_EQ(stream.Unprepare(header), CodecResult::Ok);
    return output;
}

// Blocks longer than the buffers around them (ffmpeg's ADPCM at 8 kHz: 1024 bytes, two thousand
// frames) go through in parts: the encoder gathers a tenth of a second at a time into whole
// blocks, the decoder gives a block out over several calls, and the bytes are those of a
// conversion with room for everything.
TEST_F(CodecStreamTest, LongBlocksGoThroughBuffersSmallerThanABlock) {
    struct Case {
        std::string name;
        FormatRecord coded;
        uint32_t framesPerBlock;
    };
    const Case cases[] = {
        {"ima 8000 mono, 1024-byte blocks", ImaAdpcmDriver::Format(1, 8000, 1024), 2041},
        {"ima 16000 stereo, 2048-byte blocks", ImaAdpcmDriver::Format(2, 16000, 2048), 2041},
        {"ms 8000 mono, 1024-byte blocks", MsAdpcmDriver::Format(1, 8000, 1024), 2036},
        {"ms 11025 stereo, 2048-byte blocks", MsAdpcmDriver::Format(2, 11025, 2048), 2036},
        {"gsm 8000 in cramped buffers", GsmDriver::MakeFormat(8000), 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.coded.header;
        const FormatRecord pcm = FormatRecord::Pcm(h.channels, h.samplesPerSec, 16);
        EXPECT_EQ(manager_.FramesPerBlock(c.coded.Bytes()), c.framesPerBlock);
        // Three and a half blocks: the last one is filled up at the end.
        const std::vector<uint8_t> input =
            SinePcm(c.framesPerBlock * 7 / 2, h.channels, h.samplesPerSec);
        const uint32_t tenth = pcm.header.avgBytesPerSec / 10;
        const uint32_t blockPcm = c.framesPerBlock * pcm.header.blockAlign;
        // A tenth of a second is less than a block, except for GSM, whose cramped buffers are
        // a few frames.
        const uint32_t piece = h.formatTag == WaveFormatGsm610 ? 3 * 2 : tenth;
        const uint32_t room = h.formatTag == WaveFormatGsm610 ? 7 : tenth;
        ASSERT_LT(piece, blockPcm);

        auto encoder = Open(pcm, c.coded);
        ASSERT_TRUE(encoder);
        std::vector<uint8_t> whole;
        ConvertOnce(*encoder, input, 8u * h.blockAlign, ConvertStart | ConvertEnd, &whole);
        ASSERT_EQ(whole.size(), 4u * h.blockAlign);
        EXPECT_EQ(StreamInPieces(*encoder, input, piece, h.blockAlign / 3), whole);

        auto decoder = Open(c.coded, pcm);
        ASSERT_TRUE(decoder);
        std::vector<uint8_t> decoded;
        ConvertOnce(*decoder, whole, 5 * blockPcm, ConvertStart | ConvertEnd, &decoded);
        ASSERT_EQ(decoded.size(), 4u * blockPcm);
        uint32_t source = 0;
        ASSERT_EQ(decoder->SizeByDestination(room, source), CodecResult::Ok);
        EXPECT_EQ(source, h.blockAlign);
        EXPECT_EQ(StreamInPieces(*decoder, whole, source, room), decoded);
        EXPECT_LT(room, blockPcm);
    }
}

// A start drops what a converter held between calls: a block given out in part, source gathered.
TEST_F(CodecStreamTest, StartDropsWhatWasHeld) {
    const FormatRecord ima = ImaAdpcmDriver::Format(1, 8000, 1024);
    const FormatRecord pcm = FormatRecord::Pcm(1, 8000, 16);
    auto encoder = Open(pcm, ima);
    auto decoder = Open(ima, pcm);
    ASSERT_TRUE(encoder && decoder);
    const std::vector<uint8_t> input = SinePcm(2041, 1, 8000);
    std::vector<uint8_t> block;
    ConvertOnce(*encoder, input, 1024, ConvertStart, &block);
    ASSERT_EQ(block.size(), 1024u);

    // 1000 bytes of PCM are gathered; after a start they are gone and the block is the same.
    const std::vector<uint8_t> front(input.begin(), input.begin() + 1000);
    EXPECT_EQ(ConvertOnce(*encoder, front, 1024, ConvertStart).sourceUsed, 1000u);
    std::vector<uint8_t> again;
    ConvertOnce(*encoder, input, 1024, ConvertStart, &again);
    EXPECT_EQ(again, block);

    // A block decoded into 100 bytes holds the rest; a start drops it.
    std::vector<uint8_t> first;
    EXPECT_EQ(ConvertOnce(*decoder, block, 100, ConvertStart, &first).sourceUsed, 1024u);
    std::vector<uint8_t> fresh;
    ConvertOnce(*decoder, block, 100, ConvertStart, &fresh);
    EXPECT_EQ(fresh, first);
    std::vector<uint8_t> rest;
    const std::vector<uint8_t> none;
    EXPECT_EQ(ConvertOnce(*decoder, none, 8192, 0, &rest).destinationUsed, 2041u * 2 - 100);
    EXPECT_EQ(ConvertOnce(*decoder, none, 8192, ConvertEnd).destinationUsed, 0u);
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
