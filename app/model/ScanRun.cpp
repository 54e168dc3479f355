/*
 * Drives one scan on its worker thread through a per-run Steps object that owns a private stop
 * source, the two progress throttles and the spool file still to delete. The caller's stop token
 * is forwarded into that source, and a refused main-thread hop also trips it, so the walk, the
 * pipeline and each later check see one stop signal. Every delegate call goes through hop; after a
 * refusal every later hop returns false at once, run returns early, and the destructor removes any
 * spool left.
 */
#include "ScanRun.h"

#include <malloc.h>

#include <optional>
#include <utility>

#include "EnumerationProgressThrottler.h"
#include "PipelineProgressThrottler.h"
#include "ScanTuning.h"

namespace dorvane {

// The state of one run: its own stop source (the user's stop, or a refused
// hop), the throttles, and the spool file still to delete.
class ScanRun::Steps {
public:
    // stopSource_ is declared before forwardStop_, so it already exists when the callback
    // registers; if the external token is already stopped, the callback fires inside this
    // constructor and the run starts stopped.
    Steps(const ScanRunInput& input, ScanRunServices& services, std::stop_token external)
        : input_(input),
          services_(services),
          forwardStop_(std::move(external), [this] { stopSource_.request_stop(); }),
          enumerationThrottle_(services.clock),
          pipelineThrottle_(services.clock) {}

    // The spool is deleted on every path out of the run.
    ~Steps() { deleteSpool(); }

    void run() {
        // The tuned options govern the rest of the run; the delegate hears of them only when they
        // differ from the requested ones.
        effectiveOptions_ = adjustedScanOptionsForDevice(input_.options, services_.memory.physicalMemoryBytes());
        if (scanTuningChanged(input_.options, effectiveOptions_) &&
            !hop("tuning", [&] { services_.delegate.scanTuningApplied(effectiveOptions_); }))
            return;

        EnumerationResult result = walk(ScanStats{});
        // Only an abandoned run ends here; a plain stop carries on so the finish step can record
        // the cancellation.
        if (abandoned_) return;

        if (!stopRequested() && effectiveOptions_.cloudFilesHandling == CloudFilesHandling::ask &&
            result.undownloadedCloudFileCount > 0) {
            if (!askAboutCloudFiles(result)) return;
        }

        if (!hop("phase1", [&] { services_.delegate.phaseOneCompleted(result); })) return;
        const std::int64_t enumeratedCount = result.stats.enumeratedCount;

        // The spool's candidates, else those the walk kept in memory.
        std::unique_ptr<PipelineFiles> files;
        if (result.candidateSpoolURL) {
            std::string error;
            files = services_.enumerator.loadCandidateSpool(*result.candidateSpoolURL, &error);
            // An unreadable spool is reported, and the run then falls back to the candidates the
            // walk kept in memory.
            if (!files && !hop("spool-error", [&] { services_.delegate.candidateSpoolUnreadable(error); })) return;
            deleteSpool();
        }
        if (!files) files = std::make_unique<RecordFiles>(std::move(result.files));

        PipelineResult pipelineResult = services_.pipeline.run(
            *files, effectiveOptions_, stopSource_.get_token(), pausePredicate(),
            [&](const PipelineProgress& progress) {
                // Once the run is abandoned, later reports are dropped without a hop; each report
                // that passes the throttle is applied while the pipeline waits.
                if (abandoned_ ||
                    !pipelineThrottle_.shouldDispatch(progress, kPipelineInterval, kPipelineFractionStep))
                    return;
                hop("hash-progress", [&] { services_.delegate.applyPipelineProgress(progress, enumeratedCount); });
            });
        // The groups hold their own records; the list's memory goes back to
        // the system before the finish step builds the results' state.
        files.reset();
        ::malloc_trim(0);
        if (abandoned_) return;
        // The throttle may still hold the last report it refused; applying it here keeps the final
        // progress from being lost.
        if (auto pending = pipelineThrottle_.consumePendingForDispatch()) {
            if (!hop("hash-flush", [&] { services_.delegate.applyPipelineProgress(*pending, enumeratedCount); })) return;
        }

        ScanFinishInput finish;
        // Only the user's stop can reach this point with the flag set, since a refused hop returns
        // before it.
        finish.cancelled = stopRequested();
        finish.accessedSourceIDs = input_.accessedSourceIDs;
        finish.roots = input_.roots;
        finish.enumerationStats = std::move(result.stats);
        finish.result = std::move(pipelineResult);
        finish.sourceScope = input_.sourceScope;
        finish.options = effectiveOptions_;
        hop("finish", [&] { services_.delegate.finishScan(std::move(finish)); });
    }

private:
    bool stopRequested() const { return stopSource_.stop_requested(); }

