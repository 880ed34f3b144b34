#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/CodecDriver.h"
#include "codecs/CodecStream.h"
#include "codecs/CodecTypes.h"
#include "format/FormatRecord.h"

namespace kora486 {

/// What the format chooser shows: its title, the format to start from, the tag it is restricted
/// to (0: every tag) and the formats it may offer.
struct FormatChooserRequest {
    std::string title;                    ///< empty: the chooser's own title
    std::optional<FormatRecord> initial;  ///< the format to start from, when the caller has one
    uint16_t restrictTag = 0;
    std::vector<FormatRecord> offered;
};

/// The chooser's answer: the chosen format, or nothing when the user cancelled.
using FormatChooserAnswer = std::optional<FormatRecord>;

/// The format chooser a host registers: modal, run on the host's thread.
using FormatChooser = std::function<FormatChooserAnswer(const FormatChooserRequest&)>;

/// The audio compression service: format suggestion, conversion streams, format names and
/// enumeration, and the format chooser, over a table of codec drivers.
///
/// Format records are passed as their bytes (18 + cbSize, little-endian). Every answer is a
/// CodecResult (CodecTypes.h). A record shorter than it claims is refused with
/// InvalidParameter; a conversion no driver makes with NotPossible.
///
/// All members may be called on any thread; streams belong to the thread that converts.
class CodecManager {
public:
    /// A manager over the given drivers; the first driver that answers a question wins.
    explicit CodecManager(std::vector<std::unique_ptr<CodecDriver>> drivers);

    /// The process's manager over the standard driver table (CodecDrivers.h).
    static CodecManager& System();

    /// Suggests, for the compressed or PCM record source, a format it converts to and from into
    /// destination, whose fields named by flags (SuggestKeepTag etc.) the caller has preset and
    /// the suggestion keeps. destination must hold the whole answer (18 bytes for PCM); a
    /// suggestion that does not fit is NotPossible.
    CodecResult SuggestFormat(std::span<const uint8_t> source, std::span<uint8_t> destination,
                              uint32_t flags) const;

    /// Ok when a stream from source to destination could be opened; opens nothing.
    CodecResult QueryStream(std::span<const uint8_t> source,
                            std::span<const uint8_t> destination) const;

    /// Opens a stream from source to destination.
    CodecResult OpenStream(std::span<const uint8_t> source, std::span<const uint8_t> destination,
                           std::unique_ptr<CodecStream>& stream) const;

    /// The largest format record, 18 + cbSize, of all drivers.
    CodecResult MaxFormatSize(uint32_t& size) const;

    /// Display name of a format tag, e.g. "IMA ADPCM". NotPossible for a tag no driver has.
    CodecResult TagName(uint16_t tag, std::string& name) const;

    /// Display name of a format, e.g. "44.100 kHz, 4 Bit, Stereo" (the tag's name not included).
    /// BadFormat when no driver of its tag accepts the record.
    CodecResult FormatName(std::span<const uint8_t> format, std::string& name) const;

    /// Frames in one block of a format whose driver says (CodecDriver::FramesPerBlock); 0 when
    /// none does or the record does not parse.
    uint32_t FramesPerBlock(std::span<const uint8_t> format) const;

    /// The formats the drivers offer for a tag, or for every tag when tag is 0, driver by driver.
    std::vector<FormatRecord> Formats(uint16_t tag = 0) const;

    /// Every tag the drivers handle, in table order.
    std::vector<uint16_t> Tags() const;

    /// Registers the host's format chooser; an empty function removes it.
    void SetFormatChooser(FormatChooser chooser);

    /// Runs the chooser, modal, on the caller's (the host's) thread.
    ///
    /// choice: in, when startFromChoice, the format to start from; out, the chosen record, which
    /// must fit. restrictTag: only formats of this tag are offered (0: all). Answers Ok with the
    /// choice written, Cancelled when the user cancelled, NotSupported when no chooser is
    /// registered, NotPossible when the chosen record does not fit into choice.
    CodecResult ChooseFormat(const std::string& title, std::span<uint8_t> choice,
                             bool startFromChoice, uint16_t restrictTag) const;

    /// The driver whose Tags() holds tag; nullptr when none.
    const CodecDriver* DriverForTag(uint16_t tag) const;

private:
    std::vector<std::unique_ptr<CodecDriver>> drivers_;
    mutable std::mutex chooserLock_;
    FormatChooser chooser_;
};

}  // namespace kora486
