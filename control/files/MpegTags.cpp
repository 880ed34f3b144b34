#include "files/MpegTags.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

constexpr int64_t Id3v2HeaderBytes = 10;
constexpr int64_t Id3v1Bytes = 128;
constexpr int64_t Id3v1ExtendedBytes = 227;
constexpr int64_t ApeFooterBytes = 32;
constexpr int64_t Lyrics3EndBytes = 15;  // six digits of size and "LYRICS200"
constexpr uint32_t ApeHasHeader = 0x80000000u;
constexpr uint8_t Id3v2HasFooter = 0x10;
// More tags than this in a row are taken for sound: the search stays short on any file.
constexpr int MaxTagsAtOneEnd = 16;

// Reads exactly out.size() bytes at offset: 1 read, 0 too few there, -1 failed.
int ReadExactly(const ReadBytesAt& read, int64_t offset, std::span<uint8_t> out) {
    const int64_t got = read(offset, out);
    if (got < 0) {
        return -1;
    }
    return got == static_cast<int64_t>(out.size()) ? 1 : 0;
}

bool Starts(const uint8_t* bytes, const char* text) {
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// Size of an ID3v2 tag from its ten-byte header (or footer, whose layout is the same), the
// header and the footer included; 0 when the bytes are not one.
int64_t Id3v2TagBytes(const uint8_t* h, const char* id) {
    if (!Starts(h, id) || h[3] == 0xFF || h[4] == 0xFF || (h[6] | h[7] | h[8] | h[9]) & 0x80) {
        return 0;
    }
    const int64_t size = int64_t{h[6]} << 21 | int64_t{h[7]} << 14 | int64_t{h[8]} << 7 | h[9];
    return Id3v2HeaderBytes + size + ((h[5] & Id3v2HasFooter) != 0 ? Id3v2HeaderBytes : 0);
}

// Bytes of the tag that ends at `end`, or 0 when none does; -1 when a read failed.
int64_t TagEndingAt(const ReadBytesAt& read, int64_t start, int64_t end) {
    const int64_t room = end - start;
    std::array<uint8_t, ApeFooterBytes> b{};
    if (room >= Id3v1Bytes) {
        const int r = ReadExactly(read, end - Id3v1Bytes, std::span(b.data(), 4));
        if (r < 0) {
            return -1;
        }
        if (r == 1 && Starts(b.data(), "TAG")) {
            const int64_t before = end - Id3v1Bytes - Id3v1ExtendedBytes;
            if (before >= start) {
                const int e = ReadExactly(read, before, std::span(b.data(), 4));
                if (e < 0) {
                    return -1;
                }
                if (e == 1 && Starts(b.data(), "TAG+")) {
                    return Id3v1Bytes + Id3v1ExtendedBytes;
                }
            }
            return Id3v1Bytes;
        }
    }
    if (room >= ApeFooterBytes) {
        const int r = ReadExactly(read, end - ApeFooterBytes, b);
        if (r < 0) {
            return -1;
        }
        if (r == 1 && Starts(b.data(), "APETAGEX")) {
            // The size counts the items and the footer; the header, when there is one, comes on
            // top of it.
            const int64_t size = ReadLe32(&b[12]);
            const int64_t total = size + ((ReadLe32(&b[20]) & ApeHasHeader) != 0 ? 32 : 0);
            if (size >= ApeFooterBytes && total <= room) {
                return total;
            }
        }
        if (r == 1 && Starts(&b[ApeFooterBytes - Id3v2HeaderBytes], "3DI")) {
            const int64_t total = Id3v2TagBytes(&b[ApeFooterBytes - Id3v2HeaderBytes], "3DI");
            if (total > 0 && total + Id3v2HeaderBytes <= room) {
                return total + Id3v2HeaderBytes;  // the footer repeats the header
            }
        }
        if (r == 1 && Starts(&b[ApeFooterBytes - 9], "LYRICS200")) {
            int64_t size = 0;
            for (size_t i = ApeFooterBytes - Lyrics3EndBytes; i < ApeFooterBytes - 9; ++i) {
                if (b[i] < '0' || b[i] > '9') {
                    return 0;
                }
                size = size * 10 + (b[i] - '0');
            }
            if (size + Lyrics3EndBytes <= room) {
                return size + Lyrics3EndBytes;
            }
        }
    }
    return 0;
}

}  // namespace

std::optional<MpegTagBounds> FindMpegTagBounds(const ReadBytesAt& read, int64_t length) {
    MpegTagBounds bounds{0, length};
    for (int i = 0; i < MaxTagsAtOneEnd && bounds.end - bounds.start >= Id3v2HeaderBytes; ++i) {
        std::array<uint8_t, Id3v2HeaderBytes> header{};
        const int r = ReadExactly(read, bounds.start, header);
        if (r < 0) {
            return std::nullopt;
        }
        const int64_t tag = r == 1 ? Id3v2TagBytes(header.data(), "ID3") : 0;
        if (tag == 0) {
            break;
        }
        // A tag that claims more than the file holds leaves no sound behind it.
        bounds.start = std::min(bounds.start + tag, length);
    }
    for (int i = 0; i < MaxTagsAtOneEnd; ++i) {
        const int64_t tag = TagEndingAt(read, bounds.start, bounds.end);
        if (tag < 0) {
            return std::nullopt;
        }
        if (tag == 0) {
            break;
        }
        bounds.end -= tag;
    }
    return bounds;
}

}  // namespace kora486
