// Walks folders and runs the duplicate pipeline over every regular file, for
// timing whole runs beside other duplicate finders (compare.sh).
//   pipeline_driver [--list] DIR...
// Prints a one-line summary; with --list, every group on standard output
// (one path per line, a blank line after each group) and the summary on
// standard error. With DORVANE_DRIVER_TRACE set, the time at which each phase
// starts goes to standard error.
//
// The walk counts the files first, so that the records are built in place in
// one allocation of the right size; symbolic links are neither followed nor
// listed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DuplicatePipeline.h"

using namespace dorvane;

namespace {

// Calls visit(path, st) for every regular file below `path`, which ends
// without a slash. `path` is used as a scratch buffer and restored.
template <class Visit>
void walk(std::string& path, bool needStatus, Visit&& visit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::size_t length = path.size();
    std::vector<std::string> subfolders;
    while (const dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        bool regular = item->d_type == DT_REG, folder = item->d_type == DT_DIR;
        if (needStatus || item->d_type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            regular = S_ISREG(st.st_mode);
            folder = S_ISDIR(st.st_mode);
        }
        if (folder) {
            subfolders.emplace_back(name);
        } else if (regular) {
            path.push_back('/');
            path += name;
            visit(path, st);
            path.resize(length);
        }
    }
    ::closedir(dir);
    for (const auto& folder : subfolders) {
        path.push_back('/');
        path += folder;
        walk(path, needStatus, visit);
        path.resize(length);
    }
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
    for (auto& root : roots)
        while (root.size() > 1 && root.back() == '/') root.pop_back();

    std::size_t count = 0;
    for (auto root : roots) walk(root, false, [&](const std::string&, const struct stat&) { ++count; });
    std::vector<FileRecord> records;
    records.reserve(count);
    const Uuid source = Uuid::generate();
    for (auto root : roots) {
        const std::size_t rootLength = root.size();
        walk(root, true, [&](const std::string& path, const struct stat& st) {
            FileRecord& record = records.emplace_back();
            record.sourceID = source;
            record.url = FileURL(path);
            record.relativePath = path.substr(rootLength + 1);
            record.size = st.st_size;
            record.modDate = modificationDate(st);
            record.volumeIdentifier = std::to_string(st.st_dev);
            record.device = st.st_dev;
            record.inode = st.st_ino;
        });
    }

    const auto walked = std::chrono::steady_clock::now();
    DuplicatePipeline::ProgressHandler trace;
    if (std::getenv("DORVANE_DRIVER_TRACE")) {
        std::fprintf(stderr, "walk %.3f s\n", secondsSince(started));
        trace = [phase = PipelineProgress::Phase::idle, walked](const PipelineProgress& p) mutable {
            if (p.phase == phase) return;
            phase = p.phase;
            std::fprintf(stderr, "%s at %.3f s\n", std::string(rawValue(p.phase)).c_str(), secondsSince(walked));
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
