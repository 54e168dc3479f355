/*
 * Checks the core helpers against hand-worked values: hex and base64 text, UUID and file-URL text,
 * ISO 8601 dates and the reference-date conversion, UTF-8 checks and display, the external-volume
 * test, duplicate-group ids and reclaimable bytes, scan statistics, and the open-file limit. Most
 * tests pair expected outputs with inputs that must be refused.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "Bytes.h"
#include "Date.h"
#include "DuplicateGroup.h"
#include "FileURL.h"
#include "PipelineFixtures.h"
#include "ProcessLimits.h"
#include "ScanStats.h"
#include "TextUtf8.h"
#include "Uuid.h"
#include "VolumePaths.h"

using namespace dorvane;

TEST(Hex, LowercaseTwoDigitsPerByte) {
    EXPECT_EQ(hexString(Bytes{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
    EXPECT_EQ(hexString(Bytes{}), "");
}

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    for (const Bytes& b : {Bytes{}, Bytes{1}, Bytes{1, 2}, Bytes{1, 2, 3}, Bytes(32, 0xAB)})
        EXPECT_EQ(base64Decode(base64Encode(b)), b);
    // 32 bytes are ten groups of three plus two left over, giving 11 four-character groups: 44
    // characters with one '=' pad.
    EXPECT_EQ(base64Encode(Bytes(32, 0)).size(), 44u);
    // Refused: lengths that are not a multiple of four, misplaced or excess padding, a space, data
    // after padding, non-canonical trailing bits before a pad ("QR=="), and a character outside
    // the alphabet.
    for (const char* bad : {"A", "AB=", "A===", "AB=C", "ab c", "QQ==QQ==", "QR==", "Q@=="})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

TEST(UuidText, UpperCaseOutParsesEitherCase) {
    const Uuid u = Uuid::generate();
    const std::string text = u.toString();
    ASSERT_EQ(text.size(), 36u);
    // In the 8-4-4-4-12 form, index 14 is the version digit, so generate makes version-4 ids.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::parse(text), u);
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(Uuid::parse(lower), u);
    for (const char* bad : {"", "not-a-uuid", "123E4567E89B12D3A456426614174000", "123E4567-E89B-12D3-A456-42661417400G"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    EXPECT_NE(Uuid::generate(), Uuid::generate());
}

TEST(FileURLText, PercentEncodesRawBytesAndRoundTrips) {
    const std::string odd = std::string("/tmp/a b/\xff\xfe%#?/\xC3\xA9.txt");
    const FileURL url(odd);
    // Space, the raw bytes FF and FE, '%', '#' and '?' are percent-encoded in upper case, while
    // slashes stay. é appears as its two UTF-8 bytes.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%FF%FE%25%23%3F/%C3%A9.txt");
    EXPECT_EQ(FileURL::fromString(url.absoluteString())->path(), odd);
    EXPECT_EQ(FileURL::fromString("file://localhost/x")->path(), "/x");
    // Refused: another scheme, a host other than empty or localhost, a truncated or non-hex
    // escape, and a plain path.
    for (const char* bad : {"http://x/y", "file://relative", "file:///a%2", "file:///a%zz", "/plain/path"})
        EXPECT_FALSE(FileURL::fromString(bad)) << bad;
    EXPECT_EQ(FileURL("/a/b/").lastPathComponent(), "b");
}

TEST(DateText, Iso8601WholeSecondsUtc) {
    // Date 0 is 2001-01-01 UTC. -0.5 shows as the second below it, so fractions round down, not
    // toward zero.
    EXPECT_EQ(Date{0}.iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Date{-0.5}.iso8601(), "2000-12-31T23:59:59Z");
    EXPECT_EQ(Date::fromUnixSeconds(1797172342.9).iso8601(), "2026-12-13T14:32:22Z");
    EXPECT_EQ(Date::parseIso8601("2026-12-13T14:32:22Z")->unixSeconds(), 1797172342.0);
    // An offset is folded into UTC: 15:32 at +01:00 is 14:32Z.
    EXPECT_EQ(Date::parseIso8601("2026-12-13T15:32:22+01:00")->unixSeconds(), 1797172342.0);
    // Refused: no time, no zone, month 13, trailing text, and days past the month's end. This
    // includes February 29 of 2026 and of 1900, a century year that is not a leap year.
    for (const char* bad : {"", "2026-12-13", "2026-12-13T14:32:22", "2026-13-13T14:32:22Z", "2026-12-13T14:32:22Zx",
                            "2026-02-31T00:00:00Z", "2026-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z"})
        EXPECT_FALSE(Date::parseIso8601(bad)) << bad;
    for (const char* leap : {"2024-02-29T00:00:00Z", "2000-02-29T00:00:00Z"}) EXPECT_TRUE(Date::parseIso8601(leap)) << leap;
}

TEST(DateText, ModificationDateIsOneExactConversion) {
    // 978307200 is the reference date in Unix seconds. Twelve and a half seconds after it give
    // 12.5, and the Unix epoch gives its negation.
    struct timespec ts{978307200 + 12, 500000000};
    EXPECT_EQ(modificationDate(ts).sinceReferenceDate, 12.5);
    struct timespec before{0, 0};
    EXPECT_EQ(modificationDate(before).sinceReferenceDate, -978307200.0);
}

TEST(Utf8, ReplacesInvalidSequencesAndCountsPerceivedCharacters) {
    EXPECT_TRUE(isValidUtf8("a/\xC3\xA9.txt"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));  // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_EQ(sanitizedUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Both spellings of "a/é.txt" count 7, though the second has one more code point.
    EXPECT_EQ(perceivedCharacterCount("a/\xC3\xA9.txt"), 7u);      // precomposed é
    EXPECT_EQ(perceivedCharacterCount("a/e\xCC\x81.txt"), 7u);     // e + combining acute
    EXPECT_EQ(perceivedCharacterCount("a/bc.txt"), 8u);
}

// Control characters become Control Pictures glyphs (newline U+240A, tab U+2409, NUL U+2400, DEL
// U+2421). Line and paragraph separators both become U+2424, and C1 controls and invalid bytes
// become U+FFFD. Other text is kept as it is.
TEST(Utf8, SingleLineTextShowsControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"two\nlines.txt", "two\u240Alines.txt"},
        {"tab\there\r", "tab\u2409here\u240D"},
        {std::string("nul\0byte", 8), "nul\u2400byte"},
        {"del\x7F", "del\u2421"},
        {"c1\xC2\x85next", "c1\uFFFDnext"},
        {"ls\u2028ps\u2029", "ls\u2424ps\u2424"},
        {"bad\xFF\nutf8", "bad\uFFFD\u240Autf8"},
        {"caf\u00E9 \u2603", "caf\u00E9 \u2603"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(singleLineText(name), shown) << name;
}

TEST(Volumes, ExternalMountAreas) {
    for (const char* p : {"/media/u/Backup/a", "/run/media/u/X/a", "/mnt/data/a"}) EXPECT_TRUE(isExternalVolumePath(p));
    // "/mnt" lacks the trailing slash, "/mediax" only shares letters, and a "media" folder deeper
    // in the path does not count.
    for (const char* p : {"/home/u/media/a", "/mnt", "/mediax/a", "/Volumes/Backup/a"}) EXPECT_FALSE(isExternalVolumePath(p));
}

static FileRecord record(std::int64_t size) {
    FileRecord r;
    r.size = size;
    return r;
}

TEST(Group, IdAndReclaimableBytes) {
    // The id is the hex of at most the first eight hash bytes, so the ninth byte is left off. A
    // four-byte hash gives all of it, and a third field of 3 appends "-3".
    DuplicateGroup g{Bytes{0x00, 0x0A, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {}};
    EXPECT_EQ(g.id(), "000aff1020304050");
    EXPECT_EQ((DuplicateGroup{Bytes{1, 2, 3, 4}, {}}.id()), "01020304");
    EXPECT_EQ((DuplicateGroup{g.fullHash, {}, 3}.id()), "000aff1020304050-3");
    // With no file named to keep, sizes 10 and 15 reclaim 15. Keeping the second (15) leaves 10,
    // an id belonging to no member changes nothing, and zero-byte files reclaim 0.
    EXPECT_EQ(g.reclaimableBytes(), 0);
    g.files = {record(10)};
    EXPECT_EQ(g.reclaimableBytes(), 0);
    g.files = {record(10), record(15)};
    EXPECT_EQ(g.reclaimableBytes(), 15);
    EXPECT_EQ(g.reclaimableBytes(g.files[1].id), 10);
    EXPECT_EQ(g.reclaimableBytes(Uuid::generate()), 15);
    g.files = {record(0), record(0)};
    EXPECT_EQ(g.reclaimableBytes(), 0);
}

TEST(Stats, ThroughputAndSharedErrors) {
    ScanStats s;
    s.startedAt = Date{100};
    s.bytesHashed = 10485760;
    s.endedAt = Date{102};
    // 10485760 bytes is 10 × 1048576; over 2 seconds that is 5.0.
    EXPECT_DOUBLE_EQ(s.throughputMBps(), 5.0);
    s.endedAt = Date{100};
    EXPECT_EQ(s.throughputMBps(), 0.0);
    s.endedAt.reset();
    // With no end date, the given time is used, so a later time gives a lower rate.
    EXPECT_GT(s.throughputMBps(Date{101}), s.throughputMBps(Date{102}));

    s.errors.push_back(ScanError{});
    // The copy keeps one error after the original gains a second: errors are copied, not shared.
    const ScanStats copy = s;
    s.errors.push_back(ScanError{});
    EXPECT_EQ(copy.errors.size(), 1u);
    EXPECT_EQ(s.errors.size(), 2u);
    // appendCapped stops growing at kMaxStoredErrors.
    for (std::size_t i = 0; i < kMaxStoredErrors + 5; ++i) s.errors.appendCapped(ScanError{});
    EXPECT_EQ(s.errors.size(), kMaxStoredErrors);
    EXPECT_FALSE(s.skippedByReason.contains(SkipReason::cancelled));
    s.skippedByReason.add(SkipReason::cancelled, 3);
    EXPECT_EQ(s.skippedByReason[SkipReason::cancelled], 3);
}

TEST(ProcessLimitsTest, TheOpenFileLimitRisesToTheHardLimit) {
    const std::string outcome = dorvane::testing::inChildProcess([] {
        // Runs in a child, so the test program's own limit is untouched. With soft 40 and hard 80,
        // raiseOpenFileLimit must lift the soft limit to 80 and return it.
        const struct rlimit low{40, 80};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        const unsigned long raised = raiseOpenFileLimit();
        struct rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        return std::to_string(raised) + " " + std::to_string(now.rlim_cur) + " " + std::to_string(now.rlim_max);
    });
    EXPECT_EQ(outcome, "80 80 80");
}
