#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/messages/MessageBoxes.h"
#include "app/settings/SettingsStore.h"

namespace sonvale::testing {

/// Answers each message box with its default button and keeps what it showed.
class RecordedMessages final : public MessageBoxes {
public:
    MessageAnswer Show(const Message& message) override {
        shown.push_back(message);
        return message.Default;
    }
    std::vector<Message> shown;
};

/// Keeps each AcmFormat the settings store gives the control.
class RecordedControl final : public SettingsControl {
public:
    void PutAcmFormat(const std::vector<uint8_t>& format) override { acmFormats.push_back(format); }
    std::vector<std::vector<uint8_t>> acmFormats;
};

}  // namespace sonvale::testing
