// The settings store as the app model uses it during a scan, measured on the
// calling thread (the main thread in the app): one diagnostic entry appended
// and the list loaded again with 2,000 entries stored (the most kept), and
// the store of a 10,000-file Trash run. Queued change signals are delivered
// between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

#include "FreedesktopTrash.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"
#include "TrashManager.h"

using namespace dorvane;

namespace {

// About 320 bytes stored, like the entries of a busy scan.
DiagnosticLogEntry diagnostic(Date when, int number) {
    DiagnosticLogEntry entry;
    entry.scanRunID = Uuid::generate();
    entry.timestamp = Date{std::floor(when.sinceReferenceDate)};
    entry.category = "scan";
    entry.message = "Hashing progress " + std::to_string(number) + ": 12,345 of 67,890 files, 4.2 GB read.";
    entry.metadata = {{"phase", "fullHashing"}, {"files", std::to_string(number)}, {"volume", "8:1"}};
    return entry;
}

void deliverQueuedSignals(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void AppendDiagnosticAndReload(benchmark::State& state) {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("settings.json"));
    SourceBookmarkStore records(settings);
    const Date now = Date::now();
    std::vector<DiagnosticLogEntry> entries;
    for (int i = 0; i < 2000; ++i) entries.push_back(diagnostic(now + (-60.0 * i), i));
    records.saveDiagnosticLogs(entries);
    settings.sync();
    int number = 0;
    for (auto _ : state) {
        records.appendDiagnosticLog(diagnostic(Date::now(), ++number));
        const auto reloaded = records.loadDiagnosticLogs();
        benchmark::DoNotOptimize(reloaded.data());
        deliverQueuedSignals(state);
    }
    state.counters["stored"] = static_cast<double>(records.loadDiagnosticLogs().size());
    settings.sync();
}
BENCHMARK(AppendDiagnosticAndReload)->Unit(benchmark::kMillisecond);

void StoreTenThousandFileTrashRun(benchmark::State& state) {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("settings.json"));
    TrashManager manager(settings, FreedesktopTrash(dir.filePath("Trash").toStdString()));
    // What the Trash job hands back to the main thread, which stores it.
    TrashMoveWork work;
    work.attemptedCount = 10000;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
        work.records.push_back({FileURL("/home/user/Pictures/Holiday 2025/" + name),
                                FileURL("/home/user/.local/share/Trash/files/" + name)});
    }
    for (auto _ : state) {
        ++work.movedBytes;  // a different run each time: a real change
        manager.recordMove(work);
        deliverQueuedSignals(state);
    }
    settings.sync();
}
BENCHMARK(StoreTenThousandFileTrashRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
