// Each action is two halves: a worker half that talks to the companion
// tooling and the Codex file and returns an Outcome (what to change, never
// touching the view fields), and a main-thread half, apply(), that writes
// the fields. Every action's worker half ends with a fresh observation for
// the paths the action leaves behind, so the badge, step 2 and the panels
// agree with the action's result as soon as it is shown.
#include "McpCardController.h"

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QTimer>

#include <atomic>
#include <memory>
#include <sys/stat.h>

#include "CodexConfigService.h"
#include "CodexConfigText.h"
#include "CompanionFiles.h"
#include "McpCardWorker.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "ShownText.h"

namespace dorvane {

namespace {

using McpCardTexts::fromBytes;

// The most of the launcher log that is shown.
constexpr std::size_t kLogTailBytes = 32768;
// The probe's time limit (the probe adds a second of grace).
constexpr double kProbeTimeoutSeconds = 5.0;
// File events come in bursts (an editor's save, our atomic replace).
constexpr int kLookDelayMs = 200;

// stat follows links, so a link to a folder counts as a folder; an empty path is never one.
bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path yields default facts; the executable test runs only with withExecutable, so the
// log's facts never claim it.
McpPathFacts factsAbout(const std::string& path, bool withExecutable) {
    if (path.empty()) return {};
    return {path, companion_files::pathExists(path),
            withExecutable && MCPToolingManager::isExecutableByModeOrAccess(path)};
}

}  // namespace

// Each optional left empty means "keep the view's field"; an engaged empty string or QString
// clears the field. The stamp flags ask apply() to record the current time.
struct McpCardOutcome {
    // Removing the integration: the reports, the applied table, the applied
    // flag and the five times are forgotten before anything else is set.
    bool clearHistory = false;
    // Set to an empty string when no launcher is found, which makes isInstalled() false.
    std::optional<std::string> launcherPath;
    std::optional<std::string> serverBinaryPath;
    std::optional<std::string> launcherLogPath;
    std::optional<QString> selfTestOutput;
    std::optional<QString> probeOutput;
    std::optional<QString> launcherLogOutput;
    std::optional<QString> appliedConfigTablePreview;
    std::optional<bool> autoConfigApplied;
    bool stampInstall = false;
    bool stampAutoApply = false;
    bool stampSelfTest = false;
    bool stampProbe = false;
    bool stampLogRefresh = false;
    // Left empty when an action has nothing to report, so the previous status line stays.
    std::optional<McpStatus> status;
    // The status of a plain refresh yields to a setStatus() made after the
    // refresh was asked for (the cleanup reports after refreshing).
    bool statusYields = false;
    // Filled by runAction when its look flag is set; apply() then also resets the file watch.
    std::optional<McpCardObservation> observation;
    // apply() emits codexFolderReady with this path after changed().
    std::optional<std::string> folderToOpen;
};

namespace {

using Outcome = McpCardOutcome;

// The launcher log reload: the text shown, the refresh time when a log was
// read, and with `updateStatus` its status line.
void reloadLog(const McpCardTooling& tooling, const std::string& logPath, bool updateStatus, Outcome& out) {
    // An empty path, as when the log path could not be resolved, clears the shown log without
    // reading.
    if (logPath.empty()) {
        out.launcherLogOutput = QString();
        return;
    }
    std::optional<QString> text;
    // A missing log or a failed read both leave text empty, so either shows as "not found yet" and
    // stamps no refresh time.
    if (companion_files::pathExists(logPath))
        if (auto read = tooling.readLauncherLog(kLogTailBytes)) text = fromBytes(*read);
    out.launcherLogOutput = McpCardTexts::launcherLogOutput(text);
    out.stampLogRefresh = text.has_value();
    if (updateStatus)
        out.status = McpStatus{text ? QStringLiteral("Launcher log refreshed.") : QStringLiteral("Launcher log not found yet."),
                               false};
}

// The installation as found on disk, the log, and the status line in its
// two problem cases.
void refreshStatus(const McpCardTooling& tooling, Outcome& out) {
    const auto launcher = tooling.installedLauncherIfExists();
    // An error from the lookup, such as an unusable data folder, counts as no launcher.
    out.launcherPath = launcher && launcher->has_value() ? **launcher : std::string();
    const auto log = tooling.launcherLogPath();
    out.launcherLogPath = log ? *log : std::string();
    // The installed executable copy wins; otherwise the source search without DerivedData paths,
    // so a server path can show even before anything is installed.
    std::string server;
    if (const auto installed = tooling.installedCompanionBinaryIfExists(true); installed && installed->has_value())
        server = **installed;
    else if (const auto source = tooling.detectCompanionSourceBinary(false))
        server = *source;
    out.serverBinaryPath = server;
    // launcherLogPath was set just above, so the dereference always has a value.
    reloadLog(tooling, *out.launcherLogPath, false, out);
    // Only the two problem cases set a status; when both paths are found the previous line is
    // kept.
    if (out.launcherPath->empty())
        out.status = McpStatus{QStringLiteral("Launcher not installed yet."), false};
    else if (server.empty())
        out.status = McpStatus{QStringLiteral("Launcher exists, but MCP server binary was not detected."), true};
}

McpCardObservation observe(const McpCardCodex& codex, const std::string& launcher, const std::string& log,
                           const std::string& server, const std::vector<std::string>& resourceFolders) {
    McpCardObservation seen;
    seen.snapshot = codex.snapshot();
    // Every Codex fact below comes from this single reading of the one snapshot, so they cannot
    // disagree.
    const std::optional<CodexConfigReading> reading = CodexConfigService::read(seen.snapshot);  // the look's one parse
    if (reading) {
        seen.codexHasServer = reading->startsServer();
        seen.codexProblem = reading->problem;
        if (reading->entry) seen.entryName = reading->entry->name;
        seen.entryText = reading->entryText;
    }
    // A failed parse is passed as a null reading.
    seen.launchSummary = McpCardTexts::launchSummary(seen.snapshot, reading ? &*reading : nullptr);
    seen.codexFolder = codex.defaultConfigFolder();
    seen.codexFolderExists = isFolder(seen.codexFolder);
    seen.launcher = factsAbout(launcher, true);
    seen.launcherLog = factsAbout(log, false);
    seen.server = factsAbout(server, true);
    // The first existing folder in runtime order wins; if none exists, resourcesFolder keeps its
    // default.
    for (const std::string& folder : resourceFolders)
        if (isFolder(folder)) {
            seen.resourcesFolder = folder;
            break;
        }
    return seen;
}

// Always an error; the prefix, when given, goes before the manager's description.
McpStatus errorStatus(const MCPToolingError& error, const QString& prefix = {}) {
    return {prefix + QString::fromStdString(error.description()), true};
}

McpStatus fromCodex(const CodexStatus& status) { return {QString::fromStdString(status.message), status.isError}; }

}  // namespace

// The watcher and timer are children of this controller; lookPending_ is shared so worker lambdas
// can hold it by value.
McpCardController::McpCardController(McpCardTooling& tooling, McpCardCodex& codex, McpCardWorker& worker,
                                     SettingsStore& store, McpRuntimeFacts runtime, Clock clock, QObject* parent)
    : QObject(parent),
      tooling_(tooling),
      codex_(codex),
      worker_(worker),
      runtime_(std::move(runtime)),
      clock_(std::move(clock)),
      lookPending_(std::make_shared<std::atomic<bool>>(false)) {
    watcher_ = new QFileSystemWatcher(this);
    lookTimer_ = new QTimer(this);
    lookTimer_->setSingleShot(true);
    lookTimer_->setInterval(kLookDelayMs);
    connect(lookTimer_, &QTimer::timeout, this, &McpCardController::lookAgain);
    // Each file event restarts the single-shot timer, so a burst within 200 ms of quiet leads to
    // one lookAgain().
    connect(watcher_, &QFileSystemWatcher::fileChanged, lookTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, lookTimer_, qOverload<>(&QTimer::start));
    // Only a change of the chosen-file bookmark matters; changed() goes out before the look
    // because hasChosenFile() reads the store at once.
    connect(&store, &SettingsStore::changed, this, [this](const QString& key) {
        if (key != QLatin1String(SettingsKey::codexConfigBookmarkData)) return;
        emit changed();  // the chosen-file states read the store directly
        lookAgain();
    });
}

McpCardController::~McpCardController() = default;

// Both paths come from outcomes; serverBinaryPath may be the source search's result, so this means
// a launcher plus some detected server.
bool McpCardController::isInstalled() const { return !state_.launcherPath.empty() && !state_.serverBinaryPath.empty(); }

// A direct synchronous call, the one the backend allows on the main thread.
bool McpCardController::hasChosenFile() const { return codex_.hasChosenFile(); }

QString McpCardController::debugSummary() const {
    return McpCardTexts::debugSummary(state_, seen_, runtime_.channelLabel);
}

QString McpCardController::detectedValues() const { return McpCardTexts::detectedValues(state_, seen_); }

QString McpCardController::codexConfiguredValues() const { return McpCardTexts::codexConfiguredValues(seen_); }

QString McpCardController::runtimeDiagnostics() const {
    return McpCardTexts::runtimeDiagnostics(state_, seen_, runtime_);
}

// ---- Running work --------------------------------------------------------

template <class Work, class Apply>
void McpCardController::submit(bool action, Work work, Apply apply) {
    // tasksPending_ counts every task, looks included; actionsPending_ counts actions only, and
    // busyChanged(true) fires on its step from 0 to 1.
    ++tasksPending_;
    if (action && actionsPending_++ == 0) emit busyChanged(true);
    using Result = std::invoke_result_t<Work&>;
    // The watcher is a child of this controller, and the finished handler runs in the controller's
    // thread, so apply may write the view fields.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, action, apply = std::move(apply)] {
        // A task cancelled when the worker stopped has no result.
        if (watcher->future().resultCount() > 0) apply(watcher->result());
        watcher->deleteLater();
        // Runs for cancelled tasks too, so both counters stay balanced.
        taskDone(action);
    });
    // The handler is connected before the future is set, so a future that finishes at once still
    // reaches it.
    watcher->setFuture(worker_.submit(std::move(work)));
}

