// The bare MPEG stream measure: any bytes give a result, never a read outside the file; a stream
// it accepts lies inside the file, has a Layer III format and a length that is whole frames or
// the bit-rate rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/MpegStream.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    const auto length = static_cast<int64_t>(size);
    const ReadBytesAt read = [&](int64_t offset, std::span<uint8_t> out) -> int64_t {
        Check(offset >= 0 && offset <= length);
        const size_t n = std::min(out.size(), size - static_cast<size_t>(offset));
        if (n > 0) {
            std::memcpy(out.data(), data + offset, n);
        }
        return static_cast<int64_t>(n);
    };
    MpegStream stream;
    if (MeasureMpegStream(read, length, stream) != MpegStreamResult::Ok) {
        return 0;
    }
    Check(stream.dataOffset >= 0 && stream.dataBytes >= 0);
    Check(stream.dataOffset + stream.dataBytes <= length);
    Check(stream.format.layer == MpegLayer3 && stream.format.samplingRate >= 8000);
    Check(stream.frames == -1 || stream.frames > 0);
    return 0;
}
