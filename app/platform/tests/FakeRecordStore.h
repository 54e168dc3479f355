/*
 * Keeps every list of SourceBookmarkStoring in public vectors that tests seed and inspect
 * directly. Loads return copies, saves replace a whole list, and appends insert at the front. Only
 * source saves, log loads and log saves are counted, and activity and diagnostic logs share one
 * load counter and one save counter, so a single sum shows whether an operation touched either
 * kind of log.
 */
#pragma once
// The record store in memory, counting reads and writes.
#include "SourceBookmarkStore.h"

namespace dorvane::test {

class FakeRecordStore final : public SourceBookmarkStoring {
public:
    std::vector<ScanSource> loadSources() override { return sources; }
    void saveSources(const std::vector<ScanSource>& list) override {
        sources = list;
        ++sourceSaves;
    }
    std::vector<ScanRunLog> loadActivityLogs() override {
        ++logLoads;
        return logs;
    }
    void saveActivityLogs(const std::vector<ScanRunLog>& list) override {
        logs = list;
        ++logSaves;
    }
    std::vector<DiagnosticLogEntry> loadDiagnosticLogs() override {
        ++logLoads;
        return diagnostics;
    }
    void saveDiagnosticLogs(const std::vector<DiagnosticLogEntry>& list) override {
        diagnostics = list;
        ++logSaves;
    }
    std::vector<ETACalibrationSample> loadETACalibrationSamples() override { return samples; }
    void saveETACalibrationSamples(const std::vector<ETACalibrationSample>& list) override { samples = list; }
    // Front insertion means appending c, b, then a leaves the list as a, b, c.
    void appendActivityLog(const ScanRunLog& log) override { logs.insert(logs.begin(), log); }
    void appendDiagnosticLog(const DiagnosticLogEntry& entry) override { diagnostics.insert(diagnostics.begin(), entry); }
    void appendETACalibrationSample(const ETACalibrationSample& sample) override { samples.insert(samples.begin(), sample); }
    // Clears write straight to the vectors and add nothing to logSaves or any other counter.
    void clearActivityLogs() override { logs.clear(); }
    void clearDiagnosticLogs() override { diagnostics.clear(); }
    void clearETACalibrationSamples() override { samples.clear(); }

    std::vector<ScanSource> sources;
    std::vector<ScanRunLog> logs;
    std::vector<DiagnosticLogEntry> diagnostics;
    std::vector<ETACalibrationSample> samples;
    int sourceSaves = 0;
    int logLoads = 0;
    int logSaves = 0;
};

}  // namespace dorvane::test
