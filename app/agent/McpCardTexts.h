#pragma once
// Every text of the AI tools card that is built from data: the badge, the
// status lines of the self-test and the probe, the probe report, the
// launcher log as shown, the limitations, and the four panels of the debug
// details. Pure functions of their arguments (the locale included); any
// thread. Every multi-line text is its lines joined by line feeds, with no
// line break after the last one.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "CodexConfigText.h"
#include "MCPToolingManager.h"
#include "McpCardState.h"

namespace dorvane {

// One status line of the card: red when isError.
struct McpStatus {
    QString text;
    bool isError = false;
    friend bool operator==(const McpStatus&, const McpStatus&) = default;
};

namespace McpCardTexts {

// A byte string for display (invalid UTF-8 replaced).
QString fromBytes(const std::string& bytes);

QString badgeText(bool ready);
// "checkmark.seal.fill" when ready, else "exclamationmark.triangle.fill".
QString badgeSymbol(bool ready);
// The icon of steps 1 and 2: "checkmark.circle.fill" or "circle".
QString stepSymbol(bool done);
// "Current limitations" and its four bullets; `installPrefix` stands where
// the application is expected to stay.
QStringList limitations(const QString& installPrefix);
// The prefix this build installs into.
QString installPrefix();

// The self-test's status line from its report.
McpStatus selfTestStatus(const MCPSelfTestSummary& summary);
// The ten-line probe report; `cwd` as configured (none: "(default)").
QString probeReport(const MCPProbeSummary& summary, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& cwd);
McpStatus probeStatus(const MCPProbeSummary& summary);

// The launcher log as the full logs show it: none when no log was found.
QString launcherLogOutput(const std::optional<QString>& logText);

// "never", or the date and time in the locale's medium styles.
QString debugDate(const std::optional<QDateTime>& date, const QLocale& locale = QLocale());

QString debugSummary(const McpCardState& state, const McpCardObservation& seen, const QString& channelLabel,
                     const QLocale& locale = QLocale());
QString detectedValues(const McpCardState& state, const McpCardObservation& seen);
// The "Codex currently configured" panel, from the look's reading (the
// file is not parsed here); the entry's lines shown as ShownText shows a
// text.
QString codexConfiguredValues(const McpCardObservation& seen);
// The launch line of a look: the document's summary of the text (shown as
// ShownText shows a text: its command and arguments are the file's), or why
// there is no text: "(the file is too large to read)", "(Codex cannot load
// this file: it is not UTF-8 text)", else "(not found)".
std::string launchSummary(const CodexConfigSnapshot& snapshot, const CodexConfigReading* reading);
QString runtimeDiagnostics(const McpCardState& state, const McpCardObservation& seen, const McpRuntimeFacts& facts,
                           const QLocale& locale = QLocale());

}  // namespace McpCardTexts

}  // namespace dorvane
