/*
 * Drives the Reg* calls against a TempRegistry fixture, where each root's hive is a
 * registry-format text file with a lock file beside it. The tests cover result codes for bad
 * input, exact round trips of every value type, ASCII-only case folding, and the bytes on disk.
 * They also cover enumeration order, tree deletion, and stale handles after deletion by this or
 * another process. Further tests cover concurrent writers, read-only files and folders, and hive
 * files that do not parse. The helpers wrap each call, so the tests read as values going in and
 * coming out.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "support/FileBytes.h"
#include "support/TempRegistry.h"

namespace kora486 {
namespace {

using testing::ReadAll;
using testing::WriteAll;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Creates or opens the path and returns its handle. A failure is recorded as a test failure naming
// the path, and the result is then nullptr unless the call set it.
HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

HKEY Open(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(parent, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
}

LSTATUS Set(HKEY key, const char* name, uint32_t type, const std::vector<uint8_t>& data) {
    return RegSetValueEx(key, name, 0, type, data.data(), static_cast<uint32_t>(data.size()));
}

// Passes number's four bytes in memory order; the tests read them as little-endian, for example
// 44100 as 44,ac,00,00.
LSTATUS SetDword(HKEY key, const char* name, uint32_t number) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&number), 4);
}

struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    bool operator==(const Value&) const = default;
};

// Asks first with no buffer to learn the type and size, then reads into a buffer of that size. The
// second resize keeps only the bytes answered. Any failure, a missing value included, gives
// std::nullopt.
std::optional<Value> Query(HKEY key, const char* name) {
    uint32_t size = 0;
    Value value;
    if (RegQueryValueEx(key, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegQueryValueEx(key, name, nullptr, &value.type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

// Walks indexes from 0 until a call fails, which must then be ERROR_NO_MORE_ITEMS; size comes back
// as the name's length without its zero.
std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t size = sizeof name;
        const LSTATUS status =
            RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name, size);
    }
}

// Each value in order: its name and what it holds.
std::vector<std::pair<std::string, Value>> Values(HKEY key) {
    std::vector<std::pair<std::string, Value>> values;
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t nameSize = sizeof name;
        Value value;
        // The 4096 data bytes and 256 name characters bound what these tests store. A larger name
        // or value makes a call fail, and the loop's expectation reports that failure.
        value.data.resize(4096);
        auto size = static_cast<uint32_t>(value.data.size());
        const LSTATUS status = RegEnumValue(key, index, name, &nameSize, nullptr, &value.type,
                                            value.data.data(), &size);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            return values;
        }
        value.data.resize(size);
        values.emplace_back(std::string(name, nameSize), value);
    }
}

// The names of a folder's entries, used to check that no temporary file is left behind.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Each test gets its own TempRegistry, built before the test and destroyed after it.
class RegistryTest : public ::testing::Test {
protected:
    testing::TempRegistry registry_;
};

TEST_F(RegistryTest, AMissingHiveIsEmptyAndItsFolderComesWithTheFirstChange) {
    HKEY key = nullptr;
    // Before any change there is no hive file: the open finds nothing, the root enumerates no
    // subkeys, and RegistryFault answers empty text.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    char name[16];
    uint32_t size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegistryFault(HKEY_CURRENT_USER), "");
    EXPECT_FALSE(std::filesystem::exists(registry_.Dir())) << "reading makes nothing";

    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tolvenmark\\Sonvale", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // Three keys that did not exist were made, and the first change brought the hive file into
    // being.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_TRUE(std::filesystem::exists(registry_.HivePath()));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A trailing backslash names the same key, so this call opens rather than creates.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tolvenmark\\Sonvale\\", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed already";
    EXPECT_EQ(Listing(registry_.Dir()),
              (std::set<std::string>{"HKEY_CURRENT_USER.reg", ".HKEY_CURRENT_USER.lock"}));
}

TEST_F(RegistryTest, EachCallAnswersItsResultCode) {
    HKEY codes = Create(HKEY_CURRENT_USER, "Software\\Codes");
    // Five bytes, text plus its zero: the size the too-small-buffer cases must be told.
    ASSERT_EQ(Set(codes, "Name", REG_SZ, Bytes(std::string_view("text", 5))), ERROR_SUCCESS);
    RegCloseKey(Create(codes, "Sub\\Deeper"));
    // A KEY_READ handle on the same key, used by the access-denied cases.
    HKEY readOnly = Open(HKEY_CURRENT_USER, "Software\\Codes", KEY_READ);
    const std::vector<uint8_t> before = ReadAll(registry_.HivePath());

    HKEY out = nullptr;
    int notAKey = 0;
    // The address of an int is no handle any registry call gave out, so every call must refuse it.
    const HKEY bogus = reinterpret_cast<HKEY>(&notAKey);
    uint8_t data[4];
    uint32_t size = 0;
    uint32_t reserved = 0;
    char name[4];
    uint32_t nameSize = 0;
    const uint8_t notUtf8[] = {'a', 0xC3, '(', 0};
    const std::string longName(256, 'k');
    struct Case {
        const char* what;
        std::function<LSTATUS()> call;
        LSTATUS expected;
    };
    // The cases run in order and share out, size and nameSize, so each case sees what earlier ones
    // left. At the end, out must still be nullptr, and size must hold the 5 from the last case
    // that sets it.
    const Case cases[] = {
        {"open a missing key",
         [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nope", 0, KEY_READ, &out); },
         ERROR_FILE_NOT_FOUND},
        {"open without a result",
         [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"open an empty name", [&] { return RegOpenKeyEx(codes, "Sub\\\\Deeper", 0, 0, &out); },
         ERROR_INVALID_PARAMETER},
        {"open through a null handle",
         [&] { return RegOpenKeyEx(nullptr, "Software", 0, KEY_READ, &out); },
         ERROR_INVALID_HANDLE},
        {"open through no handle of ours",
         [&] { return RegOpenKeyEx(bogus, "Software", 0, KEY_READ, &out); }, ERROR_INVALID_HANDLE},
        {"create with reserved set",
         [&] {
             return RegCreateKeyEx(codes, "New", 1, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                   nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"create a name with a line end",
         [&] {
             return RegCreateKeyEx(codes, "a\nb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                   nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"create a name of 256 characters",
         [&] {
             return RegCreateKeyEx(codes, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &out, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"create through a read-only handle",
         [&] {
             return RegCreateKeyEx(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                   nullptr);
         },
         ERROR_ACCESS_DENIED},
        {"create through no handle of ours",
         [&] {
             return RegCreateKeyEx(bogus, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                   nullptr);
         },
         ERROR_INVALID_HANDLE},
        {"query a missing value",
         [&] { return RegQueryValueEx(codes, "Nope", nullptr, nullptr, nullptr, &size); },
         ERROR_FILE_NOT_FOUND},
        {"query with reserved set",
         [&] { return RegQueryValueEx(codes, "Name", &reserved, nullptr, nullptr, &size); },
         ERROR_INVALID_PARAMETER},
        {"query data without a size",
         [&] { return RegQueryValueEx(codes, "Name", nullptr, nullptr, data, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"query into too small a buffer",
         [&] {
             // size is reset before the call, which writes the needed 5 back through it.
             size = 4;
             return RegQueryValueEx(codes, "Name", nullptr, nullptr, data, &size);
         },
         ERROR_MORE_DATA},
        {"set a dword of 3 bytes", [&] { return RegSetValueEx(codes, "D", 0, REG_DWORD, data, 3); },
         ERROR_INVALID_PARAMETER},
        {"set text that is not UTF-8",
         [&] { return RegSetValueEx(codes, "T", 0, REG_SZ, notUtf8, sizeof notUtf8); },
         ERROR_INVALID_PARAMETER},
        {"set a name with a line end",
         [&] { return RegSetValueEx(codes, "a\nb", 0, REG_BINARY, data, 1); },
         ERROR_INVALID_PARAMETER},
        {"set no data of some size",
         [&] { return RegSetValueEx(codes, "B", 0, REG_BINARY, nullptr, 2); },
         ERROR_INVALID_PARAMETER},
        {"set through a read-only handle",
         [&] { return RegSetValueEx(readOnly, "B", 0, REG_BINARY, data, 1); }, ERROR_ACCESS_DENIED},
        {"delete a missing value", [&] { return RegDeleteValue(codes, "Nope"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a value through a read-only handle",
         [&] { return RegDeleteValue(readOnly, "Name"); }, ERROR_ACCESS_DENIED},
        {"delete a key with subkeys", [&] { return RegDeleteKey(codes, "Sub"); },
         ERROR_ACCESS_DENIED},
        {"delete a missing key", [&] { return RegDeleteKey(codes, "Nope"); }, ERROR_FILE_NOT_FOUND},
        {"delete a key named null", [&] { return RegDeleteKey(codes, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"delete a root", [&] { return RegDeleteKey(HKEY_CURRENT_USER, ""); }, ERROR_ACCESS_DENIED},
        {"delete a key through a read-only handle",
         [&] { return RegDeleteKey(readOnly, "Sub\\Deeper"); }, ERROR_ACCESS_DENIED},
        {"delete the tree of a missing key", [&] { return RegDeleteTree(codes, "Nope"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a tree through a read-only handle",
         [&] { return RegDeleteTree(readOnly, nullptr); }, ERROR_ACCESS_DENIED},
        {"enumerate keys past the end",
         [&] {
             nameSize = sizeof name;
             // codes has one subkey, Sub, with Deeper below it, so index 1 is past the end.
             return RegEnumKeyEx(codes, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"enumerate keys into too small a buffer",
         [&] {
             nameSize = 3;  // "Sub" needs 4 with its zero
             return RegEnumKeyEx(codes, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_MORE_DATA},
        {"enumerate keys without a name buffer",
         [&] {
             return RegEnumKeyEx(codes, 0, nullptr, &nameSize, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"enumerate values past the end",
         [&] {
             nameSize = sizeof name;
             // codes holds one value, Name, so index 1 is past the end.
             return RegEnumValue(codes, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"enumerate values into too small a buffer",
         [&] {
             nameSize = sizeof name;
             // Two bytes cannot hold the five of Name's data. This is the last case that sets
             // size, and it leaves size at 5.
             size = 2;
             return RegEnumValue(codes, 0, name, &nameSize, nullptr, nullptr, data, &size);
         },
         ERROR_MORE_DATA},
        {"close a predefined root", [&] { return RegCloseKey(HKEY_CLASSES_ROOT); }, ERROR_SUCCESS},
        {"close no handle of ours", [&] { return RegCloseKey(bogus); }, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
    EXPECT_EQ(out, nullptr) << "a failed open or create answers no key";
    EXPECT_EQ(size, 5u) << "too small a buffer is told the size it needs";
    EXPECT_EQ(ReadAll(registry_.HivePath()), before) << "no failed call changed the hive";
    RegCloseKey(readOnly);
    RegCloseKey(codes);
}

TEST_F(RegistryTest, EveryTypeIsKeptExactlyAsWritten) {
    // The names and data cover an empty name, text without a zero, empty text, embedded zeros and
    // line ends, multi-byte UTF-8, quotes and backslashes, and each named type. They also include
    // the type number 0x1234, which is none of the REG_ constants used here.
    const std::vector<std::pair<std::string, Value>> values = {
        {"", {REG_SZ, Bytes(std::string_view("Sonvale", 8))}},
        {"unterminated", {REG_SZ, Bytes("abc")}},
        {"empty text", {REG_SZ, {}}},
        {"lines and zeros", {REG_SZ, Bytes(std::string_view("a\r\nb\0c", 7))}},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         {REG_SZ, Bytes(std::string_view("\xF0\x9F\x8E\x99 \xC3\xBC", 8))}},
        {"expand", {REG_EXPAND_SZ, Bytes(std::string_view("%HOME%\\rec", 11))}},
        {"multi", {REG_MULTI_SZ, Bytes(std::string_view("a\0bc\0\0", 6))}},
        {"binary of 4", {REG_BINARY, {1, 2, 3, 4}}},
        {"empty binary", {REG_BINARY, {}}},
        {"dword", {REG_DWORD, {0x44, 0xac, 0, 0}}},
        {"none", {REG_NONE, {9, 8}}},
        {"qword", {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"a type of our own", {0x1234, {0xff, 0}}},
        {"with \"quotes\" and \\", {REG_SZ, Bytes(std::string_view("\"\\\t", 4))}},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Types");
    for (const auto& [name, value] : values) {
        ASSERT_EQ(Set(key, name.c_str(), value.type, value.data), ERROR_SUCCESS) << name;
    }
    // Checks each value's data and then a size-only query. type and size start at 1000, so a call
    // that leaves them unchanged is caught.
    const auto check = [&](HKEY from) {
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Query(from, name.c_str()), value);
            uint32_t size = 1000;
            uint32_t type = 1000;
            EXPECT_EQ(RegQueryValueEx(from, name.c_str(), nullptr, &type, nullptr, &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(size, value.data.size());
            EXPECT_EQ(type, value.type);
        }
        EXPECT_EQ(Values(from), values) << "every value, in the order set";
    };
    check(key);
    EXPECT_EQ(Query(key, nullptr), Query(key, "")) << "null and \"\" are the default value";

    // What the file holds, read by a registry that has not seen it before.
    const std::string copy = registry_.Folder().Path("copy");
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(registry_.HivePath(), copy + "/HKEY_CURRENT_USER.reg");
    // Switches the fixture to the copied folder. The open handle then reads from the copy, so
    // every value must have survived being written out and parsed again.
    registry_.Use(copy);
    check(key);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheCaseTheyWereMadeWith) {
    HKEY made = Create(HKEY_CURRENT_USER, "Software\\MixedCase");
    ASSERT_EQ(SetDword(made, "SampleRate", 8000), ERROR_SUCCESS);
    // Opening in other letter case finds the same key. The value is then read in lower case and
    // set in upper case, which replaces its data but not its name.
    HKEY opened = Open(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase");
    ASSERT_NE(opened, nullptr);
    // 8000 is 0x1f40, stored low byte first.
    EXPECT_EQ(Query(opened, "samplerate"), (Value{REG_DWORD, {0x40, 0x1f, 0, 0}}));
    ASSERT_EQ(SetDword(opened, "SAMPLERATE", 44100), ERROR_SUCCESS);
    uint32_t disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\MIXEDCASE", 0, nullptr, 0, KEY_READ,
                             nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY software = Open(HKEY_CURRENT_USER, "software");
    EXPECT_EQ(SubkeyNames(software), std::vector<std::string>{"MixedCase"});
    const auto values = Values(again);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "SampleRate");
    EXPECT_EQ(values[0].second, (Value{REG_DWORD, {0x44, 0xac, 0, 0}}));
    // Only ASCII letters fold: these are two keys.
    RegCloseKey(Create(software, "\xC3\x84rger"));
    RegCloseKey(Create(software, "\xC3\xA4rger"));
    // New subkeys follow MixedCase in the order they were made.
    EXPECT_EQ(SubkeyNames(software),
              (std::vector<std::string>{"MixedCase", "\xC3\x84rger", "\xC3\xA4rger"}));
    for (HKEY key : {made, opened, again, software}) {
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
}

TEST_F(RegistryTest, TheHiveFilesAreWrittenInTheRegistryFormat) {
    HKEY sonvale = Create(HKEY_CURRENT_USER, "Software\\Tolvenmark\\Sonvale");
    // A null name sets the default value, which the file writes as @.
    ASSERT_EQ(Set(sonvale, nullptr, REG_SZ, Bytes(std::string_view("Sonvale", 8))), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(sonvale, "Rate", 44100), ERROR_SUCCESS);
    ASSERT_EQ(Set(sonvale, "Gain", REG_BINARY, {0, 0, 0, 0, 0, 0, 0x24, 0x40}), ERROR_SUCCESS);
    // The quotes and the trailing backslash are escaped in the file as \" and \\.
    ASSERT_EQ(Set(sonvale, "Folder", REG_SZ, Bytes(std::string_view("/rec \"new\"\\", 12))),
              ERROR_SUCCESS);
    RegCloseKey(Create(sonvale, "Empty"));
    HKEY extension = Create(HKEY_CLASSES_ROOT, ".kra");
    ASSERT_EQ(Set(extension, "", REG_SZ, Bytes(std::string_view("Sonvale.Recording", 18))),
              ERROR_SUCCESS);

    // Values appear in the order they were set, and the empty subkey Empty still gets a header of
    // its own.
    EXPECT_EQ(Text(ReadAll(registry_.HivePath())), R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Tolvenmark]

[HKEY_CURRENT_USER\Software\Tolvenmark\Sonvale]
@="Sonvale"
"Rate"=dword:0000ac44
"Gain"=hex:00,00,00,00,00,00,24,40
"Folder"="/rec \"new\"\\"

[HKEY_CURRENT_USER\Software\Tolvenmark\Sonvale\Empty]

)");
    // Keys under HKEY_CLASSES_ROOT go to a hive file of their own.
    EXPECT_EQ(Text(ReadAll(registry_.HivePath("HKEY_CLASSES_ROOT"))),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.kra]\n"
              "@=\"Sonvale.Recording\"\n\n");
    EXPECT_EQ(Listing(registry_.Dir()),
              (std::set<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CLASSES_ROOT.reg",
                                     ".HKEY_CURRENT_USER.lock", ".HKEY_CLASSES_ROOT.lock"}))
        << "no temporary file is left behind";
    RegCloseKey(sonvale);
    RegCloseKey(extension);
}

// Keys and values enumerate in the order the file holds them; new ones come last.
TEST_F(RegistryTest, EnumerationFollowsTheFileAndAppendsNewNames) {
    std::filesystem::create_directories(registry_.Dir());
    // Zeta comes before Alpha, and both come before S's own header; enumeration still follows this
    // file order, not name order.
    WriteAll(registry_.HivePath(), Bytes("Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_CURRENT_USER\\S\\Zeta]\n\n"
                                         "[HKEY_CURRENT_USER\\S\\Alpha]\n\n"
                                         "[HKEY_CURRENT_USER\\S]\n"
                                         "\"z\"=dword:00000001\n"
                                         "\"a\"=dword:00000002\n\n"));
    HKEY key = Open(HKEY_CURRENT_USER, "S");
    RegCloseKey(Create(key, "Mid"));
    ASSERT_EQ(SetDword(key, "m", 3), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Z", 4), ERROR_SUCCESS);  // the same value as "z": it stays first
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    const auto values = Values(key);
    std::vector<std::string> names;
    for (const auto& [name, value] : values) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(values[0].second.data, (std::vector<uint8_t>{4, 0, 0, 0}));

    // Sizes: the name's length on success, what is needed (zero included) when too small.
    char name[8];
    uint32_t nameSize = 4;
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // Zeta needs four characters and its zero, 5 in all.
    EXPECT_EQ(nameSize, 5u);
    // The 5 left in nameSize is enough for this second call.
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(nameSize, 4u);
    EXPECT_STREQ(name, "Zeta");
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
    HKEY top = Create(HKEY_CURRENT_USER, "Software\\Top");
    ASSERT_EQ(SetDword(top, "Kept", 1), ERROR_SUCCESS);
    for (const char* path : {"A\\B\\C", "A\\D", "E"}) {
        HKEY key = Create(top, path);
        ASSERT_EQ(SetDword(key, "V", 2), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A has B and D below it.
    EXPECT_EQ(RegDeleteKey(top, "A"), ERROR_ACCESS_DENIED) << "A has subkeys";
    // Lower-case a still names A.
    ASSERT_EQ(RegDeleteTree(top, "a"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(top), std::vector<std::string>{"E"});
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(top, "A\\B\\C", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // No header naming A, or any key below it, is left in the file.
    EXPECT_EQ(Text(ReadAll(registry_.HivePath())).find("\\A"), std::string::npos);

    // With no name: everything below the key, which stays.
    ASSERT_EQ(RegDeleteTree(top, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(top).empty());
    EXPECT_TRUE(Values(top).empty());
    // Software and Top stay behind as empty headers.
    EXPECT_EQ(Text(ReadAll(registry_.HivePath())),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Top]\n\n");
    ASSERT_EQ(RegDeleteKey(top, ""), ERROR_SUCCESS) << "an empty key may go";
    RegCloseKey(top);
}

// A handle outlives its key: every call through it answers ERROR_KEY_DELETED, even when a key
// of that name is made again, and whichever process deleted it.
TEST_F(RegistryTest, HandlesOfDeletedKeysAnswerKeyDeleted) {
    // Runs each kind of call on a handle whose key is gone: each answers ERROR_KEY_DELETED, but
    // closing still succeeds.
    const auto expectDeleted = [](HKEY key) {
        HKEY out = nullptr;
        uint32_t size = 0;
        char name[8];
        uint32_t nameSize = sizeof name;
        EXPECT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &out), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyEx(key, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(SetDword(key, "V", 1), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteKey(key, "X"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteTree(key, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyEx(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << "it still closes";
    };

    HKEY inner = Create(HKEY_CURRENT_USER, "Software\\Doomed\\Inner");
    HKEY doomed = Open(HKEY_CURRENT_USER, "Software\\Doomed");
    // Deleting Doomed takes Inner with it. The keys made again on the same path afterwards are
    // new, and the old handles do not reach them.
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Doomed"), ERROR_SUCCESS);
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Doomed\\Inner"));
    expectDeleted(inner);
    expectDeleted(doomed);

    // Another process deletes the key; this one sees it at its next call, as it sees the values
    // the other one set.
    HKEY shared = Create(HKEY_CURRENT_USER, "Software\\Shared");
    HKEY watched = Create(HKEY_CURRENT_USER, "Software\\Shared\\Watched");
    // The child inherits the handles and works through them; the parent then checks what it sees
    // through its own copies.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool done = SetDword(shared, "FromChild", 7) == ERROR_SUCCESS &&
                          RegDeleteKey(shared, "Watched") == ERROR_SUCCESS;
        // _exit skips atexit handlers and static destructors, so the child leaves without running
        // the rest of the test process.
        _exit(done ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A status of zero means the child exited normally with code 0, so both of its calls
    // succeeded.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Query(shared, "FromChild"), (Value{REG_DWORD, {7, 0, 0, 0}}));
    expectDeleted(watched);
    RegCloseKey(shared);
}

// Each change takes the hive under the lock as it is then, so neither loses the other's values.
TEST_F(RegistryTest, TwoProcessesChangingOneHiveLoseNothing) {
    // Two children each set 500 values with distinct names and distinct numbers p * 1000 + i.
    constexpr int Count = 500;
    const auto start = std::chrono::steady_clock::now();
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            HKEY key = nullptr;
            bool done = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Race", 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
            for (int i = 0; done && i < Count; ++i) {
                const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                done = SetDword(key, name.c_str(), static_cast<uint32_t>(p * 1000 + i)) ==
                       ERROR_SUCCESS;
            }
            _exit(done ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Prints the time taken; nothing is asserted about it.
    std::printf("2 x %d changes in %.2f s\n", Count,
                std::chrono::duration<double>(elapsed).count());
    HKEY key = Open(HKEY_CURRENT_USER, "Software\\Race", KEY_READ);
    uint32_t found = 0;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < Count; ++i) {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            const uint32_t number = p * 1000 + i;
            // A bool adds as 0 or 1, so found counts the values that match.
            found += Query(key, name.c_str()) ==
                     Value{REG_DWORD,
                           std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&number),
                                                reinterpret_cast<const uint8_t*>(&number) + 4)};
        }
    }
    EXPECT_EQ(found, 2u * Count);
    // Exactly 1000 values: none lost and none doubled.
    EXPECT_EQ(Values(key).size(), 2u * Count);
    RegCloseKey(key);
}

// The owner's write bit decides, so that this holds for root too.
TEST_F(RegistryTest, AReadOnlyHiveRefusesEveryChangeAndStaysAsItIs) {
    // Runs once with the hive file at 0444 and once with its folder at 0555, each time in a fresh
    // folder.
    for (const bool folderReadOnly : {false, true}) {
        SCOPED_TRACE(folderReadOnly ? "folder 0555" : "file 0444");
        registry_.Use(registry_.Folder().Path(folderReadOnly ? "folder" : "file"));
        HKEY key = Create(HKEY_CURRENT_USER, "Software\\Fixed");
        ASSERT_EQ(SetDword(key, "V", 1), ERROR_SUCCESS);
        RegCloseKey(Create(key, "Sub"));
        const std::string path = folderReadOnly ? registry_.Dir() : registry_.HivePath();
        const mode_t mode = folderReadOnly ? 0555 : 0444;
        // Permissions are cut only after the key, its value and its subkey exist.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const std::vector<uint8_t> before = ReadAll(registry_.HivePath());
        const std::set<std::string> listing = Listing(registry_.Dir());

        HKEY out = nullptr;
        EXPECT_EQ(SetDword(key, "V", 2), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SetDword(key, "New", 2), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegCreateKeyEx(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteKey(key, "Sub"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteTree(key, nullptr), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_ACCESS_DENIED);
        // Reading, and opening what is there, still work.
        EXPECT_EQ(Query(key, "V"), (Value{REG_DWORD, {1, 0, 0, 0}}));
        // Creating a key that already exists only opens it, so this succeeds on a read-only hive.
        EXPECT_EQ(RegCreateKeyEx(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(out);

        // Neither the file nor the folder listing changed, so no temporary file was left either.
        EXPECT_EQ(ReadAll(registry_.HivePath()), before);
        EXPECT_EQ(Listing(registry_.Dir()), listing);
        // Restoring the owner's write bit lets changes succeed again.
        ASSERT_EQ(chmod(path.c_str(), folderReadOnly ? 0700 : 0600), 0);
        EXPECT_EQ(SetDword(key, "V", 2), ERROR_SUCCESS) << "writable again";
        RegCloseKey(key);
    }
}

// A hive file that does not parse is read as far as it parses and never overwritten.
TEST_F(RegistryTest, ABadHiveFileIsReadAsFarAsItGoesAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::string tail;  // after a good key [HKEY_CURRENT_USER\Good] of one value
        bool goodKeyFirst;
        int line;
    };
    const std::string good = "[HKEY_CURRENT_USER\\Good]\n\"Kept\"=dword:00000001\n";
    const Case cases[] = {
        {"cut short in a value", good + "\"Cut\"=hex:00,01,0", true, 5},
        {"bad hex", good + "\"Bad\"=hex:00,xy\n", true, 5},
        {"an unknown type", good + "\"Odd\"=float:1.5\n", true, 5},
        {"a value before any key", "\"Early\"=dword:00000001\n" + good, false, 3},
        {"a 1 MiB line", good + "\"Long\"=\"" + std::string(1 << 20, 'x') + "\"\n", true, 5},
        {"invalid UTF-8", good + "\n[HKEY_CURRENT_USER\\Bad\xFF]\n", true, 6},
        {"a key of another root", good + "[HKEY_CLASSES_ROOT\\.kra]\n", true, 5},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so no hive from an earlier case is seen.
        registry_.Use(registry_.Folder().Path("bad" + std::to_string(index++)));
        std::filesystem::create_directories(registry_.Dir());
        const std::vector<uint8_t> bytes =
            Bytes("Windows Registry Editor Version 5.00\n\n" + c.tail);
        WriteAll(registry_.HivePath(), bytes);

        const std::string fault = RegistryFault(HKEY_CURRENT_USER);
        // rfind at position 0 tests for a prefix: the fault must start with the hive path, the
        // line and a colon.
        EXPECT_EQ(fault.rfind(registry_.HivePath() + ":" + std::to_string(c.line) + ": ", 0), 0u)
            << fault;
        HKEY key = nullptr;
        // What parsed before the fault can be read, but every change answers ERROR_BADDB and the
        // file stays as it was.
        if (c.goodKeyFirst) {
            key = Open(HKEY_CURRENT_USER, "Good");
            EXPECT_EQ(Query(key, "Kept"), (Value{REG_DWORD, {1, 0, 0, 0}}));
            EXPECT_EQ(SetDword(key, "Kept", 2), ERROR_BADDB);
            EXPECT_EQ(RegDeleteValue(key, "Kept"), ERROR_BADDB);
        } else {
            EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &key),
                      ERROR_FILE_NOT_FOUND);
        }
        HKEY out = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &out, nullptr),
                  ERROR_BADDB);
        EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, nullptr), ERROR_BADDB);
        EXPECT_EQ(ReadAll(registry_.HivePath()), bytes) << "the file is as it was";
        // The other root's hive is a file of its own.
        EXPECT_EQ(RegistryFault(HKEY_CLASSES_ROOT), "");
        // A fault in one root's hive does not stop changes to another root's hive.
        EXPECT_EQ(RegCloseKey(Create(HKEY_CLASSES_ROOT, ".kra")), ERROR_SUCCESS);

        // Mended, the hive takes changes again, and the handle still works.
        WriteAll(registry_.HivePath(), Bytes("Windows Registry Editor Version 5.00\n\n" + good));
        EXPECT_EQ(RegistryFault(HKEY_CURRENT_USER), "");
        HKEY fresh = Create(HKEY_CURRENT_USER, "Good");
        EXPECT_EQ(SetDword(fresh, "Kept", 3), ERROR_SUCCESS);
        RegCloseKey(fresh);
        // The handle opened while the hive was faulty sees the data set through the new handle.
        if (key) {
            EXPECT_EQ(Query(key, "Kept"), (Value{REG_DWORD, {3, 0, 0, 0}}));
            RegCloseKey(key);
        }
    }
}

}  // namespace
}  // namespace kora486
