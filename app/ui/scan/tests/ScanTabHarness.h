#pragma once
// A scan tab over the real model of ModelTestFixture: temporary settings,
// sources and Trash, a fixed clock, a label in place of the results view and
// a counter behind "Open settings". Main thread.
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "AppViewModelTestSeam.h"
#include "GlassButton.h"
#include "ModelTestFixture.h"
#include "ProgressCard.h"
#include "ScanOptionsPanel.h"
#include "ScanRunCard.h"
#include "ScanTabParts.h"
#include "ScanTabView.h"
#include "SettingsKeys.h"

namespace dorvane::test {

inline constexpr double kNow = 800000000;  // the harness clock, seconds since 2001

struct ScanTabHarness {
    ModelTestFixture fixture;
    std::unique_ptr<ScanTabView> view;
    int settingsOpened = 0;
    int resultsMade = 0;

    AppViewModel& model() { return fixture.model(); }
    SettingsStore& settings() { return fixture.settings; }

    ScanTabView& make(QSize size = {900, 760}) {
        ScanTabServices services;
        services.settings = &fixture.settings;
        services.openSettings = [this] { ++settingsOpened; };
        services.makeResultsView = [this](AppViewModel&, QWidget* parent) {
            ++resultsMade;
            auto* results = new QLabel(QStringLiteral("Results"), parent);
            results->setMinimumHeight(120);
            return results;
        };
        services.clock = [] { return Date{kNow}; };
        view = std::make_unique<ScanTabView>(fixture.model(), std::move(services));
        view->resize(size);
        view->show();
        return *view;
    }

    // Lets pending model signals reach the view, then renders.
    void settle() {
        QCoreApplication::processEvents();
        view->renderNow();
    }

    void publish(const AppViewModelTestSeam::ScanState& state) {
        AppViewModelTestSeam::publishScanState(model(), state);
        settle();
    }

    ScanRunCard& run() { return *view->runCard(); }
    ProgressCard& progress() { return *view->progressCard(); }
    ScanOptionsPanel& options() { return *view->runCard()->options(); }
    static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
};

// A running scan's published state.
inline AppViewModelTestSeam::ScanState scanningState(PipelineProgress::Phase phase,
                                                     std::optional<double> fraction = std::nullopt,
                                                     qint64 filesScanned = 0) {
    AppViewModelTestSeam::ScanState state;
    state.isScanning = true;
    state.phase = phase;
    state.fraction = fraction;
    state.filesScannedLive = filesScanned;
    return state;
}
inline AppViewModelTestSeam::ScanState paused(AppViewModelTestSeam::ScanState state) {
    state.isScanPaused = true;
    return state;
}
inline AppViewModelTestSeam::ScanState stopping(AppViewModelTestSeam::ScanState state) {
    state.isStoppingScan = true;
    return state;
}

// Scan statistics that started at the harness clock minus `elapsed` and have
// hashed some bytes (so the time to go is computed).
inline ScanStats runningStats(double elapsed, qint64 enumerated = 0, qint64 candidates = 0) {
    ScanStats stats;
    stats.startedAt = Date{kNow - elapsed};
    stats.bytesHashed = 1 << 20;
    stats.enumeratedCount = enumerated;
    stats.candidateCount = candidates;
    return stats;
}

}  // namespace dorvane::test
