/*
 * Implements the header-state rules shared by the sound device calls: small checks that read and
 * change the prepared, queued and done flags, plus trimming device names to the allowed byte
 * length. Each refusing check returns before any flag is touched.
 */
#include "sound/SoundDeviceService.h"

namespace kora486 {

namespace {

bool HasData(const WaveHeader& h) {
    return h.data != nullptr && h.bufferLength > 0;
}

bool IsQueued(const WaveHeader& h) {
    return (h.flags & WhdrInQueue) != 0;
}

}  // namespace

MmResult PrepareWaveHeader(WaveHeader& header) {
    if (!HasData(header)) {
        return MmInvalidParameter;
    }
    if (IsQueued(header)) {
        return WaveStillPlaying;
    }
    header.flags |= WhdrPrepared;
    return MmNoError;
}

MmResult UnprepareWaveHeader(WaveHeader& header) {
    if (IsQueued(header)) {
        return WaveStillPlaying;
    }
    header.flags &= ~WhdrPrepared;
    return MmNoError;
}

MmResult CheckQueueable(const WaveHeader& header) {
    if ((header.flags & WhdrPrepared) == 0) {
        return WaveUnprepared;
    }
    if (IsQueued(header)) {
        return WaveStillPlaying;
    }
    if (!HasData(header)) {
        return MmInvalidParameter;
    }
    return MmNoError;
}

void MarkQueued(WaveHeader& header, bool input) {
    // Done is cleared as in-queue is set, so a header reused after an earlier completion shows its
    // new state; the prepared flag is kept.
    header.flags = (header.flags & ~WhdrDone) | WhdrInQueue;
    if (input) {
        header.bytesRecorded = 0;
    }
}

void MarkDone(WaveHeader& header) {
    header.flags = (header.flags | WhdrDone) & ~WhdrInQueue;
}

std::string CutDeviceName(const std::string& name) {
    if (name.size() <= MaxDeviceNameLength) {
        return name;
    }
    size_t length = MaxDeviceNameLength;
    // Back off over UTF-8 continuation bytes so the cut falls between characters.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return name.substr(0, length);
}

}  // namespace kora486
