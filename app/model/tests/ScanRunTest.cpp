// The scan's steps on one thread, with every main-thread hop run inline:
// their order, the cloud answers, the spool on every path, and a hop refused
// at any point.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>

#include "ScanFakes.h"
#include "ScanRun.h"
#include "ScanTuning.h"

namespace dorvane {
namespace {

using test::FakeMemoryProbe;
using test::FakeScanEnumerator;
using test::FakeScanPipeline;
using test::FakeUptimeClock;
using test::PreparedWalk;
using test::hashReport;
using test::walkReport;
using Phase = PipelineProgress::Phase;

// Posted steps wait in a queue that every waited step drains first; after
// `refuseFrom` waited steps the main thread "goes away".
class InlineHops final : public ScanHops {
public:
    // A posted step does not run here; it waits until the next waited step or drain(), in posting
    // order.
    void post(std::function<void()> step) override { posted_.push_back(std::move(step)); }
    bool runAndWait(std::function<void()> step) override {
        // Once refused, the queued posts are dropped too and the step never runs; refuseFrom 0
        // refuses the very first waited step.
        if (waited_ >= refuseFrom) {
            posted_.clear();
            return false;
        }
        ++waited_;
        // Posted steps run before the waited one, as they would in a main-thread queue.
        drain();
        step();
        return true;
    }
    void drain() {
        while (!posted_.empty()) {
            auto step = std::move(posted_.front());
            posted_.pop_front();
            step();
        }
    }
    // Large enough that no run reaches it unless a test lowers it.
    int refuseFrom = 1 << 30;

private:
    std::deque<std::function<void()>> posted_;
    int waited_ = 0;
};

// Logs each callback as a short string, so a test compares the whole sequence at once.
class RecordingDelegate final : public ScanRunDelegate {
public:
    void scanTuningApplied(const ScanOptions& tuned) override {
        steps.push_back("tuning " + std::to_string(tuned.partialHashBytes));
    }
    void updateEnumerationProgress(const EnumerationProgress& progress) override {
        steps.push_back("walk " + std::to_string(progress.enumeratedCount));
    }
    void requestCloudFilesAction(std::int64_t count, const std::vector<FileURL>& samples,
                                 std::shared_ptr<std::promise<CloudFilesPromptAction>> answer) override {
        // The second number is how many sample URLs came with the request.
        steps.push_back("ask " + std::to_string(count) + " " + std::to_string(samples.size()));
        if (cloudAnswer) answer->set_value(*cloudAnswer);
        // Without an answer the promise is dropped here: that reads as cancel.
    }
    void cloudFilesSkipped(std::int64_t count) override { steps.push_back("skip " + std::to_string(count)); }
    void cloudDownloadRequested(std::int64_t count) override { steps.push_back("download " + std::to_string(count)); }
    void cloudRewalkStarting() override { steps.push_back("rewalk"); }
    void cloudFilesCancelled(std::int64_t count) override { steps.push_back("cancel " + std::to_string(count)); }
    void closeScan(const std::vector<Uuid>& accessed) override {
        steps.push_back("close " + std::to_string(accessed.size()));
    }
    void phaseOneCompleted(const EnumerationResult& result) override {
        steps.push_back("phase1 " + std::to_string(result.stats.enumeratedCount));
    }
    void candidateSpoolUnreadable(const std::string& error) override { steps.push_back("spool-error " + error); }
    void applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount) override {
        steps.push_back("hash " + std::string(rawValue(progress.phase)) + " " + std::to_string(progress.completed) +
                        " of " + std::to_string(enumeratedCount));
    }
    void finishScan(ScanFinishInput input) override {
        steps.push_back(std::string("finish") + (input.cancelled ? " cancelled" : ""));
        finished = std::move(input);
    }

    std::vector<std::string> steps;
    std::optional<CloudFilesPromptAction> cloudAnswer;
    std::optional<ScanFinishInput> finished;
};

// candidateCount is always 2, and sample URLs stop at 16: 10 cloud files give 10 samples, 100
// would give 16.
EnumerationResult resultWith(std::int64_t enumerated, std::int64_t cloudFiles = 0) {
    EnumerationResult result;
    result.stats.enumeratedCount = enumerated;
    result.candidateCount = 2;
    result.undownloadedCloudFileCount = cloudFiles;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(cloudFiles, 16); ++i)
        result.undownloadedCloudFiles.push_back(FileURL("/cloud/" + std::to_string(i)));
    return result;
}

// One scan's fakes, with one root and two accessed sources.
struct Rig {
    // spoolFolder is declared before the enumerator, so the folder exists when its path is taken
    // here.
    Rig() : enumerator(spoolFolder.path().toStdString()) {
        input.roots = {AuthorizedRoot{Uuid::generate(), Uuid::generate(), FileURL("/data/a"), "A"}};
        // The root's source plus one more, so a closed scan reports 2 sources.
        input.accessedSourceIDs = {input.roots[0].sourceID, Uuid::generate()};
        // Set off so a test can see this ignore setting reach the walk unchanged.
        input.ignore.commonCaches = false;
    }

