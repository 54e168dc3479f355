// The scan tab over the real model, the real file enumerator and the real
// duplicate pipeline: a source added through the folder picker, a scan
// started from the start button and the scope popover, its progress on the
// card and its result overview. Then, over a pipeline held at a gate, Pause,
// Resume and Cancel from the control row. Power and sleep are fakes (no bus).
#include <gtest/gtest.h>

#include <QProgressBar>

#include "FormatFileSize.h"
#include "Popover.h"
#include "ScanFakes.h"
#include "ScanScopePopover.h"
#include "ScanTabHarness.h"

namespace dorvane {
namespace {

using namespace test;

struct ScanTabEndToEnd : ::testing::Test {
    // The fakes outlive the model, which the fixture holds.
    FakePowerAssertion power;
    FakeSleepWakeSource sleepWake;
    FakeScanPipeline heldPipeline;
    bool useHeldPipeline = false;
    ModelTestFixture fixture;
    std::unique_ptr<ScanTabView> view;

    ScanTabEndToEnd() {
        fixture.adjustServices = [this](AppViewModelServices& services) {
            services.powerAssertion = &power;
            services.sleepWakeSource = &sleepWake;
            if (useHeldPipeline) services.pipeline = &heldPipeline;
        };
    }
    ~ScanTabEndToEnd() override {
        view.reset();
        heldPipeline.gates.openAll();
        fixture.destroyModel();
    }

    ScanTabView& make() {
        ScanTabServices services;
        services.settings = &fixture.settings;
        services.makeResultsView = [](AppViewModel&, QWidget* parent) {
            return new QLabel(QStringLiteral("Results"), parent);
        };
        view = std::make_unique<ScanTabView>(fixture.model(), std::move(services));
        view->resize(900, 760);
        view->show();
        return *view;
    }
    ScanRunCard& run() { return *view->runCard(); }
    ProgressCard& progress() { return *view->progressCard(); }

    // The start button, then the scope popover's "Start Scan".
    void startFromTheTab() {
        view->renderNow();
        run().startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->scopePopover()->isVisible(); }));
        view->scopeContent()->startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.model().isScanning(); }));
    }
    bool waitUntilIdle() {
        return QTest::qWaitFor([&] { return !fixture.model().isScanning(); }, 20000);
    }
};

// Same size, same ends, different middle: never a duplicate of `content`.
std::string differentMiddle(std::string content) {
    content[content.size() / 2] ^= 0x5a;
    return content;
}

TEST_F(ScanTabEndToEnd, ScanFromTheStartButtonToTheResultOverview) {
    fixture.model();
    const std::string a(3000, 'a'), b(5000, 'b'), c(700, 'c');
    for (const char* name : {"Data/a1", "Data/deep/a2"}) fixture.writeFile(name, a);
    for (const char* name : {"Data/b1", "Data/b2"}) fixture.writeFile(name, b);
    for (const char* name : {"Data/c1", "Data/c2", "Data/x/c3", "Data/x/c4", "Data/x/y/c5"}) fixture.writeFile(name, c);
    fixture.writeFile("Data/a-other", differentMiddle(a));
    fixture.writeFile("Data/b-other", differentMiddle(b));
    fixture.writeFile("Data/c-other", differentMiddle(c));
    fixture.addSourceFolder("Data");  // through the folder picker
    make();
    ASSERT_EQ(run().startButton()->text(), "Start Scan (1 source)");

    // What the card shows at each progress report; the pipeline waits for
    // each report to be applied, so the card is read while it is current.
    struct Seen {
        QString stage;
        bool busy;
        QString percent;
    };
    std::vector<Seen> seen;
    const auto record = [&] {
        if (!fixture.model().isScanning()) return;
        view->renderNow();
        seen.push_back({progress().stageText(), progress().bar()->maximum() == 0, progress().percentText()});
    };
    QObject::connect(&fixture.model(), &AppViewModel::progressFractionChanged, view.get(), record);
    QObject::connect(&fixture.model(), &AppViewModel::progressPhaseChanged, view.get(), record);

    startFromTheTab();
    ASSERT_TRUE(waitUntilIdle());
    // The tab renders the finish on its next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress().tile("Groups")->value() == QStringLiteral("3"); }));
    EXPECT_EQ(progress().title(), "Result overview");

    ASSERT_FALSE(seen.empty());
    int phases = 0;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.busy, s.percent.isEmpty()) << s.stage.toStdString();
        // Only the report of the finished pipeline has no stage line.
        if (s.stage.isEmpty()) {
            EXPECT_EQ(s.percent, "100%");
            continue;
        }
        EXPECT_TRUE(s.stage.startsWith(QStringLiteral("Phase "))) << s.stage.toStdString();
        ++phases;
    }
    EXPECT_GT(phases, 0);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& s) {
        return s.stage == QStringLiteral("Phase 3 of 4: Verifying candidate matches") && !s.busy;
    }));
    EXPECT_EQ(progress().tile("Groups")->value(), "3");
    EXPECT_EQ(progress().tile("Duplicates")->value(), "6");
    EXPECT_EQ(progress().tile("Reclaimable")->value(), formatFileSize(3000 + 5000 + 4 * 700));
    EXPECT_EQ(progress().percentText(), "100%");
    EXPECT_EQ(run().startButton()->text(), "Run Again (1 source)");
    ASSERT_NE(view->resultsView(), nullptr);
    EXPECT_TRUE(view->resultsView()->isVisibleTo(view.get()));
}

TEST_F(ScanTabEndToEnd, PauseResumeAndCancelFromTheControlRow) {
    useHeldPipeline = true;
    heldPipeline.reports = {hashReport(PipelineProgress::Phase::partialHashing, 1, 4),
                            hashReport(PipelineProgress::Phase::partialHashing, 2, 4)};
    heldPipeline.gates.close("report");
    fixture.model();
    fixture.writeFile("Data/one", "same size");
    fixture.writeFile("Data/two", "same size");
    fixture.addSourceFolder("Data");
    make();
    startFromTheTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldPipeline.gates.arrivals("report") >= 1; }, 20000));
    view->renderNow();
    ASSERT_TRUE(run().pauseResumeButton()->isVisibleTo(view.get()));
    EXPECT_EQ(run().pauseResumeButton()->text(), "Pause");

    run().pauseResumeButton()->click();
    view->renderNow();
    // Paused right after the walk: the full bar is the first phase's.
    EXPECT_EQ(progress().stageText(), QStringLiteral("Scan paused \u2022 Phase 1 of 4: Scanning selected sources"));
    EXPECT_EQ(progress().percentText(), "100%");
    EXPECT_EQ(run().pauseResumeButton()->text(), "Resume");

    run().pauseResumeButton()->click();
    view->renderNow();
    EXPECT_FALSE(fixture.model().isScanPaused());
    EXPECT_EQ(run().pauseResumeButton()->text(), "Pause");

    run().cancelButton()->click();
    view->renderNow();
    EXPECT_TRUE(run().cancellingButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(run().cancellingButton()->isEnabled());
    EXPECT_EQ(run().cancellingButton()->text(), QStringLiteral("Cancelling\u2026"));
    EXPECT_FALSE(run().pauseResumeButton()->isVisibleTo(view.get()));
    EXPECT_EQ(progress().stageText(), "Cancelling scan...");

    heldPipeline.gates.openAll();
    ASSERT_TRUE(waitUntilIdle());
    view->renderNow();
    EXPECT_EQ(run().startButton()->text(), "Start Scan (1 source)");  // a cancelled scan completes nothing
    EXPECT_EQ(view->resultsView(), nullptr);
}

}  // namespace
}  // namespace dorvane
