#include "files/Repack.h"

#include <algorithm>

#include "files/FileReplacement.h"

namespace kora486 {

std::optional<int64_t> RepackedLength(MmioFile& file, const WavLayout& layout, bool dataOnly) {
    const ChunkInfo& data = layout.DataChunk;
    int64_t used = int64_t{data.dataOffset} + data.size;
    if (!dataOnly) {
        if (layout.RiffChunk.size == 0) {
            return std::nullopt;
        }
        // A RIFF size from elsewhere that ends inside the data must not cut sound off.
        used = std::max(used + (data.size & 1),
                        int64_t{layout.RiffChunk.dataOffset} + layout.RiffChunk.size);
    }
    const int64_t length = file.Seek(0, SeekOrigin::End);
    if (length <= used) {
        return std::nullopt;
    }
    return used;
}

bool ShortenByCopy(const std::string& path, int64_t length) {
    const CopiedRange kept[] = {{path, 0, length}};
    return ReplaceFileByCopy(path, kept);
}

}  // namespace kora486
