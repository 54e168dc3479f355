/*
 * Paths come from a ScratchFolder, whose temporary folder is removed along with it; writeText
 * creates any missing parent folders first, readText gives nothing for a file it cannot open, and
 * MemoryActionStorage keeps the saved bytes in one member that load hands back unchanged.
 */
#pragma once
// Small file helpers for the Trash tests: a private folder per test, files
// written from text, and a settings-free store for the last action.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "TrashManager.h"

namespace dorvane::testing {

struct ScratchFolder {
    QTemporaryDir dir;
    std::string path(const std::string& relative = {}) const {
        const std::string base = QFile::encodeName(dir.path()).toStdString();
        // An empty `relative` gives the folder itself; path("t") gives the folder plus "/t".
        return relative.empty() ? base : base + "/" + relative;
    }
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool pathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a final link, so a dangling link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

class MemoryActionStorage : public LastTrashActionStorage {
public:
    // Empty means nothing is stored, which is not the same as stored empty bytes; remove returns
    // to that state.
    std::optional<std::string> data;
    std::optional<std::string> load() const override { return data; }
    void save(const std::string& bytes) override { data = bytes; }
    void remove() override { data.reset(); }
};

}  // namespace dorvane::testing
