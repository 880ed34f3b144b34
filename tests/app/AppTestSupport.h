#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/messages/MessageBoxes.h"
#include "app/settings/SettingsStore.h"

namespace sonvale::testing {

/// Keeps each message box it is shown and answers it from `answers`, first to last, then with
/// its default button.
class RecordedMessages final : public MessageBoxes {
public:
    MessageAnswer Show(const Message& message) override {
        shown.push_back(message);
        if (answers.empty()) {
            return message.Default;
        }
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Message> shown;
    std::deque<MessageAnswer> answers;
};

/// Keeps each AcmFormat the settings store gives the control.
class RecordedControl final : public SettingsControl {
public:
    void PutAcmFormat(const std::vector<uint8_t>& format) override { acmFormats.push_back(format); }
    std::vector<std::vector<uint8_t>> acmFormats;
};

}  // namespace sonvale::testing
