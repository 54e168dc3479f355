#pragma once
// The settings window's rules as plain functions: the values its controls
// read while a key is absent, the tie-breaker list, the ignored-extension
// list, which choice a stored value shows, the ignore toggles taken together,
// the version line and the status of a cleanup of all app data. Pure (QtCore
// only): nothing here reads or writes the store.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "RulesEngine.h"
#include "ScanOptions.h"
#include "SettingsEnumerations.h"

namespace dorvane::SettingsLogic {

// One key the window binds, with the value its control shows while the key
// is absent. These differ from the program's readers in one place: the
// onboarding flag reads true here (the window only ever writes false).
struct WindowSetting {
    const char* key;
    SettingType type;
    QVariant fallback;  // bool, qint64, QString or QByteArray
};
const std::array<WindowSetting, 25>& windowSettings();
// The entry of a key, or null for a key the window does not bind.
const WindowSetting* windowSetting(const QString& key);

// ---- Tie-breakers --------------------------------------------------------

// "shortestPath,newestModified,preferInternalVolume".
QString defaultTieBreakersText();
// The stored text split at ",", empty pieces dropped, each piece kept when it
// names a rule exactly. Repeats stay; an empty list stays empty.
std::vector<TieBreakerRule> tieBreakersFromText(const QString& text);
// The rules without repeats (first kept), as raw values joined with ",".
QString tieBreakersText(const std::vector<TieBreakerRule>& rules);
// The stored text after switching one rule on (appended at the end) or off
// (every occurrence removed); names that match no rule are dropped.
QString toggledTieBreakers(const QString& stored, TieBreakerRule rule, bool enabled);

// ---- Ignored extensions --------------------------------------------------

// The stored list split at commas, spaces, semicolons and line breaks, each
// piece trimmed and lower-cased, empty pieces dropped; repeats stay.
QStringList ignoredExtensions(const QString& stored);
// The text of the add field in the stored form (trimmed, one leading dot
// removed, lower case), or none when it is empty or already listed.
std::optional<QString> normalizedNewExtension(const QString& field, const QStringList& listed);
// The stored text after adding an extension: the list read back and written
// in the card's form, comma-joined.
QString addingExtension(const QString& stored, const QString& extension);

// ---- Choices a stored value shows ----------------------------------------
// Stored texts match a case name exactly; anything else shows the fallback
// (and stays stored until the user picks).

AppAppearanceMode appearanceChoice(const QString& stored);
AccentColorOption accentChoice(const QString& stored);
WakeResumeBehavior wakeChoice(const QString& stored);
CloudFilesHandling cloudFilesChoice(const QString& stored);
KeepRule keepRuleChoice(const QString& stored);
// Numbers of days: Forever and 30 days when the number is no choice.
ActivityLogRetention activityRetentionChoice(qint64 days);
DiagnosticLogRetention diagnosticRetentionChoice(qint64 days);

QString title(WakeResumeBehavior behavior);
QString title(CloudFilesHandling handling);

// ---- Ignore toggles ------------------------------------------------------

// The eight ignore keys in their fixed order: two location presets, then the
// six cache presets.
const std::array<const char*, 8>& ignoreToggleKeys();
bool allEnabled(const std::array<bool, 8>& toggles);
bool allDisabled(const std::array<bool, 8>& toggles);
// Whether any of the six cache presets is on (the location presets do not
// count); the advanced patterns editor shows only then.
bool anyCachePresetEnabled(const std::array<bool, 8>& toggles);

// ---- About ---------------------------------------------------------------

// "Version 1.2.3 (45)"; an empty version or build shows as an em dash.
QString versionLine(const QString& version, const QString& build);

// ---- Cleanup of all app data ---------------------------------------------

// What the file steps of the cleanup left behind. Paths are bytes.
struct CleanupOutcome {
    struct Left {
        std::string path;
        QString reason;
    };
    // The companion's launcher files could not be removed (the log and the
    // data folder were then left alone too).
    std::optional<QString> launcherError;
    std::optional<Left> launcherLog;
    std::optional<Left> dataFolder;

    bool complete() const { return !launcherError && !launcherLog && !dataFolder; }
};
// "App data cleaned up." when every step succeeded; otherwise which files
// stayed and why.
QString cleanupStatus(const CleanupOutcome& outcome);

}  // namespace dorvane::SettingsLogic
