#pragma once
// The scan tab's rules that need no widget: the start button's title, the
// exclusion note, the option names and the source to re-authorize. Pure
// functions of their arguments, callable on any thread.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "ScanOptions.h"
#include "ScanSource.h"
#include "Uuid.h"

namespace dorvane {

class SettingsStore;

// "Start Scan (N sources)", or "Run Again (…)" after a completed scan; "source"
// only for exactly one.
QString startButtonLabel(bool hasCompletedScan, qsizetype includedSourceCount);

// The ignored extensions as the tab reads them: split at commas only, each
// piece trimmed and lower-cased, empty pieces dropped; order and repeats kept.
QStringList ignoredExtensionsList(const QString& raw);

// The ignore settings behind the scope note, read at one moment.
struct DefaultExclusionSettings {
    // System libraries, bundle contents, common, creative app, gaming, 3D/VFX,
    // data/ML and engineering/CAD caches, in that order.
    std::array<bool, 8> ignores{true, true, true, true, true, true, true, true};
    QString ignoredExtensionsRaw;

    static DefaultExclusionSettings read(const SettingsStore& store);
    // The keys above; a change of any of them changes the note.
    static bool isExclusionKey(const QString& key);
};

// True when one of the eight ignores is on, else when an ignored extension is
// listed. Custom ignore patterns do not count.
bool hasActiveDefaultExclusions(const DefaultExclusionSettings& settings);

// Display names, used both as a selector's label and as its choices.
QString displayName(WakeResumeBehavior value);
QString displayName(CloudFilesHandling value);
inline constexpr std::array kWakeResumeChoices{WakeResumeBehavior::prompt, WakeResumeBehavior::autoResume};
inline constexpr std::array kCloudFilesChoices{CloudFilesHandling::ask, CloudFilesHandling::skip,
                                               CloudFilesHandling::autoDownload};

// "Re-authorize sources": the first state in list order that is not ready, or
// none when every state is ready (the tab then only refreshes).
std::optional<Uuid> sourceToReauthorize(const std::vector<SourceAuthorizationState>& sortedStates);

// The caption of the run card.
QString runCardCaption(qsizetype includedSourceCount);

}  // namespace dorvane
