/*
 * Finds, installs, checks and removes the companion server copy and its launcher script under the
 * data folder, reading every fact from the disk again on each call. launcherDirectory() is the
 * root of every path: it rejects an empty or relative data folder, creates the data folder, and
 * the log, launcher and server paths are joined onto its result. The source search collects
 * candidates in a fixed order (an override variable, the shipped locations, the build tree, PATH)
 * and keeps the first that passes isExecutableByModeOrAccess. installOrRepairLauncher() copies
 * that source, writes a launcher pointing at the copy and makes both executable;
 * ensureLauncherReady() reuses a usable pair and installs afresh only otherwise.
 */
#include "MCPToolingManager.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AppIdentity.h"
#include "CompanionFiles.h"
#include "LauncherScript.h"
#include "TextUtf8.h"

namespace dorvane {

namespace files = companion_files;

namespace {

// Owner may write, everyone may read and execute; used when the copy and the launcher are written
// and as the chmod mode in ensureExecutable.
constexpr mode_t kExecutableMode = 0755;
// Applied to the installation folder itself, while the data folder above it gets kDataFolderMode.
constexpr mode_t kFolderMode = 0755;
// The XDG base folders are private to their user when we make them.
constexpr mode_t kDataFolderMode = 0700;

// Adds a slash only when one is missing: ("/a", "b") and ("/a/", "b") both give "/a/b"; an empty
// folder yields the bare name.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The folder above, lexically ("/usr/bin" gives "/usr").
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes go first, so "/usr/bin/" also gives "/usr"; "/bin" gives "/" because its
    // slash is at index 0, and "name" with no slash gives ".".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Picks only which error is reported; both roles go through the same checks.
enum class ExecutableRole { server, launcher };

// Makes the file executable for its owner, group and others when the test
// does not already pass.
ToolingResult<bool> ensureExecutable(const std::string& path, ExecutableRole role) {
    // A missing item is reported as not found or not installed rather than as a file-system error,
    // so callers can tell absence apart from a bad mode.
    if (!files::itemExists(path))
        return role == ExecutableRole::server ? MCPToolingError::serverBinaryNotFound()
                                              : MCPToolingError::launcherNotInstalled();
    // chmod runs only when the test fails, so an item that already passes keeps its mode bits.
    if (MCPToolingManager::isExecutableByModeOrAccess(path)) return true;
    if (::chmod(path.c_str(), kExecutableMode) != 0)
        return MCPToolingError::fileSystem("Could not set the permissions of", path, errno);
    // Tested again because chmod can succeed and still leave the test failing, e.g. on a folder,
    // which is never a regular file.
    if (MCPToolingManager::isExecutableByModeOrAccess(path)) return true;
    return role == ExecutableRole::server ? MCPToolingError::serverBinaryNotExecutable(path)
                                          : MCPToolingError::launcherNotExecutable(path);
}

}  // namespace

// Every later call reads only environment_, so two managers built from equal environments behave
// alike.
MCPToolingManager::MCPToolingManager(MCPToolingEnvironment environment) : environment_(std::move(environment)) {}

// Only the data folder is validated and created; the two folders joined beneath it are not made
// here, so the returned path may not exist yet.
ToolingResult<std::string> MCPToolingManager::launcherDirectory() const {
    const std::string& base = environment_.dataFolder;
    if (base.empty() || base.front() != '/')
        return MCPToolingError::fileSystem("Could not find the data folder", base.empty() ? "(none)" : base, ENOENT);
    // makeFolders returns 0 on success, otherwise an errno value that goes into the error
    // unchanged.
    if (const int error = files::makeFolders(base, kDataFolderMode); error != 0)
        return MCPToolingError::fileSystem("Could not create the data folder", base, error);
    return joined(joined(base, identity::kDataFolderName), identity::kCompanionFolderName);
}

// Goes through launcherDirectory(), so it creates the data folder and fails wherever that does;
// the log file itself need not exist.
ToolingResult<std::string> MCPToolingManager::launcherLogPath() const {
    auto folder = launcherDirectory();
    if (!folder) return folder.error();
    return joined(*folder, identity::kLauncherLogName);
}

// Any item at the launcher's name counts, executable or not; ensureLauncherReady() fixes the mode
// separately.
ToolingResult<std::optional<std::string>> MCPToolingManager::installedLauncherIfExists() const {
    auto folder = launcherDirectory();
    if (!folder) return folder.error();
    const std::string path = joined(*folder, identity::kLauncherName);
    return files::pathExists(path) ? std::optional<std::string>(path) : std::optional<std::string>();
}

ToolingResult<std::optional<std::string>> MCPToolingManager::installedCompanionBinaryIfExists(
    bool executableOnly) const {
    auto folder = launcherDirectory();
    if (!folder) return folder.error();
    const std::string path = joined(*folder, identity::kServerProgramName);
    // With executableOnly, a copy that exists but fails the executable test is reported as absent,
    // not as an error.
    if (!files::pathExists(path) || (executableOnly && !isExecutableByModeOrAccess(path)))
        return std::optional<std::string>();
    return std::optional<std::string>(path);
}

// Order matters to the callers, which take the first candidate that passes: e.g. programFolder
// "/opt/app/bin" yields "/opt/app/libexec/<kDataFolderName>/<kServerProgramName>" before
// environment_.installedServer.
std::vector<std::string> MCPToolingManager::bundledCandidates() const {
    std::vector<std::string> candidates;
    if (!environment_.programFolder.empty()) {
        const std::string prefix = parentFolder(environment_.programFolder);
        candidates.push_back(
            joined(joined(joined(prefix, "libexec"), identity::kDataFolderName), identity::kServerProgramName));
    }
    if (!environment_.installedServer.empty()) candidates.push_back(environment_.installedServer);
    return candidates;
}

std::optional<std::string> MCPToolingManager::bundledCompanionBinary() const {
    for (const std::string& candidate : bundledCandidates())
        if (isExecutableByModeOrAccess(candidate)) return candidate;
    return std::nullopt;
}

// Splits PATH on ':' and tests absolute entries in order: PATH "/usr/bin::bin" tests only
// "/usr/bin/<name>", skipping the empty and the relative entry.
std::optional<std::string> MCPToolingManager::findExecutableInPath(const std::string& name) const {
    const auto it = environment_.variables.find("PATH");
    if (it == environment_.variables.end() || it->second.empty()) return std::nullopt;
    std::size_t start = 0;
    const std::string& list = it->second;
    // The <= lets a trailing colon yield a final empty entry ("a:" gives "a" then ""); the break
    // at npos is what ends the loop.
    while (start <= list.size()) {
        const auto colon = list.find(':', start);
        const std::string entry = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty or relative entry means the current folder: whatever lies
        // there must never be installed for an agent host to run.
        if (!entry.empty() && entry.front() == '/') {
            const std::string candidate = joined(entry, name);
            if (isExecutableByModeOrAccess(candidate)) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return std::nullopt;
}

std::optional<std::string> MCPToolingManager::detectCompanionSourceBinary(bool allowDerivedDataFallback) const {
    const auto& variables = environment_.variables;
    // A set but empty variable adds no candidate, yet it still counts as present for the
    // DerivedData rule below.
    const auto override = variables.find("DORVANE_MCP_SERVER_BIN");
    std::vector<std::string> candidates;
    if (override != variables.end() && !override->second.empty()) candidates.push_back(override->second);
    for (std::string& candidate : bundledCandidates()) candidates.push_back(std::move(candidate));
    if (!environment_.buildTreeServer.empty()) candidates.push_back(environment_.buildTreeServer);
    // PATH is searched even when an earlier candidate will win; its hit was already tested and is
    // tested again in the loop.
    if (auto found = findExecutableInPath(identity::kServerProgramName)) candidates.push_back(std::move(*found));

    // When the override variable is present, the "/DerivedData/" filter is lifted for every
    // candidate, not only for the override's own path.
    const bool derivedDataCounts = allowDerivedDataFallback || override != variables.end();
    for (const std::string& candidate : candidates) {
        if (!derivedDataCounts && candidate.find("/DerivedData/") != std::string::npos) continue;
        if (isExecutableByModeOrAccess(candidate)) return candidate;
    }
    return std::nullopt;
}

// Only a sandboxed process asks the password database; a failed lookup or an empty pw_dir falls
// back to environment_.homeFolder like the unsandboxed case.
std::string MCPToolingManager::resolvedUserHomeDirectory() const {
    if (environment_.sandboxed) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        // getpwuid_r stores the entry's strings in this buffer; if they do not fit, the call
        // returns an error and the fallback below is used.
        std::string buffer(16384, '\0');
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] != '\0')
            return found->pw_dir;
    }
    return environment_.homeFolder;
}

