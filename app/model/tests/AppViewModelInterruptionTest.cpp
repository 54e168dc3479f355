// Pause, stop, sleep and wake, the automatic resume, the power assertion and
// the model's teardown while a scan waits, through the real model with fake
// seams.
#include <gtest/gtest.h>

#include "MainThreadExecutor.h"
#include "ScanModelRig.h"

namespace dorvane {
namespace {

using test::PreparedWalk;
using test::ScanModelRig;
using test::hashReport;
using Phase = PipelineProgress::Phase;

// A scan held in the pipeline (until stopped or the gate opens).
void startHeldScan(ScanModelRig& rig) {
    // Closing "hash" holds the run at that gate. Counting arrivals first lets the wait tell this
    // scan's arrival from earlier ones when the helper is called again on the same rig.
    rig.pipeline.gates.close("hash");
    const int before = rig.pipeline.gates.arrivals("hash");
    rig.model().startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "hash", before + 1));
}

// A held scan stopped by sleep and still winding down: held before its
// finish step until the test opens "finish".
void sleepDuringHeldScan(ScanModelRig& rig) {
    startHeldScan(rig);
    // "finish" is closed before the sleep, so the stopped scan halts short of its finish step and
    // the test can observe it while it is still winding down.
    rig.steps.close("finish");
    rig.sleepWake.sleep();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.steps, "finish"));
}

// Goes through setScanOptions with a full copy, so only the wake behaviour changes.
void setWakeBehavior(AppViewModel& model, WakeResumeBehavior behavior) {
    ScanOptions options = model.scanOptions();
    options.wakeResumeBehavior = behavior;
    model.setScanOptions(options);
}

TEST(AppViewModelInterruption, OperationsThatDoNotApplyChangeAndWriteNothing) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    // A snapshot of the log messages: while no scan runs, none of the calls below may add one.
    const auto before = rig.messages();
    QSignalSpy paused(&model, &AppViewModel::isScanPausedChanged);
    QSignalSpy stopping(&model, &AppViewModel::isStoppingScanChanged);
    QSignalSpy prompt(&model, &AppViewModel::showCloudFilesPromptChanged);
    model.pauseScan();
    model.resumeScan();
    model.stopScan();
    model.resolveCloudFilesPrompt(CloudFilesPromptAction::skip);
    rig.sleepWake.sleep();
    rig.sleepWake.wake();
    // Lets queued tasks run, so a change posted by the sleep or the wake would show before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.messages(), before);
    EXPECT_EQ(paused.count() + stopping.count() + prompt.count(), 0);

    startHeldScan(rig);
    const auto running = rig.messages();
    model.resumeScan();  // not paused
    EXPECT_EQ(rig.messages(), running);
    model.pauseScan();
    model.pauseScan();  // already paused
    // A second pause while already paused logs nothing more.
    EXPECT_EQ(rig.count("Scan paused."), 1);
    model.stopScan();
    model.pauseScan();  // stopping
    model.resumeScan();
    // Once the scan is stopping, pause and resume are both ignored, so the counts stay at one
    // pause and no resume.
    EXPECT_EQ(rig.count("Scan paused."), 1);
    EXPECT_EQ(rig.count("Scan resumed."), 0);
    // The stopped scan is left to finish so the rig is torn down idle.
    ASSERT_TRUE(rig.waitUntilIdle());
}

TEST(AppViewModelInterruption, PauseHoldsTheRunAndResumeLetsItGo) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 1), hashReport(Phase::finished, 1, 1)};
    rig.pipeline.gates.close("hash");
    // "paused-hash" is where the run waits while paused; keeping it closed lets the test see the
    // run parked there before it resumes.
    rig.pipeline.gates.close("paused-hash");
    AppViewModel& model = rig.model();
    model.startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "hash"));
    model.pauseScan();
    EXPECT_TRUE(model.isScanPaused());
    rig.pipeline.gates.open("hash");
    // The run has passed "hash" into its pause wait and still counts as scanning.
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "paused-hash"));
    EXPECT_TRUE(model.isScanning());
    model.resumeScan();
    EXPECT_FALSE(model.isScanPaused());
    rig.pipeline.gates.open("paused-hash");
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_TRUE(model.hasCompletedScan());
    EXPECT_EQ(rig.count("Scan paused."), 1);
    EXPECT_EQ(rig.count("Scan resumed."), 1);
}

