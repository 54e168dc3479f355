// Writes a seeded benchmark corpus of files with duplicates and near misses.
//   make_corpus small|mixed|large|million DIR [SCALE] [SEED]
// small: ~200,000 files of 1-64 KiB, many sharing a size without being copies.
// mixed: ~16,000 files of 16 KiB-4 MiB (log-uniform), with copies and
//        same-size files that differ in their first, middle or last bytes.
// large: ~40 files of 50-400 MiB; per size an original, a copy and two files
//        that differ from it only in the middle.
// million: ~1,000,000 files of 1 B-4 KiB, many sharing a size without being
//        copies (no empty files: peers leave those out by default).
// SCALE multiplies the file counts (default 1). The same arguments always
// give the same bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::int64_t between(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// A file's content: `size` bytes from the stream of `seed`, with the byte at
// `flipAt` (if any) inverted.
struct Content {
    std::uint64_t seed;
    std::int64_t size;
    std::int64_t flipAt = -1;
};

void writeFile(const std::string& path, const Content& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    Random stream{content.seed};
    std::int64_t written = 0;
    while (written < content.size) {
        for (auto& word : block) word = stream.next();
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        const std::int64_t n = std::min<std::int64_t>(content.size - written, block.size() * 8);
        if (content.flipAt >= written && content.flipAt < written + n) bytes[content.flipAt - written] ^= 0xFF;
        for (std::int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, bytes + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                std::perror("write");
                std::exit(1);
            }
            done += w;
        }
        written += n;
    }
    ::close(fd);
}

std::string directoryFor(const std::string& root, std::size_t index, std::size_t perDirectory) {
    char name[32];
    std::snprintf(name, sizeof name, "/d%05zu", index / perDirectory);
    std::string dir = root + name;
    if (index % perDirectory == 0) ::mkdir(dir.c_str(), 0755);
    return dir;
}

// Files drawn one by one: a copy of an earlier file, a file of an earlier
// file's size with other bytes, or a new file of a new size.
void writeMixture(const std::string& root, std::size_t count, Random& random, double copyShare, double sameSizeShare,
                  std::int64_t (*drawSize)(Random&), bool nearMisses) {
    std::vector<Content> made;
    made.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pick = random.unit();
        Content content;
        if (!made.empty() && pick < copyShare) {
            content = made[random.next() % made.size()];
        } else if (!made.empty() && pick < copyShare + sameSizeShare) {
            const Content& base = made[random.next() % made.size()];
            content = base;
            if (nearMisses) {
                const std::int64_t where[3] = {0, base.size / 2, base.size - 1};
                content.flipAt = where[random.next() % 3];
                if (content.flipAt == base.flipAt) content.flipAt = -1;
            } else {
                content.seed = random.next();
                content.flipAt = -1;
            }
        } else {
            content = Content{random.next(), drawSize(random)};
        }
        made.push_back(content);
        char name[32];
        std::snprintf(name, sizeof name, "/f%07zu.bin", i);
        writeFile(directoryFor(root, i, 500) + name, content);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s small|mixed|large|million DIR [SCALE] [SEED]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1], root = argv[2];
    const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
    Random random{argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261213};
    ::mkdir(root.c_str(), 0755);
    auto scaled = [&](double n) { return static_cast<std::size_t>(std::max(1.0, std::round(n * scale))); };

    if (kind == "small") {
        writeMixture(root, scaled(200000), random, 0.25, 0.35,
                     [](Random& r) { return r.between(1, 65536); }, false);
    } else if (kind == "million") {
        writeMixture(root, scaled(1000000), random, 0.25, 0.35,
                     [](Random& r) { return r.between(1, 4096); }, false);
    } else if (kind == "mixed") {
        writeMixture(root, scaled(16000), random, 0.25, 0.25,
                     [](Random& r) {
                         const double low = std::log(16384.0), high = std::log(4194304.0);
                         return static_cast<std::int64_t>(std::exp(low + (high - low) * r.unit()));
                     },
                     true);
    } else if (kind == "large") {
        const std::size_t sizes = scaled(10);
        std::size_t index = 0;
        for (std::size_t s = 0; s < sizes; ++s) {
            const Content original{random.next(), random.between(50, 400) << 20};
            Content copies[4] = {original, original, original, original};
            copies[2].flipAt = original.size / 2;
            copies[3].flipAt = original.size / 2 + 4096;
            for (const Content& content : copies) {
                char name[32];
                std::snprintf(name, sizeof name, "/f%07zu.bin", index);
                writeFile(directoryFor(root, index, 500) + name, content);
                ++index;
            }
        }
    } else {
        std::fprintf(stderr, "unknown corpus kind: %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
