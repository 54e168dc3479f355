#pragma once
#include <optional>

#include <QtGlobal>

namespace dorvane {

// What the sidebar shows of a source's size: for a volume its capacity and
// used space, for a folder the summed size of its files (no used part).
struct SourceSize {
    qint64 total = 0;
    std::optional<qint64> used;

    friend bool operator==(const SourceSize&, const SourceSize&) = default;
};

}  // namespace dorvane
