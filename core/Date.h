#pragma once
// An absolute point in time held as seconds (double) since the reference date
// 2001-01-01 00:00:00 UTC, the form stored in records and the candidate spool.
#include <compare>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace dorvane {

// Seconds between 1970-01-01 and 2001-01-01.
inline constexpr double kReferenceDateUnixOffset = 978307200.0;

struct Date {
    double sinceReferenceDate = 0;

    static Date now();
    static Date fromUnixSeconds(double seconds) { return {seconds - kReferenceDateUnixOffset}; }
    double unixSeconds() const { return sinceReferenceDate + kReferenceDateUnixOffset; }

    // ISO 8601 in UTC with whole seconds and a final Z, e.g. 2026-12-13T14:32:22Z.
    // The fraction is dropped (rounded toward negative infinity).
    std::string iso8601() const;
    // Accepts the form above (and an optional fraction or numeric offset);
    // a day its month does not have (31 February) is refused.
    static std::optional<Date> parseIso8601(std::string_view text);

    Date operator+(double seconds) const { return {sinceReferenceDate + seconds}; }
    double operator-(Date other) const { return sinceReferenceDate - other.sinceReferenceDate; }
    friend auto operator<=>(const Date&, const Date&) = default;
};

// The one conversion from a file's status to its stored modification date.
// Every walker and the hasher's change test use it, so equal inputs always
// give bit-identical doubles.
Date modificationDate(const struct stat& st);
Date modificationDate(const struct timespec& mtime);

}  // namespace dorvane