    // Runs one main-thread step and waits for it; a refusal stops the run.
    bool hop(const char* name, std::function<void()> step) {
        // After the first refusal every later step is skipped without reaching the main thread.
        if (abandoned_) return false;
        if (services_.beforeStep) services_.beforeStep(name, stopSource_.get_token());
        if (services_.hops.runAndWait(std::move(step))) return true;
        abandoned_ = true;
        stopSource_.request_stop();
        return false;
    }

    std::function<bool()> pausePredicate() const {
        return [pause = services_.pause] { return pause && pause->isPaused(); };
    }

    // One walk, its progress throttled and posted, then the held-back report.
    EnumerationResult walk(const ScanStats& initialStats) {
        ScanRunDelegate* delegate = &services_.delegate;
        EnumerationResult result = services_.enumerator.enumerate(
            input_.ignore, input_.roots, effectiveOptions_, initialStats, pausePredicate(),
            [&](const EnumerationProgress& progress) {
                // Walk reports are posted without waiting, each copied into its step, so the walk
                // never blocks on the main thread.
                if (enumerationThrottle_.shouldDispatch(progress, kEnumerationInterval))
                    services_.hops.post([delegate, progress] { delegate->updateEnumerationProgress(progress); });
            },
            stopSource_.get_token());
        // Recorded at once so deleteSpool or the destructor removes the file even when the run
        // ends before the spool is read.
        if (result.candidateSpoolURL) {
            spool_ = *result.candidateSpoolURL;
            hasSpool_ = true;
        }
        if (auto pending = enumerationThrottle_.consumePendingForDispatch())
            hop("walk-flush", [&] { services_.delegate.updateEnumerationProgress(*pending); });
        return result;
    }

    // False when the scan ends here (cancelled, or the model went away).
    bool askAboutCloudFiles(EnumerationResult& result) {
        const std::int64_t count = result.undownloadedCloudFileCount;
        // Shared so the delegate can keep the promise after the hop returns and answer it later.
        auto promise = std::make_shared<std::promise<CloudFilesPromptAction>>();
        std::future<CloudFilesPromptAction> answer = promise->get_future();
        const std::vector<FileURL>& samples = result.undownloadedCloudFiles;
        if (!hop("ask", [&, promise]() mutable {
                services_.delegate.requestCloudFilesAction(count, samples, std::move(promise));
            }))
            return false;
        // Dropping this thread's reference before waiting leaves the delegate's copy as the only
        // owner; if that copy is destroyed unanswered, get throws instead of blocking forever.
        promise.reset();
        CloudFilesPromptAction action = CloudFilesPromptAction::cancel;
        try {
            action = answer.get();
        } catch (const std::future_error&) {
            // Dropped unanswered: the question went away with the model.
        }

        switch (action) {
        case CloudFilesPromptAction::skip:
            return hop("skip", [&] { services_.delegate.cloudFilesSkipped(count); });
        case CloudFilesPromptAction::download: {
            if (!hop("download", [&] { services_.delegate.cloudDownloadRequested(count); })) return false;
            // The first walk's spool is removed before the second walk records a new one.
            deleteSpool();
            if (!hop("rewalk", [&] { services_.delegate.cloudRewalkStarting(); })) return false;
            effectiveOptions_.cloudFilesHandling = CloudFilesHandling::autoDownload;
            ScanStats initialStats;
            initialStats.startedAt = result.stats.startedAt;  // the scan's time covers both walks
            // The new result replaces the caller's, so phase one and the pipeline use the second
            // walk's candidates.
            result = walk(initialStats);
            return !abandoned_;
        }
        case CloudFilesPromptAction::cancel:
            if (!hop("cancel", [&] { services_.delegate.cloudFilesCancelled(count); })) return false;
            deleteSpool();
            hop("close", [&] { services_.delegate.closeScan(input_.accessedSourceIDs); });
            return false;
        }
        return false;
    }

    void deleteSpool() {
        // Clearing the flag first means repeated calls, including the destructor's, delete the
        // file at most once.
        if (!hasSpool_) return;
        hasSpool_ = false;
        services_.enumerator.deleteCandidateSpool(spool_);
    }

    const ScanRunInput& input_;
    ScanRunServices& services_;
    std::stop_source stopSource_;
    std::stop_callback<std::function<void()>> forwardStop_;
    EnumerationProgressThrottler enumerationThrottle_;
    PipelineProgressThrottler pipelineThrottle_;
    ScanOptions effectiveOptions_;
    FileURL spool_;  // written by the last walk; to delete while hasSpool_
    bool hasSpool_ = false;
    bool abandoned_ = false;
};

void ScanRun::operator()(std::stop_token stop) {
    Steps steps(input_, services_, std::move(stop));
    steps.run();
}

}  // namespace dorvane
