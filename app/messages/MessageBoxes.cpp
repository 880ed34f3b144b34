/*
 * Prints each message and answers with its default, so a run without a user never waits.
 */
#include "app/messages/MessageBoxes.h"

#include <ostream>

namespace sonvale {

MessageAnswer StreamMessageBoxes::Show(const Message& message) {
    out_ << message.Caption << ": " << message.Text << std::endl;
    return message.Default;
}

}  // namespace sonvale
