// Whole Trash runs through TrashManager on a tmpfs, timed on the calling
// thread as the app's Trash job runs them, each in a scratch folder of its
// own (a settings file, the home Trash folder and the files, on one file
// system) that is removed afterwards.
//
//   trash_bench names [--files N] [--under DIR]
//     N files named "index.js", one per folder, moved into an empty Trash;
//     N more of that name while the Trash holds the first N; N of distinct
//     names into an empty Trash. Prints each time and the ratios of the
//     first two to the third, which stay within 1.5 where items that share
//     a name cost what distinct names cost (exit status 1 otherwise).
//   trash_bench undo [--files N] [--under DIR]
//     N files of distinct names, one per folder, moved and recorded; prints
//     the size of the run's record and the time of its undo
//     (performRestore), as one line of key=value pairs.
//
// N defaults to 20,000 and DIR to /dev/shm. Only TrashManager calls that
// every recorded version has are used, so that bench/trash_compare.sh can
// build this one file against two revisions.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileURL.h"
#include "FreedesktopTrash.h"
#include "LastTrashAction.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TrashManager.h"

using namespace dorvane;

namespace {

using Clock = std::chrono::steady_clock;

// A scratch folder made by mkdtemp, removed with all it holds when done.
class Scratch {
public:
    explicit Scratch(const std::string& under) {
        std::string pattern = under + "/dorvane-trash-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror(("mkdtemp in " + under).c_str());
            std::exit(2);
        }
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) std::fprintf(stderr, "%s was not removed: %s\n", path_.c_str(), error.message().c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// `count` folders "<folder>/dNNNNN", each holding one small file named
// `name`, or "fNNNNN.js" where `name` is empty; their URLs.
std::vector<FileURL> makeFiles(const std::string& folder, int count, const std::string& name) {
    std::filesystem::create_directories(folder);
    std::vector<FileURL> urls;
    urls.reserve(count);
    char number[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string sub = folder + "/d" + number;
        std::string path = sub + "/";
        if (name.empty()) {
            path.append("f").append(number).append(".js");
        } else {
            path.append(name);
        }
        const int fd = ::mkdir(sub.c_str(), 0700) == 0 ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600) : -1;
        if (fd < 0 || ::write(fd, number, std::strlen(number)) < 0 || ::close(fd) != 0) {
            std::perror(path.c_str());
            std::exit(2);
        }
        urls.emplace_back(path);
    }
    return urls;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// performMove of `urls` (below `root`), timed; exits when any file fails.
double timedMove(const TrashManager& manager, const std::vector<FileURL>& urls, const std::string& root,
                 TrashMoveWork* out = nullptr) {
    const auto start = Clock::now();
    TrashMoveWork work = manager.performMove(urls, {FileURL(root)});
    const double seconds = secondsSince(start);
    if (work.result.moved.size() != urls.size() || !work.recordStored) {
        std::fprintf(stderr, "moved %zu of %zu files (%zu failed%s)\n", work.result.moved.size(), urls.size(),
                     work.result.failed.size(), work.recordStored ? "" : ", record not stored");
        if (!work.result.failed.empty())
            std::fprintf(stderr, "first failure: %s\n", work.result.failed.front().second.c_str());
        std::exit(2);
    }
    if (out) *out = std::move(work);
    return seconds;
}

// A manager over its own settings file and the home Trash folder `trash`.
struct Run {
    SettingsStore settings;
    TrashManager manager;
    Run(const std::string& settingsFile, const std::string& trash)
        : settings(QString::fromStdString(settingsFile)), manager(settings, FreedesktopTrash(trash)) {}
};

int sameNames(int count, const std::string& under) {
    Scratch scratch(under);
    const std::string& root = scratch.path();
    const auto first = makeFiles(root + "/first", count, "index.js");
    const auto second = makeFiles(root + "/second", count, "index.js");
    const auto distinct = makeFiles(root + "/distinct", count, {});

    // Cases 1 and 2 share one Trash; case 3 has its own, empty.
    double seconds[3];
    {
        Run run(root + "/settings-shared.json", root + "/TrashShared");
        seconds[0] = timedMove(run.manager, first, root);
        seconds[1] = timedMove(run.manager, second, root);
    }
    {
        Run run(root + "/settings-distinct.json", root + "/TrashDistinct");
        seconds[2] = timedMove(run.manager, distinct, root);
    }
    const double sameRatio = seconds[0] / seconds[2], heldRatio = seconds[1] / seconds[2];
    std::printf("1. %d files named index.js, empty Trash:       %8.3f s\n", count, seconds[0]);
    std::printf("2. %d more named index.js, Trash holds %d: %8.3f s\n", count, count, seconds[1]);
    std::printf("3. %d files of distinct names, empty Trash:   %8.3f s\n", count, seconds[2]);
    std::printf("ratio 1/3: %.2f  ratio 2/3: %.2f  (limit 1.5)\n", sameRatio, heldRatio);
    return sameRatio <= 1.5 && heldRatio <= 1.5 ? 0 : 1;
}

int undo(int count, const std::string& under) {
    Scratch scratch(under);
    const std::string& root = scratch.path();
    const auto files = makeFiles(root + "/files", count, {});
    Run run(root + "/settings.json", root + "/Trash");

    TrashMoveWork work;
    const double moveSeconds = timedMove(run.manager, files, root, &work);
    run.manager.recordMove(work);
    if (!run.manager.lastAction()) {
        std::fprintf(stderr, "no last action after the move\n");
        return 2;
    }
    const LastTrashAction action = *run.manager.lastAction();
    const std::size_t recordBytes = encodeLastTrashAction(action).size();
    const auto stored = run.settings.dataValue(SettingsKey::lastTrashAction);

    const auto start = Clock::now();
    const TrashRestoreWork restored = run.manager.performRestore(action, {FileURL(root)});
    const double restoreSeconds = secondsSince(start);

    std::printf("undo files=%d restored=%zu failed=%zu record_bytes=%zu stored_bytes=%lld move_s=%.3f restore_s=%.3f\n",
                count, restored.result.restored.size(), restored.result.failed.size(), recordBytes,
                stored ? static_cast<long long>(stored->size()) : -1LL, moveSeconds, restoreSeconds);
    return restored.result.restored.size() == files.size() ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: trash_bench names|undo [--files N] [--under DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    int count = 20000;
    std::string under = "/dev/shm";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files") {
            count = std::atoi(argv[i + 1]);
        } else if (option == "--under") {
            under = argv[i + 1];
        } else {
            return usage();
        }
    }
    // Two runs of one name take up to 2N numbers of the 99,999 a name has.
    if (count <= 0 || count > 49999 || argc % 2 != 0) return usage();
    if (mode == "names") return sameNames(count, under);
    if (mode == "undo") return undo(count, under);
    return usage();
}
