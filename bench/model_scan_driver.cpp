// Times a headless scan through the application model against the same work
// called directly, on one folder:
//   model_scan_driver DIR [RUNS] [model]
// Each run, in turn: the direct way (FileEnumerator::enumerate into a spool,
// read back as the pipeline's compact list, DuplicatePipeline::run) and the
// model's way (AppViewModel startScan() on its own thread, progress hopping
// to the main thread, up to its finish step). Prints, per run and as medians: the direct time, the time
// from startScan() until the scan's thread asks for the finish step, the
// finish step itself, the longest other main-thread stall (gaps between ticks
// of a 1 ms timer), startScan() itself, the CPU time of both ways, and the
// ratio of the two wall times (a line when their group counts differ).
// With "model", only the model's way runs and nothing warms the page cache
// first, so that the process's peak memory (VmHWM) is the model's own: a
// scan and its results.
//
// Settings, logs and the candidate spool go to a temporary folder; the power
// assertion and sleep/wake use no bus. Run on a warm page cache (the first,
// untimed pass warms it).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "AppViewModel.h"
#include "BookmarkServiceLinux.h"
#include "DuplicatePipeline.h"
#include "ExportSaver.h"
#include "FileAccessManager.h"
#include "FileEnumerator.h"
#include "IgnoreConfiguration.h"
#include "LogExporter.h"
#include "LogindPowerAssertion.h"
#include "LogindSleepWakeSource.h"
#include "MemoryProbe.h"
#include "ReportExporter.h"
#include "ScanTimeEstimate.h"
#include "ScanTuning.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"

namespace {

using namespace dorvane;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User plus system time of every thread of this process so far.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The user's side, answered at once or not at all.
struct ScriptedPicker final : FolderPicker {
    std::string folder;
    void pickFolders(const FolderPickerRequest&, std::function<void(std::vector<FileURL>)> onConfirm) override {
        onConfirm({FileURL(folder)});
    }
};
struct SilentNotices final : NoticePresenter {
    void present(const Notice&) override {}
};
struct NoSavePanel final : SavePanel {
    std::optional<QString> run(const SavePanelRequest&) override { return std::nullopt; }
};
struct SilentAlerts final : AlertPresenter {
    void presentFailure(const QString&, const QString&) override {}
};
struct NoRevealer final : FileRevealer {
    using FileRevealer::reveal;
    void reveal(const std::vector<FileURL>&) override {}
};

struct ModelRun {
    double toFinishStep = 0;
    double finishStep = 0;
    double longestOtherStall = 0;
    double startScanCall = 0;
    double cpuToFinishStep = 0;
    std::size_t groups = 0;
};

struct DirectRun {
    double seconds = 0;
    double cpuSeconds = 0;
    std::size_t groups = 0;
};

DirectRun runDirect(const std::string& folder, const SettingsStore& settings) {
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    ScanOptions options = adjustedScanOptionsForDevice(ScanOptions{}, ProcMemoryProbe().physicalMemoryBytes());
    FileEnumerator::Environment environment;
    const IgnoreConfiguration ignore = currentIgnoreConfiguration(settings);
    environment.ignoreConfiguration = [ignore] { return ignore; };
    const FileURL root(folder);
    const std::vector<AuthorizedRoot> roots{{Uuid::generate(), Uuid::generate(), root, root.lastPathComponent()}};
    EnumerationResult walked =
        FileEnumerator(environment).enumerate(roots, options, CandidateStorageMode::spoolFile, ScanStats{}, {}, {});
    std::unique_ptr<PipelineFiles> files;
    if (walked.candidateSpoolURL) {
        files = loadCandidateSpoolFiles(*walked.candidateSpoolURL);
        FileEnumerator::deleteCandidateSpool(walked.candidateSpoolURL);
    }
    if (!files) files = std::make_unique<RecordFiles>(std::move(walked.files));
    const PipelineResult result = DuplicatePipeline().run(*files, options);
    return {secondsSince(start), processCpuSeconds() - cpuStart, result.groups.size()};
}

ModelRun runModel(AppViewModel& model, std::atomic<std::int64_t>& finishRequestedNs,
                  std::atomic<double>& finishRequestedCpu) {
    ModelRun run;
    finishRequestedNs = 0;
    // Gaps between ticks of a 1 ms timer are the main thread's stalls.
    std::vector<std::pair<Clock::time_point, double>> gaps;  // end of gap, its length
    Clock::time_point lastTick = Clock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        gaps.emplace_back(now, std::chrono::duration<double>(now - lastTick).count());
        lastTick = now;
    });

    Clock::time_point finishEnd;
    QEventLoop loop;
    const auto connection = QObject::connect(&model, &AppViewModel::isScanningChanged, [&] {
        if (!model.isScanning()) {
            finishEnd = Clock::now();
            loop.quit();
        }
    });
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    ticker.start();
    lastTick = Clock::now();
    model.startScan();
    run.startScanCall = secondsSince(start);
    lastTick = Clock::now();
    if (model.isScanning()) loop.exec();
    ticker.stop();
    QObject::disconnect(connection);

    const auto finishStart = Clock::time_point(std::chrono::nanoseconds(finishRequestedNs.load()));
    run.toFinishStep = std::chrono::duration<double>(finishStart - start).count();
    run.finishStep = std::chrono::duration<double>(finishEnd - finishStart).count();
    run.cpuToFinishStep = finishRequestedCpu.load() - cpuStart;
    for (const auto& [end, length] : gaps) {
        const auto begin = end - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length));
        if (begin < finishEnd && end > finishStart) continue;  // the finish step, reported apart
        run.longestOtherStall = std::max(run.longestOtherStall, length - 0.001);
    }
    run.groups = model.duplicateGroups().size();
    return run;
}

