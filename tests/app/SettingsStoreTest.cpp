/*
 * Tests how settings are read from and written to a per-user registry key, in a temporary registry
 * of the fixture's own that is kept in a hive file inside a folder. Small helpers build raw value
 * bytes (little-endian DWORDs and doubles, NUL-terminated strings, counting patterns), write them
 * straight into the settings key and list the key back. This lets each test check what
 * LoadSettings accepts and what SaveSettings writes, down to registry types and bytes. The fixture
 * also holds a recorded control, which notes the ACM formats it is given, and recorded messages,
 * which collect the message boxes shown. The tests cover defaults on a first run, fallback for
 * each value on a bad type, size or range, round trips, the separately saved window place, and
 * saves that fail.
 */
#include "app/settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/TempRegistry.h"

namespace sonvale {
namespace {

using namespace kora486;
using kora486::testing::ReadAll;
using kora486::testing::TempRegistry;
using sonvale::testing::RecordedControl;
using sonvale::testing::RecordedMessages;

using Bytes = std::vector<uint8_t>;

// Two devices of each kind, so indices 0 and 1 can load and 2 is past the count.
constexpr DeviceCounts TwoDevicesEach{2, 2};
// The window-place cases treat Top 767 as on this screen and Top 768 or Left 1024 as off it.
constexpr ScreenRect Screen{0, 0, 1024, 768};

// Lowest byte first, as REG_DWORD data is laid out; e.g. 22050 (0x5622) gives 0x22, 0x56, 0, 0.
Bytes DwordBytes(uint32_t number) {
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
}

// bit_cast keeps the exact bit pattern, and the loop emits it lowest byte first, which is the
// 8-byte layout the double settings use as REG_BINARY.
Bytes DoubleBytes(double number) {
    const auto bits = std::bit_cast<uint64_t>(number);
    Bytes bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

// Byte i holds i + 1, so a shifted, cut or padded copy shows in a comparison; past index 254 the
// values wrap to 0 and count up again.
Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    return bytes;
}

// The terminating NUL is appended the way string registry data carries it, so "22050" gives six
// bytes.
Bytes Text(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Zero-fills up to size, e.g. 30 counting bytes become the 32-byte MP3Format a load is expected to
// give.
Bytes PaddedTo(Bytes bytes, size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// One value as the key holds it; the defaulted == lets whole listings of the key be compared, and
// operator<< prints the bytes in decimal for gtest failures.
struct StoredValue {
    std::string name;
    uint32_t type = REG_NONE;
    Bytes data;
    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

std::ostream& operator<<(std::ostream& out, const StoredValue& value) {
    out << value.name << " type " << value.type << " [";
    for (const uint8_t byte : value.data) {
        out << ' ' << int{byte};
    }
    return out << " ]";
}

// Puts values into the settings key the way another program (or a hand edit) would.
void Store(const std::vector<StoredValue>& values) {
    // Creating the key also creates the path above it, so this works on an empty registry; an
    // ASSERT here returns only from this helper.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const StoredValue& value : values) {
        ASSERT_EQ(RegSetValueEx(key, value.name.c_str(), 0, value.type, value.data.data(),
                                static_cast<uint32_t>(value.data.size())),
                  ERROR_SUCCESS)
            << value.name;
    }
    RegCloseKey(key);
}

StoredValue Dword(std::string name, uint32_t number) {
    return {std::move(name), REG_DWORD, DwordBytes(number)};
}

StoredValue Double(std::string name, double number) {
    return {std::move(name), REG_BINARY, DoubleBytes(number)};
}

StoredValue Binary(std::string name, Bytes bytes) {
    return {std::move(name), REG_BINARY, std::move(bytes)};
}

// Every value of the settings key, in the order they were first written; none when the key is
// missing.
std::vector<StoredValue> StoredValues() {
    std::vector<StoredValue> values;
    HKEY key = nullptr;
    // A missing key yields an empty list, which the failure cases use to mean nothing was written.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    // Values are listed by index until the call reports anything but success.
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t nameSize = sizeof name;
        StoredValue value;
        // The buffer is sized before the call and cut to the byte count returned; nameSize comes
        // back as the name's length without its NUL.
        value.data.resize(4096);
        auto size = static_cast<uint32_t>(value.data.size());
        if (RegEnumValue(key, index, name, &nameSize, nullptr, &value.type, value.data.data(),
                         &size) != ERROR_SUCCESS) {
            break;
        }
        value.name.assign(name, nameSize);
        value.data.resize(size);
        values.push_back(std::move(value));
    }
    RegCloseKey(key);
    return values;
}

void RemoveSettingsKey() {
    // Deleting the whole Software tree removes the settings key; not found is accepted so this
    // also works when nothing was stored yet.
    const LSTATUS status = RegDeleteTree(HKEY_CURRENT_USER, "Software");
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // Cases that need another screen or other device counts pass their own.
    LoadedSettings Load(DeviceCounts devices = TwoDevicesEach, ScreenRect screen = Screen) {
        return LoadSettings(control_, devices, screen);
    }

    TempRegistry registry_;
    RecordedControl control_;
    RecordedMessages messages_;
};

// Besides every default, the control receives a single-zero-byte format, and the registry's folder
// is never created, so loading creates neither a key nor a hive file.
TEST_F(SettingsStoreTest, AFirstRunWithoutTheKeyGetsEveryDefault) {
    const LoadedSettings loaded = Load();
    const AppSettings& s = loaded.Settings;
    EXPECT_TRUE(s.ShowOnStartup);
    EXPECT_EQ(s.SampleRate, 44100);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.BitsPerSample, 16);
    EXPECT_EQ(s.AcmFormat, Bytes{0});
    EXPECT_EQ(s.MP3Format, Bytes(32, 0));
    EXPECT_EQ(s.MP3FormatIndex, 1);
    EXPECT_EQ(s.PreTone, 0.0);
    EXPECT_EQ(s.PostTone, 0.0);
    EXPECT_EQ(s.MaxRecord, 0.0);
    EXPECT_FALSE(s.UseMaxRecord);
    EXPECT_EQ(s.DefaultItem, 0);
    EXPECT_EQ(s.RecordDevice, -1);
    EXPECT_EQ(s.PlayDevice, -1);
    EXPECT_FALSE(s.UseVox);
    EXPECT_FALSE(s.UseInsertMode);
    EXPECT_EQ(s.VoxChannel, 2);
    EXPECT_EQ(s.VoxPauseLevel, -15.0);
    EXPECT_EQ(s.VoxRestartLevel, -10.0);
    EXPECT_EQ(s.VoxPauseTime, 1.0);
    EXPECT_FALSE(s.ReadOnly);
    EXPECT_EQ(loaded.Position, std::nullopt) << "the window stays centred";
    EXPECT_EQ(control_.acmFormats, std::vector<Bytes>{Bytes{0}});
    EXPECT_FALSE(std::filesystem::exists(registry_.Dir())) << "loading writes nothing";
}

// Each case stores values in the key, then loads; what it expects is the defaults with its own
// changes, and the window's place.
TEST_F(SettingsStoreTest, EachValueFallsBackAloneWhenItCannotBeUsed) {
    // Each case names itself for SCOPED_TRACE and gives the values to store, a change applied to a
    // default AppSettings to get the expected result, the expected window place and the screen to
    // load against.
    struct Case {
        const char* what;
        std::vector<StoredValue> stored;
        std::function<void(AppSettings&)> change;
        std::optional<WindowPosition> position = std::nullopt;
        ScreenRect screen = Screen;
    };
    // Used when the stored value must be refused and the default kept.
    const auto same = [](AppSettings&) {};
    // Taken together: integers load only from REG_DWORD; doubles load only from exactly 8 bytes of
    // REG_BINARY; AcmFormat loads from 1 to 512 bytes of a non-string, non-DWORD type; MP3Format
    // is zero-padded to 32 when shorter, is kept at 40 bytes and is refused at 513.
    const std::vector<Case> cases = {
        {"an empty key", {}, same},
        {"SampleRate as a number",
         {Dword("SampleRate", 22050)},
         [](AppSettings& s) { s.SampleRate = 22050; }},
        {"SampleRate as a string", {{"SampleRate", REG_SZ, Text("22050")}}, same},
        {"SampleRate as 4 binary bytes", {Binary("SampleRate", DwordBytes(22050))}, same},
        {"a boolean is any number but 0",
         {Dword("ShowOnStartup", 0), Dword("UseVox", 7), Dword("ReadOnly", 0xFFFFFFFF)},
         [](AppSettings& s) {
             // Any nonzero DWORD reads as true, 7 and all bits set included.
             s.ShowOnStartup = false;
             s.UseVox = true;
             s.ReadOnly = true;
         }},
        {"PreTone of 8 bytes", {Double("PreTone", 2.5)}, [](AppSettings& s) { s.PreTone = 2.5; }},
        {"PreTone of 4 bytes", {Binary("PreTone", DwordBytes(0x40200000))}, same},
        {"PreTone of 9 bytes", {Binary("PreTone", PaddedTo(DoubleBytes(2.5), 9))}, same},
        {"MaxRecord as a number", {Dword("MaxRecord", 300)}, same},
        {"VoxPauseLevel of 8 bytes of another type",
         {{"VoxPauseLevel", 0, DoubleBytes(-3.0)}},
         same},
        {"AcmFormat of 20 bytes",
         {Binary("AcmFormat", Counting(20))},
         [](AppSettings& s) { s.AcmFormat = Counting(20); }},
        {"AcmFormat of 512 bytes",
         {Binary("AcmFormat", Counting(512))},
         [](AppSettings& s) { s.AcmFormat = Counting(512); }},
        {"AcmFormat of 600 bytes", {Binary("AcmFormat", Counting(600))}, same},
        {"AcmFormat of no bytes", {Binary("AcmFormat", {})}, same},
        {"AcmFormat as a string", {{"AcmFormat", REG_SZ, Text("\x31\x02")}}, same},
        {"AcmFormat as an expandable string", {{"AcmFormat", REG_EXPAND_SZ, Text("%A%")}}, same},
        {"AcmFormat as a number", {Dword("AcmFormat", 0x0155)}, same},
        {"AcmFormat of another type keeps its bytes",
         {{"AcmFormat", REG_NONE, Counting(3)}},
         [](AppSettings& s) { s.AcmFormat = Counting(3); }},
        {"MP3Format of 30 bytes",
         {Binary("MP3Format", Counting(30))},
         [](AppSettings& s) { s.MP3Format = PaddedTo(Counting(30), 32); }},
        {"MP3Format of 40 bytes",
         {Binary("MP3Format", Counting(40))},
         [](AppSettings& s) { s.MP3Format = Counting(40); }},
        {"MP3Format as a string", {{"MP3Format", REG_SZ, Text("mp3")}}, same},
        {"MP3Format of 513 bytes", {Binary("MP3Format", Counting(513))}, same},
        {"RecordDevice below the count",
         {Dword("RecordDevice", 1), Dword("PlayDevice", 0)},
         [](AppSettings& s) {
             // A device index loads only below the count of two, or as the -1 default; each device
             // falls back on its own, so a refused PlayDevice leaves RecordDevice loaded.
             s.RecordDevice = 1;
             s.PlayDevice = 0;
         }},
        {"RecordDevice past the count", {Dword("RecordDevice", 3)}, same},
        {"RecordDevice at the count", {Dword("RecordDevice", 2)}, same},
        {"PlayDevice at the count",
         {Dword("PlayDevice", 2), Dword("RecordDevice", 1)},
         [](AppSettings& s) { s.RecordDevice = 1; }},
        {"a negative device other than -1",
         {Dword("RecordDevice", static_cast<uint32_t>(-5)),
          Dword("PlayDevice", static_cast<uint32_t>(-2))},
         same},
        {"no range test on other numbers",
         {Dword("DefaultItem", 9), Dword("VoxChannel", static_cast<uint32_t>(-1)),
          Dword("MP3FormatIndex", 0), Dword("SampleRate", 0)},
         [](AppSettings& s) {
             // Only the devices and the window place are range-checked, so a rate of 0 and a
             // channel of -1 load as stored.
             s.DefaultItem = 9;
             s.VoxChannel = -1;
             s.MP3FormatIndex = 0;
             s.SampleRate = 0;
         }},
        {"a wrong value leaves the next one read",
         {{"Channels", REG_SZ, Text("1")}, Dword("BitsPerSample", 8)},
         [](AppSettings& s) { s.BitsPerSample = 8; }},
        {"Top and Left on the screen",
         {Dword("Top", 767), Dword("Left", 0)},
         same,
         WindowPosition{767, 0}},
        {"Top past the screen", {Dword("Top", 768), Dword("Left", 10)}, same},
        {"Left past the screen", {Dword("Top", 10), Dword("Left", 1024)}, same},
        {"Top above the screen",
         {Dword("Top", static_cast<uint32_t>(-20)), Dword("Left", 10)},
         same},
        {"Top without Left", {Dword("Top", 10)}, same},
        {"Left as a string", {Dword("Top", 10), {"Left", REG_SZ, Text("10")}}, same},
        {"a screen left of the origin",
         {Dword("Top", 100), Dword("Left", static_cast<uint32_t>(-1000))},
         same,
         WindowPosition{100, -1000},
         ScreenRect{-1920, 0, 3840, 1080}},
    };
    // Top and Left load only as a pair of DWORDs that lie on the given screen; a screen starting
    // left of the origin lets Left -1000 stand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the key first keeps one case's values out of the next; clearing acmFormats lets
        // the check below see only this load's call.
        RemoveSettingsKey();
        Store(c.stored);
        control_.acmFormats.clear();

        AppSettings expected;
        c.change(expected);
        const LoadedSettings loaded = Load(TwoDevicesEach, c.screen);
        EXPECT_EQ(loaded.Settings, expected);
        // Checked on their own so a mismatch in either byte vector names the field.
        EXPECT_EQ(loaded.Settings.AcmFormat, expected.AcmFormat);
        EXPECT_EQ(loaded.Settings.MP3Format, expected.MP3Format);
        EXPECT_EQ(loaded.Position, c.position);
        // Even when AcmFormat loads from the key, the control is handed the default single zero
        // byte.
        EXPECT_EQ(control_.acmFormats, std::vector<Bytes>{Bytes{0}})
            << "the control gets the default format, not the loaded one";
    }
}

// Every field away from its default, so that a value written or read in the wrong place shows.
AppSettings EveryFieldChanged() {
    AppSettings s;
    s.ShowOnStartup = false;
    s.SampleRate = 22050;
    s.Channels = 1;
    s.BitsPerSample = 100;
    // Counting patterns of two lengths keep both formats apart from each other and from their
    // defaults.
    s.AcmFormat = Counting(50);
    s.MP3Format = Counting(32);
    s.MP3FormatIndex = 12;
    s.PreTone = 0.5;
    s.PostTone = 1.25;
    s.MaxRecord = 3600.0;
    s.UseMaxRecord = true;
    s.DefaultItem = 3;
    s.RecordDevice = 1;
    s.PlayDevice = 0;
    s.UseVox = true;
    s.UseInsertMode = true;
    s.VoxChannel = 0;
    s.VoxPauseLevel = -30.5;
    s.VoxRestartLevel = -20.0;
    s.VoxPauseTime = 0.25;
    s.ReadOnly = true;
    return s;
}

// A save writes 21 values in a fixed order: booleans and integers as DWORD, with booleans as 0 or
// 1, fractional fields as 8-byte REG_BINARY, and the two formats as binary near the end.
TEST_F(SettingsStoreTest, SavedSettingsLoadBackAsTheyWereWithTheirRegistryTypes) {
    const AppSettings saved = EveryFieldChanged();
    ASSERT_EQ(SaveSettings(saved, messages_), SaveOutcome::Saved);
    EXPECT_TRUE(messages_.shown.empty());

    const std::vector<StoredValue> expected = {
        Dword("ShowOnStartup", 0),
        Dword("SampleRate", 22050),
        Dword("Channels", 1),
        Dword("BitsPerSample", 100),
        Double("PreTone", 0.5),
        Double("PostTone", 1.25),
        Double("MaxRecord", 3600.0),
        Dword("UseMaxRecord", 1),
        Dword("DefaultItem", 3),
        Dword("RecordDevice", 1),
        Dword("PlayDevice", 0),
        Dword("UseVox", 1),
        Dword("UseInsertMode", 1),
        Dword("VoxChannel", 0),
        Double("VoxPauseLevel", -30.5),
        Double("VoxRestartLevel", -20.0),
        Double("VoxPauseTime", 0.25),
        Dword("ReadOnly", 1),
        Binary("AcmFormat", Counting(50)),
        Binary("MP3Format", Counting(32)),
        Dword("MP3FormatIndex", 12),
    };
    EXPECT_EQ(StoredValues(), expected);

    // The hive file itself, as the registry keeps it.
    const Bytes hive = ReadAll(registry_.HivePath());
    const std::string text(hive.begin(), hive.end());
    // The hive file is text, so exact lines show types and bytes: SampleRate 22050 as dword
    // 00005622 and PreTone 0.5 as its little-endian double bytes.
    for (const char* line : {
             "[HKEY_CURRENT_USER\\Software\\Tolvenmark\\Sonvale]\n",
             "\"SampleRate\"=dword:00005622\n",
             "\"UseVox\"=dword:00000001\n",
             "\"PreTone\"=hex:00,00,00,00,00,00,e0,3f\n",
             "\"VoxPauseLevel\"=hex:00,00,00,00,00,80,3e,c0\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    }

    const LoadedSettings loaded = Load();
    EXPECT_EQ(loaded.Settings, saved);
    EXPECT_EQ(loaded.Position, std::nullopt) << "saving the settings keeps no window place";

    // A second save rewrites the same values in place.
    AppSettings changed = saved;
    changed.SampleRate = 8000;
    changed.AcmFormat = {7};
    ASSERT_EQ(SaveSettings(changed, messages_), SaveOutcome::Saved);
    // The count stays 21, so the second save adds no duplicates, and the shorter AcmFormat {7}
    // fully replaces the 50 bytes before it.
    EXPECT_EQ(StoredValues().size(), expected.size());
    EXPECT_EQ(Load().Settings, changed);
}

TEST_F(SettingsStoreTest, NegativeNumbersAndDefaultDevicesRoundTrip) {
    AppSettings saved;
    saved.MaxRecord = 1e-3;
    ASSERT_EQ(SaveSettings(saved, messages_), SaveOutcome::Saved);
    const std::vector<StoredValue> values = StoredValues();
    ASSERT_EQ(values.size(), 21u);
    // The -1 defaults are stored as DWORDs with all bits set, at positions 9 and 10 of the save
    // order.
    EXPECT_EQ(values[9], Dword("RecordDevice", 0xFFFFFFFF));
    EXPECT_EQ(values[10], Dword("PlayDevice", 0xFFFFFFFF));
    EXPECT_EQ(values[0], Dword("ShowOnStartup", 1));
    // With no devices at all, -1 still loads, since it is not checked against the count.
    EXPECT_EQ(Load(DeviceCounts{0, 0}).Settings, saved) << "-1 stands with no devices at all";
}

TEST_F(SettingsStoreTest, TheWindowPlaceIsSavedApartAndLoadsBack) {
    Store({Dword("SampleRate", 8000)});
    // The place is written through its own call and appended after the values already there,
    // leaving SampleRate untouched.
    EXPECT_EQ(SaveWindowPosition(WindowPosition{120, 300}), ERROR_SUCCESS);
    const std::vector<StoredValue> expected = {Dword("SampleRate", 8000), Dword("Top", 120),
                                               Dword("Left", 300)};
    EXPECT_EQ(StoredValues(), expected);
    EXPECT_EQ(Load().Position, (WindowPosition{120, 300}));
    // On a screen 300 wide, Left 300 is off the screen, so the stored place is ignored.
    EXPECT_EQ(Load(TwoDevicesEach, ScreenRect{0, 0, 300, 768}).Position, std::nullopt)
        << "a smaller screen now";

    // SaveSettings rewrites its own values only; Top and Left survive it.
    ASSERT_EQ(SaveSettings(AppSettings{}, messages_), SaveOutcome::Saved);
    EXPECT_EQ(Load().Position, (WindowPosition{120, 300})) << "saving settings leaves it";
}

// Makes the registry's folder or hive file read-only for the life of the object.
class ReadOnly {
public:
    // The old permission bits are kept (07777 masks off the file type) and put back by the
    // destructor; EXPECT is used because gtest's ASSERT cannot be used in a constructor.
    explicit ReadOnly(std::string path, mode_t mode) : path_(std::move(path)) {
        struct stat info;
        EXPECT_EQ(::stat(path_.c_str(), &info), 0) << path_;
        mode_ = info.st_mode & 07777;
        EXPECT_EQ(::chmod(path_.c_str(), mode), 0) << path_;
    }
    ~ReadOnly() { ::chmod(path_.c_str(), mode_); }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

private:
    std::string path_;
    // Restored when stat fails and no mode was read.
    mode_t mode_ = 0700;
};

// All values, the window place included, still load when the hive file is 0444.
TEST_F(SettingsStoreTest, AReadOnlyHiveStillLoads) {
    Store({Dword("SampleRate", 8000), Dword("RecordDevice", 1), Dword("Top", 5), Dword("Left", 6)});
    const ReadOnly hive(registry_.HivePath(), 0444);
    const LoadedSettings loaded = Load();
    EXPECT_EQ(loaded.Settings.SampleRate, 8000);
    EXPECT_EQ(loaded.Settings.RecordDevice, 1);
    EXPECT_EQ(loaded.Position, (WindowPosition{5, 6}));
}

// Each case makes saving fail its own way; SaveSettings says so once, keeps what it wrote
// before the failure and writes nothing after it.
TEST_F(SettingsStoreTest, AFailedSaveSaysSoAndKeepsWhatWasWritten) {
    // cannotSave is expected when the key cannot be opened, cannotSaveAll when it opened but a
    // write failed.
    const Message cannotSave{"Sonvale Error", "Cannot save settings in registry",
                             MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok};
    const Message cannotSaveAll{"Sonvale Error", "Cannot save all settings in registry",
                                MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok};
    std::vector<StoredValue> beforeAcmFormat;
    {
        // What a save of these settings writes before AcmFormat.
        TempRegistry scratch;
        // Saving into a scratch registry of its own, then dropping the last three values
        // (AcmFormat, MP3Format, MP3FormatIndex), gives exactly what precedes AcmFormat.
        AppSettings settings = EveryFieldChanged();
        ASSERT_EQ(SaveSettings(settings, messages_), SaveOutcome::Saved);
        beforeAcmFormat = StoredValues();
        beforeAcmFormat.resize(beforeAcmFormat.size() - 3);
    }
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> change;
        // Prepares the registry; answers what makes it read-only (none for nothing).
        std::function<std::unique_ptr<ReadOnly>(TempRegistry&)> prepare;
        SaveOutcome outcome;
        Message message;
        std::vector<StoredValue> after;  // the key's values after the save
    };
    const auto nothing = [](AppSettings&) {};
    const std::vector<Case> cases = {
        {"a read-only folder without the key",
         nothing,
         [](TempRegistry& registry) {
             // With the folder made 0555 and no hive file in it, the key cannot be created at all.
             std::filesystem::create_directories(registry.Dir());
             return std::make_unique<ReadOnly>(registry.Dir(), 0555);
         },
         SaveOutcome::KeyNotOpened,
         cannotSave,
         {}},
        {"a read-only hive without the key",
         nothing,
         [](TempRegistry& registry) {
             // Another key makes the hive file exist without the settings key; once the file is
             // 0444, creating the key fails.
             HKEY other = nullptr;
             RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &other, nullptr);
             RegCloseKey(other);
             return std::make_unique<ReadOnly>(registry.HivePath(), 0444);
         },
         SaveOutcome::KeyNotOpened,
         cannotSave,
         {}},
        {"a read-only hive with the key",
         nothing,
         [](TempRegistry& registry) {
             // With the key present, opening succeeds and the first write fails, so only the value
             // stored here remains.
             Store({Dword("SampleRate", 8000)});
             return std::make_unique<ReadOnly>(registry.HivePath(), 0444);
         },
         SaveOutcome::Incomplete,
         cannotSaveAll,
         {Dword("SampleRate", 8000)}},
        {"a hive file that does not parse",
         nothing,
         [](TempRegistry& registry) {
             std::filesystem::create_directories(registry.Dir());
             // A hive that does not parse stops the open, and the check below asserts the file is
             // left unchanged.
             kora486::testing::WriteAll(registry.HivePath(), Text("not a hive"));
             return std::unique_ptr<ReadOnly>();
         },
         SaveOutcome::KeyNotOpened,
         cannotSave,
         {}},
        {"an AcmFormat too long to load back",
         [](AppSettings& s) { s.AcmFormat = Counting(MaxFormatBytes + 1); },
         [](TempRegistry&) { return std::unique_ptr<ReadOnly>(); }, SaveOutcome::Incomplete,
         cannotSaveAll, beforeAcmFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh registry for each case; clearing messages lets exactly one message be expected.
        TempRegistry registry;
        messages_.shown.clear();
        const std::unique_ptr<ReadOnly> readOnly = c.prepare(registry);
        const Bytes hiveBefore = ReadAll(registry.HivePath());

        AppSettings settings = EveryFieldChanged();
        c.change(settings);
        EXPECT_EQ(SaveSettings(settings, messages_), c.outcome);
        EXPECT_EQ(messages_.shown, std::vector<Message>{c.message});
        EXPECT_EQ(StoredValues(), c.after);
        // When writes are blocked or the key never opened, the hive file must be byte-for-byte
        // what it was.
        if (readOnly || c.outcome == SaveOutcome::KeyNotOpened) {
            EXPECT_EQ(ReadAll(registry.HivePath()), hiveBefore);
        }
        if (readOnly) {
            // SaveWindowPosition reports the failure only through its status, adding no message.
            EXPECT_NE(SaveWindowPosition(WindowPosition{1, 2}), ERROR_SUCCESS)
                << "the window place fails too, silently";
        }
    }
}

}  // namespace
}  // namespace sonvale
