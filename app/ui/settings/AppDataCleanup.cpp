/*
 * Carries out the cleanup of all app data. removeStoredData drops each persisted settings key
 * through the store. removeFiles then uninstalls the companion launcher, unlinks its log and
 * removes the data folder only if it is empty. Each file step that fails for an unexpected reason
 * becomes a CleanupOutcome::Left entry holding the path and the strerror-style text for its errno.
 */
#include "AppDataCleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <system_error>

#include "AgentToolsCard.h"
#include "AppIdentity.h"
#include "AppSettings.h"
#include "SettingsStore.h"

namespace dorvane::AppDataCleanup {

namespace {

QString reasonFor(int error) { return QString::fromStdString(std::generic_category().message(error)); }

std::optional<SettingsLogic::CleanupOutcome::Left> removeLog(const std::string& path) {
    struct stat st {};
    // lstat, not stat, inspects the path itself, so a symbolic link is judged and unlinked as a
    // link and its target is left alone.
    if (::lstat(path.c_str(), &st) != 0) {
        // Nothing there (or the installation folder is no folder): nothing to remove.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return SettingsLogic::CleanupOutcome::Left{path, reasonFor(errno)};
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return SettingsLogic::CleanupOutcome::Left{path, QStringLiteral("it is not a file")};
    // ENOENT here means the file vanished between lstat and unlink, which counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return SettingsLogic::CleanupOutcome::Left{path, reasonFor(errno)};
    return std::nullopt;
}

std::optional<SettingsLogic::CleanupOutcome::Left> removeEmptyFolder(const std::string& path) {
    // rmdir only ever removes an empty directory, so no contents can be lost. Depending on the
    // system, a non-empty folder reports ENOTEMPTY or EEXIST.
    if (::rmdir(path.c_str()) == 0) return std::nullopt;
    switch (errno) {
        case ENOENT:     // nothing there
        case ENOTEMPTY:  // something is left in it: it stays, as intended
        case EEXIST:
        case ENOTDIR:    // a link (or a file) by that name is never removed
            return std::nullopt;
        default:
            return SettingsLogic::CleanupOutcome::Left{path, reasonFor(errno)};
    }
}

}  // namespace

void removeStoredData(SettingsStore& store) {
    for (const SettingDefinition& definition : AppSettings::persistedKeys)
        store.remove(QLatin1String(definition.key));
}

std::string dataFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // encodeName turns the path into local 8-bit bytes. With XDG_DATA_HOME=/h/.local/share, the
    // result is "/h/.local/share/" followed by the data folder name.
    return QFile::encodeName(base).toStdString() + '/' + identity::kDataFolderName;
}

SettingsLogic::CleanupOutcome removeFiles(CompanionFiles& companion, const std::string& dataFolder) {
    SettingsLogic::CleanupOutcome outcome;
    const CompanionFiles::UninstallOutcome uninstall = companion.uninstallLauncher();
    if (uninstall.error) {
        outcome.launcherError = *uninstall.error;
        // When the launcher removal fails, launcherLog and dataFolder are left unset.
        return outcome;
    }
    if (const std::optional<std::string> folder = companion.launcherFolder())
        outcome.launcherLog = removeLog(*folder + '/' + identity::kLauncherLogName);
    outcome.dataFolder = removeEmptyFolder(dataFolder);
    return outcome;
}

}  // namespace dorvane::AppDataCleanup
