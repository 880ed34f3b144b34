/*
 * Wraps LAME as a streaming converter from interleaved 16-bit PCM to constant-bit-rate MPEG
 * frames. MakeLame configures a LAME handle and checks it. Convert copies up to ChunkFrames sample
 * frames into samples_ and has LAME write frames into pending_. Drain then hands pending_ out
 * across as many calls as the destination room requires. New PCM is encoded only when pending_ is
 * empty, and ConvertEnd flushes LAME once the source is spent. The size queries use the same bound
 * that sizes pending_.
 */
#include "codecs/drivers/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace kora486 {

namespace {

// Sample frames handed to LAME at a time: four MPEG-1 frames.
constexpr size_t ChunkFrames = 4608;

// LAME's own worst case for n samples, and what a flush may give.
constexpr size_t FlushBytes = 7200;
// A bound for a number of sample frames: 4608 gives 4608 + 1152 + 7200 = 12960 bytes, which is the
// size of pending_, so by LAME's bound one chunk's output or one flush fits.
constexpr size_t BoundBytes(size_t frames) {
    return frames + frames / 4 + FlushBytes;
}

// LAME reports through printf-like callbacks; the control writes no log.
void Quiet(const char*, va_list) {}

}  // namespace

lame_global_struct* Mp3Encoder::MakeLame(uint32_t samplesPerSec, uint16_t channels,
                                         uint32_t kbitPerSec) {
    lame_global_flags* lame = lame_init();
    if (lame == nullptr) {
        return nullptr;
    }
    lame_set_errorf(lame, Quiet);
    lame_set_debugf(lame, Quiet);
    lame_set_msgf(lame, Quiet);
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, static_cast<int>(samplesPerSec));
    // Without this LAME picks its own output rate for the bit rate.
    lame_set_out_samplerate(lame, static_cast<int>(samplesPerSec));
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, static_cast<int>(kbitPerSec));
    // The frames go into a WAV data chunk or a bare stream: no tag frame, no ID3 tags.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    // LAME may change the rate or bit rate while setting up. A handle that did not keep both is
    // closed and refused, so the frames match the format record.
    if (lame_init_params(lame) < 0 ||
        lame_get_out_samplerate(lame) != static_cast<int>(samplesPerSec) ||
        lame_get_brate(lame) != static_cast<int>(kbitPerSec)) {
        lame_close(lame);
        return nullptr;
    }
    return lame;
}

