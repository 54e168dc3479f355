#pragma once
// Moves the files marked for removal to the Trash, only inside the authorized
// roots it is given, and undoes the last run that moved anything. That run is
// stored under "last_trash_action_v1" and survives restarts; after a partial
// undo only what was not put back stays stored, for a later undo.
//
// Main thread only: every file operation is synchronous and `lastAction`
// changes (and `lastActionChanged` is emitted) on the calling thread.
#include <QObject>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileURL.h"
#include "FreedesktopTrash.h"
#include "LastTrashAction.h"
#include "SettingsStore.h"

namespace dorvane {

struct TrashResult {
    std::vector<FileURL> moved;                              // in the order given
    std::vector<std::pair<FileURL, std::string>> failed;    // with the reason, in the order given
};

struct TrashRestoreResult {
    Uuid runID;  // the undone run's id
    // Original URLs, each in the order of the run's records.
    std::vector<FileURL> restored;
    std::vector<FileURL> conflicts;
    std::vector<FileURL> missingFromTrash;
    std::vector<std::pair<FileURL, std::string>> failed;
};

class TrashManager : public QObject {
    Q_OBJECT
public:
    // Loads the last action stored in `defaults` (none when absent or
    // unreadable). The store must outlive the manager.
    explicit TrashManager(SettingsStore& defaults, FreedesktopTrash trash = FreedesktopTrash(),
                          QObject* parent = nullptr);

    // The last run that can still be undone.
    const std::optional<LastTrashAction>& lastAction() const { return lastAction_; }

    // Moves each in-scope item to the Trash; when anything moved, stores and
    // publishes a new last action (a run that moves nothing keeps the old one).
    TrashResult moveToTrash(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots);
    // Puts the last run's files back where possible; none without a last action.
    std::optional<TrashRestoreResult> undoLastTrashRun(const std::vector<FileURL>& authorizedRoots);

    // In scope when the item's path, with the links of its parent folders
    // resolved, is a root (links resolved) or lies below one, by whole
    // components. The item's own last component is not followed: the thing
    // tested is the thing moved.
    static bool isWithinAuthorizedRoots(const FileURL& url, const std::vector<FileURL>& roots);
    // The allocated size of a file (a link: of the link), none for a folder or
    // when it cannot be read.
    static std::optional<std::int64_t> byteSize(const FileURL& url);

signals:
    void lastActionChanged();

private:
    void saveLastAction(const LastTrashAction& action);
    void clearLastAction();

    SettingsStore& defaults_;
    FreedesktopTrash trash_;
    std::optional<LastTrashAction> lastAction_;
};

}  // namespace dorvane
