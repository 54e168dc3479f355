// Main-thread costs of the model: rebuilding the dry run and one override
// edit over 100,000 groups, one diagnostic append with a full stored log, and
// storing the last action of a 10,000-file move.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <random>
#include <thread>

#include "ModelTestFixture.h"
#include "SourceBookmarkStore.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// 100,000 groups of 2 to 5 files in memory (nothing on disk).
std::vector<DuplicateGroup> manyGroups(std::size_t count) {
    // The fixed seed 7 makes the groups the same on every run, so timings compare across runs.
    std::mt19937 random(7);
    std::vector<DuplicateGroup> groups;
    groups.reserve(count);
    // Two source IDs, so groups mix files from both sources, which keepOneFilePerSource and
    // keepAllFilesInSource then act on.
    const Uuid sources[] = {Uuid::generate(), Uuid::generate()};
    for (std::size_t g = 0; g < count; ++g) {
        Bytes digest(32);
        for (auto& byte : digest) byte = static_cast<std::uint8_t>(random());
        DuplicateGroup group{digest, {}};
        // random() % 4 is 0 to 3, so each group holds 2 to 5 files.
        const int files = 2 + static_cast<int>(random() % 4);
        for (int f = 0; f < files; ++f) {
            FileRecord record;
            // g % 500 spreads the groups over 500 folder names, and g with f keeps every path
            // distinct.
            record.url = FileURL("/home/ann/Pictures/folder" + std::to_string(g % 500) + "/file" + std::to_string(g) + "-" +
                                 std::to_string(f) + ".jpg");
            record.sourceID = sources[random() % 2];
            record.size = 1000 + static_cast<std::int64_t>(random() % 100000);
            record.modDate = Date{700'000'000.0 + static_cast<double>(random() % 1'000'000)};
            // Every file in a group carries the group's digest as its full hash.
            record.fullHash = digest;
            group.files.push_back(std::move(record));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

struct LargeModel {
    ModelTestFixture fixture;
    LargeModel() { AppViewModelTestSeam::publishGroups(fixture.model(), manyGroups(100'000)); }
};

// Built on first use and shared by both 100k benchmarks, so the 100,000 groups are generated and
// published only once; it lives until the program exits.
LargeModel& largeModel() {
    static LargeModel instance;
    return instance;
}

void BM_RefreshDryRun100kGroups(benchmark::State& state) {
    AppViewModel& model = largeModel().fixture.model();
    // The counter records how many files are marked after the last refresh.
    for (auto _ : state) model.refreshDryRun();
    state.counters["marked"] = static_cast<double>(model.markedForTrash().size());
}
BENCHMARK(BM_RefreshDryRun100kGroups)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneEditor100kGroups(benchmark::State& state) {
    AppViewModel& model = largeModel().fixture.model();
    const auto& groups = model.duplicateGroups();
    std::mt19937 random(11);
    int step = 0;
    for (auto _ : state) {
        const DuplicateGroup& group = groups[random() % groups.size()];
        const std::string id = group.id();
        // Cycles through four different editors on random groups drawn with seed 11; the edits
        // stay on the shared model afterwards.
        switch (step++ % 4) {
            case 0: model.keepFileToo(id, group.files.back().id); break;
            case 1: model.setDeleteAllInGroup(id, true); break;
            case 2: model.keepOneFilePerSource(id); break;
            default: model.keepAllFilesInSource(id, group.files.front().sourceID, true);
        }
    }
}
BENCHMARK(BM_OneEditor100kGroups)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_AppendDiagnosticWith2000Stored(benchmark::State& state) {
    ModelTestFixture fixture;
    std::vector<DiagnosticLogEntry> entries(2000);
    const Date now = Date::now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each entry is older than the one before it, so index 0 is the newest.
        entries[i].timestamp = now + (-static_cast<double>(i));
        entries[i].category = "scan";
        entries[i].message = "Phase 1 completed.";
        entries[i].metadata = {{"enumeratedCount", "123456"}, {"candidateStorage", "disk"}};
        entries[i].scanRunID = Uuid::generate();
    }
    // The 2,000 entries are saved to the store before model() is first called here, so the model
    // starts with a full stored log.
    fixture.store.saveDiagnosticLogs(entries);
    AppViewModel& model = fixture.model();
    for (auto _ : state)
        model.appendDiagnostic(DiagnosticLogLevel::info, "scan", "Scan paused.", {{"sourceCount", "2"}});
    state.counters["stored"] = static_cast<double>(model.diagnosticLogs().size());
}
BENCHMARK(BM_AppendDiagnosticWith2000Stored)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RecordMoveOf10000Files(benchmark::State& state) {
    ModelTestFixture fixture;
    TrashManager& manager = fixture.trashManager();
    TrashMoveWork work;
    for (int i = 0; i < 10'000; ++i) {
        const std::string name = "/home/ann/Pictures/2019/holiday/IMG_" + std::to_string(10000 + i) + ".jpg";
        // moved holds the original paths, and each record pairs one with a path under the
        // fixture's Trash folder; 10000 + i gives five-digit names.
        work.result.moved.emplace_back(name);
        work.records.push_back({FileURL(name), FileURL(fixture.trashFolder() + "/files/IMG_" + std::to_string(i) + ".jpg")});
    }
    work.attemptedCount = 10'000;
    // The same work is recorded on every iteration.
    for (auto _ : state) manager.recordMove(work);
}
BENCHMARK(BM_RecordMoveOf10000Files)->Unit(benchmark::kMillisecond)->Iterations(10);

// Moving 10,000 small files (10,000 pairs, one copy of each marked) and
// putting them back: the whole job, and what the main thread spends at the
// start and in the step that applies the results.
struct JobTimes {
    double startMs = 0;  // the operation's call on the main thread
    double applyMs = 0;  // the longest main-thread step afterwards
    double totalMs = 0;  // until the results are published
};

// Times start() with one timer and the whole job with another, then polls. Each pass drains the
// main-thread executor and keeps the longest drain as applyMs, then sleeps 1 ms; those sleeps
// count toward totalMs.
template <class Start>
JobTimes timeTrashJob(AppViewModel& model, Start start) {
    JobTimes times;
    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    start();
    times.startMs = static_cast<double>(step.nsecsElapsed()) / 1e6;
    while (model.isTrashJobRunning()) {
        step.restart();
        AppViewModelTestSeam::drainExecutor(model);
        times.applyMs = std::max(times.applyMs, static_cast<double>(step.nsecsElapsed()) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    times.totalMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
    return times;
}

void BM_MoveAndUndo10000Files(benchmark::State& state) {
    for (auto _ : state) {
        // Writing the 10,000 groups to disk is left out of the timing; only the move and the undo
        // are timed.
        state.PauseTiming();
        ModelTestFixture fixture;
        const ScanSource source = fixture.addSourceFolder("src");
        AppViewModel& model = fixture.model();
        // In each pair both files share a folder and k<i> is the shorter name, so shortestPath has
        // one file to keep and one to mark.
        model.setRules(RulesConfiguration{KeepRule::shortestPath, {}});
        std::vector<DuplicateGroup> groups;
        for (int i = 0; i < 10'000; ++i) {
            // i / 500 puts 500 pairs in each of 20 folders.
            const std::string dir = "src/d" + std::to_string(i / 500) + "/";
            groups.push_back(fixture.writeGroup(source.id, {dir + "k" + std::to_string(i), dir + "copy-" + std::to_string(i)},
                                                "content " + std::to_string(i)));
        }
        AppViewModelTestSeam::publishGroups(model, std::move(groups));
        state.ResumeTiming();

        const JobTimes move = timeTrashJob(model, [&] { model.moveMarkedToTrash(); });
        state.counters["moved"] = static_cast<double>(model.lastTrashResult() ? model.lastTrashResult()->moved.size() : 0);
        const JobTimes undo = timeTrashJob(model, [&] { model.undoLastTrashRun(); });
        state.counters["moveStartMs"] = move.startMs;
        state.counters["moveApplyMs"] = move.applyMs;
        state.counters["moveTotalMs"] = move.totalMs;
        state.counters["undoStartMs"] = undo.startMs;
        state.counters["undoApplyMs"] = undo.applyMs;
        state.counters["undoTotalMs"] = undo.totalMs;
        state.counters["restored"] =
            static_cast<double>(model.lastTrashRestoreResult() ? model.lastTrashRestoreResult()->restored.size() : 0);
    }
}
BENCHMARK(BM_MoveAndUndo10000Files)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The QCoreApplication is created before any benchmark runs, so the Qt code they reach has an
// application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {

// For comparison: the keep rules alone over the same groups, the share of
// the dry run that the core engine takes.
void BM_RulesEngineAlone100kGroups(benchmark::State& state) {
    const auto groups = manyGroups(100'000);
    RulesEngine engine;
    // DoNotOptimize keeps the result in use so the evaluation is not dropped. This benchmark is
    // registered at static initialisation like the others, so it runs even though it is defined
    // after main.
    for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(groups, RulesConfiguration::defaults()));
}
BENCHMARK(BM_RulesEngineAlone100kGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
