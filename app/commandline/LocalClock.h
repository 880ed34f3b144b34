#pragma once

#include <functional>

namespace sonvale {

/// A moment of the local calendar, to the second.
struct LocalDateTime {
    int Year = 0;
    int Month = 0;  // 1 to 12
    int Day = 0;    // 1 to 31
    int Hour = 0;   // 0 to 23
    int Minute = 0;
    int Second = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

/// Where the local date and time come from; tests give a fixed one.
using LocalClock = std::function<LocalDateTime()>;

/// The system's local date and time now.
LocalDateTime CurrentLocalDateTime();

}  // namespace sonvale
