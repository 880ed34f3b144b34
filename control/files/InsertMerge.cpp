#include "files/InsertMerge.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files/FileReplacement.h"
#include "platform/files/LittleEndian.h"
#include "platform/files/RiffFile.h"

namespace kora486 {

namespace {

constexpr uint32_t JunkId = 0x4B4E554A;  // "JUNK"
constexpr int64_t PageBytes = 4096;

// Where a padding chunk that ends at the data chunk's header begins; that header's own start
// when the chunk before it is something else.
int64_t PaddingStart(const std::string& path, const WavLayout& layout) {
    const int64_t dataHeader = int64_t{layout.DataChunk.dataOffset} - 8;
    const std::unique_ptr<RiffFile> file = RiffFile::Open(path, FileOpenMode::Read);
    int64_t at = int64_t{layout.RiffChunk.dataOffset} + 4;
    while (file && at + 8 <= dataHeader) {
        uint8_t header[8];
        if (file->Seek(at, SeekOrigin::Start) != at || file->Read(header, 8) != 8) {
            break;
        }
        const int64_t next = at + 8 + ((int64_t{ReadLe32(header + 4)} + 1) & ~int64_t{1});
        if (next == dataHeader && ReadLe32(header) == JunkId) {
            return at;
        }
        at = next;
    }
    return dataHeader;
}

// The padding before the data chunk that puts the sound after the insert point on the same
// place within a page as before: the system then copies it whole pages at a time, half again as
// fast. Worth it only when that sound is the larger part of the copy; 0 or at least a chunk
// header, and even, as chunks are.
int64_t AligningPadding(const PendingInsert& insert, const WavLayout& layout, int64_t padding) {
    const int64_t before = insert.at - layout.DataChunk.dataOffset;
    const int64_t after = insert.end - insert.at;
    if (after < before || insert.bytes % 2 != 0) {
        return padding;
    }
    int64_t aligning = ((padding - insert.bytes) % PageBytes + PageBytes) % PageBytes;
    if (aligning != 0 && aligning < 8) {
        aligning += PageBytes;
    }
    return aligning;
}

}  // namespace

bool MergeInsert(const std::string& path, const PendingInsert& insert, WavLayout& layout,
                 int32_t frames) {
    if (insert.bytes <= 0) {
        return true;
    }
    if (insert.at < 0 || insert.at > insert.end) {
        return false;
    }
    if (layout.Headerless) {
        const CopiedRange merged[] = {
            {path, 0, insert.at},
            {insert.path, insert.from, insert.bytes},
            {path, insert.at, insert.end - insert.at},
        };
        return ReplaceFileByCopy(path, merged);
    }
    const int64_t dataHeader = int64_t{layout.DataChunk.dataOffset} - 8;
    if (insert.at < dataHeader + 8) {
        return false;
    }
    const int64_t paddingStart = PaddingStart(path, layout);
    const int64_t padding = AligningPadding(insert, layout, dataHeader - paddingStart);
    std::vector<uint8_t> paddingChunk(static_cast<size_t>(padding), 0);
    if (padding > 0) {
        WriteLe32(paddingChunk.data(), JunkId);
        WriteLe32(paddingChunk.data() + 4, static_cast<uint32_t>(padding - 8));
    }
    const int64_t dataOffset = paddingStart + padding + 8;
    // The data after the insert point goes in two ranges: up to its first page boundary, then
    // from there on, whole pages when the padding has aligned them.
    const int64_t tailPages =
        std::min(insert.end, (insert.at + PageBytes - 1) / PageBytes * PageBytes);
    const int64_t dataBytes = insert.end - layout.DataChunk.dataOffset + insert.bytes;
    static constexpr uint8_t Pad[1] = {0};
    const int64_t pad = dataBytes & 1;
    const CopiedRange merged[] = {
        {path, 0, paddingStart},
        {{}, 0, 0, paddingChunk},
        {path, dataHeader, insert.at - dataHeader},
        {insert.path, insert.from, insert.bytes},
        {path, insert.at, tailPages - insert.at},
        {path, tailPages, insert.end - tailPages},
        {{}, 0, 0, std::span(Pad, static_cast<size_t>(pad))},
        {{}, 0, 0, layout.TrailingChunks},
    };
    const int64_t length =
        dataOffset + dataBytes + pad + static_cast<int64_t>(layout.TrailingChunks.size());
    std::vector<ValuePatch> sizes = {
        {4, static_cast<uint32_t>(length - 8)},
        {dataOffset - 4, static_cast<uint32_t>(dataBytes)},
    };
    const ChunkInfo& fact = layout.FactChunk;
    if (layout.HasFactChunk != 0 && fact.dataOffset != 0 && fact.dataOffset < paddingStart &&
        fact.size >= 4) {
        sizes.push_back({fact.dataOffset, static_cast<uint32_t>(frames)});
    }
    if (!ReplaceFileByCopy(path, merged, sizes)) {
        return false;
    }
    layout.DataChunk.dataOffset = static_cast<uint32_t>(dataOffset);
    return true;
}

}  // namespace kora486
