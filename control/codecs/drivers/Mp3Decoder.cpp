#include "codecs/drivers/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>

#include "codecs/drivers/Mp3Driver.h"

namespace kora486 {

namespace {

// mpg123_read answering OK without giving anything this many times in a row means it is stuck.
constexpr int MaxIdleReads = 4;

}  // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::Create(uint32_t samplesPerSec, uint16_t channels,
                                               uint32_t feedBytes) {
    if (channels < 1 || channels > 2 || feedBytes == 0) {
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) {
        return nullptr;
    }
    // The output is the record's: mpg123 mixes or doubles channels and resamples as needed.
    // Junk before and between frames is skipped without limit.
    const long flags = MPG123_QUIET | (channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO);
    const bool ready = mpg123_param(handle, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK &&
                       mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0) == MPG123_OK &&
                       mpg123_format_none(handle) == MPG123_OK &&
                       mpg123_format(handle, static_cast<long>(samplesPerSec),
                                     channels == 1 ? MPG123_MONO : MPG123_STEREO,
                                     MPG123_ENC_SIGNED_16) == MPG123_OK &&
                       mpg123_open_feed(handle) == MPG123_OK;
    if (!ready) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(handle, samplesPerSec, channels, feedBytes));
}

Mp3Decoder::Mp3Decoder(mpg123_handle_struct* handle, uint32_t samplesPerSec, uint16_t channels,
                       uint32_t feedBytes)
    : handle_(handle), samplesPerSec_(samplesPerSec), channels_(channels), feedBytes_(feedBytes) {}

Mp3Decoder::~Mp3Decoder() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
}

bool Mp3Decoder::Restart() {
    mpg123_close(handle_);
    return mpg123_open_feed(handle_) == MPG123_OK;
}

CodecResult Mp3Decoder::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                uint32_t flags, ConvertCounts& counts) {
    counts = {};
    if ((flags & ConvertStart) != 0 && used_) {
        if (!Restart()) {
            return CodecResult::Error;
        }
        used_ = false;
    }
    const size_t frameBytes = size_t{2} * channels_;
    const size_t room = destination.size() / frameBytes * frameBytes;
    size_t used = 0;
    size_t produced = 0;
    int idleReads = 0;
    while (produced < room) {
        size_t done = 0;
        const int result =
            mpg123_read(handle_, destination.data() + produced, room - produced, &done);
        produced += done;
        if (result == MPG123_NEED_MORE) {
            if (used == source.size()) {
                break;
            }
            const size_t piece = std::min<size_t>(feedBytes_, source.size() - used);
            if (mpg123_feed(handle_, source.data() + used, piece) != MPG123_OK) {
                return CodecResult::NoMemory;
            }
            used += piece;
            used_ = true;
            idleReads = 0;
        } else if (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
            idleReads = done > 0 ? 0 : idleReads + 1;
            if (idleReads == MaxIdleReads) {
                break;
            }
        } else if (result == MPG123_DONE) {
            break;
        } else {
            // A stream mpg123 cannot go on with: what it held is dropped and decoding resumes at
            // the next frame of the source still to come.
            if (!Restart()) {
                return CodecResult::Error;
            }
            if (used == source.size()) {
                break;
            }
        }
    }
    counts.sourceUsed = static_cast<uint32_t>(used);
    counts.destinationUsed = static_cast<uint32_t>(produced);
    return CodecResult::Ok;
}

CodecResult Mp3Decoder::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    // Frames are at least a byte shorter than the longest; one more may be held from before.
    const uint64_t shortest = std::max<uint32_t>(feedBytes_ - 1, 1);
    const uint64_t frames = sourceBytes / shortest + 1;
    const uint64_t bytes = frames * Mp3Driver::SamplesPerFrame(samplesPerSec_) * 2 * channels_;
    destinationBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
    return CodecResult::Ok;
}

CodecResult Mp3Decoder::SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const {
    // Enough frames to fill the destination: the decoder streams, so a frame that does not fit
    // whole waits inside it and its source is used only when needed.
    const uint64_t frameBytes = 2u * channels_;
    if (destinationBytes < frameBytes) {
        return CodecResult::NotPossible;
    }
    const uint64_t perFrame = Mp3Driver::SamplesPerFrame(samplesPerSec_);
    const uint64_t frames = (destinationBytes / frameBytes + perFrame - 1) / perFrame;
    sourceBytes = static_cast<uint32_t>(std::min<uint64_t>(frames * feedBytes_, UINT32_MAX));
    return CodecResult::Ok;
}

}  // namespace kora486
