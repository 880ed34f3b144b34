/*
 * Fronts the driver table for the rest of the system: each call parses the raw format records it
 * gets and asks the drivers in table order, taking the first that accepts. A stream gets its
 * driver by Query and a converter from that driver's Open, wrapped in a CodecStream. Names, block
 * frames and format lists come from the first driver that lists a tag. The format chooser is the
 * only mutable state, guarded by chooserLock_.
 */
#include "codecs/CodecManager.h"

#include <algorithm>

#include "codecs/CodecDrivers.h"
#include "platform/files/LittleEndian.h"

namespace kora486 {

namespace {

// Parses a record and refuses one without channels, rate, block align or byte rate: no driver
// can convert such a format, and sizes worked out from it would divide by zero.
CodecResult ParseUsable(std::span<const uint8_t> bytes, FormatRecord& record) {
    // A record that does not parse is a bad argument; one that parses but lacks the basic fields
    // is a bad format.
    if (!FormatRecord::Parse(bytes, record)) {
        return CodecResult::InvalidParameter;
    }
    return record.HasBasicFields() ? CodecResult::Ok : CodecResult::BadFormat;
}

// Parses the two records of a stream and finds the first driver that converts between them.
CodecResult FindStreamDriver(const std::vector<std::unique_ptr<CodecDriver>>& drivers,
                             std::span<const uint8_t> source, std::span<const uint8_t> destination,
                             FormatRecord& from, FormatRecord& to, const CodecDriver*& driver) {
    if (const CodecResult result = ParseUsable(source, from); result != CodecResult::Ok) {
        return result;
    }
    if (const CodecResult result = ParseUsable(destination, to); result != CodecResult::Ok) {
        return result;
    }
    // The first driver whose Query answers Ok wins, so table order settles any overlap; driver is
    // left untouched on failure.
    for (const auto& candidate : drivers) {
        if (candidate->Query(from, to) == CodecResult::Ok) {
            driver = candidate.get();
            return CodecResult::Ok;
        }
    }
    return CodecResult::NotPossible;
}

}  // namespace

CodecManager::CodecManager(std::vector<std::unique_ptr<CodecDriver>> drivers)
    : drivers_(std::move(drivers)) {}

CodecManager& CodecManager::System() {
    // Built on the first call only; a function-local static is initialised once even when threads
    // race to reach it.
    static CodecManager manager(MakeCodecDrivers());
    return manager;
}

CodecResult CodecManager::SuggestFormat(std::span<const uint8_t> source,
                                        std::span<uint8_t> destination, uint32_t flags) const {
    if ((flags & ~SuggestKnownFlags) != 0) {
        return CodecResult::InvalidFlag;
    }
    FormatRecord record;
    if (const CodecResult result = ParseUsable(source, record); result != CodecResult::Ok) {
        return result;
    }
    // The preset fields sit where the record keeps them; a field asked for must be there.
    SuggestRequest request;
    // Offsets follow the WAVEFORMATEX layout: the tag at 0, channels at 2, rate at 4 and bits per
    // sample at 14, so keeping the bits needs at least 16 bytes of destination.
    const auto preset = [&](uint32_t flag, size_t offset, size_t width) -> bool {
        return (flags & flag) == 0 || destination.size() >= offset + width;
    };
    if (!preset(SuggestKeepTag, 0, 2) || !preset(SuggestKeepChannels, 2, 2) ||
        !preset(SuggestKeepSampleRate, 4, 4) || !preset(SuggestKeepBitsPerSample, 14, 2)) {
        return CodecResult::InvalidParameter;
    }
    if ((flags & SuggestKeepTag) != 0) {
        request.formatTag = ReadLe16(&destination[0]);
    }
    if ((flags & SuggestKeepChannels) != 0) {
        request.channels = ReadLe16(&destination[2]);
    }
    if ((flags & SuggestKeepSampleRate) != 0) {
        request.samplesPerSec = ReadLe32(&destination[4]);
    }
    if ((flags & SuggestKeepBitsPerSample) != 0) {
        request.bitsPerSample = ReadLe16(&destination[14]);
    }
    // Only the first driver that suggests counts: when its record is too large the answer is
    // NotPossible, and later drivers are not asked.
    for (const auto& driver : drivers_) {
        FormatRecord suggestion;
        if (driver->Suggest(record, request, suggestion) != CodecResult::Ok) {
            continue;
        }
        if (suggestion.Size() > destination.size()) {
            return CodecResult::NotPossible;
        }
        // Bytes beyond the suggestion's size keep whatever the caller had there.
        const std::vector<uint8_t> bytes = suggestion.Bytes();
        std::copy(bytes.begin(), bytes.end(), destination.begin());
        return CodecResult::Ok;
    }
    return CodecResult::NotPossible;
}

CodecResult CodecManager::QueryStream(std::span<const uint8_t> source,
                                      std::span<const uint8_t> destination) const {
    FormatRecord from;
    FormatRecord to;
    const CodecDriver* driver = nullptr;
    return FindStreamDriver(drivers_, source, destination, from, to, driver);
}

CodecResult CodecManager::OpenStream(std::span<const uint8_t> source,
                                     std::span<const uint8_t> destination,
                                     std::unique_ptr<CodecStream>& stream) const {
    FormatRecord from;
    FormatRecord to;
    const CodecDriver* driver = nullptr;
    if (const CodecResult result =
            FindStreamDriver(drivers_, source, destination, from, to, driver);
        result != CodecResult::Ok) {
        return result;
    }
    std::unique_ptr<CodecConverter> converter;
    if (const CodecResult result = driver->Open(from, to, converter); result != CodecResult::Ok) {
        return result;
    }
    // stream is set only here, after every step has succeeded; on any failure it is left as it
    // was.
    stream = std::make_unique<CodecStream>(std::move(from), std::move(to), std::move(converter));
    return CodecResult::Ok;
}

CodecResult CodecManager::MaxFormatSize(uint32_t& size) const {
    // Starting at the plain header size keeps the answer at least that large, even when no driver
    // reports more.
    size = WaveFormatExSize;
    for (const auto& driver : drivers_) {
        size = std::max(size, driver->MaxFormatSize());
    }
    return CodecResult::Ok;
}

CodecResult CodecManager::TagName(uint16_t tag, std::string& name) const {
    // The first driver that lists the tag answers, the same rule that FormatName and
    // FramesPerBlock use.
    const CodecDriver* driver = DriverForTag(tag);
    if (driver == nullptr) {
        return CodecResult::NotPossible;
    }
    name = driver->TagName(tag);
    return CodecResult::Ok;
}

CodecResult CodecManager::FormatName(std::span<const uint8_t> format, std::string& name) const {
    FormatRecord record;
    if (const CodecResult result = ParseUsable(format, record); result != CodecResult::Ok) {
        return result;
    }
    const CodecDriver* driver = DriverForTag(record.header.formatTag);
    // A record with a known tag but fields the driver refuses gets BadFormat, not a name.
    if (driver == nullptr || driver->CheckFormat(record) != CodecResult::Ok) {
        return CodecResult::BadFormat;
    }
    name = driver->FormatName(record);
    return CodecResult::Ok;
}

uint32_t CodecManager::FramesPerBlock(std::span<const uint8_t> format) const {
    FormatRecord record;
    // Every failure, whether an unparsable record or an unknown tag, folds into 0, the same value
    // a driver gives when its blocks have no fixed frame count.
    if (ParseUsable(format, record) != CodecResult::Ok) {
        return 0;
    }
    const CodecDriver* driver = DriverForTag(record.header.formatTag);
    return driver == nullptr ? 0 : driver->FramesPerBlock(record);
}

std::vector<FormatRecord> CodecManager::Formats(uint16_t tag) const {
    std::vector<FormatRecord> formats;
    for (const auto& driver : drivers_) {
        for (const uint16_t own : driver->Tags()) {
            // Tag 0 asks for every format; a tag listed by two drivers yields both drivers'
            // formats, in table order.
            if (tag == 0 || tag == own) {
                std::vector<FormatRecord> more = driver->Formats(own);
                formats.insert(formats.end(), std::make_move_iterator(more.begin()),
                               std::make_move_iterator(more.end()));
            }
        }
    }
    return formats;
}

std::vector<uint16_t> CodecManager::Tags() const {
    std::vector<uint16_t> tags;
    for (const auto& driver : drivers_) {
        for (const uint16_t tag : driver->Tags()) {
            // The linear search keeps first-seen order and drops tags that several drivers list.
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
                tags.push_back(tag);
            }
        }
    }
    return tags;
}

