#pragma once

// Bare MPEG audio files made in code: frames, the tags other programs put around them and the
// info frames encoders write first.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/MpegFrame.h"

namespace kora486::testing {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline void PutBe32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

inline void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

/// A frame of zeros behind its header: MPEG-1 Layer III at 44100 Hz, joint stereo, without CRC
/// by default; `bitRateIndex` 9 is 128 kbit/s (417 bytes).
inline Bytes Frame(int bitRateIndex = 9, int version = MpegVersion1, int layer = MpegLayer3,
                   int channelMode = 1) {
    const uint8_t header[4] = {0xFF, static_cast<uint8_t>(0xE0 | version << 3 | layer << 1 | 1),
                               static_cast<uint8_t>(bitRateIndex << 4),
                               static_cast<uint8_t>(channelMode << 6)};
    Bytes frame(static_cast<size_t>(MpegFrameLength(ParseMpegHeader(header))), 0);
    std::copy(header, header + 4, frame.begin());
    return frame;
}

/// `count` frames of one bit rate.
inline Bytes Frames(int count, int bitRateIndex = 9) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        Append(bytes, Frame(bitRateIndex));
    }
    return bytes;
}

/// An ID3v2 tag of `version` (3 or 4) with a text frame holding `text` as UTF-16 with its
/// byte-order mark, whose bytes FF FE 54 00 look like a frame header, then `padding` bytes of
/// FF FB 90 64 (frame headers all of them); a footer when asked.
inline Bytes Id3v2Tag(int version, const std::u16string& text, size_t padding,
                      bool footer = false) {
    Bytes body = {'T', 'I', 'T', '2', 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFE};
    for (const char16_t c : text) {
        body.push_back(static_cast<uint8_t>(c));
        body.push_back(static_cast<uint8_t>(c >> 8));
    }
    const uint32_t frameSize = static_cast<uint32_t>(body.size() - 10);
    PutBe32(&body[4], frameSize);  // below 128, so the same in both versions
    const uint8_t fakeHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
    for (size_t i = 0; i < padding; ++i) {
        body.push_back(fakeHeader[i % 4]);
    }
    const auto size = static_cast<uint32_t>(body.size());
    Bytes tag = {'I',
                 'D',
                 '3',
                 static_cast<uint8_t>(version),
                 0,
                 static_cast<uint8_t>(footer ? 0x10 : 0),
                 static_cast<uint8_t>(size >> 21 & 0x7F),
                 static_cast<uint8_t>(size >> 14 & 0x7F),
                 static_cast<uint8_t>(size >> 7 & 0x7F),
                 static_cast<uint8_t>(size & 0x7F)};
    Append(tag, body);
    if (footer) {
        Bytes foot(tag.begin(), tag.begin() + 10);
        foot[0] = '3';
        foot[1] = 'D';
        foot[2] = 'I';
        Append(tag, foot);
    }
    return tag;
}

/// An ID3v1 tag: "TAG" and 125 bytes, the title's made of frame headers.
inline Bytes Id3v1Tag() {
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    for (size_t i = 3; i + 4 <= 33; i += 4) {
        tag[i] = 0xFF;
        tag[i + 1] = 0xFB;
        tag[i + 2] = 0x90;
    }
    return tag;
}

/// An APE v2 tag with one item, its footer always and its header when asked.
inline Bytes ApeTag(bool header) {
    Bytes item = {5, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 0xFF, 0xFB, 0x90, 0x64, 0};
    const auto size = static_cast<uint32_t>(item.size() + 32);
    const auto block = [&](bool isHeader) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        b.resize(32, 0);
        PutLe32(&b[8], 2000);
        PutLe32(&b[12], size);
        PutLe32(&b[16], 1);
        PutLe32(&b[20], (header ? 0x80000000u : 0u) | (isHeader ? 0x20000000u : 0u));
        return b;
    };
    Bytes tag;
    if (header) {
        Append(tag, block(true));
    }
    Append(tag, item);
    Append(tag, block(false));
    return tag;
}

/// A 128 kbit/s frame holding a "Xing" (or "Info") header with the frame and byte counts and
/// LAME's extension giving the encoder's delay and padding.
inline Bytes XingFrame(uint32_t frames, uint32_t bytes, int delay, int padding,
                       const char* tag = "Xing") {
    Bytes frame = Frame(9);
    const size_t at = 4 + 32;
    std::copy(tag, tag + 4, frame.begin() + at);
    PutBe32(&frame[at + 4], 0x0F);  // frames, bytes, table of contents, quality
    PutBe32(&frame[at + 8], frames);
    PutBe32(&frame[at + 12], bytes);
    for (int i = 0; i < 100; ++i) {
        frame[at + 16 + i] = static_cast<uint8_t>(i * 255 / 100);
    }
    const size_t lame = at + 16 + 100 + 4;
    const char version[] = "LAME3.100";
    std::copy(version, version + 9, frame.begin() + lame);
    frame[lame + 21] = static_cast<uint8_t>(delay >> 4);
    frame[lame + 22] = static_cast<uint8_t>((delay & 0x0F) << 4 | padding >> 8);
    frame[lame + 23] = static_cast<uint8_t>(padding);
    return frame;
}

/// A 128 kbit/s frame holding a "VBRI" header with the byte and frame counts.
inline Bytes VbriFrame(uint32_t frames, uint32_t bytes) {
    Bytes frame = Frame(9);
    const size_t at = 4 + 32;
    const char tag[] = "VBRI";
    std::copy(tag, tag + 4, frame.begin() + at);
    frame[at + 5] = 1;  // version
    PutBe32(&frame[at + 10], bytes);
    PutBe32(&frame[at + 14], frames);
    return frame;
}

}  // namespace kora486::testing
