#pragma once
// The one table of settings keys, their types and the values absent keys read
// as, and the values other components derive from the stored settings. Every
// function reads the store at the moment it is called and never writes.
#include <QString>
#include <QUrl>
#include <QVariant>

#include <array>
#include <optional>

#include "FileURL.h"
#include "RulesEngine.h"
#include "ScanOptions.h"
#include "SettingsEnumerations.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

enum class SettingType { boolean, integer, string, data };

struct SettingDefinition {
    const char* key;
    SettingType type;
    // What a reader makes of an absent key: `number` for booleans (0 or 1) and
    // integers, `text` for strings; data keys read as empty.
    long long number = 0;
    const char* text = "";

    // The absent value as the store's type: bool, qint64, QString or an empty
    // QByteArray.
    QVariant defaultValue() const;
};

class AppSettings {
public:
    AppSettings() = delete;

    // Every key the application owns, in a fixed order. Five hold stored
    // records (sources, both logs, the last Trash move, estimate samples);
    // removing all of them is the cleanup of all app data.
    static const std::array<SettingDefinition, 34> persistedKeys;
    // The definition of one key, or none for a key that is not in the table.
    static const SettingDefinition* definition(const QString& key);

    // Reads with the table's default for an absent key. The onboarding flag
    // reads as false here (a fresh installation shows onboarding).
    static bool boolSetting(const SettingsStore& store, const char* key);
    static qint64 intSetting(const SettingsStore& store, const char* key);
    static QString stringSetting(const SettingsStore& store, const char* key);

    // Options of a new scan; a stored false turns recursion or sleep
    // prevention off, a key never written turns them on.
    static ScanOptions defaultScanOptions(const SettingsStore& store);
    // The primary keep rule and the tie-breakers as stored (see the .cpp for
    // the parsing of the comma list).
    static RulesConfiguration defaultRulesConfiguration(const SettingsStore& store);
    // The folder in which export save panels start, neither trimmed nor tested
    // for existence; none when the stored path is absent or empty.
    static std::optional<FileURL> defaultExportDirectoryURL(const SettingsStore& store);
    // The real path of the standard settings file.
    static QString internalStorageDescription();

    static AppAppearanceMode appearanceMode(const SettingsStore& store);
    static AccentColorOption accentColorOption(const SettingsStore& store);

    static const QUrl& termsURL();
    static const QUrl& privacyPolicyURL();
};

}  // namespace dorvane