void McpCardController::taskDone(bool action) {
    --tasksPending_;
    // settled() waits for looks as well, busyChanged(false) only for actions.
    if (action && --actionsPending_ == 0) emit busyChanged(false);
    if (tasksPending_ == 0) emit settled();
}

void McpCardController::apply(const McpCardOutcome& out, unsigned statusGeneration) {
    // History is forgotten first, so fields the same outcome sets, such as refreshed paths,
    // survive.
    if (out.clearHistory) forgetHistory();
    if (out.launcherPath) state_.launcherPath = *out.launcherPath;
    if (out.serverBinaryPath) state_.serverBinaryPath = *out.serverBinaryPath;
    if (out.launcherLogPath) state_.launcherLogPath = *out.launcherLogPath;
    if (out.selfTestOutput) state_.selfTestOutput = *out.selfTestOutput;
    if (out.probeOutput) state_.probeOutput = *out.probeOutput;
    if (out.launcherLogOutput) state_.launcherLogOutput = *out.launcherLogOutput;
    if (out.appliedConfigTablePreview) state_.appliedConfigTablePreview = *out.appliedConfigTablePreview;
    if (out.autoConfigApplied) state_.autoConfigApplied = *out.autoConfigApplied;
    // The clock is read once, so every time stamped by one outcome is equal.
    if (out.stampInstall || out.stampAutoApply || out.stampSelfTest || out.stampProbe || out.stampLogRefresh) {
        const QDateTime now = clock_();
        if (out.stampInstall) state_.lastInstallOrRepairAt = now;
        if (out.stampAutoApply) state_.lastAutoApplyAt = now;
        if (out.stampSelfTest) state_.lastSelfTestAt = now;
        if (out.stampProbe) state_.lastProbeAt = now;
        if (out.stampLogRefresh) state_.lastLauncherLogRefreshAt = now;
    }
    // E.g. a refresh submitted at generation 3 while setStatus() then raises it to 4: its yielding
    // status is dropped; a non-yielding status is always written.
    if (out.status && !(out.statusYields && statusGeneration != statusGeneration_)) {
        // A line that quotes the Codex file or a program stays a line.
        state_.statusMessage = fromBytes(shownText(out.status->text.toStdString()));
        state_.statusIsError = out.status->isError;
    }
    if (out.observation) {
        // The watch follows the new snapshot's path, which may have changed with the chosen file.
        seen_ = *out.observation;
        watchCodexFile();
    }
    emit changed();
    if (out.folderToOpen) emit codexFolderReady(fromBytes(*out.folderToOpen));
}

