// Walks folders and runs the duplicate pipeline over every regular file, for
// timing whole runs beside other duplicate finders (compare.sh).
//   pipeline_driver [--list] DIR...
// Prints a one-line summary; with --list, every group on standard output
// (one path per line, a blank line after each group) and the summary on
// standard error. With DORVANE_DRIVER_TRACE set, the time at which each phase
// starts goes to standard error.
//
// Files are counted first (directory entry types only, no status calls), so
// that the walk (core's DirectoryWalker) builds the records in place in one
// allocation of the right size; symbolic links are neither followed nor
// listed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DirectoryWalker.h"
#include "DuplicatePipeline.h"

using namespace dorvane;

namespace {

// Calls visit(entry) for every regular file below each root.
template <class Visit>
void walk(const MountTable& mounts, const std::vector<std::string>& roots, Visit&& visit) {
    DirectoryWalker walker(mounts);
    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& entry) {
        if (S_ISDIR(entry.st.st_mode)) return WalkAction::descend;
        if (S_ISREG(entry.st.st_mode)) visit(entry);
        return WalkAction::next;
    };
    for (const auto& root : roots) walker.walk(root, callbacks);
}

// The number of regular files below `path` (a scratch buffer, restored).
std::size_t countFiles(std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::size_t count = 0;
    std::vector<std::string> folders;
    while (const dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        unsigned char type = item->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && ::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        if (type == DT_REG) ++count;
        if (type == DT_DIR) folders.emplace_back(item->d_name);
    }
    ::closedir(dir);
    const std::size_t length = path.size();
    for (const auto& folder : folders) {
        path += "/" + folder;
        count += countFiles(path);
        path.resize(length);
    }
    return count;
}

// The resident and peak resident size of this process, in MiB.
std::string memoryUse() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return "?";
    char line[256];
    long rss = 0, peak = 0;
    while (std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "VmRSS: %ld", &rss);
        std::sscanf(line, "VmHWM: %ld", &peak);
    }
    std::fclose(status);
    char text[64];
    std::snprintf(text, sizeof text, "rss %.1f MiB, peak %.1f MiB", rss / 1024.0, peak / 1024.0);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    bool list = false;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else
            roots.emplace_back(argv[i]);
    }
    for (auto& root : roots) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (!root.empty() && root.front() != '/') {
            char* cwd = ::getcwd(nullptr, 0);
            root = std::string(cwd ? cwd : ".") + "/" + root;
            std::free(cwd);
        }
    }

    const MountTable mounts = MountTable::load();
    std::size_t count = 0;
    for (auto root : roots) count += countFiles(root);
    std::vector<FileRecord> records;
    records.reserve(count);
    const Uuid source = Uuid::generate();
    walk(mounts, roots, [&](const WalkEntry& entry) {
        FileRecord& record = records.emplace_back();
        record.sourceID = source;
        record.url = FileURL(std::string(entry.path));
        record.relativePath = entry.relativePath;
        record.size = entry.st.st_size;
        record.modDate = modificationDate(entry.st);
        record.fileTypeHint = fileTypeHintForName(entry.name);
        record.volumeIdentifier = std::to_string(entry.st.st_dev);
        record.device = entry.st.st_dev;
        record.inode = entry.st.st_ino;
    });

    const auto walked = std::chrono::steady_clock::now();
    DuplicatePipeline::ProgressHandler trace;
    if (std::getenv("DORVANE_DRIVER_TRACE")) {
        std::fprintf(stderr, "walk %.3f s, %s\n", secondsSince(started), memoryUse().c_str());
        trace = [phase = PipelineProgress::Phase::idle, walked](const PipelineProgress& p) mutable {
            if (p.phase == phase) return;
            phase = p.phase;
            std::fprintf(stderr, "%s at %.3f s, %s\n", std::string(rawValue(p.phase)).c_str(), secondsSince(walked),
                         memoryUse().c_str());
        };
    }
    const PipelineResult result = DuplicatePipeline().run(std::move(records), ScanOptions{}, {}, {}, trace);

    std::int64_t files = 0, reclaimable = 0;
    for (const auto& group : result.groups) {
        files += static_cast<std::int64_t>(group.files.size());
        reclaimable += group.reclaimableBytes();
        if (list) {
            for (const auto& file : group.files) std::printf("%s\n", file.url.path().c_str());
            std::printf("\n");
        }
    }
    const ScanStats& s = result.stats;
    std::fprintf(list ? stderr : stdout,
                 "groups %zu files %" PRId64 " reclaimable %" PRId64 " | enumerated %" PRId64 " candidates %" PRId64
                 " partial %" PRId64 " full %" PRId64 " compared %" PRId64 " hashed %" PRId64 " errors %zu | %.3f s\n",
                 result.groups.size(), files, reclaimable, s.enumeratedCount, s.candidateCount, s.partialHashedCount,
                 s.fullHashedCount, s.comparedCount, s.bytesHashed, s.errors.size(), secondsSince(started));
    return 0;
}
