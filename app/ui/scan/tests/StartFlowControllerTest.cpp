/*
 * Tests StartFlowController, the state machine behind the start-scan button. A tap takes the
 * host's included sources, resolves their paths on another thread, then, depending on overlap
 * issues, the overlap-warning setting, the scope-confirmation setting and the host's long-scan
 * flag, starts a scan or opens the overlap or scope popover. FakeHost records starts and
 * exclusions instead of touching a model, and a lexical resolver replaces file-system resolution.
 * Popover answers are driven directly and checked for at-most-once starts, which settings get
 * written, late or repeated clicks, and teardown while resolution is still running.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SourceAuthorization.h"
#include "StartFlowController.h"

namespace dorvane {
namespace {

using State = StartFlowController::State;

// The model as the flow sees it: included sources with paths that need no
// file system (the resolver is replaced), a risk flag and call records.
class FakeHost : public StartFlowHost {
public:
    // Returned as the included sources on every query, so removing one here shrinks the next tap's
    // scope.
    std::vector<SourceAuthorizationState> roots;
    bool busy = false;
    bool longRisk = false;
    // Counts startScan calls, the measure of "started once".
    int starts = 0;
    // Exclusions in the order the flow made them.
    std::vector<Uuid> excluded;

    Uuid add(const std::string& path) {
        SourceAuthorizationState state;
        state.source.id = Uuid::generate();
        // The state id equals the source id, so an exclusion by either id finds this entry.
        state.id = state.source.id;
        state.source.displayName = path;
        state.url = FileURL(path);
        roots.push_back(state);
        return state.id;
    }

    std::vector<SourceAuthorizationState> includedReadyOrStaleRoots() const override { return roots; }
    bool isScanBusy() const override { return busy; }
    bool isLongRiskScan() const override { return longRisk; }
    void setIncludeInScans(const Uuid& id, bool included) override {
        // The flow is only expected to exclude; an attempt to include fails the test here.
        ASSERT_FALSE(included);
        excluded.push_back(id);
        // Removed so that the host's remaining roots show what a later scan would cover.
        std::erase_if(roots, [&](const SourceAuthorizationState& s) { return s.id == id; });
    }
    void startScan() override { ++starts; }
};

// Paths taken as they are, so that tests need no folders.
std::vector<OverlapCandidate> lexical(const std::vector<OverlapSourceInput>& inputs) {
    std::vector<OverlapCandidate> out;
    // standardizedPath cleans the text without following links, so "/data" added twice is an equal
    // pair and "/data/inner" nests in "/data".
    for (const auto& in : inputs) out.push_back({in.sourceID, in.displayName, standardizedPath(in.rawPath)});
    return out;
}

struct Flow : ::testing::Test {
    QTemporaryDir dir;
    // A fresh settings file per test, so no key is stored at the start and each default applies.
    SettingsStore settings{dir.filePath("settings.json")};
    FakeHost host;
    // Declared after host and settings, so it is destroyed before them.
    StartFlowController flow{host, settings};
    // Spies count emissions of each popover request.
    QSignalSpy overlapAsked{&flow, &StartFlowController::overlapConfirmationRequested};
    QSignalSpy scopeAsked{&flow, &StartFlowController::scopeConfirmationRequested};

    // Installed before any tap, so no test touches the real file system.
    void SetUp() override { flow.setPathResolver(lexical); }

    void setConfirmScope(bool on) { settings.setBool(SettingsKey::confirmScanScopeBeforeStart, on); }
    // Reads an absent key as true, matching the default of both confirmation settings.
    bool stored(const char* key) const { return settings.boolValue(QLatin1String(key), true); }

    // Taps and waits until the resolution has come back.
    void tap() {
        flow.handleStartScanTap();
        // Spins the event loop until the resolution result has been delivered back.
        QTRY_VERIFY(flow.state() != State::resolving);
    }
};

TEST_F(Flow, NoIncludedSourceDoesNothing) {
    // With no included source the flow never enters resolving and starts nothing.
    flow.handleStartScanTap();
    EXPECT_EQ(flow.state(), State::idle);
    EXPECT_EQ(host.starts, 0);
}

TEST_F(Flow, WithoutIssuesAndConfirmationOffItStartsOnce) {
    setConfirmScope(false);
    host.add("/data/a");
    host.add("/data/b");
    tap();
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(flow.state(), State::idle);
    EXPECT_EQ(scopeAsked.count(), 0);
}

TEST_F(Flow, WithConfirmationOnTheScopePopoverOpens) {
    // No confirmation key is stored, so the scope popover is on by default.
    host.add("/data/a");
    tap();
    EXPECT_EQ(flow.state(), State::scopeOpen);
    EXPECT_EQ(scopeAsked.count(), 1);
    EXPECT_EQ(host.starts, 0);
}

TEST_F(Flow, IssuesWithTheWarningOnOpenTheOverlapPopoverAndStartNothing) {
    setConfirmScope(false);
    host.add("/data");
    host.add("/data/inner");
    tap();
    EXPECT_EQ(flow.state(), State::overlapOpen);
    EXPECT_EQ(overlapAsked.count(), 1);
    EXPECT_EQ(flow.sourceOverlapIssues().size(), 1u);
    EXPECT_EQ(host.starts, 0);
}

TEST_F(Flow, IssuesAreStoredEvenWithTheWarningOff) {
    setConfirmScope(false);
    // With the warning off, issues are still computed and kept, but the scan starts directly.
    settings.setBool(SettingsKey::warnOverlappingSourcesBeforeScan, false);
    host.add("/data");
    host.add("/data");
    tap();
    EXPECT_EQ(flow.sourceOverlapIssues().size(), 1u);
    EXPECT_EQ(overlapAsked.count(), 0);
    EXPECT_EQ(host.starts, 1);
}

TEST_F(Flow, KeepBothWithConfirmationOffStartsOnce) {
    setConfirmScope(false);
    host.add("/data");
    host.add("/data/inner");
    tap();
    // Keep both with confirmation off goes straight to the start and leaves the warning setting
    // on.
    flow.keepBoth(false);
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(host.excluded.empty());
    EXPECT_TRUE(stored(SettingsKey::warnOverlappingSourcesBeforeScan));
    flow.keepBoth(false);  // a late second click changes nothing
    EXPECT_EQ(host.starts, 1);
}

TEST_F(Flow, ExcludeNestedExcludesEachChildOnceThenContinues) {
    host.add("/A");
    const Uuid b = host.add("/A/B");
    const Uuid c = host.add("/A/B/C");
    tap();
    ASSERT_EQ(flow.sourceOverlapIssues().size(), 3u);
    // Each nested child is excluded once even though C is the child of two issues; confirmation is
    // on by default, so the scope popover follows.
    flow.excludeNested(false);
    EXPECT_EQ(host.excluded, (std::vector<Uuid>{b, c}));
    EXPECT_EQ(flow.state(), State::scopeOpen);
    EXPECT_EQ(host.roots.size(), 1u);
}

TEST_F(Flow, TickAndCancelStoresFalseAnOutsideClickNothing) {
    host.add("/A");
    host.add("/A");
    tap();
    // An outside click writes no setting, returns to idle and keeps the last issues.
    flow.overlapDismissed();
    EXPECT_EQ(flow.state(), State::idle);
    EXPECT_FALSE(settings.contains(SettingsKey::warnOverlappingSourcesBeforeScan));
    EXPECT_EQ(flow.sourceOverlapIssues().size(), 1u);

    tap();
    EXPECT_EQ(overlapAsked.count(), 2);
    // Cancelling with the box ticked stores false and starts nothing, and the scope popover is not
    // asked for.
    flow.cancelOverlap(true);
    EXPECT_FALSE(stored(SettingsKey::warnOverlappingSourcesBeforeScan));
    EXPECT_EQ(host.starts, 0);
    EXPECT_EQ(scopeAsked.count(), 0);
}

TEST_F(Flow, LongScanOpensTheScopePopoverEvenWithConfirmationOff) {
    setConfirmScope(false);
    host.longRisk = true;
    host.add("/");
    // The long-scan flag forces the scope popover even with confirmation off.
    tap();
    EXPECT_EQ(flow.state(), State::scopeOpen);
    EXPECT_EQ(host.starts, 0);
}

TEST_F(Flow, ScopeStartStoresTheBoxAndStartsOnceCancelStoresNothing) {
    host.add("/data");
    tap();
    // Cancelling the scope popover writes nothing.
    flow.cancelScope();
    EXPECT_FALSE(settings.contains(SettingsKey::confirmScanScopeBeforeStart));
    EXPECT_EQ(host.starts, 0);

    tap();
    flow.scopeDismissed();
    EXPECT_EQ(flow.state(), State::idle);
    EXPECT_EQ(host.starts, 0);

    tap();
    flow.confirmScope(true);
    // The second confirm arrives after the flow has left scopeOpen and is ignored.
    flow.confirmScope(true);
    EXPECT_EQ(host.starts, 1);
    EXPECT_FALSE(stored(SettingsKey::confirmScanScopeBeforeStart));
    // The ticked box stored false, so this tap needs no popover.
    tap();  // confirmation now off: starts straight away
    EXPECT_EQ(host.starts, 2);
}

TEST_F(Flow, TapWhileResolvingDoesNothingAndTheResultIsUsedOnce) {
    setConfirmScope(false);
    host.add("/data");
    auto gate = std::make_shared<std::promise<void>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The resolver blocks on a shared future, holding the flow in resolving while the test acts,
    // and counts how often it runs.
    flow.setPathResolver([gate = gate->get_future().share(), calls](const std::vector<OverlapSourceInput>& in) {
        ++*calls;
        gate.wait();
        return lexical(in);
    });
    flow.handleStartScanTap();
    EXPECT_EQ(flow.state(), State::resolving);
    // A tap during resolving is ignored: the resolver still runs once and one scan starts.
    flow.handleStartScanTap();
    gate->set_value();
    QTRY_COMPARE(flow.state(), State::idle);
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(host.starts, 1);
}

TEST_F(Flow, ScanThatStartedMeanwhileIsNotStartedAgain) {
    setConfirmScope(false);
    host.add("/data");
    auto gate = std::make_shared<std::promise<void>>();
    flow.setPathResolver([gate = gate->get_future().share()](const std::vector<OverlapSourceInput>& in) {
        gate.wait();
        return lexical(in);
    });
    flow.handleStartScanTap();
    // A scan begins while resolution is pending; the flow re-checks isScanBusy when the result
    // arrives and does not start another.
    host.busy = true;
    gate->set_value();
    QTRY_COMPARE(flow.state(), State::idle);
    EXPECT_EQ(host.starts, 0);
}

TEST(StartFlow, ControllerDestroyedWhileResolvingReceivesNothing) {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("settings.json"));
    FakeHost host;
    host.add("/data");
    auto gate = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    // Held by pointer so it can be destroyed mid-resolution.
    auto flow = std::make_unique<StartFlowController>(host, settings);
    flow->setPathResolver(
        [gate = gate->get_future().share(), finished](const std::vector<OverlapSourceInput>& in) {
            gate.wait();
            auto out = lexical(in);
            finished->set_value();
            return out;
        });
    flow->handleStartScanTap();
    // Destroyed while the resolver is blocked on the gate.
    flow.reset();
    gate->set_value();
    // Waits until the resolver has returned, so any result it hands back exists before the events
    // are processed.
    finished->get_future().wait();
    QCoreApplication::processEvents();  // a delivery wrongly queued would run here
    EXPECT_EQ(host.starts, 0);
}

}  // namespace
}  // namespace dorvane
