/*
 * Holds the table of every persisted settings key, with its type and the value an absent key reads
 * as, and derives typed values and the scan and rule defaults from a SettingsStore. The generic
 * readers find a key in the table by linear search and pass its default to the store's typed read.
 * The derived readers instead parse stored raw text into enums and fall back to fixed defaults
 * when the text is unknown. Nothing here writes to the store.
 */
#include "AppSettings.h"

#include <QFile>

#include <algorithm>

namespace dorvane {

using Type = SettingType;
namespace Key = SettingsKey;

// Boolean entries keep 0 or 1 in number, string entries keep their default in text, and data
// entries leave both at the member defaults, so they read as an empty QByteArray.
const std::array<SettingDefinition, 34> AppSettings::persistedKeys{{
    // The settings window binds the onboarding flag with true as its default;
    // the root view reads it as false.
    {Key::onboardingComplete, Type::boolean, 0},
    {Key::showAddLocationHintAfterOnboardingSkip, Type::boolean, 0},
    {Key::scanSources, Type::data},
    {Key::scanLogs, Type::data},
    {Key::diagnosticLogs, Type::data},
    {Key::lastTrashAction, Type::data},
    {Key::firstTrashConfirmationDismissed, Type::boolean, 0},
    {Key::confirmScanScopeBeforeStart, Type::boolean, 1},
    {Key::warnOverlappingSourcesBeforeScan, Type::boolean, 1},
    {Key::showScanOptionsTip, Type::boolean, 1},
    {Key::activityLogRetentionDays, Type::integer, 0},
    {Key::diagnosticLogRetentionDays, Type::integer, 30},
    {Key::appearanceMode, Type::string, 0, "system"},
    {Key::accentColor, Type::string, 0, "system"},
    {Key::defaultScanRecursive, Type::boolean, 1},
    {Key::defaultPreventSleep, Type::boolean, 1},
    {Key::defaultWakeBehavior, Type::string, 0, "prompt"},
    {Key::defaultCloudFilesHandling, Type::string, 0, "ask"},
    {Key::defaultKeepRule, Type::string, 0, "newestModified"},
    {Key::defaultTieBreakers, Type::string, 0, "shortestPath,newestModified,preferInternalVolume"},
    {Key::allowDeleteAllCopiesInGroup, Type::boolean, 0},
    {Key::defaultExportDirectoryPath, Type::string, 0, ""},
    {Key::etaCalibrationSamples, Type::data},
    {Key::ignoreSystemLibraries, Type::boolean, 1},
    {Key::ignoreBundleContents, Type::boolean, 1},
    {Key::ignoreCommonCaches, Type::boolean, 1},
    {Key::ignoreCreativeAppCaches, Type::boolean, 1},
    {Key::ignoreGamingCaches, Type::boolean, 1},
    {Key::ignore3dVfxCaches, Type::boolean, 1},
    {Key::ignoreDataMlCaches, Type::boolean, 1},
    {Key::ignoreEngineeringCadCaches, Type::boolean, 1},
    {Key::ignoredExtensions, Type::string, 0, ""},
    {Key::customIgnorePatterns, Type::string, 0, ""},
    {Key::codexConfigBookmarkData, Type::data},
}};

// Turns the raw fields into the store's type: for example {boolean, 1} becomes QVariant(true),
// {integer, 30} becomes qint64 30, and a data entry becomes an empty byte array.
QVariant SettingDefinition::defaultValue() const {
    switch (type) {
        case SettingType::boolean: return QVariant(number != 0);
        case SettingType::integer: return QVariant(static_cast<qint64>(number));
        case SettingType::string: return QVariant(QString::fromUtf8(text));
        case SettingType::data: return QVariant(QByteArray());
    }
    // Reached only with a value outside the enum, giving an invalid QVariant.
    return {};
}

// Compares the key with each entry's Latin-1 text in table order; a key not in the table gives
// nullptr.
const SettingDefinition* AppSettings::definition(const QString& key) {
    for (const auto& entry : persistedKeys)
        if (key == QLatin1String(entry.key)) return &entry;
    return nullptr;
}

// A key missing from the table reads as false when absent; onboardingComplete has number 0, so a
// fresh store reads it as false.
bool AppSettings::boolSetting(const SettingsStore& store, const char* key) {
    const auto* entry = definition(QLatin1String(key));
    return store.boolValue(QLatin1String(key), entry && entry->number != 0);
}

// An absent diagnosticLogRetentionDays reads as 30, and a key missing from the table reads as 0.
qint64 AppSettings::intSetting(const SettingsStore& store, const char* key) {
    const auto* entry = definition(QLatin1String(key));
    return store.intValue(QLatin1String(key), entry ? entry->number : 0);
}

// A key missing from the table reads as an empty string when absent.
QString AppSettings::stringSetting(const SettingsStore& store, const char* key) {
    const auto* entry = definition(QLatin1String(key));
    return store.stringValue(QLatin1String(key), entry ? QString::fromUtf8(entry->text) : QString());
}

ScanOptions AppSettings::defaultScanOptions(const SettingsStore& store) {
    ScanOptions options;  // member defaults: the fixed fields of a new scan
    // These two pass true directly rather than going through the table, and their table entries
    // also hold 1.
    options.scanSubfoldersRecursively = store.boolValue(Key::defaultScanRecursive, true);
    options.preventSystemSleepWhileScanning = store.boolValue(Key::defaultPreventSleep, true);
    const QString wake = store.stringValue(Key::defaultWakeBehavior);
    // Only the exact text autoResume selects it; anything else, including an absent key or the
    // table's prompt, gives prompt.
    options.wakeResumeBehavior =
        wake == QLatin1String("autoResume") ? WakeResumeBehavior::autoResume : WakeResumeBehavior::prompt;
    const QString cloud = store.stringValue(Key::defaultCloudFilesHandling);
    // The texts skip and autoDownload select those modes; any other text falls to ask.
    options.cloudFilesHandling = cloud == QLatin1String("skip")           ? CloudFilesHandling::skip
                                 : cloud == QLatin1String("autoDownload") ? CloudFilesHandling::autoDownload
                                                                          : CloudFilesHandling::ask;
    return options;
}

// The tie-breakers are stored as raw values joined by commas. Empty pieces are
// dropped, pieces are not trimmed (" shortestPath" matches nothing), unknown
// names and repeats are dropped, and an empty result means the default order.
RulesConfiguration AppSettings::defaultRulesConfiguration(const SettingsStore& store) {
    RulesConfiguration config;
    // An absent or unrecognized raw value falls back to newestModified.
    config.primary = fromRawValue<KeepRule>(store.stringValue(Key::defaultKeepRule).toStdString())
                         .value_or(KeepRule::newestModified);
    const QStringList pieces = store.stringValue(Key::defaultTieBreakers).split(u',', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const auto rule = fromRawValue<TieBreakerRule>(piece.toStdString());
        // Keeps the first occurrence of each rule: "newestModified,shortestPath,newestModified"
        // gives [newestModified, shortestPath].
        if (rule && std::find(config.tieBreakers.begin(), config.tieBreakers.end(), *rule) == config.tieBreakers.end())
            config.tieBreakers.push_back(*rule);
    }
    // Also reached when every piece was unknown, for example "foo,,bar", which restores the
    // three-rule default order.
    if (config.tieBreakers.empty())
        config.tieBreakers = {TieBreakerRule::shortestPath, TieBreakerRule::newestModified,
                              TieBreakerRule::preferInternalVolume};
    return config;
}

std::optional<FileURL> AppSettings::defaultExportDirectoryURL(const SettingsStore& store) {
    const QString path = store.stringValue(Key::defaultExportDirectoryPath);
    if (path.isEmpty()) return std::nullopt;
    // The stored text is turned into bytes with the local file-name encoding.
    return FileURL(QFile::encodeName(path).toStdString());
}

QString AppSettings::internalStorageDescription() { return SettingsStore::standardFilePath(); }

AppAppearanceMode AppSettings::appearanceMode(const SettingsStore& store) {
    return fromRawValue<AppAppearanceMode>(store.stringValue(Key::appearanceMode).toStdString())
        .value_or(AppAppearanceMode::system);
}

AccentColorOption AppSettings::accentColorOption(const SettingsStore& store) {
    return fromRawValue<AccentColorOption>(store.stringValue(Key::accentColor).toStdString())
        .value_or(AccentColorOption::system);
}

const QUrl& AppSettings::termsURL() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QUrl url(QStringLiteral("https://quillmoss.com/terms-files"));
    return url;
}

const QUrl& AppSettings::privacyPolicyURL() {
    static const QUrl url(QStringLiteral("https://quillmoss.com/privacy-policy-files"));
    return url;
}

}  // namespace dorvane
