// Moving the marked files to the Trash and undoing the last move.
//
// Each operation is one job: on the main thread the model opens the sources
// and captures what the job needs; a worker does the file work through the
// Trash manager (nothing stored, nothing signalled); back on the main thread
// the manager stores and publishes its last action, the model closes the
// sources, publishes the outcome and prunes the groups. One job at a time:
// a move, an undo or a scan asked for meanwhile is refused.
#include <QThread>

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "AppViewModel.h"
#include "FileAccessManager.h"
#include "KeptCopyCheck.h"
#include "MainThreadExecutor.h"
#include "SettingsKeys.h"
#include "TextUtf8.h"
#include "TrashFailureReasons.h"

namespace dorvane {

namespace {

// isApplyingTrashResults stays up this long after a move, so the review
// shows the outcome before its controls come back.
constexpr std::chrono::milliseconds kTrashResultsSettleDelay{550};

// A move writes one diagnostic entry per file it did not move, up to this
// many; the rest share one entry (the log keeps 2,000 entries in all).
constexpr std::size_t kRefusalEntryLimit = 50;

}  // namespace

struct TrashJob {
    enum class Kind { move, undo, settle };
    Kind kind = Kind::move;
    std::vector<Uuid> openedSources;
    std::vector<FileURL> roots;
    // Move: the marked files in their order, the check before each, and the
    // marked paths at the start (every marked file leaves its group).
    std::vector<FileURL> urls;
    KeptCopyCheck keptCopyCheck;
    std::unordered_set<std::string> markedPaths;
    TrashMoveWork moveWork;
    // Set at teardown: a move ends after the file it is at, an undo or a
    // settle after the item it is at; what moved stays recorded and
    // undoable, what an undo or a settle did not reach stays in the record
    // for a later undo or the next start.
    std::atomic<bool> stop{false};
    // Undo: the run to put back and what became of it. Settle: the
    // interrupted run and what the Trash shows of it.
    LastTrashAction action;
    TrashRestoreWork restoreWork;
    TrashSettleWork settleWork;
};

const std::optional<LastTrashAction>& AppViewModel::lastTrashAction() const {
    return services_.trashManager->lastAction();
}

void AppViewModel::setReviewTabFocusToken(const Uuid& token) {
    assign(reviewTabFocusToken_, token, &AppViewModel::reviewTabFocusTokenChanged);
}

AppViewModel::OpenedRoots AppViewModel::openRoots() {
    OpenedRoots opened;
    for (const auto& state : readyOrStaleRoots())
        if (access().beginAccess(state.source.id)) opened.sourceIDs.push_back(state.source.id);
    for (const auto& id : opened.sourceIDs)
        if (const auto it = sourceStates_.find(id); it != sourceStates_.end() && it->second.url)
            opened.urls.push_back(*it->second.url);
    return opened;
}

void AppViewModel::closeRoots(const OpenedRoots& roots) {
    for (const auto& id : roots.sourceIDs) access().endAccess(id);
}

void AppViewModel::setTrashJobRunning(bool running) {
    assign(trashJobRunning_, running, &AppViewModel::isTrashJobRunningChanged);
}

bool AppViewModel::refusedDuringTrashJob(const char* action) {
    if (!trashJobRunning_) return false;
    appendDiagnostic(DiagnosticLogLevel::info, "trash", kTrashJobBusyReason, {{"refused", action}});
    return true;
}

void AppViewModel::startTrashWorker(std::function<void()> work) {
    // The previous job's thread has posted its last step; it ends at once.
    if (trashWorker_.joinable()) trashWorker_.join();
    trashWorker_ = std::jthread(std::move(work));
}

void AppViewModel::finishTrashJobAtTeardown() {
    // A move, an undo or a settle of many files is not waited for to the
    // end (a logout would).
    if (activeTrashJob_) activeTrashJob_->stop = true;
    if (trashWorker_.joinable()) trashWorker_.join();
    const auto job = std::move(activeTrashJob_);
    if (!job) return;
    // The files are where the worker put them: keep the run undoable and the
    // access brackets balanced; nothing is published any more.
    if (job->kind == TrashJob::Kind::move) services_.trashManager->recordMove(job->moveWork);
    else if (job->kind == TrashJob::Kind::undo) services_.trashManager->recordRestore(job->restoreWork);
    else services_.trashManager->recordSettle(job->settleWork);
    closeRoots(OpenedRoots{job->openedSources, job->roots});
}

void AppViewModel::endTrashJobAtExit() {
    if (QThread::currentThread() != thread()) return;
    if (activeTrashJob_) activeTrashJob_->stop = true;
    if (trashWorker_.joinable()) trashWorker_.join();
}

void AppViewModel::settleInterruptedTrashRun() {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto& last = services_.trashManager->lastAction();
    if (!last || !TrashManager::isInterrupted(*last) || trashJobRunning_) return;
    setTrashJobRunning(true);
    auto job = std::make_shared<TrashJob>();
    job->kind = TrashJob::Kind::settle;
    activeTrashJob_ = job;
    job->action = *last;
    const TrashManager* manager = services_.trashManager;
    MainThreadExecutor* executor = executor_.get();
    startTrashWorker([this, job, manager, executor] {
        job->settleWork = manager->performSettle(job->action, &job->stop);
        executor->post([this, job] {
            activeTrashJob_.reset();
            services_.trashManager->recordSettle(job->settleWork);
            setTrashJobRunning(false);
        });
    });
}

void AppViewModel::moveMarkedToTrash() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (refusedDuringTrashJob("move") || markedForTrash().empty()) return;
    if (lastTrashRestoreResult_) {
        lastTrashRestoreResult_.reset();
        emit lastTrashRestoreResultChanged();
    }
    trashFlagTimer_->stop();  // an earlier move's lowering must not end this one early
    assign(isApplyingTrashResults_, true, &AppViewModel::isApplyingTrashResultsChanged);
    setTrashJobRunning(true);

