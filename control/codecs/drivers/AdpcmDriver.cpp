/*
 * Holds what the ADPCM layouts share: the single tag and its name, record checks, the offered
 * format table, suggestions to and from 16-bit PCM, and the block loops of both coders. A layout
 * plugs in through MakeFormat, CheckLayout and its block coders. Open asks Query first, then picks
 * the decoder when the source has this tag and the encoder otherwise. AdpcmShape, read from a
 * checked record, fixes the block sizes both coders work in.
 */
#include "codecs/drivers/AdpcmDriver.h"

#include <cstring>

#include "format/SampleFormat.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

AdpcmDriver::AdpcmDriver(uint16_t tag, std::string_view tagName, uint32_t extraBytes)
    : tags_{tag}, tagName_(tagName), extraBytes_(extraBytes) {}

FormatRecord AdpcmDriver::MakeRecord(uint16_t tag, uint16_t channels, uint32_t samplesPerSec,
                                     uint16_t blockAlign, uint32_t samplesPerBlock,
                                     size_t extraBytes) {
    WaveFormatEx header;
    header.formatTag = tag;
    header.channels = channels;
    header.samplesPerSec = samplesPerSec;
    // Widened to 64 bits before multiplying. For example, 22050 Hz, blockAlign 512 and 1017
    // samples per block give 22050·512/1017 = 11100 after truncation.
    header.avgBytesPerSec =
        static_cast<uint32_t>(uint64_t{samplesPerSec} * blockAlign / samplesPerBlock);
    header.blockAlign = blockAlign;
    header.bitsPerSample = 4;
    // The extra bytes start zeroed and only the first two are written here, so extraBytes must be
    // at least 2; the layout writes any others.
    std::vector<uint8_t> extra(extraBytes);
    WriteLe16(extra.data(), static_cast<uint16_t>(samplesPerBlock));
    return FormatRecord::Make(header, std::move(extra));
}

uint16_t AdpcmDriver::StandardBlockAlign(uint16_t channels, uint32_t samplesPerSec) {
    uint32_t perChannel = 256;
    // Doubles the per-channel size while twice it times 11025 stays within 256 times the rate,
    // stopping at 4096. So 11025 Hz keeps 256, 22050 Hz gives 512, and 44100 or 48000 Hz give
    // 1024, which makes stereo 44100 Hz answer 2048.
    while (perChannel < 4096 && perChannel * 2 * 11025 <= 256 * uint64_t{samplesPerSec}) {
        perChannel *= 2;
    }
    return static_cast<uint16_t>(perChannel * channels);
}

std::string_view AdpcmDriver::TagName(uint16_t tag) const {
    return tag == tags_[0] ? tagName_ : "";
}

CodecResult AdpcmDriver::CheckFormat(const FormatRecord& format) const {
    const WaveFormatEx& header = format.header;
    // The shared checks run before CheckLayout, so a layout may rely on the tag, 4 bits, at most
    // MaxChannels channels and two readable extra bytes.
    if (header.formatTag != tags_[0] || !format.HasBasicFields() || header.channels > MaxChannels ||
        header.bitsPerSample != 4 || format.extra.size() < 2 || !CheckLayout(format)) {
        return CodecResult::BadFormat;
    }
    return CodecResult::Ok;
}

uint32_t AdpcmDriver::FramesPerBlock(const FormatRecord& format) const {
    // A refused record gives 0, never a value read from unchecked bytes.
    return CheckFormat(format) == CodecResult::Ok ? ReadLe16(format.extra.data()) : 0;
}

std::vector<FormatRecord> AdpcmDriver::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    if (tag != tags_[0]) {
        return formats;
    }
    // Rates run from the list's last entry back to its first, mono before stereo at each, every
    // one with StandardBlockAlign.
    for (auto rate = SampleRateList.rbegin(); rate != SampleRateList.rend(); ++rate) {
        for (const uint16_t channels : {1, 2}) {
            const auto samplesPerSec = static_cast<uint32_t>(*rate);
            formats.push_back(
                MakeFormat(channels, samplesPerSec, StandardBlockAlign(channels, samplesPerSec)));
        }
    }
    return formats;
}

uint32_t AdpcmDriver::MaxFormatSize() const {
    return WaveFormatExSize + extraBytes_;
}

