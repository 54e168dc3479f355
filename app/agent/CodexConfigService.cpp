#include "CodexConfigService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "CodexConfigText.h"
#include "ReplaceFile.h"
#include "SettingsKeys.h"
#include "ShownText.h"
#include "TextUtf8.h"
#include "TomlBounds.h"

namespace dorvane {

namespace {

// A configuration file is a few kilobytes; anything past this is not one
// (the same limit as the check before the parser).
constexpr std::size_t kMaxConfigBytes = toml_bounds::kMaxBytes;

const char* const kTooLarge = "it is too large for a configuration file";
const char* const kWouldBeTooLarge = "with the entry it would be too large for a configuration file";

const char* const kUnreadableBookmark = "the stored data is not a bookmark of a file.";

const char* const kChangedWhileEditing =
    "The file changed while it was being edited; nothing was written. Try again.";

// The file a read found, to tell whether the path still holds it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};

    explicit FileIdentity(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim) {}
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct FileText {
    std::optional<std::string> text;
    bool missing = false;  // nothing at the path
    std::string error;     // why there is no text
    std::optional<FileIdentity> identity;  // with text: the file read
    CodexConfigSnapshot::Unread unread = CodexConfigSnapshot::Unread::none;
};

std::string cannotRead(const std::string& path, const std::string& reason) {
    return "Could not read " + sanitizedUtf8(path) + ": " + reason;
}

// Reads `fd` to its end; 0, the errno of the read that failed, or EFBIG past
// kMaxConfigBytes.
int readToEnd(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxConfigBytes) return EFBIG;
    }
}

// The whole file as UTF-8 text. FIFOs and devices are refused without being
// read (opening does not wait for a writer).
FileText readUtf8File(const std::string& path) {
    FileText result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.missing = errno == ENOENT;
        result.error = MCPToolingError::fileSystem("Could not read", path, errno).description();
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = cannotRead(path, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        ::close(fd);
        return result;
    }
    std::string bytes;
    const int error = readToEnd(fd, bytes);
    ::close(fd);
    if (error == EFBIG) {
        result.error = cannotRead(path, kTooLarge);
        result.unread = CodexConfigSnapshot::Unread::tooLarge;
        return result;
    }
    if (error != 0) {
        result.error = MCPToolingError::fileSystem("Could not read", path, error).description();
        return result;
    }
    if (!isValidUtf8(bytes)) {
        result.error = cannotRead(path, "it is not UTF-8 text");
        result.unread = CodexConfigSnapshot::Unread::notUtf8;
        return result;
    }
    result.text = std::move(bytes);
    result.identity = FileIdentity(st);
    return result;
}

// Whether the path (through its links) still holds what `read` found: the
// same file (device and inode) with the same size, modification time and
// bytes, or still nothing. 0 with `changed` set either way, else the errno
// that keeps it from being told.
int checkUnchanged(const std::string& path, const FileText& read, bool& changed) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) return errno;
        changed = !read.missing;
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    changed = read.missing || !read.identity || !S_ISREG(st.st_mode) || !(FileIdentity(st) == *read.identity);
    std::string bytes;
    const int error = changed ? 0 : readToEnd(fd, bytes);
    ::close(fd);
    if (error == EFBIG) changed = true;
    else if (error != 0) return error;
    else if (!changed) changed = bytes != *read.text;
    return 0;
}

// Replaces the file read as `read` with `text` through a temporary file and
// a rename (replaceFile); a failure, a full disk included, leaves the old
// file whole. The file keeps its permissions, and a link stays a link (its
// target is replaced). Nothing is replaced when the file no longer holds what
// was read: that is checked as the new file is filled, after the old file's
// owner and attributes were taken and just before the rename. None on
// success, else why it failed.
std::optional<std::string> writeUtf8File(const std::string& path, const FileText& read, const std::string& text) {
    if (!isValidUtf8(path)) return "Could not write " + sanitizedUtf8(path) + ": the path is not valid UTF-8";
    bool changed = false;
    int checkError = 0;
    const int error = replaceFile(path, [&](int fd) {
        if ((checkError = checkUnchanged(path, read, changed)) != 0) return checkError;
        if (changed) return ESTALE;  // any failure: the temporary file goes, nothing is renamed
        return writeAll(fd, text);
    });
    if (changed) return std::string(kChangedWhileEditing);
    if (checkError != 0) return MCPToolingError::fileSystem("Could not read", path, checkError).description();
    if (error != 0) return MCPToolingError::fileSystem("Could not write", path, error).description();
    return std::nullopt;
}

// Access to the chosen file for the length of one operation.
class AccessScope {
public:
    AccessScope(BookmarkService& bookmarks, FileURL url, bool sandboxed)
        : bookmarks_(bookmarks),
          url_(std::move(url)),
          started_(bookmarks_.startAccessing(url_)),
          granted_(started_ || !sandboxed) {}
    ~AccessScope() {
        if (started_) bookmarks_.stopAccessing(url_);
    }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;
    bool granted() const { return granted_; }

private:
    BookmarkService& bookmarks_;
    const FileURL url_;
    const bool started_;
    const bool granted_;
};

