/*
 * Checks FormatHive and ParseHive, which turn a Hive tree of keys and values into registry editor
 * text under a given root, and back again. The tests compare exact golden text and round trips.
 * They read the forms that regedit and hand editing write, and check how repeated keys and values
 * merge. They also check that faults name their line and keep what parsed before them.
 */
#include "platform/registry/HiveText.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "platform/registry/Registry.h"

namespace kora486 {
namespace {

constexpr const char* Root = "HKEY_CURRENT_USER";

// Copies the characters as bytes; callers pass an explicit length where the trailing zero must be
// kept.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The hive of the golden text below, made in code.
Hive SmallHive() {
    Hive hive;
    HiveKey& sonvale =
        hive.root.SubkeyOrAdd("Software").SubkeyOrAdd("Tolvenmark").SubkeyOrAdd("Sonvale");
    // Eight bytes including the zero; such text is written quoted and without its zero, as the
    // golden text shows.
    sonvale.SetValue("", REG_SZ, Bytes(std::string_view("Sonvale", 8)));
    sonvale.SetValue("Folder", REG_SZ, Bytes(std::string_view("C:\\Rec \"new\"", 13)));
    sonvale.SetValue("Rate", REG_DWORD, {0x44, 0xac, 0x00, 0x00});
    sonvale.SetValue("Gain", REG_BINARY, {0, 0, 0, 0, 0, 0, 0x24, 0x40});
    sonvale.SetValue("Path", REG_EXPAND_SZ, Bytes(std::string_view("%H%", 4)));
    // A line end cannot be quoted, so this value comes out as hex(1): UTF-16 with its zero.
    sonvale.SetValue("Two lines", REG_SZ, Bytes(std::string_view("a\nb", 4)));
    sonvale.SetValue("Nothing", REG_NONE, {});
    sonvale.SubkeyOrAdd("Empty");
    // Forty bytes, 0 to 39, force a wrap. The first output line has 12 columns of name and hex:,
    // then 22 bytes of three columns each and a backslash, 79 in all. The other 18 bytes go on an
    // indented line.
    std::vector<uint8_t> table(40);
    std::iota(table.begin(), table.end(), 0);
    sonvale.SubkeyOrAdd("Wrapped").SetValue("Table", REG_BINARY, table);
    return hive;
}

// Each parent appears as an empty header before its children, the default value is written as @,
// and values keep the order in which they were set.
constexpr const char* SmallHiveText = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Tolvenmark]

[HKEY_CURRENT_USER\Software\Tolvenmark\Sonvale]
@="Sonvale"
"Folder"="C:\\Rec \"new\""
"Rate"=dword:0000ac44
"Gain"=hex:00,00,00,00,00,00,24,40
"Path"=hex(2):25,00,48,00,25,00,00,00
"Two lines"=hex(1):61,00,0a,00,62,00,00,00
"Nothing"=hex(0):

[HKEY_CURRENT_USER\Software\Tolvenmark\Sonvale\Empty]

[HKEY_CURRENT_USER\Software\Tolvenmark\Sonvale\Wrapped]
"Table"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\
  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27

)";

TEST(HiveTextTest, FormatsASmallHiveExactlyAndReadsItBack) {
    const Hive hive = SmallHive();
    EXPECT_EQ(FormatHive(hive, Root), SmallHiveText);
    const ParsedHive parsed = ParseHive(SmallHiveText, Root);
    // gtest evaluates the streamed message only when the expectation fails, so fault is
    // dereferenced only when it is set.
    EXPECT_FALSE(parsed.fault) << parsed.fault->line << ": " << parsed.fault->what;
    EXPECT_EQ(parsed.hive, hive);
}

TEST(HiveTextTest, AnEmptyHiveIsTheFirstLineAndABlankLine) {
    EXPECT_EQ(FormatHive(Hive{}, Root), "Windows Registry Editor Version 5.00\n\n");
    const ParsedHive parsed = ParseHive("Windows Registry Editor Version 5.00\n\n", Root);
    EXPECT_FALSE(parsed.fault);
    EXPECT_EQ(parsed.hive, Hive{});
}

TEST(HiveTextTest, TheRootIsWrittenOnlyWhenItHoldsValues) {
    Hive hive;
    hive.root.SetValue("Top", REG_DWORD, {1, 0, 0, 0});
    // A root that holds values gets a header of its own; in SmallHive the root holds none, so no
    // bare root header is written.
    EXPECT_EQ(FormatHive(hive, "HKEY_CLASSES_ROOT"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT]\n"
              "\"Top\"=dword:00000001\n\n");
    EXPECT_EQ(ParseHive(FormatHive(hive, "HKEY_CLASSES_ROOT"), "HKEY_CLASSES_ROOT").hive, hive);
}

