#include "files/InsertMerge.h"

#include <vector>

#include "files/FileReplacement.h"

namespace kora486 {

bool MergeInsert(const std::string& path, const PendingInsert& insert, const WavLayout& layout,
                 int32_t frames) {
    if (insert.bytes <= 0) {
        return true;
    }
    if (insert.at < 0 || insert.at > insert.end) {
        return false;
    }
    std::vector<CopiedRange> merged = {
        {path, 0, insert.at},
        {insert.path, insert.from, insert.bytes},
        {path, insert.at, insert.end - insert.at},
    };
    std::vector<ValuePatch> sizes;
    static constexpr uint8_t Pad[1] = {0};
    if (!layout.Headerless) {
        const int64_t dataBytes = insert.end - layout.DataChunk.dataOffset + insert.bytes;
        const int64_t pad = dataBytes & 1;
        if (pad != 0) {
            merged.push_back({{}, 0, 0, Pad});
        }
        merged.push_back({{}, 0, 0, layout.TrailingChunks});
        const int64_t length = layout.DataChunk.dataOffset + dataBytes + pad +
                               static_cast<int64_t>(layout.TrailingChunks.size());
        sizes.push_back({4, static_cast<uint32_t>(length - 8)});
        sizes.push_back(
            {int64_t{layout.DataChunk.dataOffset} - 4, static_cast<uint32_t>(dataBytes)});
        const ChunkInfo& fact = layout.FactChunk;
        if (layout.HasFactChunk != 0 && fact.dataOffset != 0 &&
            fact.dataOffset < layout.DataChunk.dataOffset && fact.size >= 4) {
            sizes.push_back({fact.dataOffset, static_cast<uint32_t>(frames)});
        }
    }
    return ReplaceFileByCopy(path, merged, sizes);
}

}  // namespace kora486
