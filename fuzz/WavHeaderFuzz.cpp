// The WAV header reader over any bytes: it refuses the file or opens it with frames that exist,
// and the fix-ups that later rewrite the header stay inside the file they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/WavFile.h"
#include "platform/files/MemoryMmioFile.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kora486;
    MemoryMmioFile file(std::vector<uint8_t>(data, data + size));
    WavLayout layout;
    WavHeader header;
    if (ReadWavHeader(file, layout, header) != ErrNone) {
        return 0;
    }
    Check(int64_t{layout.DataChunk.dataOffset} + layout.DataChunk.size <= int64_t(size));
    Check(header.formatBody.size() == layout.FmtChunk.size);
    IsCompleteFormatBody(header.formatBody);
    int32_t frames = 0;
    if (AcceptUncompressedFormat(header, layout, frames) != ErrNone) {
        return 0;
    }
    Check(layout.WaveFormat.blockAlign != 0);
    Check(int64_t{frames} * layout.WaveFormat.blockAlign <= layout.DataChunk.size);

    // Recording one frame at the end, then both fix-ups, as the control does.
    file.Seek(layout.DataChunk.dataOffset + DataBytesOfFrames(layout, frames), SeekOrigin::Start);
    const std::vector<uint8_t> frame(layout.WaveFormat.blockAlign, 0x5A);
    file.Write(frame.data(), static_cast<int32_t>(frame.size()));
    frames += 1;
    layout.DataChunk.flags |= ChunkDirty;
    layout.RiffChunk.flags |= ChunkDirty;
    FinishRecordingFile(file, layout, frames, frames, false);
    FixUpWavFileForClose(file, layout, frames, false);
    Check(file.Bytes().size() <= size + frame.size() + layout.TrailingChunks.size() + 16);
    return 0;
}
