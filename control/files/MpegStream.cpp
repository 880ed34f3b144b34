#include "files/MpegStream.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "files/MpegInfoFrame.h"

namespace kora486 {

namespace {

// The longest frame there is (MPEG 2.5 Layer II at 160 kbit/s and 8000 Hz, padded) and room to
// look at a whole run of them.
constexpr int64_t MaxFrameBytes = 2881;
constexpr int64_t RunBytes = MpegRunFrames * MaxFrameBytes + 4;
// Read this much at a time while walking: an hour of sound is a few dozen reads.
constexpr int64_t WindowBytes = int64_t{1} << 20;

// A moving window over [0, end) of the file.
class ByteWindow {
public:
    ByteWindow(const ReadBytesAt& read, int64_t end) : read_(read), end_(end) {}

    // Brings [offset, offset + count) into the window, as far as the end allows; false when a
    // read failed.
    bool Ensure(int64_t offset, int64_t count) {
        const int64_t want = std::min(offset + count, end_);
        if (offset >= start_ && want <= start_ + static_cast<int64_t>(bytes_.size())) {
            return true;
        }
        const int64_t size = std::min(std::max(WindowBytes, count), end_ - offset);
        bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
        const int64_t got = size > 0 ? read_(offset, bytes_) : 0;
        if (got < 0) {
            return false;
        }
        // A file shorter than it was a moment ago ends where the read ended.
        bytes_.resize(static_cast<size_t>(got));
        start_ = offset;
        if (got < size) {
            end_ = offset + got;
        }
        return true;
    }