TEST(AppViewModelInterruption, StopWhilePausedWakesTheRunAndEndsIt) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 1), hashReport(Phase::finished, 1, 1)};
    rig.pipeline.gates.close("paused-hash");  // held there while paused, until stopped
    AppViewModel& model = rig.model();
    startHeldScan(rig);
    model.pauseScan();
    rig.pipeline.gates.open("hash");
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "paused-hash"));
    model.stopScan();
    // Stopping clears the pause at once, so the run's pause wait can end and the run can wind
    // down.
    EXPECT_FALSE(model.isScanPaused());
    EXPECT_TRUE(model.isStoppingScan());
    ASSERT_TRUE(rig.waitUntilIdle());
    // A stopped scan does not count as completed; it logs "Scan cancelled." instead.
    EXPECT_FALSE(model.hasCompletedScan());
    EXPECT_TRUE(rig.entry("Scan cancelled."));
    EXPECT_FALSE(model.isScanPaused());
}

TEST(AppViewModelInterruption, UserStopClearsTheSleepState) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    sleepDuringHeldScan(rig);
    EXPECT_TRUE(model.isStoppingScan());
    EXPECT_TRUE(model.sleepInterruptedScan());
    // Still winding down: a user's stop is a stop of a running scan.
    model.stopScan();
    // A user's stop replaces the sleep interruption: both the flag and the status are cleared.
    EXPECT_FALSE(model.sleepInterruptedScan());
    EXPECT_FALSE(model.sleepInterruptionStatus());
    rig.steps.open("finish");
    ASSERT_TRUE(rig.waitUntilIdle());
}

TEST(AppViewModelInterruption, SleepStopsTheScanReleasesTheDelayAndWakePrompts) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    startHeldScan(rig);
    // The model delays sleep while a scan runs, so a sleep notice can stop the scan first.
    EXPECT_TRUE(rig.sleepWake.isDelayingSleep());
    rig.sleepWake.sleep();
    EXPECT_FALSE(model.isStoppingScan());  // a task of its own, after the notification
    // Waiting for the delay to be released is how the test knows the stop task has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.sleepWake.isDelayingSleep(); }, 10000));
    EXPECT_TRUE(model.isStoppingScan());
    EXPECT_TRUE(model.sleepInterruptedScan());
    EXPECT_EQ(model.sleepInterruptionStatus(), std::optional<std::string>("Scan interrupted by sleep."));
    EXPECT_EQ(rig.entry("Scan interrupted because system is sleeping.")->level, DiagnosticLogLevel::warning);
    EXPECT_EQ(rig.entry("Scan interrupted because system is sleeping.")->category, "sleep");
    ASSERT_TRUE(rig.waitUntilIdle());
    // The cancelled finish keeps the interruption.
    EXPECT_TRUE(model.sleepInterruptedScan());
    EXPECT_EQ(model.sleepInterruptionStatus(), std::optional<std::string>("Scan interrupted by sleep."));

    rig.sleepWake.wake();
    // No wake behaviour is set in this test, and the wake leads to the prompt; qWaitFor spins the
    // event loop until it shows or 10 s pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showWakeResumePrompt(); }, 10000));
    EXPECT_TRUE(rig.entry("Wake behavior prompt shown."));
    model.dismissWakeResumePrompt();
    EXPECT_FALSE(model.showWakeResumePrompt());
    // Dismissing hides the prompt but keeps the interruption, so the banner can still offer a
    // resume.
    EXPECT_TRUE(model.sleepInterruptedScan());
    EXPECT_EQ(model.sleepInterruptionStatus(), std::optional<std::string>("Scan interrupted by sleep."));
    EXPECT_EQ(rig.entry("User dismissed resume prompt after sleep interruption.")->level, DiagnosticLogLevel::warning);

    // From the banner: a new scan, whose start clears the interruption.
    model.resumeInterruptedScan();
    EXPECT_TRUE(model.isScanning());
    EXPECT_FALSE(model.sleepInterruptedScan());
    // Two starts: the original held scan and this new one.
    EXPECT_EQ(rig.count("Scan started."), 2);
    // The new scan also stops at "hash", which is still closed; opening it lets the rig go idle.
    rig.pipeline.gates.open("hash");
    ASSERT_TRUE(rig.waitUntilIdle());
}

TEST(AppViewModelInterruption, WakeWithoutInterruptionAndSleepWithoutScanDoNothing) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    const auto before = rig.messages();
    rig.sleepWake.sleep();
    rig.sleepWake.wake();
    // Two passes, so that a task posted by another task also gets to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.messages(), before);
    EXPECT_FALSE(model.showWakeResumePrompt());
    // No scan ran, so sleep was never delayed.
    EXPECT_FALSE(rig.sleepWake.isDelayingSleep());
}

