#pragma once
// A Logs window view over the real model of ModelTestFixture (temporary
// settings, store and Trash; a fake save panel behind the exporters), with
// fixture logs a few hours old so retention keeps them. Main thread.
#include <QCoreApplication>
#include <QTest>

#include <memory>

#include "AppViewModelTestSeam.h"
#include "CoverageLogsTabView.h"
#include "ModelTestFixture.h"

namespace dorvane::test {

struct LogsHarness {
    ModelTestFixture fixture;
    std::unique_ptr<CoverageLogsTabView> view;
    const Date now = Date::now();

    AppViewModel& model() { return fixture.model(); }

    CoverageLogsTabView& make(QSize size = {760, 900}) {
        view = std::make_unique<CoverageLogsTabView>(fixture.model());
        view->resize(size);
        view->show();
        settle();
        return *view;
    }

    // Lets queued model signals and layouts reach the view.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    template <class T>
    T* find(const char* name) const {
        return view->findChild<T*>(QLatin1String(name));
    }

    static bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    // A stored run `hoursAgo` hours old.
    ScanRunLog run(double hoursAgo, std::vector<std::string> sources, std::int64_t groups = 4,
                   double seconds = 75.26) const {
        ScanRunLog log;
        log.runID = Uuid::generate();
        log.startedAt = now + (-hoursAgo * 3600);
        log.endedAt = log.startedAt + seconds;
        log.sourceNames = std::move(sources);
        log.duplicateGroups = groups;
        log.reclaimableBytes = 1234567890;
        log.errorCount = 0;
        return log;
    }

    DiagnosticLogEntry entry(const ScanRunLog& run, double secondsIn, std::string message,
                             std::map<std::string, std::string> metadata = {}, std::string category = "scan") const {
        DiagnosticLogEntry e;
        e.scanRunID = run.runID;
        e.timestamp = run.startedAt + secondsIn;
        e.category = std::move(category);
        e.message = std::move(message);
        e.metadata = std::move(metadata);
        return e;
    }

    // Publishes runs (newest first) and entries (sorted newest first here).
    void publish(const std::vector<ScanRunLog>& runs, std::vector<DiagnosticLogEntry> entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
        fixture.publishLogs(runs, entries);
        settle();
    }
};

}  // namespace dorvane::test
