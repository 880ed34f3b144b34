/*
 * Expands a recording file-name pattern in one pass, with a single flag recording that the
 * previous character was a "*" so the next one is read as a date or time code. The clock is read
 * once, before the loop, so every code in one name comes from the same moment; "*d*t" cannot mix
 * the date of one second with the time of the next. A "*" left pending when the loop ends adds
 * nothing.
 */
#include "app/commandline/FileNamePattern.h"

#include <cstdio>

namespace sonvale {

namespace {

// The number with at least `digits` digits, zeros in front.
std::string Digits(int number, int digits) {
    char text[16];
    // The "*" width takes its value from `digits`: Digits(7, 2) gives "07", while a number wider
    // than the width, such as 12345 with 4, is written whole; 16 characters hold any int.
    std::snprintf(text, sizeof text, "%0*d", digits, number);
    return text;
}

}  // namespace

std::string ExpandFileNamePattern(std::string_view pattern, const LocalClock& clock) {
    const LocalDateTime now = clock();
    std::string name;
    bool codePending = false;
    for (const char c : pattern) {
        if (!codePending) {
            if (c == '*') {
                codePending = true;
            } else {
                name += c;
            }
            continue;
        }
        // The flag is cleared before the code is read, so "**d" gives "*" from the second star and
        // then copies "d" plainly, giving "*d".
        codePending = false;
        switch (c) {
            case 'a':
            case 'A':
                name += Digits(now.Day, 2);
                break;
            case 'd':
            case 'D':
                name += Digits(now.Year, 4) + Digits(now.Month, 2) + Digits(now.Day, 2);
                break;
            case 'h':
            case 'H':
                name += Digits(now.Hour, 2);
                break;
            case 'm':
            case 'M':
                name += Digits(now.Month, 2);
                break;
            case 'n':
            case 'N':
                name += Digits(now.Minute, 2);
                break;
            case 's':
            case 'S':
                name += Digits(now.Second, 2);
                break;
            case 't':
            case 'T':
                name += Digits(now.Hour, 2) + Digits(now.Minute, 2) + Digits(now.Second, 2);
                break;
            case 'y':
            case 'Y':
                name += Digits(now.Year, 4);
                break;
            // An unknown code keeps only its own character: "*x" gives "x".
            default:
                name += c;
                break;
        }
    }
    return name;
}

}  // namespace sonvale
