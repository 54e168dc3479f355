#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace dorvane {

namespace {

// File form: one JSON object; each key maps to {"type": T, "value": V} with T
// one of "bool", "int", "double", "string", "data" (V Base64 text).
constexpr auto kTypeField = "type";
constexpr auto kValueField = "value";

void warn(const QString& message) {
    std::fprintf(stderr, "dorvane-files: %s\n", qUtf8Printable(message));
}

QJsonObject encodeValue(const QVariant& value) {
    QJsonObject entry;
    switch (value.typeId()) {
        case QMetaType::Bool:
            entry[kTypeField] = "bool";
            entry[kValueField] = value.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            entry[kTypeField] = "int";
            entry[kValueField] = value.toLongLong();
            break;
        case QMetaType::Double:
            entry[kTypeField] = "double";
            entry[kValueField] = value.toDouble();
            break;
        case QMetaType::QByteArray:
            entry[kTypeField] = "data";
            entry[kValueField] = QString::fromLatin1(value.toByteArray().toBase64());
            break;
        default:
            entry[kTypeField] = "string";
            entry[kValueField] = value.toString();
            break;
    }
    return entry;
}

// No value for an entry of an unknown type or whose value does not fit it.
std::optional<QVariant> decodeValue(const QJsonValue& json) {
    const QJsonObject entry = json.toObject();
    const QString type = entry.value(kTypeField).toString();
    const QJsonValue value = entry.value(kValueField);
    if (type == "bool" && value.isBool()) return QVariant(value.toBool());
    if (type == "int" && value.isDouble()) {
        const double d = value.toDouble();
        const qint64 i = value.toInteger();
        // toInteger() is exact for integers written by encodeValue; a fraction
        // or an out-of-range number does not round-trip and is refused.
        if (static_cast<double>(i) == d) return QVariant(i);
        return std::nullopt;
    }
    if (type == "double" && value.isDouble()) return QVariant(value.toDouble());
    if (type == "string" && value.isString()) return QVariant(value.toString());
    if (type == "data" && value.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) return QVariant(*decoded);
    }
    return std::nullopt;
}

bool readTypedJson(QIODevice& device, QSettings::SettingsMap& map) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    auto* file = qobject_cast<QFile*>(&device);
    const QString name = file ? file->fileName() : QString();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // The next write replaces the file; keep the damaged one for inspection.
        if (file) {
            const QString copy = name + ".damaged";
            QFile::remove(copy);
            QFile::copy(name, copy);
        }
        warn(QStringLiteral("settings file %1 is unreadable; a copy was kept as %1.damaged").arg(name));
        return false;
    }
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (auto value = decodeValue(it.value()))
            map.insert(it.key(), *value);
        else
            warn(QStringLiteral("ignored an unreadable value for \"%1\" in %2").arg(it.key(), name));
    }
    return true;
}

bool writeTypedJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject root;
    for (auto it = map.begin(); it != map.end(); ++it) root.insert(it.key(), encodeValue(it.value()));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format typedJsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readTypedJson, writeTypedJson, Qt::CaseSensitive);
    return format;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    return a.isValid() == b.isValid() && a.typeId() == b.typeId() && a == b;
}

}  // namespace

SettingsStore::SettingsStore(QString filePath, QObject* parent)
    : QObject(parent),
      filePath_(std::move(filePath)),
      anchor_(std::make_unique<QSettings>(filePath_, typedJsonFormat())) {
    if (!parent && QCoreApplication::instance()) moveToThread(QCoreApplication::instance()->thread());
}

SettingsStore::~SettingsStore() = default;

SettingsStore& SettingsStore::standard() {
    static SettingsStore* const store = new SettingsStore(standardFilePath());
    return *store;
}

QString SettingsStore::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/dorvane-files/settings.json");
}

// Each operation opens its own QSettings: instances are reentrant and share
// the parsed file, while one instance must not be used from two threads. The
// anchor keeps that shared state alive between operations, so a change whose
// write failed stays in memory and is written by the next successful sync.
bool SettingsStore::contains(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return QSettings(filePath_, typedJsonFormat()).contains(key);
}

QVariant SettingsStore::value(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return QSettings(filePath_, typedJsonFormat()).value(key);
}

bool SettingsStore::boolValue(const QString& key, bool fallback) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
        case QMetaType::UnknownType: return fallback;
        case QMetaType::Bool: return stored.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong: return stored.toLongLong() != 0;
        case QMetaType::Double: return stored.toDouble() != 0;
        case QMetaType::QString: {
            const QString text = stored.toString().trimmed();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                return true;
            bool ok = false;
            const qint64 number = text.toLongLong(&ok);
            return ok && number != 0;
        }
        default: return false;
    }
}

qint64 SettingsStore::intValue(const QString& key, qint64 fallback) const {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
        case QMetaType::UnknownType: return fallback;
        case QMetaType::Bool: return stored.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong: return stored.toLongLong();
        case QMetaType::Double: {
            const double d = std::trunc(stored.toDouble());
            // 2^63 as a double; the range check also refuses NaN.
            return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<qint64>(d) : 0;
        }
        case QMetaType::QString: {
            bool ok = false;
            const qint64 number = stored.toString().trimmed().toLongLong(&ok);
            return ok ? number : 0;
        }
        default: return 0;
    }
}

QString SettingsStore::stringValue(const QString& key, const QString& fallback) const {
    const QVariant stored = value(key);
    if (!stored.isValid() || stored.typeId() == QMetaType::QByteArray) return fallback;
    return stored.toString();
}

std::optional<QByteArray> SettingsStore::dataValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    return stored.toByteArray();
}

void SettingsStore::setBool(const QString& key, bool value) { write(key, QVariant(value)); }
void SettingsStore::setInt(const QString& key, qint64 value) { write(key, QVariant(value)); }
void SettingsStore::setString(const QString& key, const QString& value) { write(key, QVariant(value)); }
void SettingsStore::setData(const QString& key, const QByteArray& value) { write(key, QVariant(value)); }

void SettingsStore::setDouble(const QString& key, double value) {
    if (std::isfinite(value)) write(key, QVariant(value));
}

void SettingsStore::remove(const QString& key) { write(key, QVariant()); }

void SettingsStore::write(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&mutex_);
        QSettings settings(filePath_, typedJsonFormat());
        if (sameValue(settings.value(key), value)) return;
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        flush(settings);
    }
    QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}

bool SettingsStore::sync() {
    QMutexLocker lock(&mutex_);
    QSettings settings(filePath_, typedJsonFormat());
    return flush(settings);
}

bool SettingsStore::flush(QSettings& settings) const {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace dorvane