bool MCPToolingManager::isExecutableByModeOrAccess(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    // stat follows links, and access(X_OK) asks whether this process may execute the file.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return true;
    // Fallback on the item itself: a symlink fails since it is not S_ISREG, while a regular file
    // with an execute bit for any class passes even when access() refused.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string MCPToolingManager::launcherScriptFor(const std::string& serverPath) const {
    auto log = launcherLogPath();
    // If the log path cannot be resolved, the script text is built with an empty log path.
    return launcherScriptText(serverPath, log ? *log : std::string());
}

ToolingResult<MCPLauncherInstallResult> MCPToolingManager::installOrRepairLauncher() const {
    // The source is found before anything is written, so a missing source leaves the disk
    // untouched; DerivedData paths count only if the override is present.
    const auto source = detectCompanionSourceBinary(false);
    if (!source) return MCPToolingError::serverBinaryNotFound();
    auto folder = launcherDirectory();
    if (!folder) return folder.error();
    // Creates the whole installation folder, whose data-folder base launcherDirectory() already
    // made.
    if (const int error = files::makeFolders(*folder, kFolderMode); error != 0)
        return MCPToolingError::fileSystem("Could not create the folder", *folder, error);

    const std::string server = joined(*folder, identity::kServerProgramName);
    // The server copy is written before the launcher because the launcher's text embeds the copy's
    // path.
    if (const int error = files::replaceWithCopy(*source, server, kExecutableMode); error != 0)
        return MCPToolingError::fileSystem("Could not copy the MCP companion to", server, error);
    if (auto ready = ensureExecutable(server, ExecutableRole::server); !ready) return ready.error();

    const std::string launcher = joined(*folder, identity::kLauncherName);
    if (const int error = files::replaceFile(launcher, launcherScriptFor(server), kExecutableMode); error != 0)
        return MCPToolingError::fileSystem("Could not write the launcher", launcher, error);
    if (auto ready = ensureExecutable(launcher, ExecutableRole::launcher); !ready) return ready.error();
    // Both files were just replaced and pass the test.
    return MCPLauncherInstallResult{launcher, server};
}

