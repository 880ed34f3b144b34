/*
 * Checks the text FormatValue prints for each kind of ScriptValue, and that this text reads back
 * through ParseScriptLine as the same value. The first test compares a table of values with their
 * expected text. The second places each printed value after "Member = " and parses the line, so
 * the formatter and the parser must agree on number forms, quoting, escapes and the byte notation.
 */
#include "ValueFormatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ScriptParser.h"

namespace kora486 {
namespace {

// One row of the table: a value and the exact text FormatValue must give for it.
struct FormatCase {
    ScriptValue value;
    std::string text;
};

TEST(ValueFormatterTest, PrintsEachKindOfValue) {
    // Whole doubles and floats keep a ".0", so 2.0 prints as "2.0" and not as the integer "2".
    // Floats print as written: 0.1f gives "0.1". Quotes, backslashes and control bytes are
    // escaped. Bytes print as 0x pairs, and an opaque value prints its type number in four hex
    // digits.
    const std::vector<FormatCase> cases = {
        {std::monostate{}, "(empty)"},
        {int64_t{0}, "0"},
        {int64_t{-9999}, "-9999"},
        {int64_t{2147483647}, "2147483647"},
        {2.5, "2.5"},
        {2.0, "2.0"},
        {-9999.0f, "-9999.0"},
        {1.000125, "1.000125"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
        {-12.0412f, "-12.0412"},
        {0.1f, "0.1"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::string(), "\"\""},
        {std::string("/tmp/TVM12.tmp"), "\"/tmp/TVM12.tmp\""},
        {std::string("a \"b\" \\ \n\t\r\x01\x7F"), "\"a \\\"b\\\" \\\\ \\n\\t\\r\\x01\\x7F\""},
        {std::string("44100 Hz, 16 bit, Stereo"), "\"44100 Hz, 16 bit, Stereo\""},
        {ByteVector{}, "bytes()"},
        {ByteVector{{0x55, 0x00, 0xFF}}, "bytes(0x55 0x00 0xFF)"},
        {OpaqueValue{9}, "(variant type 0x0009)"},
    };
    for (const auto& c : cases) {
        // Labels a failing row with its expected text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatValue(c.value), c.text);
    }
}

// What the container prints, a script can write back: every value the script notation holds
// reads back as itself.
TEST(ValueFormatterTest, PrintedValuesReadBackAsThemselves) {
    const std::vector<ScriptValue> values = {
        int64_t{-32768},
        int64_t{88200},
        2.0,
        1.000125,
        -1e-300,
        std::string("quote \" backslash \\ tab \t bell \x07 hash #"),
        ByteVector{{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00}},
        ByteVector{},
    };
    for (const auto& value : values) {
        const std::string text = FormatValue(value);
        SCOPED_TRACE(text);
        const auto parsed = ParseScriptLine("Member = " + text);
        // On a syntax error the parser's message is printed, and the test ends before
        // std::get<ScriptCommand> could throw.
        ASSERT_TRUE(std::holds_alternative<ScriptCommand>(parsed))
            << std::get<ScriptSyntaxError>(parsed).message;
        // Comparing whole argument vectors also requires exactly one argument, so text that parsed
        // as two values fails.
        EXPECT_EQ(std::get<ScriptCommand>(parsed).arguments, std::vector<ScriptValue>{value});
    }
}

}  // namespace
}  // namespace kora486
