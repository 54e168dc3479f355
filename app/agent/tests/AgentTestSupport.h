#pragma once
// Shared pieces of the companion tests: a scratch folder whose path needs
// quoting in a shell (it's "q" $x), a manager over it with the real server
// as the one to install, file helpers and process checks.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "MCPToolingManager.h"

namespace dorvane::agent_test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    ::chmod(path.c_str(), mode);
}

inline mode_t permissions(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool itemExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Gone or a zombie waiting for its new parent.
inline bool processGone(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

inline bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processGone(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A scratch folder with the real server copied to "<root>/it's "q" $x/src",
// and a manager whose data folder is "<root>/it's "q" $x/data".
class CompanionFixture {
public:
    CompanionFixture() {
        base_ = QFile::encodeName(dir_.path()).toStdString() + "/it's \"q\" $x";
        std::filesystem::create_directories(base_);
        server_ = base_ + "/src/dorvane-mcp-server";
        std::filesystem::create_directories(base_ + "/src");
        std::filesystem::copy_file(DORVANE_MCP_SERVER_BINARY, server_);
        ::chmod(server_.c_str(), 0755);
    }

    const std::string& base() const { return base_; }
    std::string path(const std::string& relative) const { return base_ + "/" + relative; }
    const std::string& server() const { return server_; }
    std::string installFolder() const { return base_ + "/data/dorvane-files/mcp"; }
    std::string launcher() const { return installFolder() + "/dorvane-mcp-launcher"; }
    std::string installedServer() const { return installFolder() + "/dorvane-mcp-server"; }
    std::string log() const { return installFolder() + "/dorvane-mcp-launcher.log"; }

    // An environment that finds `source` (the real server by default) to
    // install, and nothing else.
    MCPToolingEnvironment environment(std::optional<std::string> source = std::nullopt) const {
        MCPToolingEnvironment environment;
        environment.dataFolder = base_ + "/data";
        environment.homeFolder = base_ + "/home";
        environment.variables = {{"PATH", "/usr/bin:/bin"}, {"HOME", base_ + "/home"}};
        environment.variables["DORVANE_MCP_SERVER_BIN"] = source.value_or(server_);
        environment.programFolder = base_ + "/bin";
        return environment;
    }
    MCPToolingManager manager(std::optional<std::string> source = std::nullopt) const {
        return MCPToolingManager(environment(std::move(source)));
    }

private:
    QTemporaryDir dir_;
    std::string base_;
    std::string server_;
};

}  // namespace dorvane::agent_test