    void run(std::stop_token stop = {}) {
        // The services refer to this rig's members, and the run happens on this thread with the
        // given token.
        ScanRunServices services{enumerator, pipeline, memory, clock.clock(), pause, hops, delegate};
        ScanRun(input, services)(stop);
        // Runs any steps posted after the last waited one, so they still reach the delegate.
        hops.drain();
    }

    QTemporaryDir spoolFolder;
    FakeScanEnumerator enumerator;
    FakeScanPipeline pipeline;
    FakeMemoryProbe memory;
    FakeUptimeClock clock;
    std::shared_ptr<ScanPauseController> pause = std::make_shared<ScanPauseController>();
    InlineHops hops;
    RecordingDelegate delegate;
    ScanRunInput input;
};

TEST(ScanRun, StepsComeInOrderAndTheSpoolIsReadThenDeleted) {
    Rig rig;
    rig.memory.physical = 8 * kGiB;
    // With 8 GiB, tuning gives a 32 KiB partial size, 1 MiB chunks and one read; `true` makes the
    // walk write a spool file.
    PreparedWalk walk{{walkReport(250), walkReport(500), walkReport(750)}, resultWith(750), true};
    rig.enumerator.prepare({walk});
    FileRecord record;
    record.url = FileURL("/data/a/x");
    rig.enumerator.spoolRecords = {record, record};
    rig.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 2), hashReport(Phase::partialHashing, 1, 2),
                        hashReport(Phase::finished, 2, 2)};
    rig.run();

    // One walk report passes the throttle (the clock stands still); the last
    // one held back is flushed after the walk, before phase one ends.
    EXPECT_EQ(rig.delegate.steps, (std::vector<std::string>{"tuning 32768", "walk 250", "walk 750", "phase1 750",
                                                        "hash sizeBucketing 0 of 750", "hash partialHashing 1 of 750",
                                                        "hash finished 2 of 750", "finish"}));
    ASSERT_EQ(rig.pipeline.calls().size(), 1u);
    // The pipeline reads the spool's two records, not the result's empty in-memory list.
    EXPECT_EQ(rig.pipeline.calls()[0].records.size(), 2u);
    EXPECT_EQ(rig.pipeline.calls()[0].options.maxConcurrentReadsPerVolume, 1);
    EXPECT_EQ(rig.enumerator.calls()[0].options.fullHashChunkBytes, 1048576);
    EXPECT_FALSE(rig.enumerator.calls()[0].ignore.commonCaches);
    // The spool is read once and deleted once, and the folder is empty afterward.
    EXPECT_EQ(rig.enumerator.loaded().size(), 1u);
    EXPECT_EQ(rig.enumerator.deleted().size(), 1u);
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    ASSERT_TRUE(rig.delegate.finished);
    EXPECT_EQ(rig.delegate.finished->accessedSourceIDs, rig.input.accessedSourceIDs);
    EXPECT_EQ(rig.delegate.finished->roots, rig.input.roots);
    EXPECT_EQ(rig.delegate.finished->enumerationStats.enumeratedCount, 750);
    EXPECT_EQ(rig.delegate.finished->options.partialHashBytes, 32768);
}

TEST(ScanRun, PlentyOfMemoryWritesNoTuningStep) {
    Rig rig;
    rig.memory.physical = 32 * kGiB;
    // With 32 GiB the options stay unchanged, so no tuning step is logged; the empty walk sends no
    // walk report.
    rig.enumerator.prepare({PreparedWalk{{}, resultWith(0)}});
    rig.run();
    EXPECT_EQ(rig.delegate.steps, (std::vector<std::string>{"phase1 0", "finish"}));
    EXPECT_EQ(rig.enumerator.calls()[0].options.partialHashBytes, 65536);
}

TEST(ScanRun, UnreadableSpoolIsReportedDeletedAndMemoryCandidatesUsed) {
    Rig rig;
    EnumerationResult result = resultWith(10);
    result.files = {FileRecord{}};
    // The spool file holds unparsable text, and the loader is set to fail.
    rig.enumerator.prepare({PreparedWalk{{}, result, true, "{ not json"}});
    rig.enumerator.spoolUnreadable = true;
    rig.run();
    // The loader's error is reported after phase one, and the scan goes on.
    EXPECT_EQ(rig.delegate.steps, (std::vector<std::string>{"phase1 10", "spool-error line 1 is not a record", "finish"}));
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    // The scan falls back to the single record held in memory.
    EXPECT_EQ(rig.pipeline.calls()[0].records.size(), 1u);
}

