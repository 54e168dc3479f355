#include "ScanStats.h"

#include <atomic>
#include <cmath>

namespace dorvane {

const std::vector<ScanError> ErrorList::empty_;

void ErrorList::push_back(ScanError error) {
    if (!items_) {
        items_ = std::make_shared<std::vector<ScanError>>();
    } else if (items_.use_count() > 1) {
        // A report still shares the list: copy before writing.
        items_ = std::make_shared<std::vector<ScanError>>(*items_);
    } else {
        // Sole owner again: make the reads of a copy that another thread has
        // just dropped happen before this write.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    items_->push_back(std::move(error));
}

bool ErrorList::appendCapped(ScanError error) {
    if (size() >= kMaxStoredErrors) return false;
    push_back(std::move(error));
    return true;
}

double ScanStats::throughputMBps(Date now) const {
    const Date end = endedAt.value_or(now);
    const double elapsed = end - startedAt;
    if (!(elapsed > 0)) return 0;
    return static_cast<double>(bytesHashed) / 1048576.0 / elapsed;
}

}  // namespace dorvane