// The file and its folder: editors and our own atomic write replace the
// file, so its watch ends with every save and is set again after each look.
void McpCardController::watchCodexFile() {
    // Every watched path is dropped first, so a watch on a previously chosen file does not linger.
    if (const QStringList files = watcher_->files(); !files.isEmpty()) watcher_->removePaths(files);
    if (const QStringList folders = watcher_->directories(); !folders.isEmpty()) watcher_->removePaths(folders);
    const QString file = fromBytes(seen_.snapshot.path);
    if (!file.startsWith(QLatin1Char('/'))) return;  // "(invalid bookmark)"
    // The part before the last slash: "/a/b/config.toml" gives "/a/b", and "/config.toml" gives
    // "/" through the max with 1.
    const QString folder = file.left(std::max<qsizetype>(1, file.lastIndexOf(QLatin1Char('/'))));
    // Paths that do not exist are not watched (addPaths hands them back).
    (void)watcher_->addPaths({file, folder});
}

// ---- Actions -------------------------------------------------------------

void McpCardController::runAction(Step step, bool look) {
    // The worker lambda captures these references and copies, never this, so it reads no
    // controller field off the main thread.
    McpCardTooling& tooling = tooling_;
    McpCardCodex& codex = codex_;
    submit(
        true,
        [&tooling, &codex, step = std::move(step), look, paths = paths(), folders = runtime_.resourceFolders] {
            Outcome out;
            step(out, tooling, codex, paths);
            // The look is at the paths the action leaves behind.
            if (look)
                out.observation = observe(codex, out.launcherPath.value_or(paths.launcher),
                                          out.launcherLogPath.value_or(paths.log),
                                          out.serverBinaryPath.value_or(paths.server), folders);
            return out;
        },
        [this, generation = statusGeneration_](const Outcome& outcome) { apply(outcome, generation); });
}