// The file's reading; none when the memory for it could not be had.
std::optional<CodexConfigReading> readingOf(std::string_view text) {
    try {
        return CodexConfigText::read(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// An edit of the file at `path`; refused as too large when the memory for it
// could not be had.
template <class Edit>
CodexConfigEdit guardedEdit(const std::string& path, Edit edit) {
    try {
        return edit();
    } catch (const std::bad_alloc&) {
        return {std::nullopt, cannotRead(path, kTooLarge)};
    }
}

std::optional<CodexMCPLaunchConfig> launchOf(const CodexConfigReading& reading) {
    if (!reading.hasLaunch()) return std::nullopt;
    return CodexMCPLaunchConfig{*reading.entry->command, reading.entry->args, reading.entry->cwd,
                                reading.entry->enabled};
}

}  // namespace

CodexConfigService::CodexConfigService(const MCPToolingManager& manager, SettingsStore& settings,
                                       BookmarkService& bookmarks, bool sandboxed)
    : manager_(manager), settings_(settings), bookmarks_(bookmarks), sandboxed_(sandboxed) {}

CodexConfigService::CodexConfigService(const MCPToolingManager& manager, SettingsStore& settings,
                                       BookmarkService& bookmarks)
    : CodexConfigService(manager, settings, bookmarks, manager.environment().sandboxed) {}

std::string CodexConfigService::defaultConfigPath() const {
    const auto& variables = manager_.environment().variables;
    if (const auto it = variables.find("CODEX_HOME"); it != variables.end() && it->second.starts_with('/')) {
        std::string folder = it->second;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return (folder == "/" ? std::string() : folder) + "/config.toml";
    }
    std::string home = manager_.resolvedUserHomeDirectory();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return (home == "/" ? std::string() : home) + "/.codex/config.toml";
}

std::string CodexConfigService::defaultConfigFolder() const {
    const std::string path = defaultConfigPath();
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

Bytes CodexConfigService::storedBookmark() const {
    const auto data = settings_.dataValue(SettingsKey::codexConfigBookmarkData);
    if (!data) return {};
    return Bytes(data->begin(), data->end());
}

bool CodexConfigService::hasChosenFile() const { return !storedBookmark().empty(); }

CodexConfigSnapshot CodexConfigService::snapshot() const {
    CodexConfigSnapshot snapshot;
    const Bytes bookmark = storedBookmark();
    if (bookmark.empty()) {
        const std::string path = defaultConfigPath();
        snapshot.sourceLabel = "Default path";
        snapshot.path = sanitizedUtf8(path);
        FileText file = readUtf8File(path);
        snapshot.status = file.text ? "ok" : "file not found or unreadable.";
        snapshot.text = std::move(file.text);
        snapshot.unread = file.unread;
        return snapshot;
    }
    snapshot.sourceLabel = "Selected file";
    const auto resolved = bookmarks_.resolveBookmark(bookmark);
    if (!resolved) {
        snapshot.path = "(invalid bookmark)";
        snapshot.status = std::string("bookmark could not be resolved: ") + kUnreadableBookmark;
        return snapshot;
    }
    snapshot.path = sanitizedUtf8(resolved->url.path());
    const AccessScope access(bookmarks_, resolved->url, sandboxed_);
    if (!access.granted()) {
        snapshot.status = "access denied (bookmark present but security scope was not granted).";
        return snapshot;
    }
    FileText file = readUtf8File(resolved->url.path());
    if (!file.text) {
        snapshot.status = "file is unreadable or missing.";
        snapshot.unread = file.unread;
        return snapshot;
    }
    snapshot.status = resolved->isStale ? "ok (bookmark stale)" : "ok";
    snapshot.text = std::move(file.text);
    return snapshot;
}

bool CodexConfigService::hasDorvaneServerConfigured() const {
    auto current = snapshot();
    const auto reading = read(current);
    return reading && reading->startsServer();
}

std::optional<CodexMCPLaunchConfig> CodexConfigService::configuredLaunchConfig() const {
    auto current = snapshot();
    const auto reading = read(current);
    return reading ? launchOf(*reading) : std::nullopt;
}

std::optional<std::string> CodexConfigService::configProblem() const {
    auto current = snapshot();
    const auto reading = read(current);
    return reading ? reading->problem : std::nullopt;
}

std::string CodexConfigService::launchSummary(std::string_view text) {
    const CodexConfigReading reading = CodexConfigText::read(text);
    return CodexConfigDocument::launchSummary(reading.problem, reading.entry);
}

std::optional<CodexConfigReading> CodexConfigService::read(CodexConfigSnapshot& snapshot) {
    if (!snapshot.text) return std::nullopt;
    auto reading = readingOf(*snapshot.text);
    if (!reading) {
        snapshot.text.reset();
        snapshot.unread = CodexConfigSnapshot::Unread::tooLarge;
    }
    return reading;
}

CodexStatus CodexConfigService::chooseConfigFile(const std::string& path) {
    const auto bookmark = bookmarks_.createBookmark(FileURL(path));
    if (!bookmark || bookmark->empty())
        return {"Failed to save config file access: the file " + sanitizedUtf8(path) +
                    " cannot be remembered (it does not exist).",
                true};
    const QByteArray data(reinterpret_cast<const char*>(bookmark->data()), static_cast<qsizetype>(bookmark->size()));
    settings_.setData(SettingsKey::codexConfigBookmarkData, data);
    return {"Codex config file selected.", false};
}

CodexStatus CodexConfigService::clearConfigFileOverride() {
    settings_.setData(SettingsKey::codexConfigBookmarkData, QByteArray());
    return {"Using default Codex config path.", false};
}

CodexApplyOutcome CodexConfigService::applyAutomatically() const {
    // The description names paths and the file's keys, or quotes a
    // program's output: shown as a text of the card.
    auto failure = [](const std::string& description) {
        CodexApplyOutcome outcome;
        outcome.status = {"Failed to apply Codex config: " + shownText(description), true};
        outcome.tablePreview = std::string();
        return outcome;
    };

    const Bytes bookmark = storedBookmark();
    if (bookmark.empty()) {
        CodexApplyOutcome outcome;
        outcome.status = {"Select Codex config.toml first, then apply automatically.", true};
        outcome.tablePreview = std::string();
        return outcome;
    }

    std::string command;
    const auto bundled = manager_.bundledCompanionBinary();
    if (bundled) {
        command = *bundled;
    } else {
        auto installation = manager_.ensureLauncherReady();
        if (!installation) return failure(installation.error().description());
        command = installation->launcherPath;
    }
    const auto table = CodexConfigText::replacementTable(command);
    if (!table) return failure("the command path is not valid UTF-8: " + sanitizedUtf8(command));

    const auto resolved = bookmarks_.resolveBookmark(bookmark);
    if (!resolved) return failure(kUnreadableBookmark);
    const std::string& path = resolved->url.path();
    const AccessScope access(bookmarks_, resolved->url, sandboxed_);
    if (!access.granted()) {
        CodexApplyOutcome outcome;
        outcome.status = {"Access denied for selected Codex config file.", true};
        return outcome;
    }

    FileText file = readUtf8File(path);
    if (!file.text && !file.missing) return failure(file.error);
    const std::string oldText = file.text.value_or(std::string());
    const CodexConfigEdit edit =
        guardedEdit(path, [&] { return CodexConfigText::upsertServerEntry(oldText, command); });
    if (!edit.text) return failure(edit.error);
    // A file past the read limit could be read neither by the card nor by a
    // later Apply or Remove, which could then no longer take the entry out.
    if (edit.text->size() > kMaxConfigBytes)
        return failure("Could not write " + sanitizedUtf8(path) + ": " + kWouldBeTooLarge);
    if (beforeWrite_) beforeWrite_();
    if (auto error = writeUtf8File(path, file, *edit.text)) return failure(*error);

    const FileText written = readUtf8File(path);
    CodexApplyOutcome outcome;
    const auto reading = readingOf(written.text.value_or(*edit.text));
    outcome.tablePreview = reading ? reading->entryText.value_or(*table) : *table;
    outcome.launcherPath = command;
    if (auto installed = manager_.installedCompanionBinaryIfExists(true); installed && installed->has_value())
        outcome.serverBinaryPath = **installed;
    else if (auto source = manager_.detectCompanionSourceBinary(false))
        outcome.serverBinaryPath = *source;
    outcome.status = {"Applied MCP config to " + sanitizedUtf8(path) +
                          (bundled ? " (server itself, no launcher log)." : " (launcher with logs)."),
                      false};
    outcome.applied = true;
    return outcome;
}

std::optional<std::string> CodexConfigService::removeEntryIfAccessible() const {
    const Bytes bookmark = storedBookmark();
    if (bookmark.empty()) return std::nullopt;
    const auto resolved = bookmarks_.resolveBookmark(bookmark);
    if (!resolved) return std::nullopt;
    const std::string& path = resolved->url.path();
    const AccessScope access(bookmarks_, resolved->url, sandboxed_);
    if (!access.granted()) return std::nullopt;

    const FileText file = readUtf8File(path);
    if (!file.text) return "failed to update Codex config (" + file.error + ")";
    const CodexConfigEdit edit = guardedEdit(path, [&] { return CodexConfigText::removeServerEntries(*file.text); });
    if (!edit.text) return "failed to update Codex config (" + edit.error + ")";
    if (*edit.text == *file.text) return "no dorvane-files entry found in Codex config";
    if (beforeWrite_) beforeWrite_();
    if (auto error = writeUtf8File(path, file, *edit.text)) return "failed to update Codex config (" + *error + ")";
    return "removed dorvane-files entry from " + sanitizedUtf8(path);
}

}  // namespace dorvane
