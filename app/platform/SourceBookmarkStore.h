#pragma once
// The application's records in the settings store: authorized sources, the
// activity log, the diagnostic log and the samples of the time estimate, each
// a compact JSON array (UTF-8 bytes) under one key. Every save replaces the
// value whole; the decoded list is kept with the stored value (the settings
// store's decoded values), so a load decodes only after the key changed.
//
// The three logs are pruned on every load and every save: newest first, no
// entry older than the collection's age limit, no more than its maximum
// length. A load writes back only when pruning dropped something.
//
// No operation fails. A missing or unreadable value reads as an empty list;
// an element that does not decode is left out and the others are kept; a
// failed write of the settings file is reported by the settings store.
//
// Not thread-safe: a load, change and save sequence on one collection must
// not interleave with another on the same collection (callers use the main
// thread).
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

#include "Date.h"
#include "LogRecords.h"
#include "ScanSource.h"
#include "SettingsStore.h"

namespace dorvane {

class SourceBookmarkStoring {
public:
    virtual ~SourceBookmarkStoring() = default;

    // Stored order, never pruned; a load never writes.
    virtual std::vector<ScanSource> loadSources() = 0;
    virtual void saveSources(const std::vector<ScanSource>& sources) = 0;

    // Newest first (by startedAt), at most 200, aged by endedAt with the
    // activity-log retention setting.
    virtual std::vector<ScanRunLog> loadActivityLogs() = 0;
    virtual void saveActivityLogs(const std::vector<ScanRunLog>& logs) = 0;

    // Newest first, at most 2000, aged with the diagnostic-log retention
    // setting.
    virtual std::vector<DiagnosticLogEntry> loadDiagnosticLogs() = 0;
    virtual void saveDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries) = 0;

    // Newest first, at most 400, none older than 180 days.
    virtual std::vector<ETACalibrationSample> loadETACalibrationSamples() = 0;
    virtual void saveETACalibrationSamples(const std::vector<ETACalibrationSample>& samples) = 0;

    // Load, insert at the front, save (which puts the entry at its place by
    // date, or drops it when it is already too old).
    virtual void appendActivityLog(const ScanRunLog& log) = 0;
    virtual void appendDiagnosticLog(const DiagnosticLogEntry& entry) = 0;
    virtual void appendETACalibrationSample(const ETACalibrationSample& sample) = 0;

    // Remove the collection's key; the next load gives an empty list.
    virtual void clearActivityLogs() = 0;
    virtual void clearDiagnosticLogs() = 0;
    virtual void clearETACalibrationSamples() = 0;
};

class SourceBookmarkStore final : public SourceBookmarkStoring {
public:
    using Clock = std::function<Date()>;

    // Reads and writes nothing. `now` gives the current moment for the age
    // limits; `timeZone` is the zone of the calendar in which "N days back" is
    // counted (none: the system's local time at the moment of each prune).
    explicit SourceBookmarkStore(SettingsStore& defaults, Clock now = &Date::now,
                                 std::optional<QTimeZone> timeZone = std::nullopt);

    std::vector<ScanSource> loadSources() override;
    void saveSources(const std::vector<ScanSource>& sources) override;
    std::vector<ScanRunLog> loadActivityLogs() override;
    void saveActivityLogs(const std::vector<ScanRunLog>& logs) override;
    std::vector<DiagnosticLogEntry> loadDiagnosticLogs() override;
    void saveDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries) override;
    std::vector<ETACalibrationSample> loadETACalibrationSamples() override;
    void saveETACalibrationSamples(const std::vector<ETACalibrationSample>& samples) override;
    void appendActivityLog(const ScanRunLog& log) override;
    void appendDiagnosticLog(const DiagnosticLogEntry& entry) override;
    void appendETACalibrationSample(const ETACalibrationSample& sample) override;
    void clearActivityLogs() override;
    void clearDiagnosticLogs() override;
    void clearETACalibrationSamples() override;

    // One warning entry (category "settings") for each file of the settings
    // store that could not be read and was set aside when the store opened
    // (SettingsStore::setAsideNotices()): the old log may have gone with it.
    // The program calls this once, at start.
    void logSetAsideSettingsFiles();

private:
    // The four collections and the load, save and pruning they share.
    struct Records;

    // The earliest date an entry may carry under a limit of `days` days: the
    // current moment moved back by that many calendar days.
    Date cutoff(int days) const;
    std::optional<int> activityLogAgeLimit() const;
    std::optional<int> diagnosticLogAgeLimit() const;
    std::optional<int> etaCalibrationSampleAgeLimit() const;
    void remove(const char* key);

    SettingsStore& defaults_;
    Clock now_;
    std::optional<QTimeZone> timeZone_;
};

}  // namespace dorvane
