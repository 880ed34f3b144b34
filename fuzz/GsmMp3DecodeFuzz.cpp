// The GSM 6.10 and MPEG Layer-3 decoders: any bytes, in any pieces, with any flags, decode
// without reading or writing outside the buffers, never use more source or give more PCM than
// there is room for, give whole sample frames, and come to an end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codecs/drivers/GsmDriver.h"
#include "codecs/drivers/Mp3Driver.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    if (size < 3) {
        return 0;
    }
    // Byte 0 picks the format, byte 1 the piece size, byte 2 the room for PCM.
    static const std::vector<FormatRecord> mp3Formats = Mp3Driver().Formats(WaveFormatMpegLayer3);
    const bool gsm = data[0] % 5 == 0;
    const FormatRecord format =
        gsm ? GsmDriver::MakeFormat(8000) : mp3Formats[data[0] % mp3Formats.size()];
    const FormatRecord pcm =
        FormatRecord::Pcm(format.header.channels, format.header.samplesPerSec, 16);
    std::unique_ptr<CodecConverter> decoder;
    const CodecResult opened =
        gsm ? GsmDriver().Open(format, pcm, decoder) : Mp3Driver().Open(format, pcm, decoder);
    Check(opened == CodecResult::Ok && decoder != nullptr);
    const size_t piece = 1 + size_t{data[1]} * 16;
    std::vector<uint8_t> destination(1 + size_t{data[2]} * 64);
    const size_t frameBytes = pcm.header.blockAlign;
    data += 3;
    size -= 3;

    std::vector<uint8_t> source;
    size_t offset = 0;
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    for (int calls = 0;; ++calls) {
        // Every call uses source or gives PCM until the end; a decoder that does neither stops.
        Check(calls < 1000000);
        const size_t take = std::min(piece, size - offset);
        source.insert(source.end(), data + offset, data + offset + take);
        offset += take;
        const bool last = offset == size;
        ConvertCounts counts;
        Check(decoder->Convert(source, destination, last ? flags | ConvertEnd : flags, counts) ==
              CodecResult::Ok);
        Check(counts.sourceUsed <= source.size());
        Check(counts.destinationUsed <= destination.size());
        Check(counts.destinationUsed % frameBytes == 0);
        source.erase(source.begin(), source.begin() + counts.sourceUsed);
        flags = ConvertWholeBlocks;
        if (last && counts.sourceUsed == 0 && counts.destinationUsed == 0) {
            break;
        }
    }
    return 0;
}