class AutoResume : public ::testing::Test {
protected:
    // A scan stopped by sleep that is still winding down (held before its
    // finish step), and the wake with automatic resume.
    void SetUp() override {
        // autoResume is set before the sleep, so the wake arms the resume timer instead of showing
        // the prompt.
        rig.addSource("a");
        setWakeBehavior(rig.model(), WakeResumeBehavior::autoResume);
        sleepDuringHeldScan(rig);
        rig.sleepWake.wake();
        // An active fake timer shows that the automatic resume is waiting for the old scan to end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fixture.timers.anyActive(); }, 10000));
        EXPECT_TRUE(rig.entry("Wake behavior auto-resume selected."));
    }
    ScanModelRig rig;
};

TEST_F(AutoResume, StartsANewScanOnceTheOldOneHasEnded) {
    AppViewModel& model = rig.model();
    // While the old scan is held before finish, each tick finds it still running and arms exactly
    // one new timer; five ticks start nothing.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.fixture.timers.fireAll(), 1);
    EXPECT_EQ(rig.count("Scan started."), 1);
    rig.steps.open("finish");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isScanning(); }, 10000));
    // The first tick after the old scan has ended starts the new scan.
    EXPECT_EQ(rig.fixture.timers.fireAll(), 1);
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(rig.count("Scan started."), 2);
    EXPECT_EQ(rig.count("Resuming scan after wake."), 1);
    EXPECT_EQ(rig.count("Auto-resume timed out; prompting user."), 0);
    EXPECT_FALSE(model.showWakeResumePrompt());
    // No timer is armed again once the new scan has started.
    EXPECT_FALSE(rig.fixture.timers.anyActive());
    rig.pipeline.gates.open("hash");
    ASSERT_TRUE(rig.waitUntilIdle());
}

TEST_F(AutoResume, AfterTwentyWaitsItAsksTheUser) {
    AppViewModel& model = rig.model();
    // Nineteen ticks wait without prompting; the twentieth gives up and shows the prompt.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(rig.fixture.timers.fireAll(), 1) << i;
    EXPECT_FALSE(model.showWakeResumePrompt());
    EXPECT_EQ(rig.fixture.timers.fireAll(), 1);
    EXPECT_TRUE(model.showWakeResumePrompt());
    EXPECT_EQ(rig.entry("Auto-resume timed out; prompting user.")->level, DiagnosticLogLevel::warning);
    EXPECT_FALSE(rig.fixture.timers.anyActive());
    // The last timer was armed with a 150 ms interval.
    EXPECT_EQ(rig.fixture.timers.timers.back()->lastInterval, std::chrono::milliseconds(150));
    EXPECT_EQ(rig.count("Scan started."), 1);
    // The old scan is allowed to finish so the rig ends idle.
    rig.steps.open("finish");
    ASSERT_TRUE(rig.waitUntilIdle());
}

// "Resume Scan" while the interrupted scan still winds down: the resume
// waits for it and then starts, instead of being refused and lost.
TEST(AppViewModelInterruption, ResumeWhileStoppingWaitsThenStarts) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    sleepDuringHeldScan(rig);
    rig.sleepWake.wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showWakeResumePrompt(); }, 10000));

    // Pressed while the old scan is still held before finish: the prompt hides and a resume timer
    // waits instead.
    model.resumeInterruptedScan();
    EXPECT_FALSE(model.showWakeResumePrompt());
    EXPECT_EQ(model.sleepInterruptionStatus(), std::optional<std::string>("Resuming scan after wake."));
    EXPECT_EQ(rig.count("Scan started."), 1);
    EXPECT_TRUE(rig.fixture.timers.anyActive());
    rig.steps.open("finish");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isScanning(); }, 10000));
    // One tick after the old scan has ended starts the new one.
    EXPECT_EQ(rig.fixture.timers.fireAll(), 1);
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(rig.count("Scan started."), 2);
    EXPECT_EQ(rig.count("Resuming scan after wake."), 1);
    rig.pipeline.gates.open("hash");
    ASSERT_TRUE(rig.waitUntilIdle());
}

