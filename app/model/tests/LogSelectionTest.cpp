/*
 * Checks which diagnostic entries are chosen for scan runs and which are shown to the user. A run
 * without an id takes every entry from five seconds before its start to five seconds after its
 * end, with both ends included. A run with an id takes only entries tagged with that id. Results
 * come oldest first, list an entry once even when several runs choose it, and keep input order for
 * equal times. The helpers build entries whose message is their own time, and `times` turns
 * results into offsets from `kTen` so the expectations read as seconds.
 */
#include <gtest/gtest.h>

#include "LogSelection.h"

using namespace dorvane;

namespace {

// 10:00:00 on some day, in reference-date seconds.
constexpr double kTen = 700'000'000.0;

DiagnosticLogEntry entry(double at, std::optional<Uuid> run = std::nullopt, std::string category = "scan") {
    DiagnosticLogEntry e;
    e.timestamp = Date{at};
    e.scanRunID = run;
    e.category = std::move(category);
    e.message = std::to_string(at);
    return e;
}

ScanRunLog run(double start, double end, std::optional<Uuid> id = std::nullopt) {
    ScanRunLog log;
    log.startedAt = Date{start};
    log.endedAt = Date{end};
    log.runID = id;
    return log;
}

std::vector<double> times(const std::vector<DiagnosticLogEntry>& entries) {
    std::vector<double> result;
    // Subtracting `kTen` turns each result into an offset, such as -5 or 305, that can be compared
    // with the literals below.
    for (const auto& e : entries) result.push_back(e.timestamp.sinceReferenceDate - kTen);
    return result;
}

TEST(LogSelection, RunWithoutIdTakesFiveSecondsEitherSide) {
    // Stored newest first.
    const std::vector<DiagnosticLogEntry> entries{entry(kTen + 306), entry(kTen + 305), entry(kTen + 100),
                                                  entry(kTen - 5), entry(kTen - 5.5)};
    // The window is [-5, 305], closed at both ends: -5 and 305 are in, while -5.5 and 306 are just
    // outside, and the result is sorted ascending from newest-first input.
    EXPECT_EQ(times(diagnosticsForRuns({run(kTen, kTen + 300)}, entries)), (std::vector<double>{-5, 100, 305}));
}

TEST(LogSelection, RunWithIdTakesItsEntriesOldestFirst) {
    const Uuid id = Uuid::generate();
    const std::vector<DiagnosticLogEntry> entries{entry(kTen + 3, id), entry(kTen + 2), entry(kTen + 1, id),
                                                  entry(kTen + 1.5, Uuid::generate())};
    // The untagged entry at +2 lies inside the window and is still left out, as is the entry
    // tagged with another id; only +1 and +3 carry `id`.
    EXPECT_EQ(times(diagnosticsForRuns({run(kTen, kTen + 10, id)}, entries)), (std::vector<double>{1, 3}));
}

TEST(LogSelection, OverlappingRunsListASharedEntryOnce) {
    const Uuid id = Uuid::generate();
    const std::vector<DiagnosticLogEntry> entries{entry(kTen + 8, id), entry(kTen + 4)};
    // +4 lies in both untagged windows, [-5, 10] and [-3, 14], yet appears once; +8 is chosen
    // through the tagged run.
    const auto chosen = diagnosticsForRuns({run(kTen, kTen + 5), run(kTen + 2, kTen + 9), run(kTen, kTen + 9, id)}, entries);
    EXPECT_EQ(times(chosen), (std::vector<double>{4, 8}));
    // Equal times keep their input order.
    const auto a = entry(kTen), b = entry(kTen);
    const auto tied = diagnosticsForRuns({run(kTen, kTen)}, {a, b});
    ASSERT_EQ(tied.size(), 2u);
    // `a` and `b` share time and message, so the check relies on their ids: `a` came first in the
    // input and must stay first.
    EXPECT_EQ(tied[0].id, a.id);
}

TEST(LogSelection, ExportCategoryIsNeverVisible) {
    // Only the exact lower-case category "export" is hidden: the entry at +2 with "Export" stays
    // visible.
    const auto visible = userVisibleDiagnosticLogs({entry(kTen, {}, "export"), entry(kTen + 1), entry(kTen + 2, {}, "Export")});
    EXPECT_EQ(times(visible), (std::vector<double>{1, 2}));
}

}  // namespace
