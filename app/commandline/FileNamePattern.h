#pragma once

#include <string>
#include <string_view>

#include "app/commandline/LocalClock.h"

namespace sonvale {

/// Replaces each "*" and the character after it by a part of the local date and time, read once
/// from the clock: *a day "dd", *d date "yyyymmdd", *h hour "hh" (24-hour), *m month "mm",
/// *n minutes "nn", *s seconds "ss", *t time "hhnnss", *y year "yyyy"; the letter in either
/// case. "*" and any other character give that character; a "*" at the end is dropped. Every
/// other character is copied.
std::string ExpandFileNamePattern(std::string_view pattern, const LocalClock& clock);

}  // namespace sonvale