    // Bytes available from offset (after Ensure of it), and where they are.
    int64_t Available(int64_t offset) const {
        return std::max<int64_t>(start_ + static_cast<int64_t>(bytes_.size()) - offset, 0);
    }
    const uint8_t* At(int64_t offset) const { return bytes_.data() + (offset - start_); }
    int64_t End() const { return end_; }

private:
    const ReadBytesAt& read_;
    int64_t end_;
    int64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

bool SameStream(const MpegFrameInfo& a, const MpegFrameInfo& b) {
    return a.version == b.version && a.layer == b.layer && a.samplingIndex == b.samplingIndex;
}

// The frame header at offset when its frame has a length and belongs to the stream of `key`
// (any stream when key is null); version MpegVersionReserved otherwise.
MpegFrameInfo FrameAt(const ByteWindow& w, int64_t offset, const MpegFrameInfo* key) {
    if (w.Available(offset) < 4) {
        return MpegFrameInfo{};
    }
    const MpegFrameInfo f = ParseMpegHeader(w.At(offset));
    if (f.version == MpegVersionReserved || MpegFrameLength(f) == 0 ||
        (key != nullptr && !SameStream(f, *key))) {
        return MpegFrameInfo{};
    }
    return f;
}

// True when a run of frames starts at offset: MpegRunFrames of them, or at least one whole
// frame followed by the end of the data (or by a last frame cut short there).
bool StartsRun(ByteWindow& w, int64_t offset, const MpegFrameInfo* key, bool& failed) {
    if (!w.Ensure(offset, RunBytes)) {
        failed = true;
        return false;
    }
    const MpegFrameInfo first = FrameAt(w, offset, key);
    if (first.version == MpegVersionReserved) {
        return false;
    }
    int64_t at = offset;
    for (int count = 0; count < MpegRunFrames; ++count) {
        if (w.End() - at < 4) {
            return count > 0;
        }
        const MpegFrameInfo f = FrameAt(w, at, &first);
        if (f.version == MpegVersionReserved) {
            return false;
        }
        at += MpegFrameLength(f);
        if (at > w.End()) {
            return count > 0;
        }
    }
    return true;
}

struct Walk {
    int64_t frames = 0;
    bool oneBitRate = true;
    bool gaps = false;
};

// Counts the whole frames of the stream of `key` from offset to the end of the data.
bool WalkFrames(ByteWindow& w, int64_t offset, const MpegFrameInfo& key, Walk& walk) {
    int32_t bitRateIndex = -1;
    int64_t at = offset;
    while (w.End() - at >= 4) {
        if (!w.Ensure(at, RunBytes)) {
            return false;
        }
        const MpegFrameInfo f = FrameAt(w, at, &key);
        if (f.version != MpegVersionReserved) {
            const int64_t next = at + MpegFrameLength(f);
            if (next > w.End()) {
                break;  // cut short: no sound in it
            }
            ++walk.frames;
            walk.oneBitRate =
                walk.oneBitRate && (bitRateIndex < 0 || bitRateIndex == f.bitRateIndex);
            bitRateIndex = f.bitRateIndex;
            at = next;
            continue;
        }
        // Bytes that are no frame of the stream: on to the next run of its frames.
        walk.gaps = true;
        bool failed = false;
        for (++at; w.End() - at >= 4; ++at) {
            if (!w.Ensure(at, RunBytes)) {
                return false;
            }
            if (*w.At(at) == 0xFF && StartsRun(w, at, &key, failed)) {
                break;
            }
            if (failed) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

MpegStreamResult MeasureMpegStream(const ReadBytesAt& read, int64_t length, MpegStream& stream) {
    stream = MpegStream{};
    const std::optional<MpegTagBounds> bounds =
        FindMpegTagBounds(read, std::max<int64_t>(length, 0));
    if (!bounds) {
        return MpegStreamResult::ReadFailed;
    }
    ByteWindow w(read, bounds->end);

    // The first frame that starts a run.
    int64_t first = -1;
    bool failed = false;
    const int64_t searchEnd = std::min(bounds->start + MpegSearchBytes - 3, w.End() - 3);
    for (int64_t p = bounds->start; p < searchEnd && first < 0; ++p) {
        if (!w.Ensure(p, RunBytes)) {
            return MpegStreamResult::ReadFailed;
        }
        if (*w.At(p) == 0xFF && StartsRun(w, p, nullptr, failed)) {
            first = p;
        }
        if (failed) {
            return MpegStreamResult::ReadFailed;
        }
    }
    if (first < 0 || !w.Ensure(first, RunBytes)) {
        return first < 0 ? MpegStreamResult::NoStream : MpegStreamResult::ReadFailed;
    }
    const MpegFrameInfo header = FrameAt(w, first, nullptr);
    if (header.layer != MpegLayer3) {
        return MpegStreamResult::NoStream;
    }
    const int64_t firstLength = MpegFrameLength(header);
    stream.format = header;
    const std::optional<MpegInfoFrame> info = ReadMpegInfoFrame(
        std::span(w.At(first), static_cast<size_t>(std::min(w.Available(first), firstLength))),
        header);

    if (!info) {
        Walk walk;
        if (!WalkFrames(w, first, header, walk)) {
            return MpegStreamResult::ReadFailed;
        }
        stream.dataOffset = bounds->start;
        stream.dataBytes = w.End() - bounds->start;
        if (walk.gaps || !walk.oneBitRate) {
            stream.frames = walk.frames * MpegSamplesPerFrame(header);
        }
        return MpegStreamResult::Ok;
    }

    // The format is that of the sound after the info frame, whose bit rate means nothing.
    const int64_t sound = first + firstLength;
    const MpegFrameInfo next = FrameAt(w, sound, &header);
    if (next.version != MpegVersionReserved) {
        stream.format = next;
    }
    const int64_t perFrame = MpegSamplesPerFrame(header);
    const int64_t streamBytes = w.End() - first;
    bool agrees = false;
    if (info->frames > 0 && info->bytes > 0) {
        agrees =
            std::abs(info->bytes - streamBytes) <= std::max<int64_t>(info->bytes / info->frames, 1);
    }
    Walk walk;
    if (!agrees) {
        if (!WalkFrames(w, sound, header, walk)) {
            return MpegStreamResult::ReadFailed;
        }
        // Without a byte count, the frame count is checked against the frames there are.
        agrees = info->frames > 0 && info->bytes < 0 && std::abs(walk.frames - info->frames) <= 1;
    }
    if (!agrees) {
        stream.dataOffset = sound;
        stream.dataBytes = std::max<int64_t>(w.End() - sound, 0);
        stream.frames = walk.frames * perFrame;
    } else if (info->kind == MpegInfoFrame::Kind::Xing) {
        stream.dataOffset = first;
        stream.dataBytes = streamBytes;
        const int64_t gap =
            info->hasEncoderGap ? int64_t{info->encoderDelay} + info->encoderPadding : 0;
        stream.frames = std::max<int64_t>(info->frames * perFrame - gap, 0);
    } else {
        stream.dataOffset = sound;
        stream.dataBytes = std::max<int64_t>(w.End() - sound, 0);
        stream.frames = info->frames * perFrame;
    }
    return stream.frames > 0 ? MpegStreamResult::Ok : MpegStreamResult::NoStream;
}

}  // namespace kora486
