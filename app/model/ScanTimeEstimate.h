#pragma once
// How long the next scan is likely to take, why, and what would shorten it.
// A fixed score over the included sources gives the level and a heuristic
// label; once enough similar completed scans are stored, the label comes from
// the median duration of those scans instead. Plain C++, no file access: the
// home folders are passed in.
#include <optional>
#include <string>
#include <vector>

#include "LogRecords.h"
#include "ScanOptions.h"
#include "ScanSource.h"

namespace dorvane {

enum class ScanTimeRiskLevel { normal, long_, veryLong, extreme };

struct ScanTimeRiskAssessment {
    ScanTimeRiskLevel level = ScanTimeRiskLevel::normal;
    std::string estimateLabel;
    std::string estimateNote;
    int score = 0;                          // never below 0
    std::vector<std::string> factors;       // distinct, sorted by bytes
    std::vector<std::string> alternatives;  // at most three, in a fixed order

    friend bool operator==(const ScanTimeRiskAssessment&, const ScanTimeRiskAssessment&) = default;
};

enum class ETAEstimateConfidence { early, calibrated, established };

struct ETAPrediction {
    std::string label;
    ETAEstimateConfidence confidence = ETAEstimateConfidence::early;
    int sampleCount = 0;

    friend bool operator==(const ETAPrediction&, const ETAPrediction&) = default;
};

// What the estimate reads besides the sources and the samples.
struct ScanTimeEstimateContext {
    // Both forms of the user's home folder count as "the home folder": the
    // process's $HOME and the password entry's home directory.
    std::vector<std::string> homeDirectories;
    bool recursive = true;
    ScanMode scanMode = ScanMode::fast;
    bool preventSleep = true;
};

// $HOME (when set and not empty) and the password entry's directory.
std::vector<std::string> currentHomeDirectories();

// `roots` are the included ready-or-stale states in order; `samples` the
// stored calibration samples (newest first).
ScanTimeRiskAssessment assessScanTimeRisk(const std::vector<SourceAuthorizationState>& roots,
                                          const std::vector<ETACalibrationSample>& samples,
                                          const ScanTimeEstimateContext& context);

// foldersOnly for no volume (or no state), volumesOnly for volumes only, else mixed.
ETASourceScope etaSourceScope(const std::vector<SourceAuthorizationState>& states);
std::optional<ETAPrediction> calibratedPrediction(const std::vector<ETACalibrationSample>& samples,
                                                  ETASourceScope scope, ScanMode mode, bool recursive,
                                                  ETAFileCountBucket bucket);
std::optional<double> median(std::vector<double> values);
// Below 60 s (also negative or NaN) "Often under 1 minute", ... from 10,800 s
// "Likely over 3 hours".
std::string estimateLabel(double seconds);
std::string calibrationNote(ETAEstimateConfidence confidence, int sampleCount);

}  // namespace dorvane
