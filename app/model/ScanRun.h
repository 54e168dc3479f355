#pragma once
// The steps of one scan on its own thread, from the walk to the hand-over of
// the pipeline's result, in the order the model relies on:
//
//   tune the options to the memory, walk (progress posted, throttled), flush,
//   ask about cloud files (skip, download and walk again, or cancel), mark
//   phase one done, read and delete the candidate spool, run the pipeline
//   (each progress report that passes the throttle applied on the main thread
//   while the pipeline waits), flush, and hand everything to the finish step.
//
// Every change of published state is a step of ScanRunDelegate, run on the
// main thread through ScanHops: posted (enumeration progress) or waited for
// (everything else), through one first-in-first-out queue, so posted
// progress is always applied before the step that follows it. The run
// itself touches no QObject and no model member; it shares only the pause
// controller. A hop refused because the model is going away counts as a
// stop: the run ends at once, runs no further step (no finish step), and
// deletes its spool file on the way out, as it does on every path.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AppViewModelTypes.h"
#include "FileEnumerator.h"
#include "IgnoreConfiguration.h"
#include "LogRecords.h"
#include "MemoryProbe.h"
#include "PipelineProgress.h"
#include "ScanCompletion.h"
#include "ScanEnumerator.h"
#include "ScanOptions.h"
#include "ScanPauseController.h"
#include "ScanPipeline.h"
#include "UptimeClock.h"

namespace dorvane {

// How the scan's thread reaches the main thread.
class ScanHops {
public:
    virtual ~ScanHops() = default;
    // Queues `step` for the main thread and returns at once.
    virtual void post(std::function<void()> step) = 0;
    // Runs `step` on the main thread after everything queued before it and
    // waits for it. False when the main thread will no longer run anything:
    // `step` then did not run and never will.
    virtual bool runAndWait(std::function<void()> step) = 0;
};

// The main-thread steps of a scan. Every call happens on the main thread.
class ScanRunDelegate {
public:
    virtual ~ScanRunDelegate() = default;
    virtual void scanTuningApplied(const ScanOptions& tuned) = 0;
    virtual void updateEnumerationProgress(const EnumerationProgress& progress) = 0;
    // Opens the question, or answers it at once; the answer goes into `answer`
    // exactly once (a promise dropped unanswered reads as cancel).
    virtual void requestCloudFilesAction(std::int64_t undownloadedFileCount, const std::vector<FileURL>& sampleFiles,
                                         std::shared_ptr<std::promise<CloudFilesPromptAction>> answer) = 0;
    virtual void cloudFilesSkipped(std::int64_t count) = 0;
    virtual void cloudDownloadRequested(std::int64_t count) = 0;
    virtual void cloudRewalkStarting() = 0;
    virtual void cloudFilesCancelled(std::int64_t count) = 0;
    // The closing clean-up of a scan that ends without a finish step.
    virtual void closeScan(const std::vector<Uuid>& accessedSourceIDs) = 0;
    virtual void phaseOneCompleted(const EnumerationResult& result) = 0;
    virtual void candidateSpoolUnreadable(const std::string& error) = 0;
    virtual void applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount) = 0;
    virtual void finishScan(ScanFinishInput input) = 0;
};

// What a scan captures on the main thread when it starts.
struct ScanRunInput {
    ScanOptions options;
    std::vector<AuthorizedRoot> roots;
    std::vector<Uuid> accessedSourceIDs;
    ETASourceScope sourceScope = ETASourceScope::foldersOnly;
    IgnoreConfiguration ignore;
};

// What a scan uses off the main thread; everything must outlive the run.
struct ScanRunServices {
    ScanEnumerator& enumerator;
    ScanPipeline& pipeline;
    const MemoryProbe& memory;
    UptimeClock clock;
    std::shared_ptr<ScanPauseController> pause;
    ScanHops& hops;
    ScanRunDelegate& delegate;
    // Called on the scan's thread before each waited main-thread step, with
    // the step's name ("tuning", "walk-flush", "ask", "skip", "download",
    // "rewalk", "cancel", "close", "phase1", "spool-error", "hash-progress",
    // "hash-flush", "finish") and the run's stop token; tests hold the run
    // there. May be empty.
    std::function<void(const char* step, std::stop_token stop)> beforeStep = {};
};

class ScanRun {
public:
    // Throttle settings: at most one walk report per 0.2 s; a pipeline report
    // on a new phase, a fraction step of 0.015, or after 0.15 s.
    static constexpr double kEnumerationInterval = 0.2;
    static constexpr double kPipelineInterval = 0.15;
    static constexpr double kPipelineFractionStep = 0.015;

    ScanRun(ScanRunInput input, ScanRunServices services) : input_(std::move(input)), services_(std::move(services)) {}

    // Runs every step on the calling thread. A stop through `stop` is the
    // user's (or sleep's) stop of the scan.
    void operator()(std::stop_token stop);

private:
    class Steps;

    ScanRunInput input_;
    ScanRunServices services_;
};

}  // namespace dorvane
