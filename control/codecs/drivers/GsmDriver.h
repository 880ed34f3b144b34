#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/BlockConverter.h"
#include "codecs/CodecDriver.h"

struct gsm_state;

namespace kora486 {

/// Wave format tag of GSM 6.10.
inline constexpr uint16_t WaveFormatGsm610 = 0x31;

/// The WAV49 block: two GSM frames of 160 samples packed into 65 bytes.
inline constexpr uint32_t GsmSamplesPerBlock = 320;
inline constexpr uint32_t GsmBlockBytes = 65;
inline constexpr uint32_t GsmPcmBlockBytes = GsmSamplesPerBlock * 2;
/// The first frame of a block is read from its first 33 bytes (the second shares a nibble).
inline constexpr uint32_t GsmFirstFrameBytes = 33;
/// Size of a GSM 6.10 format record: 18 bytes and wSamplesPerBlock.
inline constexpr uint32_t GsmFormatSize = 20;

/// Frees a libgsm state.
struct GsmStateDeleter {
    void operator()(gsm_state* state) const;
};
using GsmState = std::unique_ptr<gsm_state, GsmStateDeleter>;

/// A libgsm state in the WAV49 layout; null when libgsm cannot make one.
GsmState MakeGsmWav49State();

/// What the GSM encoder and decoder share: whole blocks through one libgsm state, which a
/// converter that has coded makes anew when a stream starts again (libgsm cannot reset one).
class GsmConverter : public BlockConverter {
protected:
    GsmConverter(GsmState state, uint32_t sourceBlockBytes, uint32_t destinationBlockBytes);

    /// The state to code with; from then on a start makes it anew.
    gsm_state* State();

private:
    CodecResult Reset() final;

    GsmState state_;
    bool used_ = false;
};

/// GSM 6.10 through libgsm, in the layout WAV files use: mono, 65-byte blocks of 320 samples,
/// wSamplesPerBlock 320 in two extra bytes. Accepted at every rate of the control's rate list;
/// the formats offered are the classic 8000, 11025, 22050 and 44100 Hz. Converts to and from
/// 16-bit mono PCM of the same rate.
class GsmDriver final : public CodecDriver {
public:
    std::string_view Name() const override { return "GSM 6.10 audio codec"; }
    std::span<const uint16_t> Tags() const override;
    std::string_view TagName(uint16_t tag) const override;
    /// "8.000 kHz, Mono": GSM records carry no bits per sample.
    std::string FormatName(const FormatRecord& format) const override;
    CodecResult CheckFormat(const FormatRecord& format) const override;
    /// 320, whatever the byte rate says.
    uint32_t FramesPerBlock(const FormatRecord& format) const override;
    std::vector<FormatRecord> Formats(uint16_t tag) const override;
    uint32_t MaxFormatSize() const override { return GsmFormatSize; }
    CodecResult Suggest(const FormatRecord& source, const SuggestRequest& request,
                        FormatRecord& suggestion) const override;
    CodecResult Query(const FormatRecord& source, const FormatRecord& destination) const override;
    CodecResult Open(const FormatRecord& source, const FormatRecord& destination,
                     std::unique_ptr<CodecConverter>& converter) const override;

    /// The GSM 6.10 record for a mono stream at this rate.
    static FormatRecord MakeFormat(uint32_t samplesPerSec);

    /// True for a GSM 6.10 record this driver converts.
    static bool IsUsable(const FormatRecord& format);
};

}  // namespace kora486
