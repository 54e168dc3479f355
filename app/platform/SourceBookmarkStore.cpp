#include "SourceBookmarkStore.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "SettingsEnumerations.h"
#include "SettingsKeys.h"

namespace dorvane {

namespace {

// Where and how one collection is stored.
template <class T>
struct Stored {
    const char* key;
    std::optional<T> (*fromJson)(const nlohmann::json&);
};

// A collection that is pruned on every load and save.
template <class T>
struct Pruned : Stored<T> {
    Date T::*sortDate;
    Date T::*ageDate;
    std::size_t maxLength;
    std::optional<int> (SourceBookmarkStore::*ageLimit)() const;
};

}  // namespace

struct SourceBookmarkStore::Records {
    static inline const Stored<ScanSource> sources{SettingsKey::scanSources, scanSourceFromJson};
    static inline const Pruned<ScanRunLog> activityLogs{
        {SettingsKey::scanLogs, scanRunLogFromJson}, &ScanRunLog::startedAt, &ScanRunLog::endedAt, 200,
        &SourceBookmarkStore::activityLogAgeLimit};
    static inline const Pruned<DiagnosticLogEntry> diagnosticLogs{
        {SettingsKey::diagnosticLogs, diagnosticLogEntryFromJson}, &DiagnosticLogEntry::timestamp,
        &DiagnosticLogEntry::timestamp, 2000, &SourceBookmarkStore::diagnosticLogAgeLimit};
    static inline const Pruned<ETACalibrationSample> samples{
        {SettingsKey::etaCalibrationSamples, etaCalibrationSampleFromJson}, &ETACalibrationSample::capturedAt,
        &ETACalibrationSample::capturedAt, 400, &SourceBookmarkStore::etaCalibrationSampleAgeLimit};

    // Newest first by the sort date (stable: equal dates keep their order),
    // then everything dated before the cutoff dropped, then cut to length.
    template <class T>
    static std::vector<T> pruned(const SourceBookmarkStore& store, std::vector<T> list, const Pruned<T>& c) {
        std::stable_sort(list.begin(), list.end(),
                         [&](const T& a, const T& b) { return a.*c.sortDate > b.*c.sortDate; });
        if (const auto days = (store.*c.ageLimit)()) {
            const Date earliest = store.cutoff(*days);
            std::erase_if(list, [&](const T& entry) { return entry.*c.ageDate < earliest; });
        }
        if (list.size() > c.maxLength) list.resize(c.maxLength);
        return list;
    }

    // Element by element: an unreadable element is left out and the others
    // kept, so one damaged entry never costs the whole list at the next save.
    // The decoded list stays with the stored value until the key changes.
    template <class T>
    static std::vector<T> decode(const SourceBookmarkStore& store, const Stored<T>& c) {
        const auto list = store.defaults_.decoded<std::vector<T>>(c.key, [&c](const QVariant& value) {
            std::vector<T> decoded;
            if (value.typeId() != QMetaType::QByteArray) return decoded;
            const QByteArray data = value.toByteArray();
            const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
            if (!json.is_array()) return decoded;
            decoded.reserve(json.size());
            for (const auto& element : json)
                if (auto entry = c.fromJson(element)) decoded.push_back(std::move(*entry));
            return decoded;
        });
        return *list;
    }

    // The list is kept as the key's decoded value; its JSON is made later,
    // off the caller's thread.
    template <class T>
    static void encode(SourceBookmarkStore& store, std::vector<T> list, const Stored<T>& c) {
        store.defaults_.setEncodedLater<std::vector<T>>(
            c.key, std::make_shared<const std::vector<T>>(std::move(list)), [](const std::vector<T>& stored) {
                auto array = nlohmann::json::array();
                for (const auto& element : stored) array.push_back(toJson(element));
                const std::string text = dumpCompact(array);
                return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
            });
    }

    template <class T>
    static void save(SourceBookmarkStore& store, std::vector<T> list, const Pruned<T>& c) {
        encode(store, pruned(store, std::move(list), c), c);
    }

    // Written back only when pruning dropped entries; a mere change of order
    // writes nothing.
    template <class T>
    static std::vector<T> load(SourceBookmarkStore& store, const Pruned<T>& c) {
        std::vector<T> list = decode(store, c);
        const std::size_t stored = list.size();
        list = pruned(store, std::move(list), c);
        if (list.size() < stored) save(store, list, c);
        return list;
    }

