/*
 * Checks the registration of the control and its property page in a temporary registry, read back
 * through HKEY_CLASSES_ROOT. Text reads one string value and Subkeys lists a key's children; both
 * return nothing when the key is absent. One test compares every entry written against a table.
 * Another seeds an earlier registration, shows that registering replaces the class keys whole, and
 * shows that unregistering removes them while leaving another class in place. The last makes the
 * hive file read-only and expects access denied with the file left unchanged.
 */
#include "surface/Kora486Registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "support/FileBytes.h"
#include "support/TempRegistry.h"

namespace kora486 {
namespace {

// The module path is the InprocServer32 value of both classes, the start of ToolboxBitmap32, and
// the type library's linux64 entry. Its directory is HELPDIR.
const std::string Module = "/opt/kora486/lib/libkora486.so";

// A text value of the class root; nothing when the key or the value is missing.
std::optional<std::string> Text(const std::string& path, const std::string& name = "") {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char data[1024];
    uint32_t size = sizeof data;
    uint32_t type = REG_NONE;
    // An empty name passes nullptr, which reads the key's default (unnamed) value.
    const LSTATUS status = RegQueryValueEx(key, name.empty() ? nullptr : name.c_str(), nullptr,
                                           &type, reinterpret_cast<uint8_t*>(data), &size);
    // The key is closed before the status is checked, so it is closed on every path.
    RegCloseKey(key);
    // Only a REG_SZ whose counted bytes end in its NUL is accepted. The size includes that NUL, so
    // "1.0" comes back as 4 bytes and yields a 3-character string. Other types, empty data and
    // unterminated data all give nothing.
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0 || data[size - 1] != '\0') {
        return std::nullopt;
    }
    return std::string(data, size - 1);
}

// The names of a key's subkeys, in order; nothing when the key is missing.
std::optional<std::vector<std::string>> Subkeys(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    char name[256];
    // RegEnumKeyEx writes the length of the name it returns back into size, so the loop increment
    // resets the buffer size before each call.
    uint32_t size = sizeof name;
    // Enumeration stops at the first status other than ERROR_SUCCESS. A key with no subkeys yields
    // an empty vector rather than nothing.
    for (uint32_t i = 0;
         RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, size = sizeof name) {
        // Here size is the returned name length, used to copy exactly that many characters.
        names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
}

class Kora486RegistrationTest : public ::testing::Test {
protected:
    // As a fixture member it is constructed and destroyed around each test, so every test starts
    // from its own registry state.
    testing::TempRegistry registry;
    const std::string control = "CLSID\\" + GuidToString(CLSID_KORA486Ctrl);
    const std::string page = "CLSID\\" + GuidToString(CLSID_KORA486CtrlProp);
    const std::string libid = GuidToString(LIBID_KORA486Lib);
};

TEST_F(Kora486RegistrationTest, RegistrationWritesTheClassesAndTheTypeLibrary) {
    ASSERT_EQ(RegisterKora486(Module), S_OK);
    struct Entry {
        std::string key;
        std::string name;
        std::optional<std::string> value;  // nothing: the key alone
    };
    const std::string ctrlId = GuidToString(CLSID_KORA486Ctrl);
    const std::string pageId = GuidToString(CLSID_KORA486CtrlProp);
    const std::string events = "Interface\\" + GuidToString(DIID__IKORA486CtrlEvents);
    const std::string dual = "Interface\\" + GuidToString(IID_IKORA486Ctrl);
    const std::string version = "TypeLib\\" + libid + "\\1.0";
    const Entry table[] = {
        {"KORA486.KORA486Ctrl.1", "", "KORA486Ctrl Class"},
        {"KORA486.KORA486Ctrl.1\\CLSID", "", ctrlId},
        {"KORA486.KORA486Ctrl", "", "KORA486Ctrl Class"},
        {"KORA486.KORA486Ctrl\\CLSID", "", ctrlId},
        {"KORA486.KORA486Ctrl\\CurVer", "", "KORA486.KORA486Ctrl.1"},
        {control, "", "KORA486Ctrl Class"},
        {control + "\\ProgID", "", "KORA486.KORA486Ctrl.1"},
        {control + "\\VersionIndependentProgID", "", "KORA486.KORA486Ctrl"},
        {control + "\\Programmable", "", std::nullopt},
        {control + "\\InprocServer32", "", Module},
        {control + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {control + "\\Control", "", std::nullopt},
        {control + "\\Insertable", "", std::nullopt},
        {control + "\\ToolboxBitmap32", "", Module + ", 101"},
        {control + "\\MiscStatus", "", "0"},
        {control + "\\MiscStatus\\1", "", "131473"},
        {control + "\\TypeLib", "", libid},
        {control + "\\Version", "", "1.0"},
        {"KORA486.KORA486CtrlProp.1", "", "KORA486CtrlProp Class"},
        {"KORA486.KORA486CtrlProp.1\\CLSID", "", pageId},
        {"KORA486.KORA486CtrlProp", "", "KORA486CtrlProp Class"},
        {"KORA486.KORA486CtrlProp\\CLSID", "", pageId},
        {"KORA486.KORA486CtrlProp\\CurVer", "", "KORA486.KORA486CtrlProp.1"},
        {page, "", "KORA486CtrlProp Class"},
        {page + "\\Programmable", "", std::nullopt},
        {page + "\\InprocServer32", "", Module},
        {page + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {version, "", "KORA486 Version 1.0 module"},
        {version + "\\FLAGS", "", "0"},
        {version + "\\0\\linux64", "", Module},
        {version + "\\HELPDIR", "", "/opt/kora486/lib"},
        {dual, "", "IKORA486Ctrl"},
        {dual + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"},
        {dual + "\\TypeLib", "", libid},
        {dual + "\\TypeLib", "Version", "1.0"},
        {events, "", "_IKORA486CtrlEvents"},
        {events + "\\ProxyStubClsid32", "", "{00020420-0000-0000-C000-000000000046}"},
        {events + "\\TypeLib", "", libid},
    };
    for (const Entry& entry : table) {
        SCOPED_TRACE(entry.key + " " + entry.name);
        if (entry.value) {
            EXPECT_EQ(Text(entry.key, entry.name), entry.value);
        } else {
            // Subkeys returning a value proves the key exists, even when it has no children.
            EXPECT_TRUE(Subkeys(entry.key).has_value());
            EXPECT_EQ(Text(entry.key), std::nullopt) << "a key alone";
        }
    }
    CLSID clsid{};
    // Looking up the version-independent ProgID must reach the class through its CLSID subkey.
    EXPECT_EQ(CLSIDFromProgID("KORA486.KORA486Ctrl", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KORA486Ctrl);
}

// A registration over an old one replaces the class keys whole: what an older version left
// below them goes. Unregistration takes away all it wrote, but CLSID stays, with the classes of
// others.
TEST_F(Kora486RegistrationTest, RegistrationReplacesTheClassKeysAndUnregistrationTakesAllAway) {
    // The class of another component, which unregistration must leave untouched.
    const std::string other = "CLSID\\{3C0FFEE0-0001-4000-8000-000000000001}";
    // Seeds stale subkeys below the control's Control and ToolboxBitmap32 keys, an extra
    // Implemented Categories key, and the other class.
    ASSERT_EQ(RegisterScript({{{control + "\\Control\\Stale", "", "old"},
                               {control + "\\ToolboxBitmap32\\Old", "", "old"},
                               {control + "\\Implemented Categories", "", "", true},
                               {other + "\\InprocServer32", "", "/usr/lib/other.so"}},
                              {},
                              {}}),
              S_OK);
    ASSERT_EQ(RegisterKora486(Module), S_OK);
    // Control and ToolboxBitmap32 survive with no children and Implemented Categories is gone, so
    // registration rewrote the class key from scratch.
    EXPECT_EQ(Subkeys(control + "\\Control"), std::vector<std::string>{});
    EXPECT_EQ(Subkeys(control + "\\ToolboxBitmap32"), std::vector<std::string>{});
    EXPECT_EQ(Subkeys(control + "\\Implemented Categories"), std::nullopt);

    ASSERT_EQ(UnregisterKora486(), S_OK);
    for (const std::string& gone :
         {control, page, std::string("KORA486.KORA486Ctrl"), std::string("KORA486.KORA486Ctrl.1"),
          std::string("KORA486.KORA486CtrlProp"), std::string("KORA486.KORA486CtrlProp.1"),
          "TypeLib\\" + libid, "Interface\\" + GuidToString(IID_IKORA486Ctrl)}) {
        EXPECT_EQ(Subkeys(gone), std::nullopt) << gone;
    }
    // The CLSID key itself remains, now holding only the other class.
    EXPECT_EQ(Subkeys("CLSID"), std::vector<std::string>{"{3C0FFEE0-0001-4000-8000-000000000001}"});
    EXPECT_EQ(Text(other + "\\InprocServer32"), "/usr/lib/other.so");
    CLSID clsid{};
    // With the ProgID gone, the lookup reports CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID("KORA486.KORA486Ctrl", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(UnregisterKora486(), S_OK) << "twice is no failure";
}

// The registry's refusal reaches the caller as it is, and nothing is half written.
TEST_F(Kora486RegistrationTest, AReadOnlyRegistryRefusesRegistrationWithAccessDenied) {
    // The hive file is given the header of an empty registry export and then set to mode 0444, so
    // the registry cannot write it.
    const std::string hive = registry.HivePath("HKEY_CLASSES_ROOT");
    std::filesystem::create_directories(registry.Dir());
    const std::string empty = "Windows Registry Editor Version 5.00\n\n";
    testing::WriteAll(hive, {empty.begin(), empty.end()});
    chmod(hive.c_str(), 0444);
    EXPECT_EQ(RegisterKora486(Module), HResultFromWin32(ERROR_ACCESS_DENIED));
    // The hive's bytes are exactly as before, so the refused registration wrote nothing.
    EXPECT_EQ(testing::ReadAll(hive), std::vector<uint8_t>(empty.begin(), empty.end()));
}

}  // namespace
}  // namespace kora486
