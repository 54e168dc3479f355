/*
 * Estimates how long a scan of the chosen sources may take and suggests ways to shorten it.
 * assessScanTimeRisk scores each source by kind, path and name, adds points for several sources,
 * takes some off for a top-level-only scan, then maps the score to a risk level and an expected
 * file-count bucket. When at least three similar past scans exist, their median duration labels
 * the estimate; otherwise the label comes from the score alone. Every helper is a free function
 * with no shared state.
 */
#include "ScanTimeEstimate.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "VolumePaths.h"

namespace dorvane {

namespace {

// Path components with the leading slash counted as one: "/" 1, "/home/ann" 3.
std::size_t componentCount(const std::string& path) {
    // Example: "/home/ann" counts 1 for the leading slash, then "home" and "ann", giving 3;
    // repeated slashes add nothing, and "" gives 0.
    std::size_t count = path.starts_with('/') ? 1 : 0;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        if (i == path.size()) break;
        ++count;
        while (i < path.size() && path[i] != '/') ++i;
    }
    return count;
}

std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

ScanTimeRiskLevel levelForScore(int score) {
    // Bands: 0 to 4 normal, 5 to 8 long, 9 to 12 very long, 13 and above extreme.
    if (score <= 4) return ScanTimeRiskLevel::normal;
    if (score <= 8) return ScanTimeRiskLevel::long_;
    if (score <= 12) return ScanTimeRiskLevel::veryLong;
    return ScanTimeRiskLevel::extreme;
}

std::string heuristicLabel(bool risky, std::size_t n, int score, ScanTimeRiskLevel level) {
    // The two shortest labels need nothing flagged: one source scoring 0 or 1, or up to two
    // sources scoring at most 3.
    if (!risky && n == 1 && score < 2) return "Often under 1 minute";
    if (!risky && n <= 2 && score < 4) return "Often under 5 minutes";
    switch (level) {
        case ScanTimeRiskLevel::normal: return "Usually under 20 minutes";
        case ScanTimeRiskLevel::long_: return "Roughly 20 to 60 minutes";
        case ScanTimeRiskLevel::veryLong: return "Roughly 1 to 3 hours";
        case ScanTimeRiskLevel::extreme: return "Likely over 3 hours";
    }
    return "Usually under 20 minutes";
}

ETAFileCountBucket expectedBucket(bool recursive, bool risky, std::size_t n, int score) {
    // A top-level-only scan is tiny for a single unflagged source and small otherwise.
    if (!recursive) return (n > 1 || risky) ? ETAFileCountBucket::small : ETAFileCountBucket::tiny;
    if (risky) return score < 12 ? ETAFileCountBucket::large : ETAFileCountBucket::huge;
    if (n >= 3) return score < 9 ? ETAFileCountBucket::medium : ETAFileCountBucket::large;
    if (score < 2) return ETAFileCountBucket::tiny;
    if (score < 5) return ETAFileCountBucket::small;
    if (score < 9) return ETAFileCountBucket::medium;
    if (score < 12) return ETAFileCountBucket::large;
    return ETAFileCountBucket::huge;
}

}  // namespace

std::vector<std::string> currentHomeDirectories() {
    std::vector<std::string> homes;
    // Both the HOME variable and the account's password entry are collected, so either form of the
    // home path matches; an unset or empty HOME adds nothing.
    if (const char* home = std::getenv("HOME"); home && *home) homes.emplace_back(home);
    // The password entry's home, looked up without the static buffer of getpwuid.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it reports no limit, so a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        homes.emplace_back(found->pw_dir);
    return homes;
}