void McpCardController::refresh() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex&, const McpCardPaths&) {
        refreshStatus(tooling, out);
        // A status set through setStatus() after this refresh was asked for takes precedence over
        // the refresh's line.
        out.statusYields = true;
    });
}

void McpCardController::installOrRepair() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex&, const McpCardPaths& paths) {
        auto installed = tooling.installOrRepairLauncher();
        // On failure no paths are set, so the view keeps its old paths and only the status line
        // changes.
        if (!installed) {
            out.status = errorStatus(installed.error());
            return;
        }
        out.launcherPath = installed->launcherPath;
        out.serverBinaryPath = installed->serverBinaryPath;
        // The log is reloaded from the path captured at submission.
        reloadLog(tooling, paths.log, false, out);
        out.status = McpStatus{QStringLiteral("MCP launcher is ready (with launch logging)."), false};
        out.stampInstall = true;
    });
}

void McpCardController::uninstall() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex&, const McpCardPaths&) {
        const auto removed = tooling.uninstallLauncher();
        if (!removed) {
            out.status = errorStatus(removed.error());
            return;
        }
        refreshStatus(tooling, out);
        // The self-test and probe outputs described the removed installation, so they are cleared.
        out.selfTestOutput = QString();
        out.probeOutput = QString();
        out.launcherLogOutput = QString();  // after the refresh's reload
        out.status = McpStatus{*removed ? QStringLiteral("MCP launcher removed. The bundled server remains inside the app.")
                                        : QStringLiteral("MCP launcher was already not installed."),
                               false};
    });
}

