/*
 * Turns the control's error codes into message boxes for the user. Every box is built by Box with
 * the program's title, one OK button and OK as its answer; ShowControlError passes the result on
 * to the MessageBoxes only when there is one, so a caller can hand over any code, success
 * included, without checking it first.
 */
#include "app/errors/ControlErrors.h"

#include <string>
#include <utility>

#include "kora486/ControlCodes.h"

namespace sonvale {
namespace {

// Only the text and the icon differ between messages; title, buttons and answer are the same for
// every code.
Message Box(std::string text, MessageIcon icon) {
    return Message{"Sonvale", std::move(text), icon, MessageButtons::Ok, MessageAnswer::Ok};
}

}  // namespace

std::optional<Message> ControlErrorMessage(int code) {
    using namespace kora486;
    switch (code) {
        // Success and a cancelled chooser share the empty result, so ShowControlError shows
        // nothing for either.
        case ErrNone:
        case ErrChooserCancelled:
            return std::nullopt;
        case ErrDeviceFormat:
            return Box("No device is available to record or play", MessageIcon::Error);
        case ErrFileOpen:
            return Box("The specified file cannot be opened. Please try again", MessageIcon::Error);
        case ErrFileWrite:
            return Box("The specified file could not be written. Check your available disk space",
                       MessageIcon::Error);
        case ErrNotWave:
            return Box("The specified file is not a WAV file", MessageIcon::Error);
        case ErrFormatUnusable:
            return Box(
                "Either Sonvale or your sound card does not support the selected WAVE file "
                "settings. Please use different settings",
                MessageIcon::Error);
        case ErrNoEngine:
            return Box(
                "Windows does not have enough free resources to do this. Try closing some "
                "programs before trying again",
                MessageIcon::Error);
        case ErrWrongState:
            return Box("You cannot do this right now", MessageIcon::Error);
        case ErrRecordWrite:
            return Box("An error occurred whilst recording. Check available disk space",
                       MessageIcon::Error);
        case ErrRecordStart:
            return Box(
                "Could not start recording. Your sound hardware may not be available, or the "
                "hardware or Sonvale may not support the required WAV file format",
                MessageIcon::Error);
        case ErrPlayStart:
            return Box(
                "Could not start playback. Your sound hardware may not be available, or the "
                "hardware or Sonvale may not support the required WAV file format",
                MessageIcon::Error);
        case ErrPlayRead:
            return Box("An error occurred during playback. Check that the file is not corrupt",
                       MessageIcon::Error);
        case ErrOperationFailed:
            return Box("That operation could not be completed", MessageIcon::Error);
        // This is the only code shown with the information icon; the others are errors or
        // warnings.
        case ErrRecordLimit:
            return Box("The recording time limit has been exceeded", MessageIcon::Information);
        case ErrNoAcm:
            return Box("The Windows Audio Compression Manager cannot be accessed",
                       MessageIcon::Error);
        // A format that cannot be described gets the warning icon, as unknown codes do.
        case ErrFormatText:
            return Box("The current ACM format cannot be described", MessageIcon::Warning);
        // The number is written as it is, sign included: 42 gives "Unknown error code 42", -1
        // gives "Unknown error code -1".
        default:
            // Codes without a text of their own (no stored compressed format, a play-only file,
            // any the control adds later) are named by their number.
            return Box("Unknown error code " + std::to_string(code), MessageIcon::Warning);
    }
}

void ShowControlError(MessageBoxes& boxes, int code) {
    // The message is built once and shown only when the code has one.
    if (const auto message = ControlErrorMessage(code)) {
        boxes.Show(*message);
    }
}

}  // namespace sonvale