ScanTimeRiskAssessment assessScanTimeRisk(const std::vector<SourceAuthorizationState>& roots,
                                          const std::vector<ETACalibrationSample>& samples,
                                          const ScanTimeEstimateContext& context) {
    ScanTimeRiskAssessment result;
    if (roots.empty()) {
        // With no sources, only the label and note are set; the rest stays as default-constructed.
        result.estimateLabel = "\u2014";
        result.estimateNote = "Add at least one source to estimate scan duration.";
        return result;
    }

    const std::size_t n = roots.size();
    int score = 0;
    std::set<std::string> factors;
    bool volume = false;
    bool diskRoot = false;
    bool flagged = false;
    for (const auto& state : roots) {
        const ScanSource& source = state.source;
        // A resolved URL wins over the last stored path; with neither, the path is empty, which
        // the home rule skips explicitly.
        const std::string path = state.url ? state.url->path() : source.lastResolvedPath.value_or(std::string());
        if (source.kind == ScanSourceKind::volume) {
            // Worked example: a recursive scan of one volume source at "/" scores 3 + 5 = 8,
            // giving level long and bucket large, and labelled "Roughly 20 to 60 minutes" when no
            // calibration applies.
            score += 3;
            volume = true;
        } else {
            score += 1;
        }
        const bool isHome = std::find(context.homeDirectories.begin(), context.homeDirectories.end(), path) !=
                            context.homeDirectories.end();
        // The path rules are exclusive: each source earns at most one of the disk-root,
        // external-volume, home and broad-folder points.
        if (path == "/") {
            score += 5;
            factors.insert("Includes your main disk root (/)");
            diskRoot = true;
            flagged = true;
        } else if (isExternalVolumePath(path)) {
            score += 2;
            factors.insert("Includes external volume '" + source.displayName + "'");
            flagged = true;
        } else if (!path.empty() && isHome) {
            score += 2;
            factors.insert("Includes your entire home folder");
            flagged = true;
        } else if (path.starts_with("/home/") && componentCount(path) < 4) {
            score += 2;
            factors.insert("Includes a broad user-level folder");
            flagged = true;
        }
        const std::string name = lowercased(source.displayName);
        // The name test runs on the lowercased display name, so case does not matter, and its
        // points add to any path points.
        if (name.find("backup") != std::string::npos || name.find("time machine") != std::string::npos) {
            score += 2;
            factors.insert("Source appears to be backup-related");
            flagged = true;
        }
    }
    if (n > 1) {
        // Each extra source adds one point, up to three: five sources add 3.
        score += static_cast<int>(std::min<std::size_t>(n - 1, 3));
        factors.insert("Scanning " + std::to_string(n) + " sources at once");
    }
    if (!context.recursive) {
        // A top-level-only scan takes 3 points off, never going below zero.
        score = std::max(score - 3, 0);
        factors.insert("Top-level only scan selected");
    }

    const ScanTimeRiskLevel level = levelForScore(score);
    const bool risky = volume || diskRoot || flagged;
    const ETAFileCountBucket bucket = expectedBucket(context.recursive, risky, n, score);
    if (const auto prediction =
            calibratedPrediction(samples, etaSourceScope(roots), context.scanMode, context.recursive, bucket)) {
        result.estimateLabel = prediction->label;
        result.estimateNote = calibrationNote(prediction->confidence, prediction->sampleCount);
    } else {
        result.estimateLabel = heuristicLabel(risky, n, score, level);
        result.estimateNote =
            "Estimate is heuristic based on selected source scope and scan mode. It improves after a few completed "
            "scans.";
    }

    std::vector<std::string> alternatives;
    if (volume || diskRoot)
        alternatives.emplace_back("Limit this run to high-impact folders first (Desktop, Downloads, Documents, Pictures).");
    if (n > 1) alternatives.emplace_back("Scan one source first, then add more sources in follow-up runs.");
    if (level != ScanTimeRiskLevel::normal && context.recursive)
        alternatives.emplace_back("Turn off recursive scan to check top-level files first.");
    // With sleep prevention on, the exclusion hint appears only for a non-normal scan that got no
    // other suggestion; with it off, the sleep hint is always added.
    if (context.preventSleep) {
        if (level != ScanTimeRiskLevel::normal && alternatives.empty())
            alternatives.emplace_back("Exclude large or rarely changing sources from this run, then scan them later.");
    } else {
        alternatives.emplace_back("Turn on 'Prevent sleep while scanning' for long runs.");
    }
    // Suggestions are added in priority order, so trimming keeps the first three.
    if (alternatives.size() > 3) alternatives.resize(3);

    result.level = level;
    result.score = score;
    // The set has already dropped repeated factors and sorted them in string order, so two backup
    // sources yield one line.
    result.factors.assign(factors.begin(), factors.end());
    result.alternatives = std::move(alternatives);
    return result;
}

