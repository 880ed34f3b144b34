/*
 * Loads AppSettings from the settings registry key and saves them back, one named value per field.
 * Loading starts from the defaults and overwrites a field only when its value reads with the right
 * type and size, then bounds the device numbers and the window corner. Saving writes through
 * ValueWriter, which stops at the first failure, and reports any failure in a message box. The
 * window corner is written separately by SaveWindowPosition and read back by LoadSettings.
 */
#include "app/settings/SettingsStore.h"

#include <string>

#include "app/settings/RegistryValues.h"

namespace sonvale {

using namespace kora486;

namespace {

// Stored as a DWORD, so any nonzero value reads as true.
void Read(HKEY key, const char* name, bool& field) {
    if (const auto value = ReadDword(key, name)) {
        field = *value != 0;
    }
}

void Read(HKEY key, const char* name, int32_t& field) {
    if (const auto value = ReadDword(key, name)) {
        field = *value;
    }
}

void Read(HKEY key, const char* name, double& field) {
    if (const auto value = ReadDouble(key, name)) {
        field = *value;
    }
}

// Any number the control would refuse or fail on goes back to the default device, so that a
// stale or mistyped value never keeps recording or playback from starting.
int32_t DeviceOrDefault(int32_t device, int32_t count) {
    // Example with a count of 2: -1, 0 and 1 stay, while 2 or -5 become -1.
    return device >= -1 && device < count ? device : -1;
}

// The range is half-open and computed in 64 bits, so start plus length cannot overflow: with Top 0
// and Height 768, 767 is inside and 768 is not.
bool Within(int64_t value, int64_t start, int64_t length) {
    return value >= start && value < start + length;
}

// Writes values in turn until one fails; the rest are then skipped.
class ValueWriter {
public:
    explicit ValueWriter(HKEY key) : key_(key) {}

    // A bool goes out as the DWORD 1 or 0, which the bool Read turns back.
    void Write(const char* name, bool value) { Write(name, int32_t{value ? 1 : 0}); }
    void Write(const char* name, int32_t value) {
        if (status_ == ERROR_SUCCESS) {
            status_ = WriteDword(key_, name, value);
        }
    }
    void Write(const char* name, double value) {
        if (status_ == ERROR_SUCCESS) {
            status_ = WriteDouble(key_, name, value);
        }
    }
    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        if (status_ == ERROR_SUCCESS) {
            // A longer vector could not be read back through the MaxFormatBytes buffer, so it ends
            // the writing as a failure.
            status_ = bytes.size() > MaxFormatBytes ? ERROR_INVALID_PARAMETER
                                                    : WriteBinary(key_, name, bytes);
        }
    }
    LSTATUS Status() const { return status_; }

private:
    HKEY key_;
    LSTATUS status_ = ERROR_SUCCESS;
};

Message SaveError(std::string_view text) {
    return Message{std::string(SaveErrorCaption), std::string(text), MessageIcon::Error,
                   MessageButtons::Ok, MessageAnswer::Ok};
}

}  // namespace

