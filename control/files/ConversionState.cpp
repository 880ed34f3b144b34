/*
 * Sizes, opens and prepares the two codec streams between a compressed file format and its PCM
 * format. SetUp stores both records, refuses unusable ones, opens the streams, and sizes the
 * buffers from them: PCM is 100 ms, and the compressed sides are whatever the codec asks for,
 * rounded up to whole file blocks. It then allocates the buffers, proves them with one Resume, and
 * closes the streams with Suspend. Each engine run brackets its work with Resume and Suspend,
 * which reopen and close the streams around buffers that stay allocated until Release.
 */
#include "files/ConversionState.h"

#include "codecs/CodecManager.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"

namespace kora486 {

namespace {

// The PCM side of both streams holds 100 ms of whole frames.
uint32_t HundredMillisecondsOf(const WaveFormatEx& pcm) {
    // Example: 11025 Hz stereo 16-bit has avgBytesPerSec 44100 and blockAlign 4, so 4410 bytes are
    // cut to 4408, a whole number of frames.
    const uint32_t bytes = pcm.avgBytesPerSec / 10;
    return pcm.blockAlign == 0 ? bytes : bytes - bytes % pcm.blockAlign;
}

void SetLengths(ConversionHeader& header, uint32_t source, uint32_t destination) {
    header.sourceLength = source;
    header.destinationLength = destination;
    header.sourceUsed = 0;
    header.destinationUsed = 0;
}

void Unprepare(const std::unique_ptr<CodecStream>& stream, ConversionHeader& header) {
    // A header is unprepared only on the stream it was prepared on, so a header prepared elsewhere
    // or not at all is left alone.
    if (stream && header.preparedOn == stream.get()) {
        stream->Unprepare(header);
    }
}

}  // namespace

double FramesPerBlockOf(std::span<const uint8_t> fileFormat) {
    if (fileFormat.size() < WaveFormatExSize) {
        return 0.0;
    }
    // The codec's own frames-per-block count wins; only a format without one falls back to the
    // byte-rate rule of SampleFormat.
    const uint32_t own = CodecManager::System().FramesPerBlock(fileFormat);
    return own > 0 ? static_cast<double>(own)
                   : kora486::SamplesPerBlock(DecodeWaveFormat(fileFormat));
}

FrameArithmetic ArithmeticOfFileFormat(std::span<const uint8_t> fileFormat) {
    const uint16_t blockAlign =
        fileFormat.size() < WaveFormatExSize ? 0 : DecodeWaveFormat(fileFormat).blockAlign;
    return FrameArithmetic::Blocks(blockAlign, FramesPerBlockOf(fileFormat));
}

// Example: s 1000, b 256 gives 1000 + 256 - 232 = 1024.
uint32_t RoundUpToMultiple(uint32_t s, uint32_t b) {
    if (b == 0 || s % b == 0) {
        return s;
    }
    return s + b - s % b;
}

uint16_t ConversionState::FileBlockAlign() const {
    return IsSetUp() ? DecodeWaveFormat(AcmFileFormat).blockAlign : 0;
}

CodecResult ConversionState::SetUp(std::span<const uint8_t> fileFormat,
                                   std::span<const uint8_t> pcmFormat, bool playOnly) {
    // Whatever a previous file left open or allocated is dropped before the new records are
    // stored.
    Release();
    AcmFileFormat.assign(fileFormat.begin(), fileFormat.end());
    PcmFormat.assign(pcmFormat.begin(), pcmFormat.end());
    PlayOnly = playOnly;

    const WaveFormatEx file = DecodeWaveFormat(AcmFileFormat);
    const WaveFormatEx pcm = DecodeWaveFormat(PcmFormat);
    // A zero block align or byte rate is refused before any stream opens, leaving the state as
    // after Release.
    if (fileFormat.size() < WaveFormatExSize || pcmFormat.size() < WaveFormatExSize ||
        file.blockAlign == 0 || file.avgBytesPerSec == 0 || pcm.blockAlign == 0) {
        Release();
        return CodecResult::InvalidParameter;
    }

    CodecResult result = OpenStreams();
    if (result == CodecResult::Ok) {
        PcmBufferBytes = HundredMillisecondsOf(pcm);
        if (PcmBufferBytes == 0) {
            result = CodecResult::InvalidParameter;
        }
    }
    if (result == CodecResult::Ok && !PlayOnly) {
        uint32_t encoded = 0;
        // The encoder's output for one full PCM buffer, rounded up to whole file blocks, sizes the
        // encode destination.
        result = EncodeStream->SizeBySource(PcmBufferBytes, encoded);
        EncodedBufferBytes = RoundUpToMultiple(encoded, file.blockAlign);
    }
    if (result == CodecResult::Ok) {
        uint32_t source = 0;
        // The compressed bytes the decoder needs for one PCM buffer, rounded up to whole blocks; 0
        // means no buffer size could be set, which is refused.
        result = DecodeStream->SizeByDestination(PcmBufferBytes, source);
        DecodeSourceBytes = RoundUpToMultiple(source, file.blockAlign);
        if (result == CodecResult::Ok && DecodeSourceBytes == 0) {
            result = CodecResult::NotPossible;
        }
    }
    if (result == CodecResult::Ok) {
        if (!PlayOnly) {
            EncodeHeader.source.assign(PcmBufferBytes, 0);
            EncodeHeader.destination.assign(EncodedBufferBytes, 0);
        }
        DecodeHeader.source.assign(DecodeSourceBytes, 0);
        DecodeHeader.destination.assign(PcmBufferBytes, 0);
        Suspend();
        // Preparing once proves the buffers fit their streams before the engine relies on it.
        result = Resume();
    }
    if (result != CodecResult::Ok) {
        Release();
        return result;
    }
    // Set only on success, so a failed SetUp keeps the 0 that Release wrote.
    SamplesPerBlock = FramesPerBlockOf(AcmFileFormat);
    // The streams wait closed until the engine's first Resume.
    Suspend();
    return CodecResult::Ok;
}

CodecResult ConversionState::OpenStreams() {
    const CodecManager& manager = CodecManager::System();
    CodecResult result = manager.OpenStream(AcmFileFormat, PcmFormat, DecodeStream);
    if (result == CodecResult::Ok && !PlayOnly) {
        result = manager.OpenStream(PcmFormat, AcmFileFormat, EncodeStream);
    }
    // A decode stream opened before a failed encode open is closed too, so the streams are either
    // all open or none.
    if (result != CodecResult::Ok) {
        EncodeStream.reset();
        DecodeStream.reset();
    }
    return result;
}

CodecResult ConversionState::Resume() {
    if (!IsSetUp()) {
        return CodecResult::Ok;
    }
    // Closing first lets Resume run on streams left open without leaking a prepared header.
    Suspend();
    CodecResult result = OpenStreams();
    if (result == CodecResult::Ok) {
        // The engine may have changed the lengths, so the full buffer sizes are restored before
        // preparing.
        SetLengths(DecodeHeader, DecodeSourceBytes, PcmBufferBytes);
        result = DecodeStream->Prepare(DecodeHeader);
    }
    if (result == CodecResult::Ok && !PlayOnly) {
        SetLengths(EncodeHeader, PcmBufferBytes, EncodedBufferBytes);
        result = EncodeStream->Prepare(EncodeHeader);
    }
    if (result != CodecResult::Ok) {
        Suspend();
    }
    return result;
}

void ConversionState::Suspend() {
    // Each header is unprepared before its stream is destroyed, since it was prepared on that
    // stream.
    Unprepare(EncodeStream, EncodeHeader);
    EncodeStream.reset();
    Unprepare(DecodeStream, DecodeHeader);
    DecodeStream.reset();
    // A header whose stream is gone is no longer prepared on anything.
    EncodeHeader.preparedOn = nullptr;
    DecodeHeader.preparedOn = nullptr;
}

void ConversionState::Release() {
    Suspend();
    // Fresh headers drop the buffers that SetUp allocated.
    EncodeHeader = ConversionHeader{};
    DecodeHeader = ConversionHeader{};
    AcmFileFormat.clear();
    PcmFormat.clear();
    SamplesPerBlock = 0.0;
    PlayOnly = false;
    PcmBufferBytes = 0;
    EncodedBufferBytes = 0;
    DecodeSourceBytes = 0;
}

}  // namespace kora486
