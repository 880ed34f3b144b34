/*
 * Checks how ExpandFileNamePattern replaces star codes in a name with parts of the local date and
 * time from a clock function, first with fixed clocks and then with the system clock.
 */
#include "app/commandline/FileNamePattern.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sonvale {
namespace {

TEST(FileNamePatternTest, EachCodeGivesItsPartOfTheDateAndTime) {
    // Upper and lower case give the same part; a doubled star gives one star, a star before a
    // non-code character is dropped, and a trailing lone star vanishes.
    const LocalClock july = [] { return LocalDateTime{2003, 7, 15, 14, 5, 9}; };
    // The year 987 shows that the year is padded to four digits and the other fields to two.
    const LocalClock newYear = [] { return LocalDateTime{987, 1, 2, 3, 4, 5}; };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rec*d-*t.wav", "rec20030715-140509.wav"},
        {"*a", "15"},
        {"*d", "20030715"},
        {"*h", "14"},
        {"*m", "07"},
        {"*n", "05"},
        {"*s", "09"},
        {"*t", "140509"},
        {"*y", "2003"},
        {"*A*D*H*M*N*S*T*Y",
         "152003071514070509140509"
         "2003"},
        {"**", "*"},
        {"*x", "x"},
        {"a**d", "a*d"},
        {"***d", "*20030715"},
        {"take*", "take"},
        {"take**", "take*"},
        {"*", ""},
        {"", ""},
        {"/home/me/plain name.wav", "/home/me/plain name.wav"},
        {"*\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [pattern, name] : cases) {
        EXPECT_EQ(ExpandFileNamePattern(pattern, july), name) << pattern;
    }
    EXPECT_EQ(ExpandFileNamePattern("*y-*m-*a *h:*n:*s", newYear), "0987-01-02 03:04:05");
}

TEST(FileNamePatternTest, TheSystemClockGivesAPlausibleDate) {
    const LocalDateTime now = CurrentLocalDateTime();
    EXPECT_GE(now.Year, 2020);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
    // The live clock's value is unknown, so only the length of *d is checked: eight digits for a
    // four-digit year.
    const std::string name = ExpandFileNamePattern("*d", CurrentLocalDateTime);
    EXPECT_EQ(name.size(), 8u);
}

}  // namespace
}  // namespace sonvale
