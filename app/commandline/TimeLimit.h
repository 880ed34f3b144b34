#pragma once

#include <optional>
#include <string_view>

namespace sonvale {

/// Reads a time of day typed as a recording time limit and answers it in seconds: "h:mm",
/// "h:mm:ss" or "h:mm:ss.fff", with one or two digits for each of hours (0 to 23), minutes and
/// seconds (0 to 59) and one to three for the fraction of a second; blanks around it are
/// ignored. Anything else answers nothing.
std::optional<double> ParseTimeLimit(std::string_view text);

}  // namespace sonvale
