#pragma once
// The AI tools card's data: the view fields it keeps for as long as its
// settings window lives (never stored), what the last look at the disk and
// the Codex file found, and the facts about this process that the debug
// details show. Plain values; the controller owns them on the main thread.
//
// Paths are byte strings; texts for the user are QStrings.
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "CodexConfigService.h"

namespace dorvane {

struct McpCardState {
    std::string launcherPath;      // as last detected, installed or written to the Codex file
    std::string serverBinaryPath;  // as last detected or installed
    std::string launcherLogPath;   // where the log is expected; empty when the folder is unknown
    QString statusMessage;         // empty hides the status line
    bool statusIsError = false;
    QString selfTestOutput;
    QString probeOutput;
    QString launcherLogOutput;
    QString appliedConfigTablePreview;
    bool showDebugDetails = false;
    bool showFullLogs = false;
    bool showFullRuntime = false;
    bool autoConfigApplied = false;
    std::optional<QDateTime> lastInstallOrRepairAt;
    std::optional<QDateTime> lastAutoApplyAt;
    std::optional<QDateTime> lastSelfTestAt;
    std::optional<QDateTime> lastProbeAt;
    std::optional<QDateTime> lastLauncherLogRefreshAt;
};

// The answers about one path, for the path they were asked about.
struct McpPathFacts {
    std::string path;
    bool exists = false;
    bool executable = false;
};

// One look at the Codex file and the three remembered paths, taken on the
// worker after each action, when the window is shown and when the file or
// the choice of file changes. The file is read and parsed once per look, on
// the worker; the texts of the card and its debug details are built from
// what this holds and never read or parse the file again.
struct McpCardObservation {
    CodexConfigSnapshot snapshot;
    bool codexHasServer = false;  // Codex loads the snapshot and starts our server from it
    std::string launchSummary = "(not found)";
    // From the one reading of the snapshot's text (all none without text):
    std::optional<std::string> codexProblem;  // why Codex cannot load it ("line N: reason")
    std::optional<std::string> entryName;     // the companion's entry Codex starts
    std::optional<std::string> entryText;     // that entry's lines as written
    McpPathFacts launcher;
    McpPathFacts launcherLog;
    McpPathFacts server;
    std::optional<std::string> resourcesFolder;  // the first existing candidate
    std::string codexFolder;                     // the default Codex file's folder
    bool codexFolderExists = false;              // and it is a folder
};

// Facts about this process, gathered once per card; injected so the texts
// are testable.
struct McpRuntimeFacts {
    QString bundleIdentifier;  // empty: "(unknown)"
    QString version;           // empty: an em dash
    QString buildNumber;       // empty: an em dash
    QString channelLabel;      // "Direct download"
    qint64 pid = 0;
    std::optional<QString> sandboxId;  // set inside an application sandbox
    QString homeFolder;
    QString currentFolder;
    QString bundlePath;                        // the program's folder
    QString executablePath;                    // empty: "(unknown)"
    std::vector<std::string> resourceFolders;  // where the shipped companion may live, in order

    // This process: the constants of the build, QCoreApplication's paths,
    // QDir's home and current folders and the companion's libexec folders.
    static McpRuntimeFacts current();
};

}  // namespace dorvane
