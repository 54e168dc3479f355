#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "FileURL.h"
#include "SkipReason.h"
#include "Uuid.h"

namespace dorvane {

// Producers store at most this many error records; further errors are only counted.
inline constexpr std::size_t kMaxStoredErrors = 1000;

struct ScanError {
    Uuid id = Uuid::generate();
    std::optional<FileURL> url;
    SkipReason reason = SkipReason::unreadable;
    std::string message;

    friend bool operator==(const ScanError&, const ScanError&) = default;
};

// Per-reason counts; a reason that never occurred has no entry (adding 0
// makes none).
class SkipCounts {
public:
    void add(SkipReason reason, std::int64_t n = 1) {
        if (n == 0) return;
        auto& slot = counts_[static_cast<std::size_t>(reason)];
        slot = slot.value_or(0) + n;
    }
    bool contains(SkipReason reason) const { return counts_[static_cast<std::size_t>(reason)].has_value(); }
    // 0 for a reason with no entry.
    std::int64_t operator[](SkipReason reason) const {
        return counts_[static_cast<std::size_t>(reason)].value_or(0);
    }
    bool empty() const {
        for (const auto& c : counts_)
            if (c) return false;
        return true;
    }
    friend bool operator==(const SkipCounts&, const SkipCounts&) = default;

private:
    std::array<std::optional<std::int64_t>, EnumText<SkipReason>::names.size()> counts_{};
};

// The stored error records. Copies share one list until one of them appends
// (copy on write), so a progress report copies a ScanStats in constant time.
// A copy may be read on another thread while the original keeps appending.
class ErrorList {
public:
    std::size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const ScanError& operator[](std::size_t i) const { return (*items_)[i]; }
    auto begin() const { return items_ ? items_->cbegin() : empty_.cbegin(); }
    auto end() const { return items_ ? items_->cend() : empty_.cend(); }
    const std::vector<ScanError>& vector() const { return items_ ? *items_ : empty_; }

    void push_back(ScanError error);
    // Appends while fewer than kMaxStoredErrors are held; returns whether it did.
    bool appendCapped(ScanError error);

private:
    std::shared_ptr<std::vector<ScanError>> items_;
    static const std::vector<ScanError> empty_;
};

// The counters of one scan (or of one producer's part of it).
struct ScanStats {
    std::int64_t enumeratedCount = 0;
    std::int64_t candidateCount = 0;
    std::int64_t partialHashedCount = 0;
    std::int64_t fullHashedCount = 0;
    std::int64_t comparedCount = 0;
    std::int64_t duplicateGroupCount = 0;
    std::int64_t bytesHashed = 0;
    SkipCounts skippedByReason;
    ErrorList errors;
    Date startedAt = Date::now();
    std::optional<Date> endedAt;

    // Bytes hashed / 1,048,576 / seconds from startedAt to endedAt (or to now
    // while endedAt is absent); 0 when that time is not positive.
    double throughputMBps() const { return throughputMBps(Date::now()); }
    double throughputMBps(Date now) const;
};

}  // namespace dorvane