// A pause pressed after the run's last pause check: the scan ends anyway
// (its finish step, or "Cancel scan" at the cloud question) and the idle
// model must not read as paused.
TEST(AppViewModelInterruption, EveryEndOfAScanClearsThePause) {
    // Two ways to end a paused scan: cancelling the cloud question, and reaching the finish step.
    for (const bool cloudCancel : {false, true}) {
        SCOPED_TRACE(cloudCancel ? "cloud question cancelled" : "finished");
        ScanModelRig rig;
        rig.addSource("a");
        AppViewModel& model = rig.model();
        if (cloudCancel) {
            EnumerationResult result;
            result.undownloadedCloudFileCount = 2;
            // A walk whose result reports two undownloaded cloud files, together with the ask
            // setting, makes the model show the cloud question.
            rig.enumerator.prepare({PreparedWalk{{}, result, true}});
            ScanOptions options = model.scanOptions();
            options.cloudFilesHandling = CloudFilesHandling::ask;
            model.setScanOptions(options);
            model.startScan();
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.showCloudFilesPrompt(); }, 10000));
            model.pauseScan();
            ASSERT_TRUE(model.isScanPaused());
            // Cancelling the question ends the scan while it is still paused.
            model.resolveCloudFilesPrompt(CloudFilesPromptAction::cancel);
        } else {
            rig.steps.close("finish");
            model.startScan();
            ASSERT_TRUE(ScanModelRig::waitForGate(rig.steps, "finish"));
            // The pause comes after the run's last pause check, while the run sits before its
            // finish step.
            model.pauseScan();
            ASSERT_TRUE(model.isScanPaused());
            rig.steps.open("finish");
        }
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_FALSE(model.isScanning());
        // Both ways of ending must clear the pause, or the idle model would read as paused.
        EXPECT_FALSE(model.isScanPaused());
    }
}

// The wake comes while a Trash job runs: the automatic resume and "Resume
// Scan" both wait for the job, as for a stopping scan, and then start,
// however long the job takes.
TEST(AppViewModelInterruption, ResumeAfterWakeWaitsForATrashJob) {
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic resume" : "Resume Scan");
        test::Gate trashGate;
        // The rig's Trash job stops at trashGate until the test opens it.
        ScanModelRig rig(&trashGate);
        // Opens the gate when the iteration ends, even after a failed ASSERT returns early, so the
        // job's thread is not left waiting.
        struct OpenAtEnd {
            test::Gate& gate;
            ~OpenAtEnd() { gate.open(); }
        } openAtEnd{trashGate};
        const ScanSource source = rig.addSource("a");
        AppViewModel& model = rig.model();
        setWakeBehavior(model, automatic ? WakeResumeBehavior::autoResume : WakeResumeBehavior::prompt);
        sleepDuringHeldScan(rig);
        rig.steps.open("finish");
        // The sleep-stopped scan ends first, so only the Trash job is left for the resume to wait
        // on.
        ASSERT_TRUE(rig.waitUntilIdle());
        ASSERT_TRUE(model.sleepInterruptedScan());

        // Two files with the same bytes form one group with one file to mark.
        rig.fixture.publishGroups({rig.fixture.writeGroup(source.id, {"a/x", "a/yy"}, "same bytes")});
        ASSERT_FALSE(model.markedForTrash().empty());
        model.moveMarkedToTrash();
        ASSERT_TRUE(trashGate.waitUntilReached());
        rig.sleepWake.wake();
        if (automatic) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fixture.timers.anyActive(); }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.showWakeResumePrompt(); }, 10000));
            model.resumeInterruptedScan();
        }
        // Longer than a stopping scan is given: still waiting, no prompt.
        for (int i = 0; i < 25; ++i) ASSERT_EQ(rig.fixture.timers.fireAll(), 1) << i;
        EXPECT_FALSE(model.showWakeResumePrompt());
        EXPECT_EQ(rig.count("Scan started."), 1);

        trashGate.open();
        ASSERT_TRUE(rig.fixture.waitForTrashJob());
        // With the job over, the next tick starts the scan.
        rig.fixture.timers.fireAll();
        EXPECT_TRUE(model.isScanning());
        EXPECT_EQ(rig.count("Scan started."), 2);
        EXPECT_EQ(rig.count("Resuming scan after wake."), 1);
        // The status clears once the new scan has started.
        EXPECT_EQ(model.sleepInterruptionStatus(), std::nullopt);
        rig.pipeline.gates.open("hash");
        ASSERT_TRUE(rig.waitUntilIdle());
    }
}