    auto job = std::make_shared<TrashJob>();
    activeTrashJob_ = job;
    const OpenedRoots opened = openRoots();
    job->openedSources = opened.sourceIDs;
    job->roots = opened.urls;
    job->urls = markedForTrash();
    job->keptCopyCheck = KeptCopyCheck(dryRun_, overrides_);
    for (const auto& url : job->urls) job->markedPaths.insert(url.path());

    const TrashManager* manager = services_.trashManager;
    MainThreadExecutor* executor = executor_.get();
    startTrashWorker([this, job, manager, executor] {
        job->moveWork = manager->performMove(
            job->urls, job->roots,
            [&job](const FileURL& url, const PathAt& item) {
                return job->keptCopyCheck.refusal(url, item, job->roots);
            },
            &job->stop);
        executor->post([this, job] { applyMoveResults(*job); });
    });
}

void AppViewModel::applyMoveResults(TrashJob& job) {
    activeTrashJob_.reset();
    services_.trashManager->recordMove(job.moveWork);
    const TrashResult& result = job.moveWork.result;
    lastTrashResult_ = result;
    emit lastTrashResultChanged();
    closeRoots(OpenedRoots{job.openedSources, job.roots});
    logRefusedMoves(result.failed);
    logUnsavedRecord(result);

    if (!result.moved.empty()) {
        const std::size_t before = duplicateGroups().size();
        std::unordered_set<std::string> gone = std::move(job.markedPaths);
        for (const auto& url : result.moved) gone.insert(url.path());
        std::vector<DuplicateGroup> remaining;
        remaining.reserve(duplicateGroups().size());
        for (const auto& group : duplicateGroups()) {
            DuplicateGroup kept{group.fullHash, {}};
            for (const auto& file : group.files)
                if (!gone.count(file.url.path())) kept.files.push_back(file);
            remaining.push_back(std::move(kept));
        }
        setDuplicateGroups(sanitizedDuplicateGroups(std::move(remaining), "post-trash-prune", true));
        const std::size_t after = duplicateGroups().size();
        if (after < before)
            appendDiagnostic(DiagnosticLogLevel::info, "trash", "Post-trash cleanup pruned resolved groups.",
                             {{"prunedGroups", std::to_string(before - after)},
                              {"remainingGroups", std::to_string(after)}});
        reconcileGroupSelections();
        refreshDryRun();
    }

    marksCleared_ = true;
    emit markedForTrashChanged();
    setTrashJobRunning(false);
    trashFlagTimer_->start(kTrashResultsSettleDelay, [this] {
        assign(isApplyingTrashResults_, false, &AppViewModel::isApplyingTrashResultsChanged);
    });
    emit trashOperationFinished();
}