void McpCardController::removeIntegration() {
    // The launcher goes first; the Codex entry is touched only when that removal succeeds.
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex& codex, const McpCardPaths&) {
        const auto removed = tooling.uninstallLauncher();
        if (!removed) {
            // The Codex file is left alone when the launcher stays.
            out.status = errorStatus(removed.error(), QStringLiteral("Failed removing launcher: "));
            return;
        }
        const QString launcherPhrase =
            *removed ? QStringLiteral("launcher removed") : QStringLiteral("launcher was already not installed");
        const auto codexPhrase = codex.removeEntryIfAccessible();
        const QString codexText =
            codexPhrase ? QString::fromStdString(*codexPhrase)
                        : QStringLiteral("Codex config unchanged (select config.toml to allow automatic removal)");
        out.clearHistory = true;
        refreshStatus(tooling, out);
        // E.g. "MCP integration removed (launcher removed; Codex config unchanged (select
        // config.toml to allow automatic removal))."
        out.status = McpStatus{QStringLiteral("MCP integration removed (%1; %2).").arg(launcherPhrase, codexText), false};
    });
}

void McpCardController::runSelfTest() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex&, const McpCardPaths&) {
        auto summary = tooling.runSelfTest();
        if (!summary) {
            out.status = errorStatus(summary.error());
            return;
        }
        // The raw output is shown trimmed; the status line is judged separately from the summary.
        out.selfTestOutput = fromBytes(summary->output).trimmed();
        out.stampSelfTest = true;
        out.status = McpCardTexts::selfTestStatus(*summary);
    });
}

void McpCardController::probe() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex& codex, const McpCardPaths& paths) {
        // Each failure clears any earlier probe output, so an old report is never shown beside the
        // new error.
        const auto fail = [&out](const QString& text) {
            out.status = McpStatus{text, true};
            out.probeOutput = QString();
        };
        const auto launch = codex.configuredLaunchConfig();
        if (!launch) {
            // A file Codex refuses runs nothing, and says why.
            if (const auto problem = codex.configProblem())
                return fail(QStringLiteral("Probe not run: Codex cannot load this file: ") + fromBytes(*problem));
            return fail(QStringLiteral("No command found in [mcp_servers.dorvane-files] in Codex config."));
        }
        // Both checks come before the probe is started, so a missing or non-executable command
        // never runs.
        if (!companion_files::pathExists(launch->command))
            return fail(QStringLiteral("Configured MCP command path does not exist: ") + fromBytes(launch->command));
        if (!MCPToolingManager::isExecutableByModeOrAccess(launch->command))
            return fail(QStringLiteral("Configured MCP command is not executable: ") + fromBytes(launch->command));
        // An empty cwd is shown but not used.
        std::optional<std::string> folder;
        if (launch->cwd && !launch->cwd->empty()) folder = launch->cwd;
        const auto summary = tooling.probeServer(launch->command, launch->args, folder, kProbeTimeoutSeconds);
        if (!summary) return fail(QStringLiteral("Probe failed: ") + QString::fromStdString(summary.error().description()));
        // The log is read again since a launcher run by the probe may have appended to it.
        reloadLog(tooling, paths.log, false, out);
        out.stampProbe = true;
        // The report shows the configured cwd as written, even an empty one that was not used.
        out.probeOutput = McpCardTexts::probeReport(*summary, launch->args, launch->cwd);
        out.status = McpCardTexts::probeStatus(*summary);
    });
}

void McpCardController::chooseConfigFile(const std::string& path) {
    runAction([path](Outcome& out, McpCardTooling&, McpCardCodex& codex, const McpCardPaths&) {
        const CodexStatus status = codex.chooseConfigFile(path);
        out.status = fromCodex(status);
        // The applied flag described the previously chosen file, so a successful choice resets it;
        // a failed one leaves it.
        if (!status.isError) out.autoConfigApplied = false;
    });
}

