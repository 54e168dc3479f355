/*
 * Builds every text of the AI tools card from values already gathered: the badge and step symbols,
 * the self-test and probe status lines, the probe and launcher log reports, and the debug panels.
 * Nothing here reads the disk or the Codex file; each text is assembled from the state, the last
 * observation and the runtime facts, with placeholders for empty or missing values. Dates are
 * shown in a medium format derived from the given locale, so a fixed locale gives fixed output.
 */
#include "McpCardTexts.h"

#include <QRegularExpression>

#include "ShownText.h"

#ifndef DORVANE_AGENT_INSTALL_PREFIX
// Used only when the build defines no prefix; installPrefix() passes it into the limitations text.
#define DORVANE_AGENT_INSTALL_PREFIX "/usr/local"
#endif

namespace dorvane::McpCardTexts {

namespace {

const QString kEmDash = QStringLiteral("\u2014");

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// An empty path shows the placeholder; any other is decoded from its UTF-8 bytes.
QString orPlaceholder(const std::string& path, const char* placeholder) {
    return path.empty() ? QLatin1String(placeholder) : fromBytes(path);
}

// Empty version and build number values read as an em dash in the runtime diagnostics.
QString orDash(const QString& value) { return value.isEmpty() ? kEmDash : value; }

// The answers for `path`; "no" for an empty path or when the facts are about
// another path.
McpPathFacts factsFor(const std::string& path, const McpPathFacts& seen) {
    // Facts recorded for a different path would describe another file, so they read as missing: if
    // the state names /a but the look saw /b, exists and executable both show no.
    if (path.empty() || seen.path != path) return {path, false, false};
    return seen;
}

// The long date without its weekday and with abbreviated month names.
QString mediumDateFormat(const QLocale& locale) {
    // The weekday pattern is removed together with a neighbouring comma and spaces on either side,
    // then full month names become abbreviated: "dddd, MMMM d, yyyy" turns into "MMM d, yyyy".
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("dddd,?\\s*|,?\\s*dddd"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The short time with seconds.
QString mediumTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Seconds are inserted right after the first "mm" only when the format has no 's' at all:
    // "h:mm AP" becomes "h:mm:ss AP", and a format without "mm" stays unchanged.
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        if (minutes >= 0) format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return format;
}

// The four action times always come in this order; the launcher log refresh time is added only for
// the runtime diagnostics, not for the debug summary.
void appendTimes(QStringList& lines, const McpCardState& state, const QLocale& locale, bool withLogRefresh) {
    lines << QStringLiteral("Last install/repair: ") + debugDate(state.lastInstallOrRepairAt, locale)
          << QStringLiteral("Last auto-apply: ") + debugDate(state.lastAutoApplyAt, locale)
          << QStringLiteral("Last self-test: ") + debugDate(state.lastSelfTestAt, locale)
          << QStringLiteral("Last probe: ") + debugDate(state.lastProbeAt, locale);
    if (withLogRefresh)
        lines << QStringLiteral("Last launcher log refresh: ") + debugDate(state.lastLauncherLogRefreshAt, locale);
}

}  // namespace

// The length is passed explicitly, so embedded zero bytes are kept; invalid UTF-8 sequences are
// replaced by Qt's decoder rather than rejected.
QString fromBytes(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

QString badgeText(bool ready) { return ready ? QStringLiteral("Ready for Codex") : QStringLiteral("Setup required"); }

QString badgeSymbol(bool ready) {
    return ready ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill");
}

QString stepSymbol(bool done) { return done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"); }

// The first line is the heading; the install prefix fills only the second bullet.
QStringList limitations(const QString& installPrefix) {
    return {QStringLiteral("Current limitations"),
            QStringLiteral("\u2022 Use the direct-download build. App Store channel disables MCP."),
            QStringLiteral("\u2022 Keep the app in %1 for the default command path to remain valid.").arg(installPrefix),
            QStringLiteral("\u2022 If you move/rename the app, run Apply config automatically again."),
            QStringLiteral("\u2022 Codex discovers MCP servers only on app restart + new chat session.")};
}

QString installPrefix() { return QStringLiteral(DORVANE_AGENT_INSTALL_PREFIX); }

McpStatus selfTestStatus(const MCPSelfTestSummary& summary) {
    // Any status other than "ok" is an error; the counts are shown only when both are present, so
    // 6 passed of 6 reads "Self-test passed (6/6)." and a missing total drops both.
    if (summary.status != "ok") return {QStringLiteral("Self-test returned non-ok status."), true};
    if (summary.checksPassed && summary.checksTotal)
        return {QStringLiteral("Self-test passed (%1/%2).").arg(*summary.checksPassed).arg(*summary.checksTotal), false};
    return {QStringLiteral("Self-test passed."), false};
}

QString probeReport(const MCPProbeSummary& summary, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& cwd) {
    // Arguments are joined with " | ": {"--probe", "x y"} shows as "--probe | x y"; an empty list
    // reads "(none)", a missing working folder "(default)", and an empty stream "(empty)".
    QStringList shownArguments;
    for (const std::string& argument : arguments) shownArguments << fromBytes(argument);
    const QString output = fromBytes(summary.standardOutput);
    const QString error = fromBytes(summary.standardError);
    return QStringList{QStringLiteral("MCP probe:"),
                       QStringLiteral("Command: ") + fromBytes(summary.commandPath),
                       QStringLiteral("Arguments: ") +
                           (shownArguments.isEmpty() ? QStringLiteral("(none)") : shownArguments.join(QStringLiteral(" | "))),
                       QStringLiteral("CWD: ") + (cwd ? fromBytes(*cwd) : QStringLiteral("(default)")),
                       QStringLiteral("Exit code: ") + QString::number(summary.terminationStatus),
                       QStringLiteral("Timed out: ") + yesNo(summary.timedOut),
                       QStringLiteral("STDOUT:"),
                       output.isEmpty() ? QStringLiteral("(empty)") : output,
                       QStringLiteral("STDERR:"),
                       error.isEmpty() ? QStringLiteral("(empty)") : error}
        .join(QLatin1Char('\n'));
}

McpStatus probeStatus(const MCPProbeSummary& summary) {
    // A timeout is checked before the exit code, so a timed-out run reports only the timeout even
    // with a non-zero exit; any other non-zero exit is an error.
    if (summary.timedOut) return {QStringLiteral("Probe timed out."), true};
    if (summary.terminationStatus != 0)
        return {QStringLiteral("Probe failed (exit %1).").arg(summary.terminationStatus), true};
    return {QStringLiteral("Probe completed (exit 0)."), false};
}

QString launcherLogOutput(const std::optional<QString>& logText) {
    // A missing log and one that is empty after trimming whitespace get different placeholders.
    if (!logText) return QStringLiteral("Launcher log:\n(launcher log not found yet)");
    const QString body = logText->trimmed();
    return QStringLiteral("Launcher log:\n") + (body.isEmpty() ? QStringLiteral("(launcher log exists but is empty)") : body);
}

QString debugDate(const std::optional<QDateTime>& date, const QLocale& locale) {
    // A missing or invalid date reads "never"; others are converted to local time and shown as
    // date, comma, time.
    if (!date || !date->isValid()) return QStringLiteral("never");
    const QDateTime local = date->toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), mediumTimeFormat(locale));
}

QString debugSummary(const McpCardState& state, const McpCardObservation& seen, const QString& channelLabel,
                     const QLocale& locale) {
    // Every value comes from the last observation and the state; the file is not read again.
    QStringList lines{QStringLiteral("Build channel: ") + channelLabel,
                      QStringLiteral("Codex config source: ") + fromBytes(seen.snapshot.sourceLabel),
                      QStringLiteral("Codex config status: ") + fromBytes(seen.snapshot.status),
                      QStringLiteral("Codex configured launch: ") + fromBytes(seen.launchSummary)};
    appendTimes(lines, state, locale, false);
    return lines.join(QLatin1Char('\n'));
}

QString detectedValues(const McpCardState& state, const McpCardObservation& seen) {
    // Facts count only for the paths the state names now.
    const McpPathFacts launcher = factsFor(state.launcherPath, seen.launcher);
    const McpPathFacts log = factsFor(state.launcherLogPath, seen.launcherLog);
    const McpPathFacts server = factsFor(state.serverBinaryPath, seen.server);
    return QStringList{QStringLiteral("App runtime detection:"),
                       QStringLiteral("Launcher path: ") + orPlaceholder(state.launcherPath, "(not installed)"),
                       QStringLiteral("Launcher exists: ") + yesNo(launcher.exists),
                       QStringLiteral("Launcher executable: ") + yesNo(launcher.executable),
                       QStringLiteral("Launcher log path: ") + orPlaceholder(state.launcherLogPath, "(not set)"),
                       QStringLiteral("Launcher log exists: ") + yesNo(log.exists),
                       QStringLiteral("Server binary path: ") + orPlaceholder(state.serverBinaryPath, "(not found)"),
                       QStringLiteral("Server exists: ") + yesNo(server.exists),
                       QStringLiteral("Server executable: ") + yesNo(server.executable)}
        .join(QLatin1Char('\n'));
}

QString codexConfiguredValues(const McpCardObservation& seen) {
    const CodexConfigSnapshot& snapshot = seen.snapshot;
    QStringList lines{QStringLiteral("Codex config file (%1): %2")
                          .arg(fromBytes(snapshot.sourceLabel), fromBytes(snapshot.path))};
    // Without text the status is the only line after the header; the problem and entry fields are
    // not consulted.
    if (!snapshot.text) {
        lines << QStringLiteral("Status: ") + fromBytes(snapshot.status);
        return lines.join(QLatin1Char('\n'));
    }
    // A load problem and a found entry can both be listed, since an entry is shown whenever both
    // its name and text were found.
    if (seen.codexProblem) lines << QStringLiteral("Status: Codex cannot load this file: ") + fromBytes(*seen.codexProblem);
    if (seen.entryName && seen.entryText) {
        // Any entry name other than the first of the known server names is marked as the legacy
        // underscore key before its text.
        if (*seen.entryName != CodexConfigDocument::serverNames().front())
            lines << QStringLiteral("Found legacy key (underscore):");
        lines << fromBytes(shownText(*seen.entryText));
    } else if (!seen.codexProblem) {
        lines << QStringLiteral("Status: no [mcp_servers.dorvane-files] entry found.");
    }
    return lines.join(QLatin1Char('\n'));
}

std::string launchSummary(const CodexConfigSnapshot& snapshot, const CodexConfigReading* reading) {
    // A summary from the parsed entry needs both the text and a reading; otherwise the unread
    // reason picks the text, and Unread::none falls through to "(not found)".
    if (snapshot.text && reading) return shownText(CodexConfigDocument::launchSummary(reading->problem, reading->entry));
    switch (snapshot.unread) {
    case CodexConfigSnapshot::Unread::tooLarge: return "(the file is too large to read)";
    case CodexConfigSnapshot::Unread::notUtf8: return "(Codex cannot load this file: it is not UTF-8 text)";
    case CodexConfigSnapshot::Unread::none: break;
    }
    return "(not found)";
}

QString runtimeDiagnostics(const McpCardState& state, const McpCardObservation& seen, const McpRuntimeFacts& facts,
                           const QLocale& locale) {
    // Empty identifier and executable path read "(unknown)"; the sandbox line reads "unknown"
    // whenever no sandbox id was gathered, even inside a sandbox whose variables are not set.
    const QString identifier = facts.bundleIdentifier.isEmpty() ? QStringLiteral("(unknown)") : facts.bundleIdentifier;
    QStringList lines{
        QStringLiteral("App: %1 v%2 (%3)").arg(identifier, orDash(facts.version), orDash(facts.buildNumber)),
        QStringLiteral("Build channel: ") + facts.channelLabel,
        QStringLiteral("PID: ") + QString::number(facts.pid),
        QStringLiteral("Sandboxed: ") +
            (facts.sandboxId ? QStringLiteral("yes (%1)").arg(*facts.sandboxId) : QStringLiteral("unknown")),
        QStringLiteral("Home dir: ") + facts.homeFolder,
        QStringLiteral("CWD: ") + facts.currentFolder,
        QStringLiteral("Bundle path: ") + facts.bundlePath,
        QStringLiteral("Executable path: ") +
            (facts.executablePath.isEmpty() ? QStringLiteral("(unknown)") : facts.executablePath),
        QStringLiteral("Resources path: ") +
            (seen.resourcesFolder ? fromBytes(*seen.resourcesFolder) : QStringLiteral("(unknown)")),
        QStringLiteral("Codex config source: ") + fromBytes(seen.snapshot.sourceLabel),
        QStringLiteral("Codex config path: ") + fromBytes(seen.snapshot.path),
        QStringLiteral("Codex config status: ") + fromBytes(seen.snapshot.status),
        QStringLiteral("Codex configured launch: ") + fromBytes(seen.launchSummary),
        QStringLiteral("Launcher log path: ") + orPlaceholder(state.launcherLogPath, "(not set)")};
    // This panel alone adds the launcher log refresh time after the four action times.
    appendTimes(lines, state, locale, true);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace dorvane::McpCardTexts
