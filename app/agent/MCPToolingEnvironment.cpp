/*
 * Captures the tooling environment of the running process. The data and home folders come from Qt,
 * encoded to local bytes with QFile::encodeName. It also records the sandbox flag, the environment
 * variables, the running program's folder and the build-time server paths. The preprocessor
 * defaults leave each build-time path empty when the build does not define it. isInside allows the
 * build tree's server only when the program runs from that tree.
 */
#include "MCPToolingEnvironment.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "SourceAuthorization.h"

#ifndef DORVANE_AGENT_INSTALLED_SERVER
#define DORVANE_AGENT_INSTALLED_SERVER ""
#endif
#ifndef DORVANE_AGENT_BUILD_DIR
#define DORVANE_AGENT_BUILD_DIR ""
#endif
#ifndef DORVANE_AGENT_BUILD_TREE_SERVER
#define DORVANE_AGENT_BUILD_TREE_SERVER ""
#endif

namespace dorvane {

namespace {

// readlink does not terminate the buffer, and a result that fills all 4096 bytes may be cut short.
// That case returns empty, meaning unknown. Otherwise the folder is the part before the last
// slash.
std::string runningProgramFolder() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    const auto slash = buffer.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

// Matches the prefix on whole path components. With folder "/b/build", both "/b/build/app" and
// "/b/build" are inside, but "/b/build2" is not. A folder ending in a slash needs no separator
// check. An empty folder, as from an undefined macro, contains nothing.
bool isInside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

}  // namespace

MCPToolingEnvironment MCPToolingEnvironment::current() {
    MCPToolingEnvironment environment;
    environment.dataFolder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).toStdString();
    environment.homeFolder = QFile::encodeName(QDir::homePath()).toStdString();
    environment.sandboxed = detectSandboxedEnvironment();
    environment.variables = processEnvironment();
    environment.programFolder = runningProgramFolder();
    environment.installedServer = DORVANE_AGENT_INSTALLED_SERVER;
    // A build tree's server is only offered to the programs of that tree: an
    // installed program must never pick up whatever lies in an old checkout.
    if (isInside(environment.programFolder, DORVANE_AGENT_BUILD_DIR))
        environment.buildTreeServer = DORVANE_AGENT_BUILD_TREE_SERVER;
    return environment;
}

}  // namespace dorvane