CodecResult AdpcmDriver::Suggest(const FormatRecord& source, const SuggestRequest& request,
                                 FormatRecord& suggestion) const {
    // Any request that KeepsChannelsAndRate refuses ends in NotPossible before either direction is
    // tried.
    if (!KeepsChannelsAndRate(source, request)) {
        return CodecResult::NotPossible;
    }
    if (CheckFormat(source) == CodecResult::Ok) {
        return SuggestPcm16Of(source, request, suggestion);
    }
    const WaveFormatEx& from = source.header;
    // PCM becomes this layout only when the request names this tag and leaves bits per sample free
    // or at 4; the channels and rate are the source's own.
    if (source.IsPcm16() && request.formatTag == tags_[0] && from.channels <= MaxChannels &&
        (request.bitsPerSample == 0 || request.bitsPerSample == 4)) {
        suggestion = MakeFormat(from.channels, from.samplesPerSec,
                                StandardBlockAlign(from.channels, from.samplesPerSec));
        return CodecResult::Ok;
    }
    return CodecResult::NotPossible;
}

CodecResult AdpcmDriver::Query(const FormatRecord& source, const FormatRecord& destination) const {
    return QueryCodecAndPcm(source, destination);
}

CodecResult AdpcmDriver::Open(const FormatRecord& source, const FormatRecord& destination,
                              std::unique_ptr<CodecConverter>& converter) const {
    if (const CodecResult result = Query(source, destination); result != CodecResult::Ok) {
        return result;
    }
    // The source's tag chooses the direction, and each coder is built from the record of the ADPCM
    // side.
    converter =
        source.header.formatTag == tags_[0] ? MakeDecoder(source) : MakeEncoder(destination);
    return CodecResult::Ok;
}

AdpcmShape AdpcmShape::Of(const FormatRecord& adpcm) {
    return {adpcm.header.channels, adpcm.header.blockAlign, ReadLe16(adpcm.extra.data())};
}

AdpcmDecoder::AdpcmDecoder(const AdpcmShape& shape)
    : BlockConverter(shape.blockAlign, shape.PcmBlockBytes()), shape_(shape) {}

void AdpcmDecoder::ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) {
    const uint32_t outBytes = shape_.PcmBlockBytes();
    // Each block of blockAlign bytes becomes PcmBlockBytes of PCM; for example, mono with 505
    // samples per block gives 1010 bytes a block.
    for (uint32_t block = 0; block < count; ++block) {
        DecodeBlock(source, shape_.samplesPerBlock, destination);
        source += shape_.blockAlign;
        destination += outBytes;
    }
}

uint32_t AdpcmDecoder::PartialBlockBytes(uint32_t sourceBytes) const {
    // Two bytes per channel for each frame the layout says the cut-off block still holds; 0 frames
    // means the tail gives nothing.
    return PartialFrames(sourceBytes) * 2 * shape_.channels;
}

void AdpcmDecoder::ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                                       uint8_t* destination) {
    DecodeBlock(source, PartialFrames(sourceBytes), destination);
}

AdpcmEncoder::AdpcmEncoder(const AdpcmShape& shape)
    : BlockConverter(shape.PcmBlockBytes(), shape.blockAlign),
      shape_(shape),
      padded_(shape.PcmBlockBytes()) {}

void AdpcmEncoder::ConvertBlocks(const uint8_t* source, uint8_t* destination, uint32_t count) {
    const uint32_t inBytes = shape_.PcmBlockBytes();
    for (uint32_t block = 0; block < count; ++block) {
        EncodeBlock(source, destination);
        source += inBytes;
        destination += shape_.blockAlign;
    }
}

uint32_t AdpcmEncoder::PartialBlockBytes(uint32_t sourceBytes) const {
    // A tail of at least one whole frame becomes one whole ADPCM block. Less than a frame, such as
    // 3 bytes of stereo whose frames are 4 bytes, gives nothing.
    return sourceBytes >= 2 * shape_.channels ? shape_.blockAlign : 0;
}

void AdpcmEncoder::ConvertPartialBlock(const uint8_t* source, uint32_t sourceBytes,
                                       uint8_t* destination) {
    const uint32_t frameBytes = 2 * shape_.channels;
    // A trailing partial frame is dropped. For example, stereo with 10 bytes gives whole = 8, and
    // bytes 4 to 7 are then repeated from offset 8 up to the end of padded_.
    const uint32_t whole = sourceBytes / frameBytes * frameBytes;
    std::memcpy(padded_.data(), source, whole);
    for (size_t at = whole; at < padded_.size(); at += frameBytes) {
        std::memcpy(&padded_[at], source + whole - frameBytes, frameBytes);
    }
    EncodeBlock(padded_.data(), destination);
}

}  // namespace kora486
