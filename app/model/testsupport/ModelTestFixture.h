#pragma once
// A real AppViewModel over temporary everything: HOME and the XDG folders
// point into a private folder for the fixture's life (restored afterwards),
// with its own settings store and record store, a Trash inside it, the
// platform's fake bookmark service, folder picker and notice presenter, a
// fake save panel and alert behind the exporters, a recording revealer,
// (optionally) manual timers, and a power assertion and sleep and wake
// source of its own. Main thread; one fixture at a time.
//
// The model is built on the first call of model(), so a test can fill the
// store first. Helpers make sources, files and groups whose records match
// the files on disk (size and modification time), as a scan would.
#include <QByteArray>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppViewModel.h"
#include "AppViewModelTestSeam.h"
#include "ExportTestSupport.h"
#include "FakeBookmarkService.h"
#include "FakePanels.h"
#include "FileAccessManager.h"
#include "ModelTestDoubles.h"
#include "ReportExporter.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"
#include "TrashManager.h"

namespace dorvane::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
// and TMPDIR into a new temporary folder; puts the old values back and
// removes the folder.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // The folder's path as bytes, and a path below it.
    std::string path(const std::string& relative = {}) const;

private:
    QTemporaryDir dir_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

class ModelTestFixture {
public:
    struct Options {
        bool manualTimers = false;  // the Trash flag timer fires only through timers.fireAll()
        std::function<Date()> clock;  // none: the real clock
        // Passed by the Trash worker before each file it moves or restores.
        Gate* trashGate = nullptr;
    };

    ModelTestFixture() : ModelTestFixture(Options{}) {}
    explicit ModelTestFixture(Options options);
    // With the settings store's files read by `settingsReader` when it opens.
    ModelTestFixture(Options options, SettingsStore::FileReader settingsReader);
    ~ModelTestFixture();

    // Builds the model (and the managers) on first use.
    AppViewModel& model();
    bool hasModel() const { return model_ != nullptr; }
    // Destroys the model; the managers, store and files stay.
    void destroyModel() { model_.reset(); }
    FileAccessManager& accessManager();
    TrashManager& trashManager();

    // ---- Files and folders (paths are bytes below the temporary home) ----
    std::string path(const std::string& relative) const { return home.path(relative); }
    // Writes a file (folders made as needed); returns its URL.
    FileURL writeFile(const std::string& relative, const std::string& content);
    // The record a scan would make of an existing file (size, modification
    // time, identity, link count, change time).
    static FileRecord recordOf(const FileURL& url, const Uuid& sourceID);
    // A group of the given records, all carrying one digest (of `content`, or
    // of the group's first path when empty).
    static DuplicateGroup groupOf(std::vector<FileRecord> files, const std::string& content = {});
    // Writes `content` to each relative path and makes one group of them.
    DuplicateGroup writeGroup(const Uuid& sourceID, const std::vector<std::string>& relativePaths,
                              const std::string& content);
    // The path of the Trash folder and whether something by that name is in it.
    std::string trashFolder() const { return path(".local/share/Trash"); }

    // ---- Sources ----
    // Adds a folder below the home as a source (made when missing). Before
    // the model exists it goes straight to the store; afterwards through the
    // model's addSource() and the scripted folder picker.
    ScanSource addSourceFolder(const std::string& relative, const std::string& displayName = {});

    // ---- Publishing through the seam ----
    void publishGroups(std::vector<DuplicateGroup> groups, bool completed = true);
    void publishLogs(const std::vector<ScanRunLog>& activity, const std::vector<DiagnosticLogEntry>& diagnostics);
    void publishLastTrashAction(const std::optional<LastTrashAction>& action);
    // Waits (event loop) until the running Trash job has been applied.
    bool waitForTrashJob(int timeoutMs = 10000);

    // Last word on the services before the model is built (the scan seams).
    std::function<void(AppViewModelServices&)> adjustServices;

    // Declared in construction order.
    TemporaryHome home;
    SettingsStore settings;
    SourceBookmarkStore store;
    FakeBookmarkService bookmarks;
    FakeFolderPicker picker;
    FakeNoticePresenter notices;
    testing::FakeSavePanel savePanel;
    testing::FakeAlertPresenter alerts;
    FakeFileRevealer revealer;
    ManualTimers timers;
    // The model's power assertion and sleep and wake: never the system bus.
    FakePowerAssertion power;
    FakeSleepWakeSource sleepWake;

private:
    Options options_;
    std::unique_ptr<FileAccessManager> access_;
    std::unique_ptr<TrashManager> trash_;
    std::unique_ptr<ReportExporter> reportExporter_;
    std::unique_ptr<LogExporter> logExporter_;
    std::unique_ptr<AppViewModel> model_;
};

}  // namespace dorvane::test
