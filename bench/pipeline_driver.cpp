// Walks folders and runs the duplicate pipeline over every regular file, for
// timing whole runs beside other duplicate finders (compare.sh).
//   pipeline_driver [--list] DIR...
// Prints a one-line summary; with --list, every group on standard output
// (one path per line, a blank line after each group) and the summary on
// standard error. With DORVANE_DRIVER_TRACE set, the time at which each phase
// starts goes to standard error.
//
// The walk (core's DirectoryWalker) runs twice, counting the files first, so
// that the records are built in place in one allocation of the right size;
// symbolic links are neither followed nor listed.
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
    walk(mounts, roots, [&](const WalkEntry&) { ++count; });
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