LoadedSettings LoadSettings(SettingsControl& control, const DeviceCounts& devices,
                            const ScreenRect& screen) {
    LoadedSettings loaded;
    AppSettings& s = loaded.Settings;
    // The control gets the default AcmFormat even when the key cannot be opened; the formats read
    // below are not passed to it here.
    control.PutAcmFormat(s.AcmFormat);

    RegistryKeyHandle key;
    if (key.OpenToRead(SettingsKeyPath) != ERROR_SUCCESS) {
        return loaded;
    }
    const HKEY k = key.Get();
    Read(k, "ShowOnStartup", s.ShowOnStartup);
    Read(k, "SampleRate", s.SampleRate);
    Read(k, "Channels", s.Channels);
    Read(k, "BitsPerSample", s.BitsPerSample);
    s.AcmFormat = ReadByteVector(k, "AcmFormat", MinAcmFormatBytes);
    s.MP3Format = ReadByteVector(k, "MP3Format", MinMP3FormatBytes);
    Read(k, "MP3FormatIndex", s.MP3FormatIndex);
    Read(k, "PreTone", s.PreTone);
    Read(k, "PostTone", s.PostTone);
    Read(k, "MaxRecord", s.MaxRecord);
    Read(k, "UseMaxRecord", s.UseMaxRecord);
    Read(k, "DefaultItem", s.DefaultItem);
    Read(k, "RecordDevice", s.RecordDevice);
    // Clamped right after reading, so a stale device number never leaves this function.
    s.RecordDevice = DeviceOrDefault(s.RecordDevice, devices.Record);
    Read(k, "PlayDevice", s.PlayDevice);
    s.PlayDevice = DeviceOrDefault(s.PlayDevice, devices.Playback);
    Read(k, "UseVox", s.UseVox);
    Read(k, "UseInsertMode", s.UseInsertMode);
    Read(k, "VoxChannel", s.VoxChannel);
    Read(k, "VoxPauseLevel", s.VoxPauseLevel);
    Read(k, "VoxRestartLevel", s.VoxRestartLevel);
    Read(k, "VoxPauseTime", s.VoxPauseTime);
    Read(k, "ReadOnly", s.ReadOnly);

    const auto top = ReadDword(k, "Top");
    // Left is read only when Top was; both must be present and their corner on the screen,
    // otherwise the window opens centred.
    const auto left = top ? ReadDword(k, "Left") : std::nullopt;
    if (top && left && Within(*top, screen.Top, screen.Height) &&
        Within(*left, screen.Left, screen.Width)) {
        loaded.Position = WindowPosition{*top, *left};
    }
    return loaded;
}

SaveOutcome SaveSettings(const AppSettings& settings, MessageBoxes& messages) {
    RegistryKeyHandle key;
    if (key.CreateToWrite(SettingsKeyPath) != ERROR_SUCCESS) {
        messages.Show(SaveError(CannotSaveSettingsText));
        return SaveOutcome::KeyNotOpened;
    }
    const AppSettings& s = settings;
    ValueWriter out(key.Get());
    out.Write("ShowOnStartup", s.ShowOnStartup);
    out.Write("SampleRate", s.SampleRate);
    out.Write("Channels", s.Channels);
    out.Write("BitsPerSample", s.BitsPerSample);
    out.Write("PreTone", s.PreTone);
    out.Write("PostTone", s.PostTone);
    out.Write("MaxRecord", s.MaxRecord);
    out.Write("UseMaxRecord", s.UseMaxRecord);
    out.Write("DefaultItem", s.DefaultItem);
    out.Write("RecordDevice", s.RecordDevice);
    out.Write("PlayDevice", s.PlayDevice);
    out.Write("UseVox", s.UseVox);
    out.Write("UseInsertMode", s.UseInsertMode);
    out.Write("VoxChannel", s.VoxChannel);
    out.Write("VoxPauseLevel", s.VoxPauseLevel);
    out.Write("VoxRestartLevel", s.VoxRestartLevel);
    out.Write("VoxPauseTime", s.VoxPauseTime);
    out.Write("ReadOnly", s.ReadOnly);
    // The format vectors come after the numbers, so an earlier failure leaves them unwritten.
    out.Write("AcmFormat", s.AcmFormat);
    out.Write("MP3Format", s.MP3Format);
    out.Write("MP3FormatIndex", s.MP3FormatIndex);
    // One message covers any failed write; the values written before the failure stay written.
    if (out.Status() != ERROR_SUCCESS) {
        messages.Show(SaveError(CannotSaveAllSettingsText));
        return SaveOutcome::Incomplete;
    }
    return SaveOutcome::Saved;
}

LSTATUS SaveWindowPosition(const WindowPosition& position) {
    RegistryKeyHandle key;
    if (const LSTATUS status = key.CreateToWrite(SettingsKeyPath); status != ERROR_SUCCESS) {
        return status;
    }
    // Top is written first; if it fails, Left is not tried.
    if (const LSTATUS status = WriteDword(key.Get(), "Top", position.Top);
        status != ERROR_SUCCESS) {
        return status;
    }
    return WriteDword(key.Get(), "Left", position.Left);
}

}  // namespace sonvale