ETASourceScope etaSourceScope(const std::vector<SourceAuthorizationState>& states) {
    std::vector<ScanSourceKind> kinds;
    kinds.reserve(states.size());
    for (const auto& state : states) kinds.push_back(state.source.kind);
    return sourceScope(kinds);
}

std::optional<ETAPrediction> calibratedPrediction(const std::vector<ETACalibrationSample>& samples,
                                                  ETASourceScope scope, ScanMode mode, bool recursive,
                                                  ETAFileCountBucket bucket) {
    // Fewer similar scans than this say too little.
    constexpr std::size_t kMinimumSamples = 3;
    std::vector<const ETACalibrationSample*> similar;
    for (const auto& sample : samples)
        if (sample.sourceScope == scope && sample.scanMode == mode && sample.recursive == recursive)
            similar.push_back(&sample);
    if (similar.size() < kMinimumSamples) return std::nullopt;

    std::vector<const ETACalibrationSample*> inBucket;
    for (const auto* sample : similar)
        if (fileCountBucket(sample->fileCount) == bucket) inBucket.push_back(sample);
    // Samples in the matching file-count bucket are preferred, but only when there are at least
    // three of them; otherwise all similar samples are used.
    const auto& chosen = inBucket.size() >= kMinimumSamples ? inBucket : similar;

    std::vector<double> durations;
    for (const auto* sample : chosen)
        if (sample->durationSeconds > 0) durations.push_back(sample->durationSeconds);
    const auto middle = median(durations);
    // If every chosen duration was zero or negative, there is no median and no prediction.
    if (!middle) return std::nullopt;

    const int count = static_cast<int>(chosen.size());
    ETAPrediction prediction;
    prediction.label = estimateLabel(*middle);
    prediction.sampleCount = count;
    // Confidence tiers: 3 or 4 samples early, 5 to 7 calibrated, 8 or more established.
    prediction.confidence = count >= 8   ? ETAEstimateConfidence::established
                            : count >= 5 ? ETAEstimateConfidence::calibrated
                                         : ETAEstimateConfidence::early;
    return prediction;
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    // An even count averages the two middle values: {10, 20, 40, 50} gives 30.
    return (values[mid - 1] + values[mid]) / 2;
}

std::string estimateLabel(double seconds) {
    // NaN fails every comparison, so it is tested explicitly to land in the shortest band.
    if (std::isnan(seconds) || seconds < 60) return "Often under 1 minute";
    if (seconds < 300) return "Often under 5 minutes";
    if (seconds < 1200) return "Usually under 20 minutes";
    if (seconds < 3600) return "Roughly 20 to 60 minutes";
    if (seconds < 10800) return "Roughly 1 to 3 hours";
    return "Likely over 3 hours";
}

std::string calibrationNote(ETAEstimateConfidence confidence, int sampleCount) {
    const std::string k = std::to_string(sampleCount);
    switch (confidence) {
        case ETAEstimateConfidence::early:
            return "Early calibration (" + k + " similar completed scans); estimate may still shift.";
        case ETAEstimateConfidence::calibrated: return "Calibrated from " + k + " recent similar completed scans.";
        case ETAEstimateConfidence::established:
            return "Based on " + k + " recent similar completed scans on this computer.";
    }
    return {};
}

}  // namespace dorvane
