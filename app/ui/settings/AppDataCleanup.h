#pragma once
// The cleanup of all app data, in two halves: the stored settings and
// records go through the one settings store on the main thread (so every
// window and the main window's root view hear of each removal), and the files
// go on a worker. The card that runs it finishes on the main thread.
#include <string>

#include "SettingsLogic.h"

namespace dorvane {

class CompanionFiles;
class SettingsStore;

namespace AppDataCleanup {

// Removes every key of AppSettings::persistedKeys, in the table's order.
// Main thread.
void removeStoredData(SettingsStore& store);

// "<user data folder>/dorvane-files" as bytes (the generic data location,
// $XDG_DATA_HOME or ~/.local/share).
std::string dataFolderPath();

// The file steps, on any thread:
// 1. the companion's launcher files (when that fails, nothing more is tried);
// 2. the launcher log in the installation folder, unlinked when it is a file
//    or a link (a link's target is never touched);
// 3. the data folder, removed only when it is an empty real folder (a link
//    or a folder with anything left in it stays, as intended).
// Whatever stayed for another reason is reported with that reason.
SettingsLogic::CleanupOutcome removeFiles(CompanionFiles& companion, const std::string& dataFolder);

}  // namespace AppDataCleanup

}  // namespace dorvane
