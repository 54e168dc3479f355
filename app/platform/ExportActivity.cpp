/*
 * Counts running background exports and signals a busy change only when the count leaves or
 * reaches zero.
 */
#include "ExportActivity.h"

namespace dorvane {

ExportActivity& ExportActivity::instance() {
    static ExportActivity* activity = new ExportActivity;  // lives as long as the process
    return *activity;
}

void ExportActivity::begin() {
    if (++running_ == 1) emit busyChanged(true);
}

void ExportActivity::end(bool written) {
    // The guard stops an unmatched end() from going negative, and finished is emitted either way.
    if (running_ > 0 && --running_ == 0) emit busyChanged(false);
    emit finished(written);
}

}  // namespace dorvane