void AppViewModel::logRefusedMoves(const std::vector<std::pair<FileURL, std::string>>& failed) {
    if (failed.empty()) return;
    const std::size_t logged = std::min(failed.size(), kRefusalEntryLimit);
    for (std::size_t i = 0; i < logged; ++i)
        storeDiagnostic(DiagnosticLogLevel::warning, "trash", "File not moved to Trash.",
                        {{"path", sanitizedUtf8(failed[i].first.path())}, {"reason", failed[i].second}});
    if (failed.size() > logged)
        storeDiagnostic(DiagnosticLogLevel::warning, "trash", "More files not moved to Trash.",
                        {{"count", std::to_string(failed.size() - logged)}});
    reloadDiagnosticLogs();
}

void AppViewModel::logUnsavedRecord(const TrashResult& result) {
    const auto unsaved = std::count_if(result.failed.begin(), result.failed.end(), [](const auto& failure) {
        return failure.second == trash_reasons::kRecordNotSaved;
    });
    if (!result.recordFailure && unsaved == 0) return;
    publishUnreadRecordFile();
    // Another program's record, read again in place of this move's, is the last action now.
    services_.trashManager->reloadLastAction();
    const std::optional<QString> file =
        services_.settings->recordFilePath(QString::fromLatin1(SettingsKey::lastTrashAction));
    appendDiagnostic(DiagnosticLogLevel::error, "trash", "Trash record could not be saved.",
                     {{"moved", std::to_string(result.moved.size())},
                      {"notMoved", std::to_string(unsaved)},
                      {"file", file ? file->toStdString() : services_.settings->filePath().toStdString()}});
}

bool AppViewModel::lastTrashActionStored() const { return services_.trashManager->lastActionStored(); }

void AppViewModel::undoLastTrashRun() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (refusedDuringTrashJob("undo")) return;
    const auto& last = services_.trashManager->lastAction();
    if (!last) return;
    setTrashJobRunning(true);

    auto job = std::make_shared<TrashJob>();
    job->kind = TrashJob::Kind::undo;
    activeTrashJob_ = job;
    const OpenedRoots opened = openRoots();
    job->openedSources = opened.sourceIDs;
    job->roots = opened.urls;
    job->action = *last;

    const TrashManager* manager = services_.trashManager;
    MainThreadExecutor* executor = executor_.get();
    startTrashWorker([this, job, manager, executor] {
        job->restoreWork = manager->performRestore(job->action, job->roots, &job->stop);
        executor->post([this, job] { applyUndoResults(*job); });
    });
}

void AppViewModel::applyUndoResults(TrashJob& job) {
    activeTrashJob_.reset();
    services_.trashManager->recordRestore(job.restoreWork);
    closeRoots(OpenedRoots{job.openedSources, job.roots});
    const TrashRestoreResult& result = job.restoreWork.result;
    lastTrashRestoreResult_ = result;
    emit lastTrashRestoreResultChanged();
    if (!services_.trashManager->lastAction() && lastTrashResult_) {
        lastTrashResult_.reset();
        emit lastTrashResultChanged();
    }
    const bool clean = result.conflicts.empty() && result.missingFromTrash.empty() && result.failed.empty() &&
                       result.trashInfoLeft.empty();
    appendDiagnostic(clean ? DiagnosticLogLevel::info : DiagnosticLogLevel::warning, "trash",
                     "Undo last trash run completed.",
                     {{"runID", result.runID.toString()},
                      {"restored", std::to_string(result.restored.size())},
                      {"conflicts", std::to_string(result.conflicts.size())},
                      {"missingFromTrash", std::to_string(result.missingFromTrash.size())},
                      {"failed", std::to_string(result.failed.size())},
                      {"trashEntriesLeft", std::to_string(result.trashInfoLeft.size())}});
    setTrashJobRunning(false);
    emit trashOperationFinished();
}

}  // namespace dorvane
