/*
 * Gathers the process facts the AI tools card shows: the build constants, Qt's application and
 * folder paths, the process id, a sandbox id when a sandbox is detected, and the folders where the
 * shipped companion server may be found, in search order.
 */
#include "McpCardState.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "AppBuildFeatures.h"
#include "AppIdentity.h"
#include "AppVersion.h"
#include "MCPToolingEnvironment.h"
#include "SourceAuthorization.h"

namespace dorvane {

namespace {

// The folder above, lexically.
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are dropped first, keeping a lone "/": "/opt/app/bin/" becomes
    // "/opt/app/bin", whose parent is "/opt/app"; "/opt" gives "/", and a name with no slash gives
    // an empty string.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<QString> currentSandboxId() {
    // Without a detected sandbox no id is reported even if the variables are set; inside one, the
    // first set variable of the two wins, and with neither set the id stays empty.
    if (!detectSandboxedEnvironment()) return std::nullopt;
    for (const char* name : {"APP_SANDBOX_CONTAINER_ID", "FLATPAK_ID"})
        if (qEnvironmentVariableIsSet(name)) return qEnvironmentVariable(name);
    return std::nullopt;
}

}  // namespace

McpRuntimeFacts McpRuntimeFacts::current() {
    McpRuntimeFacts facts;
    facts.bundleIdentifier = QLatin1String(identity::kBundleIdentifier);
    facts.version = QCoreApplication::applicationVersion();
    facts.buildNumber = QLatin1String(identity::kBuildNumber);
    facts.channelLabel = displayName(AppBuildFeatures::distributionChannel());
    facts.pid = qint64(::getpid());
    facts.sandboxId = currentSandboxId();
    facts.homeFolder = QDir::homePath();
    facts.currentFolder = QDir::currentPath();
    facts.bundlePath = QCoreApplication::applicationDirPath();
    facts.executablePath = QCoreApplication::applicationFilePath();
    // The folders the companion's search takes the shipped server from:
    // beside the program, then where this build installs it.
    const MCPToolingEnvironment environment = MCPToolingEnvironment::current();
    // The program folder's parent plus libexec and the data folder name: a program folder of
    // /opt/x/bin gives /opt/x/libexec/ followed by that name.
    if (!environment.programFolder.empty())
        facts.resourceFolders.push_back(parentFolder(environment.programFolder) + "/libexec/" + identity::kDataFolderName);
    // The installed server's own folder comes second; an empty path adds no entry to the list.
    if (!environment.installedServer.empty()) facts.resourceFolders.push_back(parentFolder(environment.installedServer));
    return facts;
}

}  // namespace dorvane
