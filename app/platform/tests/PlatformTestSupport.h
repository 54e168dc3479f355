#pragma once
// Helpers for the Trash and export tests: a private folder and settings store per
// test, and files written from text.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileURL.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane::testing {

struct ScratchFolder {
    QTemporaryDir dir;
    std::string path(const std::string& relative = {}) const {
        const std::string base = QFile::encodeName(dir.path()).toStdString();
        return relative.empty() ? base : base + "/" + relative;
    }
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Files "f0.txt" to "f<count-1>.txt" in `folder`, each with its own text.
inline std::vector<FileURL> writeFiles(const std::string& folder, int count) {
    std::vector<FileURL> urls;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/f" + std::to_string(i) + ".txt";
        writeText(path, "file " + std::to_string(i));
        urls.emplace_back(path);
    }
    return urls;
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
    return ::lstat(path.c_str(), &st) == 0;
}

// A settings store of its own for each test, and its stored last action.
struct ScratchSettings {
    ScratchFolder folder;
    SettingsStore store{folder.dir.filePath("settings.json")};

    std::optional<std::string> storedAction() const {
        const auto data = store.dataValue(SettingsKey::lastTrashAction);
        if (!data) return std::nullopt;
        return data->toStdString();
    }
    void storeAction(const std::string& data) {
        store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(data));
    }
};

}  // namespace dorvane::testing