void CodecManager::SetFormatChooser(FormatChooser chooser) {
    std::lock_guard lock(chooserLock_);
    // Locked because ChooseFormat may copy the chooser on another thread.
    chooser_ = std::move(chooser);
}

CodecResult CodecManager::ChooseFormat(const std::string& title, std::span<uint8_t> choice,
                                       bool startFromChoice, uint16_t restrictTag) const {
    FormatChooser chooser;
    {
        std::lock_guard lock(chooserLock_);
        // Copying under the lock lets the call below run unlocked; a chooser replaced meanwhile
        // does not affect this run.
        chooser = chooser_;
    }
    if (!chooser) {
        return CodecResult::NotSupported;
    }
    FormatChooserRequest request;
    request.title = title;
    request.restrictTag = restrictTag;
    request.offered = Formats(restrictTag);
    if (startFromChoice) {
        FormatRecord initial;
        // Plain Parse, not ParseUsable: a starting record without the basic fields is still
        // offered, and one that does not parse is simply not used as the start.
        if (FormatRecord::Parse(choice, initial)) {
            request.initial = std::move(initial);
        }
    }
    // The chooser is modal and may take as long as the user likes: no lock is held meanwhile.
    const FormatChooserAnswer answer = chooser(request);
    if (!answer) {
        return CodecResult::Cancelled;
    }
    if (answer->Size() > choice.size()) {
        return CodecResult::NotPossible;
    }
    const std::vector<uint8_t> bytes = answer->Bytes();
    // The record is copied and the rest of choice is zeroed, so no stale bytes follow it: 20 bytes
    // into a 50-byte buffer leave 30 zeros.
    std::fill(std::copy(bytes.begin(), bytes.end(), choice.begin()), choice.end(), uint8_t{0});
    return CodecResult::Ok;
}

const CodecDriver* CodecManager::DriverForTag(uint16_t tag) const {
    for (const auto& driver : drivers_) {
        const auto tags = driver->Tags();
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
            return driver.get();
        }
    }
    return nullptr;
}

}  // namespace kora486