// Reuse needs the launcher to exist and the server copy to pass the executable test; if either is
// missing, installOrRepairLauncher() rewrites both.
ToolingResult<MCPLauncherInstallResult> MCPToolingManager::ensureLauncherReady() const {
    auto launcher = installedLauncherIfExists();
    if (!launcher) return launcher.error();
    auto server = installedCompanionBinaryIfExists(true);
    if (!server) return server.error();
    if (launcher->has_value() && server->has_value()) {
        // An existing launcher that lost its execute bits is repaired here with chmod instead of a
        // reinstall.
        if (auto ready = ensureExecutable(**launcher, ExecutableRole::launcher); !ready) return ready.error();
        return MCPLauncherInstallResult{**launcher, **server};
    }
    return installOrRepairLauncher();
}

ToolingResult<std::string> MCPToolingManager::readLauncherLog(std::size_t maxBytes) const {
    auto path = launcherLogPath();
    if (!path) return path.error();
    // A missing log reads as empty text, not as an error.
    if (!files::itemExists(*path)) return std::string();
    std::string bytes;
    std::size_t size = 0;
    // readTail fills bytes with at most maxBytes from the end and sets size, which decides below
    // whether the marker line is added.
    if (const int error = files::readTail(*path, maxBytes, bytes, size); error != 0)
        return MCPToolingError::fileSystem("Could not read the launcher log", *path, error);
    if (size <= maxBytes) return sanitizedUtf8(bytes);
    // E.g. maxBytes 32768 on a 50000-byte log gives "…(truncated to last 32768 bytes)" and the
    // last 32768 bytes; the cut may split a UTF-8 sequence, so the text is sanitized.
    return "\u2026(truncated to last " + std::to_string(maxBytes) + " bytes)\n" + sanitizedUtf8(bytes);
}

ToolingResult<bool> MCPToolingManager::uninstallLauncher() const {
    auto folder = launcherDirectory();
    if (!folder) return folder.error();
    bool removed = false;
    // Launcher first, then the server copy; the first failure returns at once, so the launcher may
    // be gone while the copy remains.
    for (const char* name : {identity::kLauncherName, identity::kServerProgramName}) {
        const std::string path = joined(*folder, name);
        if (!files::itemExists(path)) continue;
        if (const int error = files::removeItem(path); error != 0)
            return MCPToolingError::fileSystem("Could not remove", path, error);
        removed = true;
    }
    struct stat st {};
    // lstat, so a link at the folder's path is neither listed nor removed; only the installation
    // folder is removed, never the folders above it.
    if (::lstat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        bool empty = false;
        if (const int error = files::isEmptyFolder(*folder, empty); error != 0)
            return MCPToolingError::fileSystem("Could not list the folder", *folder, error);
        // ENOENT is tolerated, so a folder removed meanwhile by another process is not an error.
        if (empty && ::rmdir(folder->c_str()) != 0 && errno != ENOENT)
            return MCPToolingError::fileSystem("Could not remove the folder", *folder, errno);
    }
    // True when at least one of the two files was removed, whether or not the folder went too.
    return removed;
}

}  // namespace dorvane