std::unique_ptr<Mp3Encoder> Mp3Encoder::Create(uint32_t samplesPerSec, uint16_t channels,
                                               uint32_t kbitPerSec) {
    if (channels < 1 || channels > 2) {
        return nullptr;
    }
    lame_global_struct* lame = MakeLame(samplesPerSec, channels, kbitPerSec);
    if (lame == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Mp3Encoder>(new Mp3Encoder(lame, samplesPerSec, channels, kbitPerSec));
}

Mp3Encoder::Mp3Encoder(lame_global_struct* lame, uint32_t samplesPerSec, uint16_t channels,
                       uint32_t kbitPerSec)
    : lame_(lame),
      samplesPerSec_(samplesPerSec),
      channels_(channels),
      kbitPerSec_(kbitPerSec),
      samples_(ChunkFrames * channels),
      pending_(BoundBytes(ChunkFrames)) {}

Mp3Encoder::~Mp3Encoder() {
    lame_close(lame_);
}

size_t Mp3Encoder::Drain(std::span<uint8_t> destination) {
    // Hands out what fits. Emptying pending_ resets both indices to zero, and that reset is what
    // lets pendingEnd_ == 0 mean nothing is waiting.
    const size_t n = std::min(destination.size(), pendingEnd_ - pendingBegin_);
    if (n == 0) {
        return 0;
    }
    std::memcpy(destination.data(), pending_.data() + pendingBegin_, n);
    pendingBegin_ += n;
    if (pendingBegin_ == pendingEnd_) {
        pendingBegin_ = pendingEnd_ = 0;
    }
    return n;
}

CodecResult Mp3Encoder::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                                uint32_t flags, ConvertCounts& counts) {
    counts = {};
    // The fresh handle is made before the old one is closed, so on failure the encoder keeps its
    // old state and reports NoMemory.
    if ((flags & ConvertStart) != 0 && used_) {
        lame_global_struct* fresh = MakeLame(samplesPerSec_, channels_, kbitPerSec_);
        if (fresh == nullptr) {
            return CodecResult::NoMemory;
        }
        lame_close(lame_);
        lame_ = fresh;
        used_ = holding_ = false;
        pendingBegin_ = pendingEnd_ = 0;
    }
    const size_t frameBytes = size_t{2} * channels_;
    size_t used = 0;
    // Output left from earlier calls goes out before any source is read.
    size_t produced = Drain(destination);
    // New source goes in only once everything LAME gave has been handed out, so pending_ always
    // has room for LAME's worst case.
    while (pendingEnd_ == 0) {
        // At most one chunk per pass. Stereo with 20000 source bytes is 5000 frames, encoded as
        // 4608 and then 392 if the destination took all the first output. A trailing part of a
        // sample frame is left unused.
        const size_t frames = std::min((source.size() - used) / frameBytes, ChunkFrames);
        if (frames == 0) {
            break;
        }
        std::memcpy(samples_.data(), source.data() + used, frames * frameBytes);
        // Mono passes the one buffer as both the left and the right channel.
        const int n = channels_ == 2 ? lame_encode_buffer_interleaved(
                                           lame_, samples_.data(), static_cast<int>(frames),
                                           pending_.data(), static_cast<int>(pending_.size()))
                                     : lame_encode_buffer(lame_, samples_.data(), samples_.data(),
                                                          static_cast<int>(frames), pending_.data(),
                                                          static_cast<int>(pending_.size()));
        if (n < 0) {
            return CodecResult::Error;
        }
        pendingEnd_ = static_cast<size_t>(n);
        used += frames * frameBytes;
        used_ = holding_ = true;
        // If the destination fills here, pendingEnd_ stays non-zero and the loop stops. The unused
        // source is left for the caller to offer again.
        produced += Drain(destination.subspan(produced));
    }
    // The flush waits until less than one sample frame of source is left. If output is still
    // pending, the flush happens on a later call that carries ConvertEnd.
    if ((flags & ConvertEnd) != 0 && source.size() - used < frameBytes) {
        // Half a sample frame at the very end cannot be sound; it is used up with the rest.
        used = source.size();
        // holding_ stops a second flush, and a flush of a run that took no samples.
        if (holding_ && pendingEnd_ == 0) {
            const int n =
                lame_encode_flush(lame_, pending_.data(), static_cast<int>(pending_.size()));
            if (n < 0) {
                return CodecResult::Error;
            }
            pendingEnd_ = static_cast<size_t>(n);
            holding_ = false;
            produced += Drain(destination.subspan(produced));
        }
    }
    counts.sourceUsed = static_cast<uint32_t>(used);
    counts.destinationUsed = static_cast<uint32_t>(produced);
    return CodecResult::Ok;
}

CodecResult Mp3Encoder::SizeBySource(uint32_t sourceBytes, uint32_t& destinationBytes) const {
    // Stereo 4608 bytes is 1152 frames, which gives 1152 + 288 + 7200 = 8640 bytes.
    const size_t frames = sourceBytes / (size_t{2} * channels_);
    destinationBytes = static_cast<uint32_t>(std::min<size_t>(BoundBytes(frames), UINT32_MAX));
    return CodecResult::Ok;
}

CodecResult Mp3Encoder::SizeByDestination(uint32_t destinationBytes, uint32_t& sourceBytes) const {
    if (destinationBytes <= FlushBytes) {
        return CodecResult::NotPossible;
    }
    // Inverts BoundBytes: 8640 bytes gives (8640 - 7200) * 4 / 5 = 1152 frames, which is 4608
    // bytes of stereo. 7201 bytes gives zero frames and is refused.
    const size_t frames = (destinationBytes - FlushBytes) * 4 / 5;
    if (frames == 0) {
        return CodecResult::NotPossible;
    }
    sourceBytes = static_cast<uint32_t>(std::min<size_t>(frames * 2 * channels_, UINT32_MAX));
    return CodecResult::Ok;
}

}  // namespace kora486
