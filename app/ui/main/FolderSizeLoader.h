#pragma once
// Measures the sidebar's source sizes off the main thread.
//
// Each measurement runs on the loader's own thread pool; at most one runs per
// source (a request while one is queued or running starts nothing). Results
// come back to the main thread through a guard and are dropped once the
// loader is stopped or gone. stop() also tells running walks to end at their
// next entry, so closing the window or quitting never waits for a walk of
// "/"; a walk stuck inside the kernel (a dead network mount) is left behind
// rather than waited for.
//
// Main thread only, except the measure function, which runs on the workers.
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <QObject>

#include "FileURL.h"
#include "SourceSize.h"
#include "SourceSizeMeasure.h"
#include "Uuid.h"

class QThreadPool;

namespace dorvane {

class FolderSizeLoader : public QObject {
    Q_OBJECT

public:
    // (path bytes, source is of kind volume, stop predicate) -> size or none.
    using Measure = std::function<std::optional<SourceSize>(const std::string&, bool, const StopPredicate&)>;

    explicit FolderSizeLoader(QObject* parent = nullptr, Measure measure = &measureSourceSize);
    ~FolderSizeLoader() override;

    // Starts measuring one source; false when nothing started (no location, a
    // measurement of the source still runs, or the loader is stopped).
    bool request(const Uuid& sourceID, const std::optional<FileURL>& url, bool isVolumeKind);
    bool isLoading(const Uuid& sourceID) const { return loading_.count(sourceID) > 0; }

    // For good: running walks end, queued ones never start, results are dropped.
    void stop();
    bool isStopped() const;

signals:
    // A measurement that produced a size; one that produced none says nothing.
    void sizeLoaded(const dorvane::Uuid& sourceID, const dorvane::SourceSize& size);

private:
    struct Shared;
    void finish(const Uuid& sourceID, const std::optional<SourceSize>& size);

    Measure measure_;
    std::shared_ptr<Shared> shared_;
    QThreadPool* pool_;  // owned; see the destructor
    std::set<Uuid> loading_;
};

}  // namespace dorvane