void McpCardController::clearConfigFileOverride() {
    runAction([](Outcome& out, McpCardTooling&, McpCardCodex& codex, const McpCardPaths&) {
        out.status = fromCodex(codex.clearConfigFileOverride());
        // Reset even when clearing fails.
        out.autoConfigApplied = false;
    });
}

void McpCardController::applyAutomatically() {
    runAction([](Outcome& out, McpCardTooling&, McpCardCodex& codex, const McpCardPaths&) {
        const CodexApplyOutcome applied = codex.applyAutomatically();
        out.status = fromCodex(applied.status);
        out.autoConfigApplied = applied.applied;
        if (applied.tablePreview) out.appliedConfigTablePreview = fromBytes(shownText(*applied.tablePreview));
        // Paths reported by the apply replace the view's and are the ones the look observes.
        if (applied.launcherPath) out.launcherPath = *applied.launcherPath;
        if (applied.serverBinaryPath) out.serverBinaryPath = *applied.serverBinaryPath;
        out.stampAutoApply = applied.applied;
    });
}

void McpCardController::refreshLauncherLog() {
    runAction([](Outcome& out, McpCardTooling& tooling, McpCardCodex&, const McpCardPaths& paths) {
        // The only action whose log reload also sets a status line.
        reloadLog(tooling, paths.log, true, out);
    });
}

// Passes false for the look, so no observation is made; as an action it still toggles busy.
void McpCardController::openCodexFolder() {
    runAction(
        [](Outcome& out, McpCardTooling&, McpCardCodex& codex, const McpCardPaths&) {
            // A missing folder is neither created nor reported.
            if (std::string folder = codex.defaultConfigFolder(); isFolder(folder)) out.folderToOpen = std::move(folder);
        },
        false);
}

void McpCardController::lookAgain() {
    // The flag is cleared when the worker starts the look, not when it ends, so a change during
    // the observation queues another.
    if (lookPending_->exchange(true)) return;  // one queued look is enough
    McpCardCodex& codex = codex_;
    // Not an action: busy is unaffected, but settled() still waits for it.
    submit(
        false,
        [&codex, pending = lookPending_, paths = paths(), folders = runtime_.resourceFolders] {
            pending->store(false);  // a change from now on needs another look
            return observe(codex, paths.launcher, paths.log, paths.server, folders);
        },
        [this](const McpCardObservation& seen) {
            // A look replaces only seen_ and the watch; paths, status and outputs are untouched.
            seen_ = seen;
            watchCodexFile();
            emit changed();
        });
}

// ---- From the settings window --------------------------------------------

void McpCardController::resetAfterCleanup() {
    // Clears outputs, the applied table and times without a look, so paths and status stay until
    // the next refresh.
    forgetHistory();
    emit changed();
}

// Paths, status and the three display toggles are kept.
void McpCardController::forgetHistory() {
    state_.selfTestOutput.clear();
    state_.probeOutput.clear();
    state_.launcherLogOutput.clear();
    state_.appliedConfigTablePreview.clear();
    state_.autoConfigApplied = false;
    state_.lastInstallOrRepairAt.reset();
    state_.lastAutoApplyAt.reset();
    state_.lastSelfTestAt.reset();
    state_.lastProbeAt.reset();
    state_.lastLauncherLogRefreshAt.reset();
}

void McpCardController::setStatus(const QString& text, bool isError) {
    // Raising the generation makes the status of any refresh still pending yield to this line.
    ++statusGeneration_;
    state_.statusMessage = text;
    state_.statusIsError = isError;
    emit changed();
}

void McpCardController::setShowDebugDetails(bool shown) {
    // Emits changed() only when the flag actually changes, as do the two setters below.
    if (state_.showDebugDetails == shown) return;
    state_.showDebugDetails = shown;
    emit changed();
}

void McpCardController::setShowFullLogs(bool shown) {
    if (state_.showFullLogs == shown) return;
    state_.showFullLogs = shown;
    emit changed();
}

void McpCardController::setShowFullRuntime(bool shown) {
    if (state_.showFullRuntime == shown) return;
    state_.showFullRuntime = shown;
    emit changed();
}

}  // namespace dorvane
