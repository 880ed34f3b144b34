#pragma once

#include <functional>

#include "app/messages/MessageBoxes.h"
#include "app/settings/AppSettings.h"
#include "kora486/IKora486Ctrl.h"

namespace sonvale {

namespace help {
class HelpWindow;
}

/// What the option dialogs work on: the main window's control and settings, its message boxes,
/// and the few of its commands they call.
struct OptionsContext {
    kora486::IKORA486Ctrl& Ctrl;
    AppSettings& Settings;
    MessageBoxes& Messages;
    /// Shows the words for a control error code (nothing for 0).
    std::function<void(int code)> ShowControlError;
    /// Replaces the current file by a new temporary one in the format of the settings.
    std::function<void()> OpenTemporaryFile;
    /// Gives the control the tones and the time limit of the settings.
    std::function<void()> ApplyToneAndLimitSettings;
    /// Makes the program the desktop's default for WAV files; false when that failed.
    std::function<bool()> MakeDefaultWavProgram;
    /// Where F1 opens the dialogs' help pages; none for no help.
    help::HelpWindow* Help = nullptr;
};

}  // namespace sonvale
