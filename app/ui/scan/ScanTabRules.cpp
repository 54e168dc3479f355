/*
 * Implements the scan tab's widget-free rules: the start button title, parsing of the
 * ignored-extensions setting, a snapshot of the eight ignore toggles plus the extension list, the
 * option display names, the first source to re-authorize and the run card caption. The eight
 * ignore keys live in one array whose order matches DefaultExclusionSettings::ignores, so read
 * fills the flags by index and isExclusionKey tests the same list. hasActiveDefaultExclusions then
 * works only on such a snapshot, never on the store itself.
 */
#include "ScanTabRules.h"

#include "AppSettings.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

namespace {

// Key i here fills ignores[i] in read, so adding or reordering a key means keeping the header's
// order comment and the size of ignores in step.
constexpr std::array<const char*, 8> kIgnoreKeys{
    SettingsKey::ignoreSystemLibraries,   SettingsKey::ignoreBundleContents, SettingsKey::ignoreCommonCaches,
    SettingsKey::ignoreCreativeAppCaches, SettingsKey::ignoreGamingCaches,   SettingsKey::ignore3dVfxCaches,
    SettingsKey::ignoreDataMlCaches,      SettingsKey::ignoreEngineeringCadCaches,
};

}  // namespace

QString startButtonLabel(bool hasCompletedScan, qsizetype includedSourceCount) {
    const QString words = hasCompletedScan ? QStringLiteral("Run Again") : QStringLiteral("Start Scan");
    // Only a count of exactly 1 takes the singular: 1 gives "Start Scan (1 source)", while 0 and 2
    // give "sources", as in "Run Again (0 sources)".
    const QString noun = includedSourceCount == 1 ? QStringLiteral("source") : QStringLiteral("sources");
    return words + QStringLiteral(" (") + QString::number(includedSourceCount) + QLatin1Char(' ') + noun +
           QLatin1Char(')');
}

QStringList ignoredExtensionsList(const QString& raw) {
    QStringList result;
    // SkipEmptyParts drops only truly empty pieces; a blank piece is caught after trimming.
    // Example: " .JPG, ,png " splits into " .JPG", " " and "png ", giving ".jpg" and "png".
    for (const QString& piece : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed().toLower();
        if (!trimmed.isEmpty()) result.append(trimmed);
    }
    return result;
}

DefaultExclusionSettings DefaultExclusionSettings::read(const SettingsStore& store) {
    DefaultExclusionSettings settings;
    for (std::size_t i = 0; i < kIgnoreKeys.size(); ++i)
        settings.ignores[i] = AppSettings::boolSetting(store, kIgnoreKeys[i]);
    settings.ignoredExtensionsRaw = AppSettings::stringSetting(store, SettingsKey::ignoredExtensions);
    return settings;
}

bool DefaultExclusionSettings::isExclusionKey(const QString& key) {
    for (const char* k : kIgnoreKeys)
        if (key == QLatin1String(k)) return true;
    // The extensions key counts too, so editing only the extension list also refreshes the scope
    // note.
    return key == QLatin1String(SettingsKey::ignoredExtensions);
}

bool hasActiveDefaultExclusions(const DefaultExclusionSettings& settings) {
    for (bool on : settings.ignores)
        if (on) return true;
    // The flags are checked first; the extension string is parsed only when every flag is off, and
    // a value of nothing but commas and spaces counts as no extension.
    return !ignoredExtensionsList(settings.ignoredExtensionsRaw).isEmpty();
}

QString displayName(WakeResumeBehavior value) {
    switch (value) {
    case WakeResumeBehavior::prompt: return QStringLiteral("Prompt");
    case WakeResumeBehavior::autoResume: return QStringLiteral("Auto-resume");
    }
    // Reached only for a value outside the listed cases, which then shows as an empty name.
    return {};
}

QString displayName(CloudFilesHandling value) {
    switch (value) {
    case CloudFilesHandling::ask: return QStringLiteral("Ask when needed");
    case CloudFilesHandling::skip: return QStringLiteral("Skip cloud-only files");
    case CloudFilesHandling::autoDownload: return QStringLiteral("Auto-download and continue");
    }
    return {};
}

std::optional<Uuid> sourceToReauthorize(const std::vector<SourceAuthorizationState>& sortedStates) {
    for (const auto& state : sortedStates)
        if (state.status != SourceStatus::ready) return state.source.id;
    return std::nullopt;
}

QString runCardCaption(qsizetype includedSourceCount) {
    return includedSourceCount == 0 ? QStringLiteral("Include at least one authorized location to begin.")
                                    : QStringLiteral("Choose locations in the sidebar, then run a scan.");
}

}  // namespace dorvane
