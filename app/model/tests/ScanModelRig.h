#pragma once
// A real AppViewModel (over the model's test fixture) whose scan seams are
// fakes: walk, pipeline, memory, uptime, manual timers, a gate before every
// main-thread step of the scan, and the fixture's power assertion and sleep
// and wake source.
// Main thread; the fakes outlive the model.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "AppViewModelTestSeam.h"
#include "ModelTestFixture.h"
#include "ScanFakes.h"

namespace dorvane::test {

class ScanModelRig {
public:
    // With a gate, the Trash worker stops there before each file it moves.
    explicit ScanModelRig(Gate* trashGate = nullptr) : fixture(withManualTimers(trashGate)) {
        fixture.adjustServices = [this](AppViewModelServices& services) {
            services.enumerator = &enumerator;
            services.pipeline = &pipeline;
            services.memoryProbe = &memory;
            services.uptime = uptime.clock();
            // A held step stays held through a stop (a stopped scan still winds
            // down); the destructor opens every gate before the model goes.
            services.beforeScanStep = [this](const char* step, std::stop_token) { steps.pass(step); };
        };
    }
    ~ScanModelRig() {
        // Let a held run through, then tear the model down while the fakes live.
        steps.openAll();
        enumerator.gates.openAll();
        pipeline.gates.openAll();
        fixture.destroyModel();
    }

    AppViewModel& model() { return fixture.model(); }

    // A source folder below the home (before the model exists).
    ScanSource addSource(const std::string& relative, const std::string& displayName = {}) {
        return fixture.addSourceFolder(relative, displayName);
    }

    // The diagnostic messages in the order written (oldest first).
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& entry : fixture.store.loadDiagnosticLogs()) out.push_back(entry.message);
        std::reverse(out.begin(), out.end());
        return out;
    }
    // The newest entry with this message.
    std::optional<DiagnosticLogEntry> entry(const std::string& message) {
        for (const auto& e : fixture.store.loadDiagnosticLogs())
            if (e.message == message) return e;
        return std::nullopt;
    }
    int count(const std::string& message) {
        const auto all = messages();
        return static_cast<int>(std::count(all.begin(), all.end(), message));
    }

    bool waitUntilIdle(int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return !model().isScanning() && !model().isStoppingScan(); }, timeoutMs);
    }
    // Waits (event loop running) until the scan's thread reached a gate.
    static bool waitForGate(const Gates& gates, const std::string& name, int arrivals = 1, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return gates.arrivals(name) >= arrivals; }, timeoutMs);
    }
    void drainMainThread() { AppViewModelTestSeam::drainExecutor(model()); }

    // Declared before the fixture: they outlive the model.
    QTemporaryDir spoolFolder;
    FakeScanEnumerator enumerator{spoolFolder.path().toStdString()};
    FakeScanPipeline pipeline;
    FakeMemoryProbe memory;
    FakeUptimeClock uptime;
    Gates steps;  // named after the scan's main-thread steps
    ModelTestFixture fixture;
    FakePowerAssertion& power = fixture.power;
    FakeSleepWakeSource& sleepWake = fixture.sleepWake;

private:
    static ModelTestFixture::Options withManualTimers(Gate* trashGate) {
        ModelTestFixture::Options options;
        options.manualTimers = true;
        options.trashGate = trashGate;
        return options;
    }
};

}  // namespace dorvane::test
