/*
 * Implements the settings window's pure rules. A static table lists the 25 bound keys with the
 * values their controls show while a key is absent. Other functions parse and rewrite the
 * comma-separated tie-breaker list, split and extend the ignored-extension list, map stored texts
 * and day counts onto enumeration cases, and compose the version and cleanup lines. Stored
 * enumeration texts go through parse(), which hands the UTF-8 bytes to fromRawValue; choiceOr
 * turns a failed match into the caller's fallback. Tie-breaker edits read the stored text back
 * into rules and write it again through tieBreakersText, so unknown names and repeats disappear on
 * the first toggle.
 */
#include "SettingsLogic.h"

#include <QByteArray>

#include <algorithm>

#include "SettingsKeys.h"

namespace dorvane::SettingsLogic {

namespace {

// Matches the stored text, as UTF-8 bytes, against the enumeration's raw values. The byte array
// outlives the string_view handed to fromRawValue, so the view stays valid for the whole call.
template <class E>
std::optional<E> parse(const QString& stored) {
    const QByteArray utf8 = stored.toUtf8();
    return fromRawValue<E>(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Text that matches no case yields the fallback. Nothing is written back, so the odd text stays
// stored until the user picks a choice.
template <class E>
E choiceOr(const QString& stored, E fallback) {
    return parse<E>(stored).value_or(fallback);
}

// Raw values are read as Latin-1, one byte per character.
QString rawText(TieBreakerRule rule) {
    const std::string_view raw = rawValue(rule);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

// The separators are comma, space, semicolon, the four controls 0x0A to 0x0D (LF, VT, FF, CR),
// NEL, and the Unicode line and paragraph separators. A tab is not one: "jpg\tpng" stays a single
// piece, because trimming only strips the ends.
bool isExtensionSeparator(QChar c) {
    const char16_t u = c.unicode();
    return u == u',' || u == u' ' || u == u';' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 ||
           u == 0x2029;
}

}  // namespace

// Built once, on the first call. defaultTieBreakersText() runs at that moment. Each fallback's
// QVariant type has to agree with the entry's SettingType, as the comment on WindowSetting lists
// them.
const std::array<WindowSetting, 25>& windowSettings() {
    using namespace SettingsKey;
    using T = SettingType;
    static const std::array<WindowSetting, 25> table{{
        {onboardingComplete, T::boolean, true},
        {appearanceMode, T::string, QStringLiteral("system")},
        {accentColor, T::string, QStringLiteral("system")},
        {defaultScanRecursive, T::boolean, true},
        {defaultPreventSleep, T::boolean, true},
        {defaultWakeBehavior, T::string, QStringLiteral("prompt")},
        {defaultCloudFilesHandling, T::string, QStringLiteral("ask")},
        {defaultKeepRule, T::string, QStringLiteral("newestModified")},
        {defaultTieBreakers, T::string, defaultTieBreakersText()},
        {allowDeleteAllCopiesInGroup, T::boolean, false},
        {confirmScanScopeBeforeStart, T::boolean, true},
        {activityLogRetentionDays, T::integer, qint64{0}},
        {diagnosticLogRetentionDays, T::integer, qint64{30}},
        {defaultExportDirectoryPath, T::string, QString()},
        {ignoreSystemLibraries, T::boolean, true},
        {ignoreBundleContents, T::boolean, true},
        {ignoreCommonCaches, T::boolean, true},
        {ignoreCreativeAppCaches, T::boolean, true},
        {ignoreGamingCaches, T::boolean, true},
        {ignore3dVfxCaches, T::boolean, true},
        {ignoreDataMlCaches, T::boolean, true},
        {ignoreEngineeringCadCaches, T::boolean, true},
        {SettingsKey::ignoredExtensions, T::string, QString()},
        {customIgnorePatterns, T::string, QString()},
        {codexConfigBookmarkData, T::data, QByteArray()},
    }};
    return table;
}

// A linear scan that compares the key as Latin-1 text and returns the first matching entry.
const WindowSetting* windowSetting(const QString& key) {
    for (const WindowSetting& setting : windowSettings())
        if (key == QLatin1String(setting.key)) return &setting;
    return nullptr;
}

// ---- Tie-breakers --------------------------------------------------------

QString defaultTieBreakersText() { return tieBreakersText(RulesConfiguration::defaults().tieBreakers); }

// Pieces are not trimmed, so " shortestPath" with its leading space matches no rule and is
// dropped. Trace: "shortestPath,,bogus,shortestPath" gives two shortestPath entries; the empty
// piece is skipped and "bogus" fails to parse.
std::vector<TieBreakerRule> tieBreakersFromText(const QString& text) {
    std::vector<TieBreakerRule> rules;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts))
        if (const auto rule = parse<TieBreakerRule>(piece)) rules.push_back(*rule);
    return rules;
}

// A name already in the list is skipped, so the first occurrence keeps its place: [a, b, a]
// becomes "a,b".
QString tieBreakersText(const std::vector<TieBreakerRule>& rules) {
    QStringList names;
    for (const TieBreakerRule rule : rules)
        if (!names.contains(rawText(rule))) names.append(rawText(rule));
    return names.join(u',');
}

// Enabling appends and then deduplicates through tieBreakersText. A rule that is already present
// therefore keeps its earlier position instead of moving to the end. Disabling removes every copy
// of the rule.
QString toggledTieBreakers(const QString& stored, TieBreakerRule rule, bool enabled) {
    std::vector<TieBreakerRule> rules = tieBreakersFromText(stored);
    if (enabled) {
        rules.push_back(rule);
    } else {
        rules.erase(std::remove(rules.begin(), rules.end(), rule), rules.end());
    }
    return tieBreakersText(rules);
}

// ---- Ignored extensions --------------------------------------------------

QStringList ignoredExtensions(const QString& stored) {
    // Walks the text one character at a time; finish() flushes the current piece at each
    // separator. Trace: "JPG; .png\n" gives ["jpg", ".png"]. The leading dot is kept here; only
    // normalizedNewExtension strips one.
    QStringList result;
    QString piece;
    auto finish = [&] {
        const QString cleaned = piece.trimmed().toLower();
        if (!cleaned.isEmpty()) result.append(cleaned);
        piece.clear();
    };
    for (const QChar c : stored) {
        if (isExtensionSeparator(c)) {
            finish();
        } else {
            piece.append(c);
        }
    }
    // Flushes the last piece, which has no separator after it.
    finish();
    return result;
}

// Trace: " .JPG " becomes "jpg". A lone "." is empty once the dot is removed, so it gives none.
// Only one dot is stripped, so "..bak" becomes ".bak". The listed check is an exact match against
// the already normalized list.
std::optional<QString> normalizedNewExtension(const QString& field, const QStringList& listed) {
    QString text = field.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.startsWith(u'.')) text.remove(0, 1);
    text = text.toLower();
    if (text.isEmpty() || listed.contains(text)) return std::nullopt;
    return text;
}

// Rewrites the whole stored text in comma form: "tmp; bak" plus "log" becomes "tmp,bak,log".
// Duplicates are not checked here; addIgnoredExtension tests first through normalizedNewExtension.
QString addingExtension(const QString& stored, const QString& extension) {
    QStringList list = ignoredExtensions(stored);
    list.append(extension);
    return list.join(u',');
}

// ---- Choices -------------------------------------------------------------

AppAppearanceMode appearanceChoice(const QString& stored) { return choiceOr(stored, AppAppearanceMode::system); }
AccentColorOption accentChoice(const QString& stored) { return choiceOr(stored, AccentColorOption::system); }
WakeResumeBehavior wakeChoice(const QString& stored) { return choiceOr(stored, WakeResumeBehavior::prompt); }
CloudFilesHandling cloudFilesChoice(const QString& stored) { return choiceOr(stored, CloudFilesHandling::ask); }
KeepRule keepRuleChoice(const QString& stored) { return choiceOr(stored, KeepRule::newestModified); }

// A day count with no matching case shows Forever for the activity log and 30 days for the
// diagnostic log.
ActivityLogRetention activityRetentionChoice(qint64 days) {
    return activityLogRetentionFromRawValue(days).value_or(ActivityLogRetention::forever);
}

DiagnosticLogRetention diagnosticRetentionChoice(qint64 days) {
    return diagnosticLogRetentionFromRawValue(days).value_or(DiagnosticLogRetention::days30);
}

// The trailing return gives an empty title for a value outside the listed cases.
QString title(WakeResumeBehavior behavior) {
    switch (behavior) {
        case WakeResumeBehavior::prompt: return QStringLiteral("Prompt");
        case WakeResumeBehavior::autoResume: return QStringLiteral("Auto-resume");
    }
    return {};
}

// As above, a value outside the three cases gets an empty title.
QString title(CloudFilesHandling handling) {
    switch (handling) {
        case CloudFilesHandling::ask: return QStringLiteral("Ask when needed");
        case CloudFilesHandling::skip: return QStringLiteral("Skip cloud-only files");
        case CloudFilesHandling::autoDownload: return QStringLiteral("Auto-download and continue");
    }
    return {};
}

// ---- Ignore toggles ------------------------------------------------------

const std::array<const char*, 8>& ignoreToggleKeys() {
    using namespace SettingsKey;
    // Indices 0 and 1 are the location presets and 2 to 7 the cache presets. SettingsView's
    // ignoreToggles_ slots and the cachePresets() order (offset by 2) rely on this order.
    static const std::array<const char*, 8> keys{ignoreSystemLibraries,   ignoreBundleContents, ignoreCommonCaches,
                                                 ignoreCreativeAppCaches, ignoreGamingCaches,   ignore3dVfxCaches,
                                                 ignoreDataMlCaches,      ignoreEngineeringCadCaches};
    return keys;
}

bool allEnabled(const std::array<bool, 8>& toggles) {
    return std::all_of(toggles.begin(), toggles.end(), [](bool on) { return on; });
}

bool allDisabled(const std::array<bool, 8>& toggles) {
    return std::none_of(toggles.begin(), toggles.end(), [](bool on) { return on; });
}

// begin() + 2 skips the two location presets. With only index 1 on, this gives false and the
// advanced patterns stay hidden.
bool anyCachePresetEnabled(const std::array<bool, 8>& toggles) {
    return std::any_of(toggles.begin() + 2, toggles.end(), [](bool on) { return on; });
}

// ---- About ---------------------------------------------------------------

QString versionLine(const QString& version, const QString& build) {
    // Trace: versionLine("", "45") gives "Version — (45)", with an em dash in place of the
    // version.
    const QString dash = QStringLiteral("\u2014");
    return QStringLiteral("Version %1 (%2)").arg(version.isEmpty() ? dash : version, build.isEmpty() ? dash : build);
}

// ---- Cleanup -------------------------------------------------------------

QString cleanupStatus(const CleanupOutcome& outcome) {
    // Checked first: when no step left anything, the short line replaces the whole report.
    if (outcome.complete()) return QStringLiteral("App data cleaned up.");
    // Stored paths are bytes; they are decoded as UTF-8 for display.
    const auto path = [](const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); };
    QStringList parts;
    parts.append(QStringLiteral("Settings and records were cleared, but some files stayed."));
    // Parts always appear in this order, joined by spaces. With only launcherError set, the result
    // is the "Settings and records…" sentence followed by the launcher sentence.
    if (outcome.launcherError)
        parts.append(QStringLiteral("The MCP launcher files could not be removed (%1), so the launcher log and the "
                                    "app data folder were left as they are.")
                         .arg(*outcome.launcherError));
    if (outcome.launcherLog)
        parts.append(QStringLiteral("The launcher log %1 stayed (%2).")
                         .arg(path(outcome.launcherLog->path), outcome.launcherLog->reason));
    if (outcome.dataFolder)
        parts.append(QStringLiteral("The app data folder %1 stayed (%2).")
                         .arg(path(outcome.dataFolder->path), outcome.dataFolder->reason));
    return parts.join(u' ');
}

}  // namespace dorvane::SettingsLogic
