/*
 * Adapts a host's C format chooser to the codec manager's FormatChooser hook. For each request it
 * copies the manager's offered formats into byte records and name strings, and points C entries at
 * them. It then calls the host with a buffer sized to the manager's largest format. A refusal, an
 * answer that cannot fit, or bytes that fail to parse all come back as no choice.
 */
#include "surface/HostFormatChooser.h"

#include <string>
#include <vector>

namespace kora486 {

namespace {

// The texts and records the host reads during its call; they live as long as the call.
struct OfferedList {
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> tagNames;
    std::vector<std::string> formatNames;
    std::vector<Kora486OfferedFormat> entries;
};

// Every record and name is stored before the second loop takes pointers into them, so no later
// push_back can move what an entry points at; the list must outlive the host call that reads the
// entries.
void FillOffered(const CodecManager& manager, const std::vector<FormatRecord>& formats,
                 OfferedList& list) {
    list.records.reserve(formats.size());
    list.tagNames.resize(formats.size());
    list.formatNames.resize(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        list.records.push_back(formats[i].Bytes());
        manager.TagName(formats[i].header.formatTag, list.tagNames[i]);
        manager.FormatName(list.records[i], list.formatNames[i]);
    }
    list.entries.reserve(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        list.entries.push_back({list.records[i].data(),
                                static_cast<uint32_t>(list.records[i].size()),
                                list.tagNames[i].c_str(), list.formatNames[i].c_str()});
    }
}

}  // namespace

FormatChooser MakeHostFormatChooser(const CodecManager& manager, Kora486FormatChooser chooser,
                                    void* context) {
    // Without a host chooser the hook is empty.
    if (chooser == nullptr) {
        return {};
    }
    // The manager is captured by reference and must outlive the returned hook; the chooser and
    // context are copied.
    return
        [&manager, chooser, context](const FormatChooserRequest& request) -> FormatChooserAnswer {
            OfferedList offered;
            FillOffered(manager, request.offered, offered);
            const std::vector<uint8_t> initial =
                request.initial ? request.initial->Bytes() : std::vector<uint8_t>{};

            Kora486FormatChooserRequest asked{};
            asked.title = request.title.c_str();
            // With no initial format the host sees a null pointer and a size of 0.
            asked.initialFormat = request.initial ? initial.data() : nullptr;
            asked.initialFormatSize = static_cast<uint32_t>(initial.size());
            asked.restrictTag = request.restrictTag;
            asked.offered = offered.entries.data();
            asked.offeredCount = static_cast<uint32_t>(offered.entries.size());

            uint32_t capacity = 0;
            manager.MaxFormatSize(capacity);
            std::vector<uint8_t> chosen(capacity, 0);
            uint32_t chosenSize = 0;
            // Only a return of 1 is a choice, and a size beyond capacity cannot have fit the
            // buffer.
            if (chooser(context, &asked, chosen.data(), capacity, &chosenSize) != 1 ||
                chosenSize > capacity) {
                return std::nullopt;
            }
            FormatRecord record;
            if (!FormatRecord::Parse(std::span<const uint8_t>(chosen.data(), chosenSize), record)) {
                return std::nullopt;
            }
            return record;
        };
}

}  // namespace kora486
