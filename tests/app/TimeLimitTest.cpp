/*
 * Feeds ParseTimeLimit a table of texts and the seconds each should give, with nullopt for each
 * text it must refuse. The accepted rows show the shape: hours:minutes or hours:minutes:seconds,
 * hours below 24, minutes and seconds below 60, at most two digits a field, up to three decimals
 * on seconds only, and outer whitespace ignored. For instance "01:02:03" is 3600 + 120 + 3 = 3723.
 */
#include "app/commandline/TimeLimit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvale {
namespace {

TEST(TimeLimitTest, ReadsHoursMinutesAndSeconds) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0:05:00", 300.0},
        {"0:10:00", 600.0},
        {"1:00", 3600.0},
        {"01:02:03", 3723.0},
        {"0:5:7", 307.0},
        {"23:59:59", 86399.0},
        {"0:00:00", 0.0},
        {"0:00:01.5", 1.5},
        {"0:00:01.25", 1.25},
        {"0:00:01.125", 1.125},
        {"  0:05:00\t", 300.0},
        {"24:00:00", std::nullopt},
        {"0:60:00", std::nullopt},
        {"0:00:60", std::nullopt},
        {"0:05:00.1234", std::nullopt},
        {"0:05:00.", std::nullopt},
        {"0:05.5", std::nullopt},
        {"100:00", std::nullopt},
        {"0:005", std::nullopt},
        {"5", std::nullopt},
        {"300", std::nullopt},
        {":05", std::nullopt},
        {"0:", std::nullopt},
        {"0:05:", std::nullopt},
        {"-0:05:00", std::nullopt},
        {"0:05:00 pm", std::nullopt},
        {"0 :05", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"99999999999:00", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        // The quoted text goes into the failure message so a failing row names its input, blank or
        // whitespace-only ones included.
        EXPECT_EQ(ParseTimeLimit(text), seconds) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace sonvale
