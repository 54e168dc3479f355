#include "FolderSizeLoader.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace dorvane {

// What a worker shares with the loader. The receiver is cleared under the
// mutex when the loader goes, so a worker never posts to a deleted object.
struct FolderSizeLoader::Shared {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    FolderSizeLoader* receiver = nullptr;  // guarded by mutex
};

namespace {

// Sources are few; more walks than this at once would only compete for the disk.
constexpr int kMaxParallelMeasurements = 4;

}  // namespace

FolderSizeLoader::FolderSizeLoader(QObject* parent, Measure measure)
    : QObject(parent), measure_(std::move(measure)), shared_(std::make_shared<Shared>()), pool_(new QThreadPool) {
    shared_->receiver = this;
    pool_->setMaxThreadCount(kMaxParallelMeasurements);
    pool_->setThreadPriority(QThread::LowPriority);
}

FolderSizeLoader::~FolderSizeLoader() {
    stop();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
    }
    pool_->clear();
    // A walk notices the stop flag at its next entry, but one blocked in a
    // system call on an unreachable mount may not return for minutes: then
    // the pool (one idle thread after the walk ends) is left to the process
    // instead of blocking the main thread in its destructor.
    if (pool_->activeThreadCount() == 0) delete pool_;
}

bool FolderSizeLoader::request(const Uuid& sourceID, const std::optional<FileURL>& url, bool isVolumeKind) {
    if (!url || isStopped() || loading_.count(sourceID)) return false;
    loading_.insert(sourceID);
    pool_->start([shared = shared_, measure = measure_, sourceID, path = url->path(), isVolumeKind] {
        if (shared->stopped.load()) return;
        const auto size = measure(path, isVolumeKind, [shared] { return shared->stopped.load(); });
        std::lock_guard lock(shared->mutex);
        if (FolderSizeLoader* loader = shared->receiver) {
            QMetaObject::invokeMethod(loader, [loader, sourceID, size] { loader->finish(sourceID, size); },
                                      Qt::QueuedConnection);
        }
    });
    return true;
}

void FolderSizeLoader::stop() {
    shared_->stopped.store(true);
    pool_->clear();
}

bool FolderSizeLoader::isStopped() const { return shared_->stopped.load(); }

void FolderSizeLoader::finish(const Uuid& sourceID, const std::optional<SourceSize>& size) {
    loading_.erase(sourceID);
    if (isStopped() || !size) return;
    emit sizeLoaded(sourceID, *size);
}

}  // namespace dorvane
