/*
 * Converts the system's current time to local calendar fields with localtime_r, which fills a
 * caller's own struct instead of a shared one.
 */
#include "app/commandline/LocalClock.h"

#include <ctime>

namespace sonvale {

LocalDateTime CurrentLocalDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion answers midnight of 1 January 1970 rather than leaving every field zero.
    if (localtime_r(&now, &local) == nullptr) {
        return LocalDateTime{1970, 1, 1, 0, 0, 0};
    }
    // struct tm counts years from 1900 and months from 0, so both are shifted into the calendar's
    // own numbering.
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace sonvale
