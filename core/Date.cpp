/*
 * Converts Date values to and from ISO 8601 text in UTC, and builds them from the clock and from
 * file modification times. Both directions go through Unix seconds and a count of days since 1970,
 * mapped to and from a proleptic Gregorian year, month and day. The parser checks each field
 * against its range and the real month length, then applies the numeric offset. The formatter
 * floors to whole seconds.
 */
#include "Date.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace dorvane {

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // duration<double> keeps the sub-second part of the system clock.
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
static std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at a year's end.
    y -= m <= 2;
    // Floor division into 400-year eras, also for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

static void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March (0 is March, 10 is January), undoing the shift in daysFromCivil;
    // the year then moves forward for January and February.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

static int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule; month must be 1 to 12, which parseIso8601 checks before calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string Date::iso8601() const {
    const auto total = static_cast<std::int64_t>(std::floor(unixSeconds()));
    std::int64_t days = total / 86400, secs = total % 86400;
    // Division truncates toward zero, so a negative remainder moves one day down: -1.5 Unix
    // seconds floors to -2 and prints 1969-12-31T23:59:58Z.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    return buffer;
}

std::optional<Date> Date::parseIso8601(std::string_view text) {
    auto digits = [&](std::size_t pos, std::size_t count, int& out) {
        // Bounds are checked per field, so a short text fails here instead of being read past its
        // end.
        if (pos + count > text.size()) return false;
        out = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' ||
        !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    // Second 60 is let through, as for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    std::size_t pos = 19;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        double scale = 0.1;
        ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A dot must be followed by at least one digit.
        if (pos == start) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int oh, om;
        const int sign = text[pos] == '-' ? -1 : 1;
        if (!digits(pos + 1, 2, oh)) return std::nullopt;
        std::size_t next = pos + 3;
        // The colon in the offset is optional: +0200 and +02:00 both parse.
        if (next < text.size() && text[next] == ':') ++next;
        if (!digits(next, 2, om)) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos = next + 2;
    } else {
        // A time without Z or a numeric offset is refused.
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Subtracting the offset gives UTC: 2001-01-01T02:00:00+02:00 is 11323 days, i.e. 978307200 +
    // 7200 - 7200 seconds, so sinceReferenceDate is 0.
    const double unix = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds);
    return fromUnixSeconds(unix + fraction);
}

Date modificationDate(const struct timespec& mtime) {
    // Whole seconds first, then the fraction: the same inputs always give the
    // same double, whichever walker produced them.
    const double seconds = static_cast<double>(static_cast<std::int64_t>(mtime.tv_sec) - 978307200);
    return Date{seconds + static_cast<double>(mtime.tv_nsec) / 1e9};
}

Date modificationDate(const struct stat& st) { return modificationDate(st.st_mtim); }

}  // namespace dorvane