TEST(AppViewModelInterruption, PowerAssertionFollowsScanAndOption) {
    ScanModelRig rig;
    rig.addSource("a");
    AppViewModel& model = rig.model();
    ScanOptions options = model.scanOptions();
    options.preventSystemSleepWhileScanning = false;
    model.setScanOptions(options);
    startHeldScan(rig);
    // With the option off at the start, no assertion is taken.
    EXPECT_EQ(rig.power.acquires, 0);
    options.preventSystemSleepWhileScanning = true;
    // Turning the option on during a scan takes the assertion at once.
    model.setScanOptions(options);
    EXPECT_EQ(rig.power.acquires, 1);
    model.pauseScan();
    model.resumeScan();
    model.setScanOptions(options);  // no change, no second assertion
    EXPECT_EQ(rig.power.acquires, 1);
    options.preventSystemSleepWhileScanning = false;
    model.setScanOptions(options);
    EXPECT_EQ(rig.power.releases, 1);
    options.preventSystemSleepWhileScanning = true;
    model.setScanOptions(options);
    EXPECT_EQ(rig.power.acquires, 2);
    model.stopScan();  // still scanning: the assertion stays until the finish step
    EXPECT_TRUE(rig.power.isHeld());
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.power.releases, 2);
    EXPECT_FALSE(rig.power.isHeld());

    // Refused: no assertion, asked again at the next update.
    rig.power.refuse = true;
    startHeldScan(rig);
    // The start asked once and was refused, so nothing is held.
    EXPECT_EQ(rig.power.acquires, 3);
    EXPECT_FALSE(rig.power.isHeld());
    // Unchanged options trigger no update of the assertion, so no new request is made.
    model.setScanOptions(options);
    model.pauseScan();  // no update of the assertion
    EXPECT_EQ(rig.power.acquires, 3);
    rig.power.refuse = false;
    model.stopScan();
    // Stopping is an update: with refusal lifted, the fourth request is granted, and the assertion
    // is released at the finish.
    EXPECT_EQ(rig.power.acquires, 4);
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_FALSE(rig.power.isHeld());
}

// The model goes away while its scan waits on the main thread (a hash
// report) or on the user (the cloud question): the thread is joined, the
// spool deleted, and no finish step runs.
TEST(AppViewModelInterruption, TeardownDuringAHashWait) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.enumerator.prepare({PreparedWalk{{}, EnumerationResult{}, true}});
    FileRecord record;
    // Two records go to the spool, so teardown has a spool file to remove.
    rig.enumerator.spoolRecords = {record, record};
    rig.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 2), hashReport(Phase::finished, 2, 2)};
    rig.steps.close("hash-progress");
    AppViewModel& model = rig.model();
    model.startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.steps, "hash-progress"));
    rig.steps.open("hash-progress");  // the run now waits for the main thread, which never answers
    // Destroying the model while the run waits on it must join the thread and skip the finish
    // step.
    rig.fixture.destroyModel();
    EXPECT_EQ(rig.steps.arrivals("finish"), 0);
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    EXPECT_EQ(rig.count("Scan finished.") + rig.count("Scan cancelled."), 0);
}

TEST(AppViewModelInterruption, TeardownDuringTheCloudQuestion) {
    ScanModelRig rig;
    rig.addSource("a");
    EnumerationResult result;
    result.undownloadedCloudFileCount = 2;
    rig.enumerator.prepare({PreparedWalk{{}, result, true}});
    AppViewModel& model = rig.model();
    ScanOptions options = model.scanOptions();
    options.cloudFilesHandling = CloudFilesHandling::ask;
    model.setScanOptions(options);
    model.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showCloudFilesPrompt(); }, 10000));
    // Torn down while the cloud question is still open.
    rig.fixture.destroyModel();
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    EXPECT_EQ(rig.steps.arrivals("cancel"), 1);  // the answer came; its steps were refused
    EXPECT_EQ(rig.steps.arrivals("close"), 0);
    // The hash pipeline was never called.
    EXPECT_TRUE(rig.pipeline.calls().empty());
}

TEST(AppViewModelInterruption, FiftyStartPauseResumeStopCycles) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.enumerator.prepare({PreparedWalk{{}, EnumerationResult{}, true}});
    AppViewModel& model = rig.model();
    for (int cycle = 0; cycle < 50; ++cycle) {
        startHeldScan(rig);
        model.pauseScan();
        model.resumeScan();
        // Stop ends the paused-and-resumed scan; waitUntilIdle makes each cycle start from idle.
        model.stopScan();
        ASSERT_TRUE(rig.waitUntilIdle()) << cycle;
    }
    EXPECT_EQ(rig.count("Scan started."), 50);
    EXPECT_EQ(rig.count("Scan cancelled."), 50);
    EXPECT_EQ(rig.count("Scan resumed."), 50);
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    // Every source access that was opened has been closed again.
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
    EXPECT_FALSE(rig.power.isHeld());
    EXPECT_FALSE(rig.sleepWake.isDelayingSleep());
    // One activity log per scan, including cancelled ones.
    EXPECT_EQ(model.activityLogs().size(), 50u);
}

}  // namespace
}  // namespace dorvane
