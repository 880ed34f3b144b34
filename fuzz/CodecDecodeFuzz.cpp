// The ADPCM decoders through the codec manager: any bytes as a format record (its tag forced to
// IMA or Microsoft ADPCM by the first byte) and the rest as data. A record the manager accepts
// must decode in engine-sized pieces without reading or writing outside its buffers, and every
// conversion must stay within what the sizes promised.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/CodecManager.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "platform/files/LittleEndian.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    if (size < 1 + WaveFormatExSize) {
        return 0;
    }
    const uint16_t tag = data[0] % 2 == 0 ? ImaAdpcmDriver::Tag : MsAdpcmDriver::Tag;
    const size_t recordSize = std::min(size - 1, WaveFormatExSize + size_t{ReadLe16(data + 17)});
    std::vector<uint8_t> record(data + 1, data + 1 + recordSize);
    WriteLe16(record.data(), tag);
    const uint8_t* payload = data + 1 + recordSize;
    const size_t payloadSize = size - 1 - recordSize;

    CodecManager& manager = CodecManager::System();
    std::vector<uint8_t> pcm(WaveFormatExSize, 0);
    pcm[0] = 1;
    if (manager.SuggestFormat(record, pcm, SuggestKeepTag) != CodecResult::Ok) {
        return 0;
    }
    std::unique_ptr<CodecStream> stream;
    if (manager.OpenStream(record, pcm, stream) != CodecResult::Ok) {
        return 0;
    }
    const uint32_t blockAlign = ReadLe16(&record[12]);
    const uint32_t chunk = blockAlign * 3;
    uint32_t room = 0;
    Check(stream->SizeBySource(chunk, room) == CodecResult::Ok);
    ConversionHeader header;
    header.source.resize(chunk);
    header.destination.resize(room);
    Check(stream->Prepare(header) == CodecResult::Ok);
    uint32_t flags = ConvertStart | ConvertWholeBlocks;
    size_t at = 0;
    // Every round either takes new bytes or ends the stream, so this ends.
    for (bool ending = false;;) {
        const uint32_t leftover = header.sourceLength - header.sourceUsed;
        std::memmove(header.source.data(), header.source.data() + header.sourceUsed, leftover);
        const auto take =
            static_cast<uint32_t>(std::min<size_t>(chunk - leftover, payloadSize - at));
        std::memcpy(header.source.data() + leftover, payload + at, take);
        at += take;
        ending = at == payloadSize;
        header.sourceLength = leftover + take;
        header.sourceUsed = 0;
        header.destinationLength = room;
        header.destinationUsed = 0;
        uint32_t expected = 0;
        Check(stream->SizeBySource(header.sourceLength, expected) == CodecResult::Ok);
        Check(stream->Convert(header, ending ? flags | ConvertEnd : flags) == CodecResult::Ok);
        flags = ConvertWholeBlocks;
        Check(header.sourceUsed <= header.sourceLength);
        Check(header.destinationUsed <= std::min(room, expected));
        if (ending) {
            Check(header.sourceUsed == header.sourceLength);
            Check(header.destinationUsed == expected);
            break;
        }
        Check(header.sourceUsed > 0 || header.sourceLength < chunk);
    }
    Check(stream->Unprepare(header) == CodecResult::Ok);
    return 0;
}
