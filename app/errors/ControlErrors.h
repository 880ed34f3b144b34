#pragma once

#include <optional>

#include "app/messages/MessageBoxes.h"

namespace sonvale {

/// The message box for an error code of the control: a method's result or the code a stop event
/// carries. None for the codes that need no word to the user (success, a cancelled format
/// chooser); a code the program has no text for is named by its number, with a warning icon.
std::optional<Message> ControlErrorMessage(int code);

/// Shows ControlErrorMessage(code) through `boxes`, if there is one.
void ShowControlError(MessageBoxes& boxes, int code);

}  // namespace sonvale