// Long hex values wrap at 80 columns the way regedit wraps them, and come back whole.
TEST(HiveTextTest, LongValuesWrapWithinEightyColumnsAndRoundTrip) {
    Hive hive;
    std::vector<uint8_t> big(5000);
    // 5000 bytes counting up from 7 and wrapping through uint8_t, enough to fill many continuation
    // lines.
    std::iota(big.begin(), big.end(), 7);
    HiveKey& key = hive.root.SubkeyOrAdd("K");
    key.SetValue("Big", REG_BINARY, big);
    key.SetValue(std::string(200, 'n'), REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    // Longer than a line may be: written as hex(1) instead of quoted.
    std::string longText(kMaxHiveLine + 10, 'x');
    longText += '\0';
    key.SetValue("Long", REG_SZ, Bytes(longText));
    const std::string text = FormatHive(hive, Root);
    std::istringstream lines(text);
    std::string line;
    bool afterBackslash = false;
    while (std::getline(lines, line)) {
        // Only a name longer than a line puts a line past 80 columns, with no bytes on it.
        if (line.size() > 80) {
            EXPECT_EQ(line, '"' + std::string(200, 'n') + "\"=hex(b):\\");
        }
        if (afterBackslash) {
            EXPECT_EQ(line.substr(0, 2), "  ");
        }
        // Each line that follows a line ending in a backslash must begin with the two-space
        // continuation indent.
        afterBackslash = !line.empty() && line.back() == '\\';
    }
    // The character x is 0x78, so its UTF-16 form begins 78,00.
    EXPECT_NE(text.find("\"Long\"=hex(1):78,00,78,00"), std::string::npos);
    const ParsedHive parsed = ParseHive(text, Root);
    EXPECT_FALSE(parsed.fault);
    EXPECT_EQ(parsed.hive, hive);
}

// What regedit and hand editing produce: CRLF, a byte order mark, comments, upper-case hex,
// unwrapped or wrapped hex, and the hex(n) forms of the other types, each kept as its type.
TEST(HiveTextTest, ReadsTheFormsRegeditWrites) {
    // The key header names the root in lower case and still matches. Qword wraps with a four-space
    // indent and Wrapped with none. A raw tab is kept inside quotes.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[hkey_current_user\\Software\\A]\r\n"
        "@=\"default\"\r\n"
        "\"None\"=hex(0):01,02\r\n"
        "\"Wide\"=hex(1):47,00,fc,00,00,00\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Bin\"=hex(3):AB,cd\r\n"
        "\"Dword\"=hex(4):01,00,00,00\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Qword\"=hex(b):01,00,00,00,\\\r\n"
        "    00,00,00,80\r\n"
        "\"Wrapped\"=hex:01,\\\r\n"
        "02,\\\r\n"
        "  03\r\n"
        "\"Empty\"=hex:\r\n"
        "\"Tab\"=\"a\tb\"\r\n"
        "\r\n";
    const ParsedHive parsed = ParseHive(text, Root);
    ASSERT_FALSE(parsed.fault) << parsed.fault->line << ": " << parsed.fault->what;
    const HiveKey* key = parsed.hive.Find({"Software", "A"});
    ASSERT_NE(key, nullptr);
    // hex(1) and hex(2) UTF-16 come back as UTF-8 text with its zero. hex(0), hex(3), hex(4),
    // hex(7) and hex(b) keep their own types. Plain hex: is REG_BINARY, even when empty.
    const std::vector<HiveValue> expected = {
        {"", REG_SZ, Bytes(std::string_view("default", 8))},
        {"None", REG_NONE, {1, 2}},
        {"Wide", REG_SZ, Bytes(std::string_view("G\xC3\xBC", 4))},
        {"Expand", REG_EXPAND_SZ, Bytes(std::string_view("%A%", 4))},
        {"Bin", REG_BINARY, {0xab, 0xcd}},
        {"Dword", REG_DWORD, {1, 0, 0, 0}},
        {"Multi", REG_MULTI_SZ, Bytes(std::string_view("a\0b\0", 5))},
        {"Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {"Wrapped", REG_BINARY, {1, 2, 3}},
        {"Empty", REG_BINARY, {}},
        {"Tab", REG_SZ, Bytes(std::string_view("a\tb", 4))},
    };
    EXPECT_EQ(key->values, expected);
    EXPECT_EQ(ParseHive(FormatHive(parsed.hive, Root), Root).hive, parsed.hive);
}

// A key given twice, in another case, is one key; a value given twice keeps the last data.
TEST(HiveTextTest, RepeatedKeysAndValuesMerge) {
    // The keys given are A, B, a\C (which joins A), and A again; the second value, V, matches v.
    const ParsedHive parsed = ParseHive(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n\n"
        "[HKEY_CURRENT_USER\\B]\n\n[HKEY_CURRENT_USER\\a\\C]\n\n[HKEY_CURRENT_USER\\A]\n"
        "\"V\"=dword:00000002\n\n",
        Root);
    ASSERT_FALSE(parsed.fault);
    // The root holds only A and B. A keeps the first spelling of its own name and of the value,
    // and only the last data, 2.
    ASSERT_EQ(parsed.hive.root.subkeys.size(), 2u);
    const HiveKey& a = parsed.hive.root.subkeys[0];
    EXPECT_EQ(a.name, "A");
    ASSERT_EQ(a.subkeys.size(), 1u);
    EXPECT_EQ(a.subkeys[0].name, "C");
    EXPECT_EQ(a.values, (std::vector<HiveValue>{{"v", REG_DWORD, {2, 0, 0, 0}}}));
}

TEST(HiveTextTest, FaultsNameTheLineAndKeepWhatCameBefore) {
    struct Case {
        const char* what;
        std::string body;  // after the first line and a key [HKEY_CURRENT_USER\Good] of one value
        size_t line;
        const char* message;
    };
    const Case cases[] = {
        {"cut in a quoted string", "\"Cut\"=\"hal", 5, "no line end"},
        {"cut after a wrap", "\"Cut\"=hex:00,01,\\\n", 5, "past the end"},
        {"cut in a dword", "\"Cut\"=dword:0000\n", 5, "8 hex digits"},
        {"bad hex", "\"Bad\"=hex:00,0g,01\n", 5, "bad hex"},
        {"a trailing comma", "\"Bad\"=hex:00,01,\n", 5, "bad hex"},
        {"bad hex on a wrapped line", "\"Bad\"=hex:00,\\\n  01,zz\n", 5, "bad hex"},
        {"single hex digits", "\"Bad\"=hex:0,1\n", 5, "bad hex"},
        {"an unknown type", "\"Odd\"=qword:0000000000000001\n", 5, "unknown kind"},
        {"a bad hex type", "\"Odd\"=hex(x):00\n", 5, "hex type"},
        {"odd UTF-16", "\"Odd\"=hex(1):41\n", 5, "UTF-16"},
        {"an unpaired surrogate", "\"Odd\"=hex(2):00,d8,00,00\n", 5, "UTF-16"},
        {"a hex(4) of 3 bytes", "\"Odd\"=hex(4):01,02,03\n", 5, "4 bytes"},
        {"a value deletion", "\"Gone\"=-\n", 5, "deletion"},
        {"a key deletion", "[-HKEY_CURRENT_USER\\Good]\n", 5, "deletion"},
        {"another root", "[HKEY_LOCAL_MACHINE\\Software]\n", 5, "another root"},
        {"an empty key name", "[HKEY_CURRENT_USER\\A\\\\B]\n", 5, "key name"},
        {"an open header", "[HKEY_CURRENT_USER\\A\n", 5, "closing ']'"},
        {"an unknown escape", "\"Esc\"=\"a\\nb\"\n", 5, "escape"},
        {"text after the quote", "\"T\"=\"a\" x\n", 5, "after the closing quote"},
        {"no '='", "\"T\" \"a\"\n", 5, "'='"},
        {"a stray line", "Name=1\n", 5, "not a key"},
        {"a zero byte", std::string("\"Z\"=\"a\0b\"\n", 11), 5, "zero byte"},
        {"invalid UTF-8", "\"Bad\xC3(\"=\"x\"\n", 5, "UTF-8"},
        {"an overlong UTF-8 slash", "\"Bad\xC0\xAF\"=\"x\"\n", 5, "UTF-8"},
        {"a 1 MiB line", "\"Long\"=\"" + std::string(1 << 20, 'a') + "\"\n", 5, "longer than"},
        {"a fault after good lines", "\n\"More\"=dword:00000002\n\"Bad\"=hex:0\n", 7, "bad hex"},
    };
    const std::string good =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Good]\n"
        "\"Kept\"=dword:00000001\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedHive parsed = ParseHive(good + c.body, Root);
        ASSERT_TRUE(parsed.fault);
        EXPECT_EQ(parsed.fault->line, c.line);
        EXPECT_NE(parsed.fault->what.find(c.message), std::string::npos) << parsed.fault->what;
        // Lookups fold ASCII case, so good and kept find Good and Kept, which parsed before the
        // fault.
        const HiveKey* kept = parsed.hive.Find({"good"});
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->FindValue("kept")->data, (std::vector<uint8_t>{1, 0, 0, 0}));
    }
}

TEST(HiveTextTest, AFileThatIsNoHiveFaultsAtItsFirstLines) {
    struct Case {
        const char* what;
        std::string text;
        size_t line;
        const char* message;
    };
    const Case cases[] = {
        {"an empty file", "", 1, "empty file"},
        {"another header", "REGEDIT4\n\n", 1, "not a registry file"},
        {"a header without its line end", "Windows Registry Editor Version 5.00", 1, "no line end"},
        {"a value before any key", "Windows Registry Editor Version 5.00\n\n\"Early\"=\"x\"\n", 3,
         "before any key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedHive parsed = ParseHive(c.text, Root);
        ASSERT_TRUE(parsed.fault);
        EXPECT_EQ(parsed.fault->line, c.line);
        EXPECT_NE(parsed.fault->what.find(c.message), std::string::npos) << parsed.fault->what;
        EXPECT_EQ(parsed.hive, Hive{});
    }
}

}  // namespace
}  // namespace kora486
