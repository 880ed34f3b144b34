#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/CodecStream.h"
#include "codecs/CodecTypes.h"
#include "codecs/ConversionHeader.h"
#include "format/SampleFormat.h"

namespace kora486 {

/// The conversion of one open compressed file: its format record, the two codec streams between
/// it and the PCM the engine records and plays, and their buffers, sized once per file.
///
/// Who writes what:
/// - SetUp and Release run on the host's thread while no recording or playback runs (file open,
///   create, close, Reset); every field is then the host's.
/// - Resume and Suspend run on the engine thread at the start and end of each run (Suspend also
///   when a start fails). Between them the streams and the headers belong to the engine, which
///   converts on them; the host does not touch this state while Status is 3 or 4.
/// - The sizes, AcmFileFormat, PcmFormat, SamplesPerBlock and PlayOnly are fixed by SetUp and only
///   read afterwards.
///
/// What the engine may assume after a successful Resume:
/// - DecodeStream is open and DecodeHeader prepared on it with sourceLength = DecodeSourceBytes,
///   destinationLength = PcmBufferBytes; its buffers are exactly that large.
/// - Unless PlayOnly: EncodeStream is open and EncodeHeader prepared on it with sourceLength =
///   PcmBufferBytes, destinationLength = EncodedBufferBytes; its buffers are exactly that large.
/// - PcmBufferBytes is 100 ms of whole PCM frames; EncodedBufferBytes and DecodeSourceBytes are
///   multiples of the file format's block align.
/// - The engine may change the header lengths between conversions; Resume sets them back.
/// The buffers are made by SetUp alone; Resume makes the streams' converters anew (see
/// CodecConverter for what their conversions may allocate).
class ConversionState {
public:
    /// The compressed record of the file: 18 + cbSize bytes (18 when its tag is PCM).
    std::vector<uint8_t> AcmFileFormat;
    /// The PCM record (18 bytes) both streams convert to and from: the file's WaveFormat.
    std::vector<uint8_t> PcmFormat;
    /// Frames per compressed block: the codec's own count where the format states one (ADPCM's
    /// samples per block, GSM's 320), else samplesPerSec / avgBytesPerSec * blockAlign of the
    /// file, since byte rates are rounded and some writers fill in another; for a bare MP3 that
    /// measured its length, its frames over its bytes (set after SetUp).
    double SamplesPerBlock = 0.0;
    /// True when the file is only played: no encode stream or buffers.
    bool PlayOnly = false;

    std::unique_ptr<CodecStream> EncodeStream;  ///< PCM to AcmFileFormat (recording)
    std::unique_ptr<CodecStream> DecodeStream;  ///< AcmFileFormat to PCM (playback)
    ConversionHeader EncodeHeader;
    ConversionHeader DecodeHeader;
    uint32_t PcmBufferBytes = 0;
    uint32_t EncodedBufferBytes = 0;
    uint32_t DecodeSourceBytes = 0;

    /// Opens the streams once to size and prepare the buffers, then closes them again (they wait
    /// suspended for the engine). On failure nothing is left open or allocated and the state is
    /// as after Release. Host's thread, no run in progress.
    CodecResult SetUp(std::span<const uint8_t> fileFormat, std::span<const uint8_t> pcmFormat,
                      bool playOnly);

    /// Opens the streams again and prepares the headers with their full lengths. Does nothing
    /// when not set up. On failure whatever it opened is closed again. Engine thread.
    CodecResult Resume();

    /// Unprepares the headers and closes the streams; the buffers stay. Does nothing when they
    /// are closed already. Engine thread (or the host's with no run in progress).
    void Suspend();

    /// Closes what is open and frees every buffer and record. Host's thread, no run in progress.
    void Release();

    /// True between a successful SetUp and Release.
    bool IsSetUp() const { return !AcmFileFormat.empty(); }

    /// Block align of the file's compressed format (0 when not set up).
    uint16_t FileBlockAlign() const;

    /// Positions in the file's blocks of SamplesPerBlock frames.
    FrameArithmetic Arithmetic() const {
        return FrameArithmetic::Blocks(FileBlockAlign(), SamplesPerBlock);
    }

private:
    CodecResult OpenStreams();
};

/// Frames per block of a compressed file format: the codec's own count where the format states
/// one, else the byte-rate rule (SamplesPerBlock); 0 for a record shorter than 18 bytes.
double FramesPerBlockOf(std::span<const uint8_t> fileFormat);

/// Positions in the blocks of a compressed file format, FramesPerBlockOf frames each.
FrameArithmetic ArithmeticOfFileFormat(std::span<const uint8_t> fileFormat);

/// s raised to the next multiple of b (s itself when it is one already, or b is 0).
uint32_t RoundUpToMultiple(uint32_t s, uint32_t b);

}  // namespace kora486
