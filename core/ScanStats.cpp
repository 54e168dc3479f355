#include "ScanStats.h"

#include <cmath>

namespace dorvane {

const std::vector<ScanError> ErrorList::empty_;

void ErrorList::push_back(ScanError error) {
    if (!items_) {
        items_ = std::make_shared<std::vector<ScanError>>();
    } else if (items_.use_count() > 1) {
        // A report still shares the list: copy before writing.
        items_ = std::make_shared<std::vector<ScanError>>(*items_);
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
