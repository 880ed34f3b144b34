#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/messages/MessageBoxes.h"
#include "app/settings/AppSettings.h"
#include "platform/registry/Registry.h"

namespace sonvale {

/// The part of the desktop a window may open on, in screen pixels.
struct ScreenRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

/// The main window's top-left corner on the screen.
struct WindowPosition {
    int32_t Top = 0;
    int32_t Left = 0;

    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

/// The control's property that loading the settings writes; the window implements it over its
/// control.
class SettingsControl {
public:
    virtual ~SettingsControl() = default;
    virtual void PutAcmFormat(const std::vector<uint8_t>& format) = 0;
};

struct LoadedSettings {
    AppSettings Settings;
    /// Where the main window opens; none leaves it centred on the screen.
    std::optional<WindowPosition> Position;
};

/// Fills the settings with the defaults, gives the control the default AcmFormat, then takes
/// every value the registry key holds. A value that is missing or not of its field's type and
/// size leaves the default; a device number outside -1 to the count less one becomes -1 (the
/// default device); the saved window place is kept only when its corner lies on the screen.
/// Never fails: a key that cannot be read gives every default.
LoadedSettings LoadSettings(SettingsControl& control, const DeviceCounts& devices,
                            const ScreenRect& screen);

/// How far SaveSettings got.
enum class SaveOutcome {
    Saved,
    /// The key could not be opened or created: nothing was written.
    KeyNotOpened,
    /// A value could not be written: those before it stay written, none after it is tried.
    Incomplete,
};

inline constexpr std::string_view SaveErrorCaption = "Sonvale Error";
inline constexpr std::string_view CannotSaveSettingsText = "Cannot save settings in registry";
inline constexpr std::string_view CannotSaveAllSettingsText =
    "Cannot save all settings in registry";

/// Writes every setting to the registry key, creating it when needed, and says so in a message
/// box when it cannot. A format longer than MaxFormatBytes is not written (it could not be read
/// back) and counts as a failed write.
SaveOutcome SaveSettings(const AppSettings& settings, MessageBoxes& messages);

/// Keeps the main window's place for the next start ("Top", then "Left"). Silent: the answer is
/// the first failure, or ERROR_SUCCESS.
kora486::LSTATUS SaveWindowPosition(const WindowPosition& position);

}  // namespace sonvale
