// Micro-benchmarks of the hasher, the grouping and whole pipeline runs over a
// small generated folder, with a warm page cache (files are written once and
// read again by every iteration).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DuplicatePipeline.h"
#include "FileHasher.h"
#include "SizedHashGroups.h"

using namespace dorvane;

namespace {

// A folder of benchmark files, removed when the program ends.
class BenchFolder {
public:
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string.
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    // Errors are ignored, so a folder that cannot be removed does not stop the program's exit.
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The path of a file of `size` seeded bytes, written on first use.
    std::string file(std::int64_t size, unsigned seed = 1) {
        // Named by size and seed, so equal arguments give the same file; an existing file is
        // reused as it is, which keeps later reads in the warm page cache.
        const std::string path = root_ + "/f" + std::to_string(size) + "-" + std::to_string(seed);
        if (!std::filesystem::exists(path)) {
            // Seeding std::mt19937_64 makes the bytes the same on every run; each byte keeps the
            // low eight bits of one 64-bit draw.
            std::mt19937_64 random(seed);
            std::string bytes(static_cast<std::size_t>(size), '\0');
            for (auto& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        return path;
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

BenchFolder& folder() {
    // A function-local static: made on first use, destroyed with its folder when the program
    // exits.
    static BenchFolder instance;
    return instance;
}

// Uses lstat, so a symbolic link would be described as itself rather than its target.
FileRecord recordFor(const std::string& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    FileRecord record;
    record.url = FileURL(path);
    record.size = st.st_size;
    record.modDate = modificationDate(st);
    record.device = st.st_dev;
    record.inode = st.st_ino;
    return record;
}

void PartialHash(benchmark::State& state) {
    const FileURL url(folder().file(state.range(0)));
    const FileHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(hasher.partialHash(url, 65536));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PartialHash)->Arg(4096)->Arg(65536)->Arg(100000)->Arg(1 << 20);

void FullHash(benchmark::State& state) {
    const FileURL url(folder().file(state.range(0)));
    const FileHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(hasher.fullHash(url, 4194304));
    // Counts the whole file per iteration, so the reported rate is file bytes hashed per second.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FullHash)->Arg(1 << 20)->Arg(64 << 20);

void ContentClassesOfAPair(benchmark::State& state) {
    // Seed 7 keeps this file apart from those seeded 1; the copy below gives a second path with
    // identical content.
    const std::string first = folder().file(state.range(0), 7);
    const std::string second = folder().root() + "/copy" + std::to_string(state.range(0));
    // overwrite_existing lets repeated runs reuse the copy's path.
    std::filesystem::copy_file(first, second, std::filesystem::copy_options::overwrite_existing);
    const std::vector<FileURL> pair = {FileURL(first), FileURL(second)};
    const FileHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(hasher.contentClasses(pair, 4194304));
    state.SetBytesProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(ContentClassesOfAPair)->Arg(32768)->Arg(16 << 20);

void GroupBySizeAndDigest(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(3);
    std::vector<std::int64_t> sizes(n);
    std::vector<std::optional<Sha256Digest>> digests(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Sizes fall in 0..65535, so many of the 200,000 entries share a size.
        sizes[i] = static_cast<std::int64_t>(random() % 65536);
        Sha256Digest digest{};
        const std::uint64_t bits = random() % (n / 2);  // about two files per digest
        // The drawn value fills the digest's first bytes, so equal draws give equal digests and
        // different draws different ones.
        std::memcpy(digest.data(), &bits, sizeof bits);
        digests[i] = digest;
    }
    // Building the groups is what is timed; count() keeps the result from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(SizedHashGroups(sizes, digests).count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GroupBySizeAndDigest)->Arg(200000);

// A whole run over `range(0)` files of 1-64 KiB, a quarter of them copies.
void PipelineRun(benchmark::State& state) {
    std::mt19937_64 random(5);
    std::vector<std::string> paths;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // The first file is never a copy, because a copy needs an earlier path, and random() is
        // not drawn for it.
        const bool copy = i > 0 && random() % 4 == 0;
        // Fresh files use seed i, so their contents differ, with sizes of 1 to 65,536 bytes.
        const std::string source = copy ? paths[random() % paths.size()] : folder().file(1 + random() % 65536, unsigned(i));
        const std::string path = folder().root() + "/run" + std::to_string(i);
        // Even fresh files are copied to run<i>, so each record has its own path and inode.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        paths.push_back(path);
    }
    std::vector<FileRecord> records;
    // Records are built once, outside the timed loop, so each iteration measures only
    // pipeline.run.
    for (const auto& path : paths) records.push_back(recordFor(path));
    const DuplicatePipeline pipeline;
    for (auto _ : state) benchmark::DoNotOptimize(pipeline.run(records, ScanOptions{}).groups.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PipelineRun)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
