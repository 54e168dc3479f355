#pragma once
// How a caller steers a running pipeline: a stop request and a pause predicate.
#include <functional>
#include <stop_token>

namespace dorvane {

struct RunControl {
    std::stop_token stop;
    // Called from the pipeline's thread and from its per-file tasks, possibly
    // at the same time: must be thread-safe and cheap. Empty: never paused.
    std::function<bool()> shouldPause;

    bool cancelled() const { return stop.stop_requested(); }

    // Returns once the predicate is false or a stop is requested, asking again
    // every 100 ms. A stop request ends the sleep at once.
    void pauseWait() const;
};

}  // namespace dorvane
