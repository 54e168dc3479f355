// Walk speed: DirectoryWalker, with its helper threads and without
// (WalkerWithoutHelpers: every status read on the walking thread), against
// std::filesystem's recursive_directory_iterator over the same tree. All
// visit every entry, enter real folders only, and read each regular file's
// size from one status call, as a scan's first pass does. Items per second
// are files per second.
//
// The tree is $DORVANE_WALK_TREE when set (bench/walk_compare.sh builds one of
// 200,000 files); otherwise a tree of 20,000 empty files is built once in the
// temporary folder and removed at exit. Run twice or more for a warm cache.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "DirectoryWalker.h"
#include "MountTable.h"

namespace {

namespace fs = std::filesystem;

struct BenchTree {
    std::string path;
    bool owned = false;

    BenchTree() {
        if (const char* given = std::getenv("DORVANE_WALK_TREE"); given && *given) {
            path = given;
            return;
        }
        std::string pattern = fs::temp_directory_path().string() + "/dorvane-walk-bench-XXXXXX";
        path = ::mkdtemp(pattern.data());
        owned = true;
        // 20 folders of 20 subfolders of 50 files.
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b) {
                const std::string folder = path + "/d" + std::to_string(a) + "/s" + std::to_string(b);
                fs::create_directories(folder);
                for (int f = 0; f < 50; ++f) std::ofstream(folder + "/file" + std::to_string(f));
            }
    }
    ~BenchTree() {
        if (owned) fs::remove_all(path);
    }
};

const std::string& treePath() {
    static BenchTree tree;
    return tree.path;
}

// One walk per iteration, with a fresh walker (so starting its helpers is
// counted); `helpers` none: as many as the walker takes by default.
void walkTree(benchmark::State& state, std::optional<std::size_t> helpers) {
    const dorvane::MountTable table = dorvane::MountTable::load();
    const std::string& root = treePath();
    std::int64_t files = 0, bytes = 0;
    for (auto _ : state) {
        std::optional<dorvane::DirectoryWalker> walker;
        if (helpers)
            walker.emplace(table, *helpers);
        else
            walker.emplace(table);
        dorvane::WalkCallbacks callbacks;
        callbacks.onEntry = [&](const dorvane::WalkEntry& e) {
            if (S_ISDIR(e.st.st_mode)) return dorvane::WalkAction::descend;
            if (S_ISREG(e.st.st_mode)) {
                ++files;
                bytes += e.st.st_size;
            }
            return dorvane::WalkAction::next;
        };
        walker->walk(root, callbacks);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(files);
}

void BM_DirectoryWalker(benchmark::State& state) {
    walkTree(state, std::nullopt);
}

void BM_WalkerWithoutHelpers(benchmark::State& state) {
    walkTree(state, 0);
}

void BM_RecursiveDirectoryIterator(benchmark::State& state) {
    const std::string& root = treePath();
    std::int64_t files = 0, bytes = 0;
    for (auto _ : state) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            // symlink_status comes from the directory entry's type; file_size is the one status call.
            if (fs::is_regular_file(it->symlink_status(error))) {
                ++files;
                bytes += static_cast<std::int64_t>(it->file_size(error));
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(files);
}

}  // namespace

BENCHMARK(BM_DirectoryWalker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkerWithoutHelpers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond)->UseRealTime();