double mid(const std::vector<double>& values) { return dorvane::median(values).value_or(0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [RUNS] [model]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool modelOnly = argc > 3 && std::string(argv[3]) == "model";

    QTemporaryDir scratch;
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));  // the candidate spool
    QCoreApplication app(argc, argv);

    SettingsStore settings(scratch.filePath(QStringLiteral("settings.json")));
    SourceBookmarkStore store(settings);
    BookmarkServiceLinux bookmarks;
    ScriptedPicker picker;
    picker.folder = folder;
    SilentNotices notices;
    FileAccessManager access(store, bookmarks, picker, notices);
    TrashManager trash(settings, FreedesktopTrash(QFile::encodeName(scratch.filePath("Trash")).toStdString()));
    NoSavePanel savePanel;
    SilentAlerts alerts;
    ReportExporter reportExporter(ExportSaver(savePanel, alerts, settings));
    LogExporter logExporter(ExportSaver(savePanel, alerts, settings));
    NoRevealer revealer;
    QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "bench-no-bus");
    LogindPowerAssertion power(noBus);
    LogindSleepWakeSource sleepWake(noBus);

    std::atomic<std::int64_t> finishRequestedNs{0};
    std::atomic<double> finishRequestedCpu{0};
    AppViewModelServices services;
    services.settings = &settings;
    services.fileAccessManager = &access;
    services.trashManager = &trash;
    services.reportExporter = &reportExporter;
    services.logExporter = &logExporter;
    services.revealer = &revealer;
    services.powerAssertion = &power;
    services.sleepWakeSource = &sleepWake;
    services.beforeScanStep = [&](const char* step, std::stop_token) {
        if (std::string(step) != "finish") return;
        finishRequestedCpu = processCpuSeconds();
        finishRequestedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    };
    AppViewModel model(std::move(services));
    model.addSource();
    if (model.includedReadyOrStaleRoots().size() != 1) {
        std::fprintf(stderr, "cannot use %s as a source\n", folder.c_str());
        return 1;
    }

    if (!modelOnly) {
        std::fprintf(stderr, "warming the page cache...\n");
        runDirect(folder, settings);
    }

    // Odd runs time the direct way first, even runs the model first, so the
    // order of the two does not favour either.
    std::vector<double> direct, toFinish, finish, stall, startCall, directCpu, modelCpu, ratios;
    std::printf("%-6s %9s %12s %9s %11s %9s %10s %13s %12s\n", "run", "direct s", "to finish s", "finish s",
                "max stall s", "start s", "cpu direct", "cpu to finish", "model/direct");
    for (int i = 0; i < runs; ++i) {
        DirectRun d;
        ModelRun m;
        if (modelOnly) {
            m = runModel(model, finishRequestedNs, finishRequestedCpu);
        } else if (i % 2 == 0) {
            d = runDirect(folder, settings);
            m = runModel(model, finishRequestedNs, finishRequestedCpu);
        } else {
            m = runModel(model, finishRequestedNs, finishRequestedCpu);
            d = runDirect(folder, settings);
        }
        direct.push_back(d.seconds);
        toFinish.push_back(m.toFinishStep);
        finish.push_back(m.finishStep);
        stall.push_back(m.longestOtherStall);
        startCall.push_back(m.startScanCall);
        directCpu.push_back(d.cpuSeconds);
        modelCpu.push_back(m.cpuToFinishStep);
        ratios.push_back(modelOnly ? 0 : m.toFinishStep / d.seconds);
        std::printf("%-6d %9.3f %12.3f %9.3f %11.4f %9.4f %10.3f %13.3f %12.3f\n", i + 1, d.seconds, m.toFinishStep,
                    m.finishStep, m.longestOtherStall, m.startScanCall, d.cpuSeconds, m.cpuToFinishStep, ratios.back());
        if (!modelOnly && m.groups != d.groups) std::printf("       groups differ: model %zu, direct %zu\n", m.groups, d.groups);
    }
    std::printf("median %9.3f %12.3f %9.3f %11.4f %9.4f %10.3f %13.3f %12.3f\n", mid(direct), mid(toFinish), mid(finish),
                mid(stall), mid(startCall), mid(directCpu), mid(modelCpu), mid(ratios));
    QDBusConnection::disconnectFromBus("bench-no-bus");
    return 0;
}