TEST(ScanRun, CloudAnswers) {
    struct Case {
        CloudFilesPromptAction answer;
        std::vector<std::string> steps;
        std::size_t walks;
    };
    // Skip runs the pipeline on the first walk (100). Download walks again and uses the second
    // result (120). Cancel closes the scan with the two accessed sources and never finishes.
    const Case cases[] = {
        {CloudFilesPromptAction::skip, {"ask 10 10", "skip 10", "phase1 100", "finish"}, 1},
        {CloudFilesPromptAction::download, {"ask 10 10", "download 10", "rewalk", "phase1 120", "finish"}, 2},
        {CloudFilesPromptAction::cancel, {"ask 10 10", "cancel 10", "close 2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new rig for each case, so the call logs and spool folder start empty.
        Rig fixture;
        fixture.input.options.cloudFilesHandling = CloudFilesHandling::ask;
        EnumerationResult first = resultWith(100, 10);
        first.stats.startedAt = Date{1};
        // Both walks write spools; only the download answer reaches the second walk.
        fixture.enumerator.prepare({PreparedWalk{{}, first, true}, PreparedWalk{{}, resultWith(120), true}});
        fixture.delegate.cloudAnswer = c.answer;
        fixture.run();
        EXPECT_EQ(fixture.delegate.steps, c.steps);
        const auto calls = fixture.enumerator.calls();
        ASSERT_EQ(calls.size(), c.walks);
        EXPECT_TRUE(fixture.enumerator.spoolFilesLeft().empty());
        if (c.walks == 2) {
            // The second walk downloads, and the scan's start is the first walk's.
            EXPECT_EQ(calls[1].options.cloudFilesHandling, CloudFilesHandling::autoDownload);
            EXPECT_EQ(calls[1].initialStats.startedAt, calls[0].initialStats.startedAt);
            EXPECT_EQ(fixture.delegate.finished->options.cloudFilesHandling, CloudFilesHandling::autoDownload);
            // Both walks' spools are deleted, not only the last one.
            EXPECT_EQ(fixture.enumerator.deleted().size(), 2u);
        }
        if (c.answer == CloudFilesPromptAction::cancel) {
            EXPECT_TRUE(fixture.pipeline.calls().empty());
        }
    }
}

TEST(ScanRun, UnansweredQuestionReadsAsCancel) {
    Rig rig;
    rig.input.options.cloudFilesHandling = CloudFilesHandling::ask;
    rig.enumerator.prepare({PreparedWalk{{}, resultWith(100, 3), true}});
    // No answer is set, so the dropped promise ends the scan as a cancel.
    rig.run();
    EXPECT_EQ(rig.delegate.steps, (std::vector<std::string>{"ask 3 3", "cancel 3", "close 2"}));
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
}

TEST(ScanRun, NoQuestionWhenSkippingOrAlreadyStopped) {
    Rig rig;
    rig.input.options.cloudFilesHandling = CloudFilesHandling::skip;
    rig.enumerator.prepare({PreparedWalk{{}, resultWith(100, 3)}});
    // In skip mode there is no question, and the steps match a scan without cloud files.
    rig.run();
    EXPECT_EQ(rig.delegate.steps, (std::vector<std::string>{"phase1 100", "finish"}));

    Rig stopped;
    stopped.input.options.cloudFilesHandling = CloudFilesHandling::ask;
    stopped.enumerator.prepare({PreparedWalk{{}, resultWith(100, 3), true}});
    std::stop_source stop;
    stop.request_stop();
    // Already stopped, the run asks nothing but still completes phase one, hands the pipeline an
    // already stopped token, and finishes as cancelled.
    stopped.run(stop.get_token());
    EXPECT_EQ(stopped.delegate.steps, (std::vector<std::string>{"phase1 100", "finish cancelled"}));
    EXPECT_TRUE(stopped.pipeline.calls()[0].stoppedAtStart);
    EXPECT_TRUE(stopped.enumerator.spoolFilesLeft().empty());
}

// The main thread going away at any waited step ends the run there: no later
// step, no finish, the spool deleted.
TEST(ScanRun, RefusedHopEndsTheRunAtEveryStep) {
    // Refusing at each of the 8 waited steps in turn; 8 refuses none of them.
    for (int refuseFrom = 0; refuseFrom <= 8; ++refuseFrom) {
        SCOPED_TRACE(refuseFrom);
        Rig fixture;
        // 4 GiB makes the tuning step happen, so it is the first waited step.
        fixture.memory.physical = 4 * kGiB;
        fixture.input.options.cloudFilesHandling = CloudFilesHandling::ask;
        fixture.enumerator.prepare({PreparedWalk{{walkReport(1), walkReport(2)}, resultWith(2, 1), true}});
        fixture.delegate.cloudAnswer = CloudFilesPromptAction::skip;
        fixture.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 1), hashReport(Phase::finished, 1, 1)};
        fixture.hops.refuseFrom = refuseFrom;
        fixture.run();
        // Waited steps: tuning, walk flush, ask, skip, phase1, 2 hash reports, finish.
        const bool finished = refuseFrom >= 8;
        EXPECT_EQ(fixture.delegate.finished.has_value(), finished);
        EXPECT_TRUE(fixture.enumerator.spoolFilesLeft().empty());
        // Steps 0 to 4 run through phase one, so a refusal there comes before the pipeline is
        // called.
        if (refuseFrom < 5) {
            EXPECT_TRUE(fixture.pipeline.calls().empty());
        }
    }
}

}  // namespace
}  // namespace dorvane
