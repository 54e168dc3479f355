#pragma once
// The AI tools (MCP) settings card without its widgets: it keeps the card's
// view fields for the life of one settings window, runs every action and
// produces every status text, the reports, the badge, the step states and
// the debug panels. The widgets render it and forward clicks.
//
// Threads: the controller lives on the main thread. Each action hands its
// file and process work to the shared McpCardWorker (one task at a time) and
// applies the result on the main thread; while an action is queued or
// running, isBusy() holds. A result that arrives after the controller is
// gone is dropped. Nothing here waits.
//
// The last look at the disk and the Codex file (observation()) is taken
// after every action, by refresh(), when the stored choice of Codex file
// changes and when the file or its folder changes on disk; never while
// drawing.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "McpCardBackend.h"
#include "McpCardState.h"
#include "McpCardTexts.h"

class QFileSystemWatcher;
class QTimer;

namespace dorvane {

class McpCardWorker;
class SettingsStore;
struct McpCardOutcome;

// The three remembered paths, as an action's worker half sees them.
struct McpCardPaths {
    std::string launcher;
    std::string log;
    std::string server;
};

class McpCardController : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // `tooling`, `codex`, `worker` and `store` must outlive every task the
    // controller submits (they belong to the program, not to a window).
    McpCardController(McpCardTooling& tooling, McpCardCodex& codex, McpCardWorker& worker, SettingsStore& store,
                      McpRuntimeFacts runtime, Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);
    ~McpCardController() override;

    const McpCardState& state() const { return state_; }
    const McpCardObservation& observation() const { return seen_; }
    const McpRuntimeFacts& runtime() const { return runtime_; }

    // Both remembered paths are known (the files are not looked at).
    bool isInstalled() const;
    // The Codex file holds our table under either name, at the last look.
    bool codexHasServer() const { return seen_.codexHasServer; }
    bool isReady() const { return isInstalled() && codexHasServer(); }
    // A Codex file was chosen (the stored choice, read now).
    bool hasChosenFile() const;
    // An action is queued or running.
    bool isBusy() const { return actionsPending_ > 0; }
    // Nothing at all is queued or running (looks included).
    bool isSettled() const { return tasksPending_ == 0; }

    QString badgeText() const { return McpCardTexts::badgeText(isReady()); }
    QString debugSummary() const;
    QString detectedValues() const;
    QString codexConfiguredValues() const;
    QString runtimeDiagnostics() const;

    // The card's actions.
    void refresh();
    void installOrRepair();
    void uninstall();  // after the user confirmed
    void removeIntegration();  // after the user confirmed
    void runSelfTest();
    void probe();
    void chooseConfigFile(const std::string& path);  // the file the user picked
    void clearConfigFileOverride();
    void applyAutomatically();
    void refreshLauncherLog();  // "Refresh launcher log"
    // Looks whether the Codex folder exists; codexFolderReady then names it.
    void openCodexFolder();
    // Looks at the Codex file and the paths again (no action).
    void lookAgain();

    // The settings window's part of the cleanup of all app data.
    void resetAfterCleanup();
    // Replaces the status line; a refresh still queued no longer changes it.
    void setStatus(const QString& text, bool isError);

    void setShowDebugDetails(bool shown);
    void setShowFullLogs(bool shown);
    void setShowFullRuntime(bool shown);

signals:
    // A view field or the observation changed.
    void changed();
    void busyChanged(bool busy);
    // Everything queued has been applied.
    void settled();
    // The Codex folder exists and should be opened.
    void codexFolderReady(const QString& path);

private:
    // An action's worker half: fills in what to change.
    using Step = std::function<void(McpCardOutcome&, McpCardTooling&, McpCardCodex&, const McpCardPaths&)>;

    // Runs `work` on the worker, then `apply` (with its result) here.
    template <class Work, class Apply>
    void submit(bool action, Work work, Apply apply);
    // Runs `step` on the worker, then (with `look`) a look at the paths it
    // leaves behind, and applies both here. The card is busy meanwhile.
    void runAction(Step step, bool look = true);
    void apply(const McpCardOutcome& outcome, unsigned statusGeneration);
    void forgetHistory();
    void taskDone(bool action);
    void watchCodexFile();
    McpCardPaths paths() const { return {state_.launcherPath, state_.launcherLogPath, state_.serverBinaryPath}; }

    McpCardTooling& tooling_;
    McpCardCodex& codex_;
    McpCardWorker& worker_;
    const McpRuntimeFacts runtime_;
    const Clock clock_;

    McpCardState state_;
    McpCardObservation seen_;
    int actionsPending_ = 0;
    int tasksPending_ = 0;
    // Counts setStatus() calls, so a refresh queued before one keeps its hands
    // off the status line.
    unsigned statusGeneration_ = 0;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* lookTimer_ = nullptr;  // gathers bursts of file events into one look
    // A look is queued and has not started; shared with that task.
    std::shared_ptr<std::atomic<bool>> lookPending_;
};

}  // namespace dorvane
