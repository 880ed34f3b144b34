#include "files/CompressedFormat.h"

#include <algorithm>
#include <array>

#include "format/WaveFormatRecord.h"

namespace kora486 {

namespace {

// Without a codec's suggestion the PCM side is 16-bit PCM of the format's channels and rate;
// nothing when those do not fit a wave format record.
std::optional<WaveFormatEx> Pcm16Like(const WaveFormatEx& format) {
    const uint64_t blockAlign = 2ull * format.channels;
    const uint64_t avgBytes = blockAlign * format.samplesPerSec;
    if (blockAlign > UINT16_MAX || avgBytes > UINT32_MAX) {
        return std::nullopt;
    }
    WaveFormatEx pcm;
    pcm.formatTag = WaveFormatPcm;
    pcm.channels = format.channels;
    pcm.samplesPerSec = format.samplesPerSec;
    pcm.blockAlign = static_cast<uint16_t>(blockAlign);
    pcm.avgBytesPerSec = static_cast<uint32_t>(avgBytes);
    pcm.bitsPerSample = 16;
    return pcm;
}

// The bytes a record claims: 18 and its cbSize.
size_t ClaimedSize(const WaveFormatEx& format) {
    return WaveFormatExSize + size_t{format.cbSize};
}

}  // namespace

void CompressedFormat::Store(std::span<const uint8_t> format) {
    // The bytes may be this buffer's own; they are copied before it may move.
    const std::vector<uint8_t> copy(format.begin(), format.end());
    if (copy.size() > bytes_.size()) {
        bytes_.resize(copy.size());
    }
    std::copy(copy.begin(), copy.end(), bytes_.begin());
}

bool CompressedFormat::Check(std::span<const uint8_t> format, const FormatCheckDevices& where,
                             bool streamTest) {
    if (format.size() < WaveFormatExSize) {
        return false;
    }
    const WaveFormatEx header = DecodeWaveFormat(format);
    // A PCM record is used as its first 18 bytes; any other as 18 + cbSize, which must be here.
    if (header.formatTag != WaveFormatPcm && ClaimedSize(header) > format.size()) {
        return false;
    }
    if (header.avgBytesPerSec == 0 || header.blockAlign == 0 || header.channels == 0 ||
        header.samplesPerSec == 0) {
        return false;
    }

    std::array<uint8_t, WaveFormatExSize> suggestion{};
    WriteLe16(suggestion.data(), WaveFormatPcm);
    std::optional<WaveFormatEx> pcm;
    if (manager_->SuggestFormat(format, suggestion, SuggestKeepTag) == CodecResult::Ok) {
        pcm = DecodeWaveFormat(suggestion);
        pcm->cbSize = 0;
    } else {
        pcm = Pcm16Like(header);
    }
    if (!pcm || where.devices.QueryInputFormat(where.recordDevice, *pcm) != MmNoError ||
        where.devices.QueryOutputFormat(where.playbackDevice, *pcm) != MmNoError) {
        return false;
    }
    if (streamTest) {
        const auto pcmBytes = EncodeWaveFormat(*pcm);
        if (manager_->QueryStream(format, pcmBytes) != CodecResult::Ok ||
            manager_->QueryStream(pcmBytes, format) != CodecResult::Ok) {
            return false;
        }
    }
    Store(format);
    suggestedPcm_ = *pcm;
    return true;
}

ErrorCode CompressedFormat::Choose(const std::string& title, uint16_t restrictTag,
                                   const FormatCheckDevices& where, bool streamTest) {
    uint32_t maxSize = 0;
    if (manager_->MaxFormatSize(maxSize) != CodecResult::Ok || maxSize < WaveFormatExSize) {
        return ErrNoAcm;
    }
    std::vector<uint8_t> choice(maxSize, 0);
    // The chooser starts from the held format only when it fills the whole buffer, as one
    // stored by an earlier choice does.
    const bool startFromHeld = IsHeld() && bytes_.size() >= maxSize;
    if (startFromHeld) {
        std::copy_n(bytes_.begin(), maxSize, choice.begin());
    }
    if (manager_->ChooseFormat(title, choice, startFromHeld, restrictTag) != CodecResult::Ok) {
        return ErrChooserCancelled;
    }
    if (ReadLe16(choice.data()) == WaveFormatMpegLayer3) {
        WriteLe16(choice.data() + 16, 12);
    }
    return Check(choice, where, streamTest) ? ErrNone : ErrFormatUnusable;
}

std::optional<std::vector<uint8_t>> CompressedFormat::FileFormat() const {
    if (!IsHeld()) {
        return std::nullopt;
    }
    WaveFormatEx header = DecodeWaveFormat(bytes_);
    if (header.formatTag == WaveFormatPcm) {
        // A PCM record in a compressed file says its sample size through its byte rate.
        const uint64_t perSecond = uint64_t{header.channels} * header.samplesPerSec;
        if (perSecond == 0) {
            return std::nullopt;
        }
        header.cbSize = 0;
        header.bitsPerSample = static_cast<uint16_t>(header.avgBytesPerSec / perSecond * 8);
        const auto record = EncodeWaveFormat(header);
        return std::vector<uint8_t>(record.begin(), record.end());
    }
    if (ClaimedSize(header) > bytes_.size()) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes_.begin(),
                                bytes_.begin() + static_cast<ptrdiff_t>(ClaimedSize(header)));
}

std::optional<std::string> CompressedFormat::Description() const {
    if (!IsHeld()) {
        return std::nullopt;
    }
    return FormatDescription(*manager_, bytes_);
}

std::optional<std::string> FormatDescription(const CodecManager& manager,
                                             std::span<const uint8_t> format) {
    if (format.size() < WaveFormatExSize) {
        return std::nullopt;
    }
    std::string tagName;
    std::string formatName;
    if (manager.TagName(ReadLe16(format.data()), tagName) != CodecResult::Ok ||
        manager.FormatName(format, formatName) != CodecResult::Ok) {
        return std::nullopt;
    }
    return tagName + ": " + formatName;
}

}  // namespace kora486
