// What a change of the diagnostic log costs while the Logs window is open
// (a scan appends entries): regrouping 2,000 entries of 200 runs, the item
// model's reset, and the whole tree refresh with ten runs open. And the
// report export of 100,000 groups: the copy taken on the main thread and the
// CSV built on the worker.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "DiagnosticLogModel.h"
#include "FittedItemView.h"
#include "IconProvider.h"
#include "LogRowDelegate.h"
#include "LogsViewLogic.h"
#include "ReportExporter.h"

namespace dorvane {
namespace {

constexpr int kRuns = 200;
constexpr int kEntriesPerRun = 10;

// 2,000 entries, newest first as the model publishes them.
std::vector<DiagnosticLogEntry> diagnosticEntries() {
    std::vector<DiagnosticLogEntry> entries;
    const Date start = Date::now();
    for (int run = 0; run < kRuns; ++run) {
        const Uuid runID = Uuid::generate();
        for (int i = 0; i < kEntriesPerRun; ++i) {
            DiagnosticLogEntry e;
            e.scanRunID = runID;
            e.timestamp = start + (-(run * 600.0) - i * 3.0);
            e.category = "scan";
            e.message = "Skipped 3 hidden files under /home/user/Pictures/.thumbnails.";
            e.metadata = {{"files", "3"}, {"reason", "hiddenSkipped"}};
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

std::vector<DuplicateGroup> reportGroups(int count) {
    std::vector<DuplicateGroup> groups(static_cast<std::size_t>(count));
    for (int g = 0; g < count; ++g) {
        auto& group = groups[static_cast<std::size_t>(g)];
        group.fullHash.assign(32, 0);
        group.fullHash[0] = static_cast<std::uint8_t>(g);
        group.fullHash[1] = static_cast<std::uint8_t>(g >> 8);
        group.fullHash[2] = static_cast<std::uint8_t>(g >> 16);
        for (int f = 0; f < 5; ++f) {
            FileRecord file;
            file.url = FileURL("/home/user/Pictures/Holidays 2024/group-" + std::to_string(g) + "/copy-" +
                                         std::to_string(f) + ".jpg");
            file.size = 2'400'000;
            file.volumeName = "Home";
            group.files.push_back(std::move(file));
        }
    }
    return groups;
}

void BM_GroupFrom(benchmark::State& state) {
    const auto entries = diagnosticEntries();
    for (auto _ : state) benchmark::DoNotOptimize(DiagnosticLogGroup::from(entries));
}
BENCHMARK(BM_GroupFrom)->Unit(benchmark::kMillisecond);

void BM_ModelReset(benchmark::State& state) {
    const auto entries = diagnosticEntries();
    DiagnosticLogModel model;
    for (auto _ : state) model.setEntries(entries);
}
BENCHMARK(BM_ModelReset)->Unit(benchmark::kMillisecond);

// The tree's refresh as the window does it: reset, ten runs opened again
// from their ids, the list's height refitted.
void BM_TreeRefreshTenRunsOpen(benchmark::State& state) {
    const auto entries = diagnosticEntries();
    DiagnosticLogModel model;
    FittedTreeView tree;
    tree.resize(680, 10);
    tree.setItemDelegate(new LogRowDelegate(
        &tree, [&](const QModelIndex& index) { return model.row(index, tree.isExpanded(index)); },
        [&](const QModelIndex& index) { return model.heightKey(index); }, &tree));
    tree.setModel(&model);
    model.setEntries(entries);
    std::vector<Uuid> open;
    for (int i = 0; i < 10; ++i) open.push_back(model.groups()[static_cast<std::size_t>(i * 7)].id);
    for (auto _ : state) {
        tree.setFitDeferred(true);
        model.setEntries(entries);
        for (const Uuid& id : open) tree.setExpanded(model.indexOfGroup(id), true);
        tree.setFitDeferred(false);
    }
    state.counters["height"] = tree.height();
}
BENCHMARK(BM_TreeRefreshTenRunsOpen)->Unit(benchmark::kMillisecond);

// What the main thread pays: the packed snapshot the worker reads, against
// a plain copy of the groups.
void BM_ReportSnapshotOnMainThread(benchmark::State& state) {
    const auto groups = reportGroups(100'000);
    for (auto _ : state) benchmark::DoNotOptimize(std::make_shared<const ReportSnapshot>(groups));
}
BENCHMARK(BM_ReportSnapshotOnMainThread)->Unit(benchmark::kMillisecond);

void BM_ReportGroupsCopy(benchmark::State& state) {
    const auto groups = reportGroups(100'000);
    for (auto _ : state) benchmark::DoNotOptimize(std::make_shared<const std::vector<DuplicateGroup>>(groups));
}
BENCHMARK(BM_ReportGroupsCopy)->Unit(benchmark::kMillisecond);

void BM_ReportCSVOnWorker(benchmark::State& state) {
    const ReportSnapshot report(reportGroups(100'000));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string csv = ReportExporter::makeCSV(report);
        bytes = csv.size();
        benchmark::DoNotOptimize(csv.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReportCSVOnWorker)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dorvane

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dorvane::IconProvider::setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