    template <class T>
    static void append(SourceBookmarkStore& store, const T& entry, const Pruned<T>& c) {
        std::vector<T> list = load(store, c);
        list.insert(list.begin(), entry);
        save(store, std::move(list), c);
    }
};

SourceBookmarkStore::SourceBookmarkStore(SettingsStore& defaults, Clock now, std::optional<QTimeZone> timeZone)
    : defaults_(defaults), now_(std::move(now)), timeZone_(std::move(timeZone)) {}

std::vector<ScanSource> SourceBookmarkStore::loadSources() { return Records::decode(*this, Records::sources); }
void SourceBookmarkStore::saveSources(const std::vector<ScanSource>& sources) {
    Records::encode(*this, sources, Records::sources);
}

std::vector<ScanRunLog> SourceBookmarkStore::loadActivityLogs() { return Records::load(*this, Records::activityLogs); }
void SourceBookmarkStore::saveActivityLogs(const std::vector<ScanRunLog>& logs) {
    Records::save(*this, logs, Records::activityLogs);
}
void SourceBookmarkStore::appendActivityLog(const ScanRunLog& log) {
    Records::append(*this, log, Records::activityLogs);
}
void SourceBookmarkStore::clearActivityLogs() { remove(SettingsKey::scanLogs); }

std::vector<DiagnosticLogEntry> SourceBookmarkStore::loadDiagnosticLogs() {
    return Records::load(*this, Records::diagnosticLogs);
}
void SourceBookmarkStore::saveDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries) {
    Records::save(*this, entries, Records::diagnosticLogs);
}
void SourceBookmarkStore::appendDiagnosticLog(const DiagnosticLogEntry& entry) {
    Records::append(*this, entry, Records::diagnosticLogs);
}
void SourceBookmarkStore::clearDiagnosticLogs() { remove(SettingsKey::diagnosticLogs); }

void SourceBookmarkStore::logSetAsideSettingsFiles() {
    for (const QString& notice : defaults_.setAsideNotices()) {
        DiagnosticLogEntry entry;
        entry.timestamp = now_();
        entry.level = DiagnosticLogLevel::warning;
        entry.category = "settings";
        entry.message = notice.toStdString();
        appendDiagnosticLog(entry);
    }
}

std::vector<ETACalibrationSample> SourceBookmarkStore::loadETACalibrationSamples() {
    return Records::load(*this, Records::samples);
}
void SourceBookmarkStore::saveETACalibrationSamples(const std::vector<ETACalibrationSample>& samples) {
    Records::save(*this, samples, Records::samples);
}
void SourceBookmarkStore::appendETACalibrationSample(const ETACalibrationSample& sample) {
    Records::append(*this, sample, Records::samples);
}
void SourceBookmarkStore::clearETACalibrationSamples() { remove(SettingsKey::etaCalibrationSamples); }

Date SourceBookmarkStore::cutoff(int days) const {
    constexpr Date kDistantPast{-std::numeric_limits<double>::infinity()};
    const Date now = now_();
    const double unixMilliseconds = std::floor(now.unixSeconds() * 1000);
    // Far outside QDateTime's range (and for NaN) nothing is dropped.
    if (!(std::fabs(unixMilliseconds) < 9e18)) return kDistantPast;
    const auto base = static_cast<qint64>(unixMilliseconds);
    const QDateTime local = timeZone_ ? QDateTime::fromMSecsSinceEpoch(base, *timeZone_)
                                      : QDateTime::fromMSecsSinceEpoch(base, Qt::LocalTime);
    // The same wall-clock time `days` days earlier: a daylight-saving change
    // in between makes the span an hour longer or shorter than days x 24 h.
    const QDateTime back = local.addDays(-days);
    if (!local.isValid() || !back.isValid()) return kDistantPast;
    return now + static_cast<double>(back.toMSecsSinceEpoch() - base) / 1000;
}

// The store's integer reading of the setting: 30, 90 or 180 give that many
// days; 0 ("forever"), an absent key and every other value give no limit.
std::optional<int> SourceBookmarkStore::activityLogAgeLimit() const {
    const auto retention = activityLogRetentionFromRawValue(defaults_.intValue(SettingsKey::activityLogRetentionDays));
    if (!retention || *retention == ActivityLogRetention::forever) return std::nullopt;
    return rawValue(*retention);
}

// The stored value as it is: a whole number equal to 7, 30, 90 or 180 gives
// that many days; anything else (absent, another number, a fraction, a text
// such as "7", a flag, data) gives 30.
std::optional<int> SourceBookmarkStore::diagnosticLogAgeLimit() const {
    constexpr int kDefaultDays = rawValue(DiagnosticLogRetention::days30);
    const QVariant stored = defaults_.value(SettingsKey::diagnosticLogRetentionDays);
    double number = 0;
    switch (stored.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong: number = static_cast<double>(stored.toLongLong()); break;
        case QMetaType::Double: number = stored.toDouble(); break;
        default: return kDefaultDays;
    }
    if (!(std::fabs(number) < 1e6) || number != std::trunc(number)) return kDefaultDays;
    const auto retention = diagnosticLogRetentionFromRawValue(static_cast<long long>(number));
    return retention ? rawValue(*retention) : kDefaultDays;
}

std::optional<int> SourceBookmarkStore::etaCalibrationSampleAgeLimit() const { return 180; }

void SourceBookmarkStore::remove(const char* key) { defaults_.remove(key); }

}  // namespace dorvane
