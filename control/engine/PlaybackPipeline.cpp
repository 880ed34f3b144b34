/*
 * Drives playback on the engine thread. BeginPlayback opens the output device for the file's
 * format, prepares the buffer ring and fills every buffer while the device is paused, then lets it
 * run. RefillBuffer reads raw or A-law/µ-law data straight from the data chunk at ReadPosition.
 * For a compressed file it hands off to RefillDecoded, which runs the data through the decode
 * stream and keeps the source bytes the codec left unused for the next call. Requeue sends a
 * returned buffer out again, and EndPlayback releases the ring and device once the last buffer is
 * back. A BytePosition of -1 tells RefillDecoded to restart the codec at ReadPosition.
 */
#include "engine/PlaybackPipeline.h"

#include <algorithm>
#include <cstring>

#include "format/G711.h"
#include "format/SampleFormat.h"

namespace kora486 {

void PlaybackPipeline::BeginPlayback() {
    RecorderState& s = context_.state;
    // The device format is built first because both OpenOutput and the ring's buffer size depend
    // on it.
    s.DeviceFormat = BuildDeviceFormat(s.Layout.WaveFormat);

    if (s.Layout.AcmActive != 0) {
        // A failed resume still calls SuspendConversion, so the conversion state is suspended
        // whichever way the start fails.
        if (s.Layout.Conversion.Resume() != CodecResult::Ok) {
            context_.SuspendConversion();
            context_.SetEngineState(EnginePlayFailed);
            return;
        }
        ConversionHeader& header = s.Layout.Conversion.DecodeHeader;
        // Zeroed counts mean the first refill finds nothing held. The start flag makes the codec's
        // first conversion begin afresh.
        header.sourceLength = 0;
        header.sourceUsed = 0;
        header.destinationLength = 0;
        header.destinationUsed = 0;
        s.DecodeFlags = ConvertStart | ConvertWholeBlocks;
    }

    if (context_.devices.OpenOutput(s.PlaybackDevice.load(), s.DeviceFormat, context_.engineQueue,
                                    waveOut_) != MmNoError) {
        // Clearing waveOut_ makes IsDeviceOpen answer false after a failed open.
        waveOut_.reset();
        context_.SuspendConversion();
        context_.SetEngineState(EnginePlayFailed);
        return;
    }

    BufferRing& ring = context_.ring;
    // RefillBuffer reads A-law/µ-law codes into ring.Codes() before expanding them, so the ring is
    // told whether the file is of that kind.
    ring.Allocate(BufferRing::BufferBytesFor(s.DeviceFormat), context_.IsG711());
    if (ring.PrepareAll(*waveOut_) != MmNoError) {
        // No buffer has reached the device yet, so nothing queued needs to come back.
        ReleaseStart(false);
        return;
    }

    // Nothing sounds until the whole ring is filled.
    waveOut_->Pause();
    s.StopPhase = PlaybackNotStopping;
    // Playback starts at the current sample position. BytePosition -1 forces a compressed refill
    // to restart the codec there.
    s.ReadPosition.store(s.CurrentSamplePosition.load());
    s.BytePosition.store(-1);
    context_.BuffersOutstanding = 0;

    // A buffer whose refill gives 0 frames (the end of the sound) is not written. A failed refill
    // aborts with queued set, because earlier buffers may already be with the device.
    for (int i = 0; i < RingBufferCount; ++i) {
        const int32_t frames = RefillBuffer(ring[i]);
        if (frames < 0) {
            ReleaseStart(true);
            return;
        }
        if (frames > 0) {
            waveOut_->Write(ring[i]);
            ++context_.BuffersOutstanding;
        }
    }
    // Nothing was queued, for example when the position is already at the end of the data, so the
    // start fails.
    if (context_.BuffersOutstanding == 0) {
        ReleaseStart(true);
        return;
    }

    // With Paused set, the device stays halted and the whole ring stays queued.
    if (s.Paused.load() == 0) {
        waveOut_->Restart();
    }
    context_.SetEngineState(EnginePlaying);
}

void PlaybackPipeline::ReleaseStart(bool queued) {
    context_.ReleaseFailedStart(waveOut_, queued, MmWomDone);
    context_.SuspendConversion();
    context_.SetEngineState(EnginePlayFailed);
}

int32_t PlaybackPipeline::RefillBuffer(WaveHeader& header) {
    RecorderState& s = context_.state;
    // The lock keeps the host's position move from slipping between reading ReadPosition and
    // advancing it.
    std::lock_guard position(s.PositionLock);
    if (s.Layout.AcmActive != 0) {
        return RefillDecoded(header);
    }

    const uint32_t dataSize = s.Layout.DataChunk.size;
    // ReadPosition counts frames. Example: 1000 frames at a blockAlign of 4 is byte offset 4000
    // into the data chunk.
    const int64_t offset = RoundHalfUp(s.ReadPosition.load() * s.Layout.WaveFormat.blockAlign);
    if (offset >= dataSize) {
        return 0;
    }
    MmioFile* file = s.FileHandle;
    if (!file || file->Seek(s.Layout.DataChunk.dataOffset + offset, SeekOrigin::Start) < 0) {
        return -1;
    }
    const int64_t readable = dataSize - offset;
    const uint32_t bufferBytes = context_.ring.BufferBytes();

    int32_t got;
    if (context_.IsG711()) {
        // Each one-byte code expands to a two-byte sample, so at most half the buffer is read.
        // Example: an 8192-byte buffer takes 4096 codes, which fill it exactly. The count is also
        // capped by what remains in the chunk.
        const auto want = static_cast<int32_t>(std::min<int64_t>(bufferBytes / 2, readable));
        uint8_t* const codes = context_.ring.Codes();
        got = file->Read(codes, want);
        // A read of 0 is passed on as the end of the sound, and a negative read as a failure.
        if (got <= 0) {
            return got;
        }
        auto* samples = reinterpret_cast<int16_t*>(header.data);
        if (s.Layout.WaveFormat.formatTag == WaveFormatALaw) {
            DecodeALaw(codes, samples, static_cast<size_t>(got));
        } else {
            DecodeMuLaw(codes, samples, static_cast<size_t>(got));
        }
        // The buffer holds the expanded samples, twice the bytes read.
        header.bufferLength = 2 * static_cast<uint32_t>(got);
    } else {
        const auto want = static_cast<int32_t>(std::min<int64_t>(bufferBytes, readable));
        got = file->Read(header.data, want);
        if (got <= 0) {
            return got;
        }
        header.bufferLength = static_cast<uint32_t>(got);
    }

    // The file's blockAlign turns bytes into frames. Example: stereo A-law has a blockAlign of 2,
    // so 4096 bytes give 2048 frames.
    const int32_t frames =
        s.Layout.WaveFormat.blockAlign ? got / s.Layout.WaveFormat.blockAlign : 0;
    s.ReadPosition.store(s.ReadPosition.load() + frames);
    return frames;
}

int32_t PlaybackPipeline::RefillDecoded(WaveHeader& header) {
    RecorderState& s = context_.state;
    ConversionState& conversion = s.Layout.Conversion;
    ConversionHeader& decode = conversion.DecodeHeader;
    const FrameArithmetic arithmetic = context_.Arithmetic();
    const int64_t dataSize = s.Layout.DataChunk.size;

    if (s.BytePosition.load() == -1) {
        // A new place to read from (the start, or the host moved the position): what the
        // decoder held belongs to the old one, and the codec starts afresh at the start of the
        // block that holds the position. The frames of that block before it are not played.
        const auto from = static_cast<int64_t>(s.ReadPosition.load());
        const int64_t block = arithmetic.BlockOf(from);
        s.BytePosition.store(block * arithmetic.BlockAlign());
        // A negative distance becomes 0, and the skip is capped at eight PCM buffers' worth of
        // bytes.
        skipBytes_ = static_cast<uint32_t>(std::clamp<int64_t>(
            (from - arithmetic.BlockStart(block)) * s.Layout.WaveFormat.blockAlign, 0,
            conversion.PcmBufferBytes * int64_t{8}));
        decode.sourceLength = 0;
        decode.sourceUsed = 0;
        s.DecodeFlags = ConvertStart | ConvertWholeBlocks;
    }
    // Decoding into no more than the smaller of the ring buffer and the PCM buffer lets the memcpy
    // into header.data fit.
    const uint32_t room = std::min(context_.ring.BufferBytes(), conversion.PcmBufferBytes);

    // Reads and converts until the codec gives sound. Each round reads, uses or ends something,
    // so the loop ends; a codec that does none of it has stalled.
    for (;;) {
        // The min makes held 0 should sourceUsed exceed sourceLength.
        const uint32_t held =
            decode.sourceLength - std::min(decode.sourceUsed, decode.sourceLength);
        if (held > 0 && decode.sourceUsed > 0) {
            // The leftover bytes move to the front so the next read appends after them.
            std::memmove(decode.source.data(), decode.source.data() + decode.sourceUsed, held);
        }
        const int64_t at = s.BytePosition.load();
        // The read tops the source buffer up to DecodeSourceBytes without passing the chunk's end.
        // Example: 4096 bytes of room, 96 held and 1000 left in the chunk gives a read of 1000.
        const int64_t want = std::min<int64_t>(conversion.DecodeSourceBytes - held,
                                               std::max<int64_t>(dataSize - at, 0));
        int32_t got = 0;
        if (want > 0) {
            MmioFile* file = s.FileHandle;
            if (!file || file->Seek(s.Layout.DataChunk.dataOffset + at, SeekOrigin::Start) < 0) {
                return -1;
            }
            got = file->Read(decode.source.data() + held, static_cast<int32_t>(want));
            if (got < 0) {
                return got;
            }
            s.BytePosition.store(at + got);
            // ReadPosition advances by the difference of the frames at the two byte offsets.
            // Rounding in that mapping therefore does not pile up across reads.
            s.ReadPosition.store(s.ReadPosition.load() +
                                 static_cast<double>(arithmetic.BytesToFrames(at + got) -
                                                     arithmetic.BytesToFrames(at)));
        }
        // The data ends here (or the file is shorter than its data chunk says): the end flag lets
        // the codec give what a cut-off last block holds.
        const bool last = at + got >= dataSize || got < want;
        decode.sourceLength = held + static_cast<uint32_t>(got);
        decode.sourceUsed = 0;
        decode.destinationLength = room;
        decode.destinationUsed = 0;
        const uint32_t flags = static_cast<uint32_t>(s.DecodeFlags) | (last ? ConvertEnd : 0);
        const CodecResult result = conversion.DecodeStream->Convert(decode, flags);
        // The start flag applies only to the first conversion after a restart.
        s.DecodeFlags = ConvertWholeBlocks;
        if (result != CodecResult::Ok) {
            return -1;
        }
        const uint32_t skipped = std::min(skipBytes_, decode.destinationUsed);
        skipBytes_ -= skipped;
        if (decode.destinationUsed > skipped) {
            const uint32_t given = decode.destinationUsed - skipped;
            std::memcpy(header.data, decode.destination.data() + skipped, given);
            header.bufferLength = given;
            const uint16_t blockAlign = s.Layout.WaveFormat.blockAlign;
            const uint32_t frames = blockAlign ? given / blockAlign : 0;
            // At least 1 is returned, so a buffer shorter than one frame is not taken for the end
            // of the sound, which 0 means.
            return static_cast<int32_t>(std::max<uint32_t>(frames, 1));
        }
        if (skipped > 0) {
            continue;  // sound before the position: decoded, and passed over
        }
        if (decode.sourceUsed == 0 && got == 0) {
            // Nothing read, used or given: the end of the sound, or a codec that is stuck with
            // bytes it will never take.
            return last && decode.sourceLength == 0 ? 0 : -1;
        }
    }
}

void PlaybackPipeline::Requeue(WaveHeader& header) {
    // The done flag is cleared before the buffer goes back to the device, so it is not seen as
    // already returned.
    header.flags &= ~WhdrDone;
    waveOut_->Write(header);
}

void PlaybackPipeline::PauseDevice() {
    waveOut_->Pause();
}

void PlaybackPipeline::RestartDevice() {
    waveOut_->Restart();
}

void PlaybackPipeline::ResetDevice() {
    waveOut_->Reset();
}

void PlaybackPipeline::EndPlayback() {
    // The headers are unprepared while the device they were prepared on is still open.
    context_.ring.UnprepareAll(*waveOut_);
    context_.CloseDevice(waveOut_);
    context_.SetEngineState(EngineIdle);
    context_.SuspendConversion();
    context_.Notify(NotifyPlaybackStopped);
}

}  // namespace kora486
