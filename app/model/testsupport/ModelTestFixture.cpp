/*
 * Builds a real `AppViewModel` over a throwaway home. `TemporaryHome` points HOME, the XDG folders
 * and TMPDIR at a private temporary folder, then restores them and deletes the folder.
 * `ModelTestFixture` owns settings, the store and the fakes, and builds the managers and the model
 * only on the first `model()` call. Tests can therefore set options or `adjustServices` before
 * that call. Helpers write files, turn them into `FileRecord`s from `lstat`, and group them under
 * a shared SHA-256 digest. The `publish*` methods forward to `AppViewModelTestSeam`.
 */
#include "ModelTestFixture.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include "Sha256.h"

namespace dorvane::test {

namespace {

// These six variables are saved in the constructor and restored in the destructor.
constexpr const char* kRedirectedVariables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                "XDG_CACHE_HOME", "XDG_STATE_HOME",  "TMPDIR"};

}  // namespace

// The template's XXXXXX is filled in to make a unique folder under the current temp path.
TemporaryHome::TemporaryHome() : dir_(QDir::tempPath() + "/dorvane-model-test-XXXXXX") {
    const QByteArray root = QFile::encodeName(dir_.path());
    for (const char* name : kRedirectedVariables) {
        // Records whether each variable was set at all. A variable that was unset is unset again
        // later, not set to an empty value.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // Every path is built from the folder's encoded bytes, not from a `QString`.
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qputenv("TMPDIR", root + "/tmp");
    // TMPDIR must exist before anything creates files there. The Trash folder is made under the
    // XDG data home set above.
    QDir().mkpath(dir_.path() + "/tmp");
    QDir().mkpath(dir_.path() + "/.local/share/Trash");
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
        // A variable that was set gets its saved value back; one that was not set is removed.
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    // By the bytes of the names: QTemporaryDir cannot remove a name that is
    // not UTF-8 and would leave the whole folder behind.
    std::error_code ignored;
    // Errors are ignored, so leftovers are never reported and never fail a test.
    std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
}

// An empty `relative` returns the root itself; anything else is joined with one slash.
std::string TemporaryHome::path(const std::string& relative) const {
    const std::string base = QFile::encodeName(dir_.path()).toStdString();
    return relative.empty() ? base : base + "/" + relative;
}

// By default, settings are read with `readRegularFile`. The other constructor lets a test
// substitute its own reader.
ModelTestFixture::ModelTestFixture(Options options)
    : ModelTestFixture(std::move(options),
                       [](const std::string& path, std::size_t maxBytes) { return readRegularFile(path, maxBytes); }) {}

// Settings live at `.config/dorvane-files/settings.json` inside the temporary home, and the store
// is built over those settings.
ModelTestFixture::ModelTestFixture(Options options, SettingsStore::FileReader settingsReader)
    : settings(QString::fromStdString(home.path(".config/dorvane-files/settings.json")), std::move(settingsReader)),
      store(settings),
      options_(std::move(options)) {}

ModelTestFixture::~ModelTestFixture() {
    model_.reset();  // before the managers it uses
}

AppViewModel& ModelTestFixture::model() {
    // The model is built once; later calls return the same instance.
    if (model_) return *model_;
    access_ = std::make_unique<FileAccessManager>(store, bookmarks, picker, notices);
    FreedesktopTrash::TopDirectoryLookup lookup;
    // With a gate set, each mount lookup stops at the gate before resolving. A test can then hold
    // a Trash job partway and open the gate later.
    if (Gate* gate = options_.trashGate) {
        lookup = [gate](const std::string& path) {
            gate->pass();
            return FreedesktopTrash::mountTopDirectory(path);
        };
    }
    trash_ = std::make_unique<TrashManager>(settings, FreedesktopTrash(trashFolder(), std::move(lookup)));
    reportExporter_ = std::make_unique<ReportExporter>(ExportSaver(savePanel, alerts, settings));
    logExporter_ = std::make_unique<LogExporter>(ExportSaver(savePanel, alerts, settings));
    AppViewModelServices services;
    services.settings = &settings;
    services.fileAccessManager = access_.get();
    services.trashManager = trash_.get();
    services.reportExporter = reportExporter_.get();
    services.logExporter = logExporter_.get();
    services.revealer = &revealer;
    services.powerAssertion = &power;
    services.sleepWakeSource = &sleepWake;
    // Manual timers and a custom clock replace the model's defaults only when the options ask for
    // them.
    if (options_.manualTimers) services.timers = timers.factory();
    if (options_.clock) services.clock = options_.clock;
    // The model sees only the temporary home as a home directory.
    services.homeDirectories = [this] { return std::vector<std::string>{home.path()}; };
    // Called last, so a test's adjustments override any service set above.
    if (adjustServices) adjustServices(services);
    model_ = std::make_unique<AppViewModel>(std::move(services));
    return *model_;
}

FileAccessManager& ModelTestFixture::accessManager() {
    // Called only to make sure `access_` has been built.
    model();
    return *access_;
}

TrashManager& ModelTestFixture::trashManager() {
    model();
    return *trash_;
}

FileURL ModelTestFixture::writeFile(const std::string& relative, const std::string& content) {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    // Parent folders are created first. The content is written as raw bytes, replacing any
    // existing file.
    std::ofstream(full, std::ios::binary) << content;
    return FileURL(full);
}

FileRecord ModelTestFixture::recordOf(const FileURL& url, const Uuid& sourceID) {
    FileRecord record;
    record.url = url;
    record.sourceID = sourceID;
    const std::string& p = url.path();
    // Only the file name is kept: `/x/a/b.txt` gives `b.txt`.
    record.relativePath = p.substr(p.find_last_of('/') + 1);
    struct stat st {};
    // `lstat` describes a link itself, not its target. If it fails, size, dates and ids keep their
    // defaults.
    if (::lstat(p.c_str(), &st) == 0) {
        record.size = static_cast<std::int64_t>(st.st_size);
        record.modDate = modificationDate(st);
        record.device = static_cast<std::uint64_t>(st.st_dev);
        record.inode = static_cast<std::uint64_t>(st.st_ino);
        record.linkCount = static_cast<std::uint64_t>(st.st_nlink);
        record.changeTime = changeTimeOf(st);
    }
    return record;
}

DuplicateGroup ModelTestFixture::groupOf(std::vector<FileRecord> files, const std::string& content) {
    // With empty content, the first file's path seeds the digest, so different empty-content
    // groups still get different keys. With no files and no content, the seed is empty.
    const std::string seed = content.empty() && !files.empty() ? files.front().url.path() : content;
    const Bytes digest = toBytes(Sha256::of(seed.data(), seed.size()));
    // Every file's full hash equals the group's key.
    for (auto& file : files) file.fullHash = digest;
    return DuplicateGroup{digest, std::move(files)};
}

DuplicateGroup ModelTestFixture::writeGroup(const Uuid& sourceID, const std::vector<std::string>& relativePaths,
                                            const std::string& content) {
    std::vector<FileRecord> records;
    // Every path gets the same content, so the group's digest comes from that content.
    for (const auto& relative : relativePaths) records.push_back(recordOf(writeFile(relative, content), sourceID));
    return groupOf(std::move(records), content);
}

ScanSource ModelTestFixture::addSourceFolder(const std::string& relative, const std::string& displayName) {
    const std::string folder = path(relative);
    std::filesystem::create_directories(folder);
    // The name is recorded as a fake bookmark fact for the folder.
    if (!displayName.empty()) bookmarks.facts[folder].localizedName = displayName;
    // Before a model exists, the source is appended straight to the stored list. After that, it
    // goes through the model's add flow.
    if (!model_) {
        ScanSource source;
        source.displayName = displayName.empty() ? FileURL(folder).lastPathComponent() : displayName;
        source.bookmarkData = FakeBookmarkService::dataFor(folder);
        source.createdAt = Date::now();
        source.lastResolvedPath = folder;
        auto sources = store.loadSources();
        sources.push_back(source);
        store.saveSources(sources);
        return source;
    }
    model_->addSource();
    // Answers the folder picker that `addSource` opened.
    picker.confirm({FileURL(folder)});
    model_->refreshSources();
    // Returns the source whose stored path is the folder, or an empty `ScanSource` if none
    // matches.
    for (const auto& source : model_->sources())
        if (source.lastResolvedPath == folder) return source;
    return {};
}

void ModelTestFixture::publishGroups(std::vector<DuplicateGroup> groups, bool completed) {
    AppViewModelTestSeam::publishGroups(model(), std::move(groups), {}, completed);
}

void ModelTestFixture::publishLogs(const std::vector<ScanRunLog>& activity,
                                   const std::vector<DiagnosticLogEntry>& diagnostics) {
    AppViewModelTestSeam::publishLogs(model(), store, activity, diagnostics);
}

void ModelTestFixture::publishLastTrashAction(const std::optional<LastTrashAction>& action) {
    AppViewModelTestSeam::publishLastTrashAction(model(), settings, action);
}

bool ModelTestFixture::waitForTrashJob(int timeoutMs) {
    AppViewModel& m = model();
    // If no job is running, this returns true at once without waiting.
    if (!m.isTrashJobRunning()) return true;
    QSignalSpy finished(&m, &AppViewModel::trashOperationFinished);
    // Also true if the job has stopped by the time the wait ends, even if the finished signal was
    // not caught.
    return finished.wait(timeoutMs) || !m.isTrashJobRunning();
}

}  // namespace dorvane::test
