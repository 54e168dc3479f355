// The shape of the store: one File object per settings file, shared by every
// SettingsStore opened on it. It holds the values (with their decoded forms)
// under one mutex, counts changes, and owns a writer thread that wakes on a
// change, lets a burst settle for kCoalesceDelay, takes a snapshot of the
// values and writes it; sync() writes a snapshot on the caller's thread. Only
// one snapshot is written at a time (fileMutex), and a snapshot never older
// than the file's is written.
#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaObject>
#include <QStandardPaths>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "RegularFile.h"

namespace dorvane {

namespace {

// File form: one JSON object; each key maps to {"type": T, "value": V} with T
// one of "bool", "int", "double", "string", "data" (V Base64 text).
constexpr auto kTypeField = "type";
constexpr auto kValueField = "value";
// How long the writer lets a burst of changes settle before it writes: long
// enough to fold a scan's many log appends into one write, short enough that
// a change is on disk well within a second.
constexpr auto kCoalesceDelay = std::chrono::milliseconds(200);

void warn(const QString& message) {
    std::fprintf(stderr, "dorvane-files: %s\n", qUtf8Printable(message));
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

bool sameValue(const QVariant& a, const QVariant& b) {
    return a.isValid() == b.isValid() && a.typeId() == b.typeId() && a == b;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`: a
// reader sees the old file or the new one, never a part. A link at `path` is
// written through to its target. Empty on success, else the reason.
QString replaceFile(const QString& path, const QByteArray& bytes) {
    std::string target = QFile::encodeName(path).toStdString();
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    if (!folder.empty() && !QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder))))
        return QStringLiteral("could not create the folder %1").arg(QFile::decodeName(QByteArray::fromStdString(folder)));
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600: settings are private
    if (fd < 0) return errorText(errno);
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno != EINTR) error = errno;
        if (written > 0) {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary.c_str());
    return errorText(error);
}

}  // namespace

struct SettingsStore::File {
    struct Entry {
        QVariant value;                      // invalid while `encode` still has to make it
        std::function<QByteArray()> encode;  // set by writeLater() until the data is made
        std::shared_ptr<const void> decoded;  // see decodedValue(); dropped on every change
        const std::type_info* decodedType = nullptr;
        quint64 revision = 0;  // `generation` when the value last changed
    };

    explicit File(QString filePath) : path(std::move(filePath)) {
        load();
        writer = std::thread([this] { writeLoop(); });
    }

    ~File() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        writer.join();
        writeSnapshot();  // what the writer had not reached yet
    }

    // The file as it is on disk; an unusable file leaves the store empty.
    void load() {
        const std::string name = QFile::encodeName(path).toStdString();
        const RegularFileRead read = readRegularFile(name, kMaxFileBytes);
        if (!read) {
            if (read.failure == RegularFileRead::Failure::system && read.code == ENOENT) return;
            loadFailed = true;
            warn(QStringLiteral("settings file %1 is unreadable (%2); the next change replaces it")
                     .arg(path, QString::fromStdString(read.description(kMaxFileBytes))));
            return;
        }
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())),
                                    &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // The next write replaces the file; keep the damaged bytes for inspection.
            loadFailed = true;
            replaceFile(path + ".damaged", QByteArray::fromStdString(read.bytes));
            warn(QStringLiteral("settings file %1 is unreadable; a copy was kept as %1.damaged").arg(path));
            return;
        }
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (auto value = decodeValue(it.value()))
                values.insert(it.key(), Entry{*value, {}, {}, nullptr, 0});
            else
                warn(QStringLiteral("ignored an unreadable value for \"%1\" in %2").arg(it.key(), path));
        }
    }

    void writeLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation > attemptedGeneration; });
            if (stopping) return;
            wake.wait_for(lock, kCoalesceDelay, [&] { return stopping; });
            if (stopping) return;  // the destructor writes what is left
            lock.unlock();
            writeSnapshot();
            lock.lock();
        }
    }

    // Writes the newest values unless the file already holds them. Any
    // thread; one write at a time. True when the file holds every change
    // made before the call.
    bool writeSnapshot() {
        std::lock_guard fileLock(fileMutex);
        QMap<QString, Entry> snapshotValues;
        quint64 snapshot;
        {
            std::lock_guard lock(mutex);
            snapshot = generation;
            if (snapshot == writtenGeneration) return true;
            attemptedGeneration = snapshot;
            snapshotValues = values;  // shares the values' data; the work is done outside the lock
        }
        // Only read while shared (a change meanwhile makes the owner copy
        // first), and let go under the lock: a later in-place change of the
        // values is then ordered after these reads.
        QJsonObject root;
        std::vector<std::tuple<QString, quint64, QVariant>> made;
        for (auto it = snapshotValues.cbegin(); it != snapshotValues.cend(); ++it) {
            QVariant value = it->value;
            if (it->encode) {
                value = QVariant(it->encode());
                made.emplace_back(it.key(), it->revision, value);
            }
            root.insert(it.key(), encodeValue(value));
        }
        {
            std::lock_guard lock(mutex);
            snapshotValues = QMap<QString, Entry>();
            for (const auto& [key, revision, value] : made) keepMade(key, revision, value);
        }
        const QString failure = replaceFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
        std::vector<SettingsStore*> listeners;
        {
            std::lock_guard lock(mutex);
            if (failure.isEmpty()) {
                writtenGeneration = std::max(writtenGeneration, snapshot);
                loadFailed = false;
                lastFailure.clear();
                return true;
            }
            if (failure == lastFailure) return false;  // reported already
            lastFailure = failure;
            for (SettingsStore* store : stores) {
                const QString reason = QStringLiteral("could not write %1: %2").arg(path, failure);
                QMetaObject::invokeMethod(store, [store, reason] { emit store->writeFailed(reason); },
                                          Qt::QueuedConnection);
            }
        }
        warn(QStringLiteral("could not write settings file %1: %2").arg(path, failure));
        return false;
    }

    // Data made by an entry's encoder is kept, unless the key changed
    // meanwhile. Called with `mutex` held.
    void keepMade(const QString& key, quint64 revision, const QVariant& made) {
        const auto it = values.find(key);
        if (it == values.end() || it->revision != revision || !it->encode) return;
        it->value = made;
        it->encode = {};
    }

    // The File of `filePath`, shared with every other store open on it.
    static std::shared_ptr<File> open(const QString& filePath) {
        static std::mutex registryMutex;
        static std::map<QString, std::weak_ptr<File>> registry;
        const QString key = QFileInfo(filePath).absoluteFilePath();
        std::lock_guard lock(registryMutex);
        if (auto existing = registry[key].lock()) return existing;
        auto file = std::make_shared<File>(filePath);
        registry[key] = file;
        return file;
    }

    const QString path;
    std::mutex mutex;
    std::condition_variable wake;
    QMap<QString, Entry> values;           // guarded by mutex
    quint64 generation = 0;                // guarded by mutex: changes made so far
    quint64 attemptedGeneration = 0;       // guarded by mutex: the newest snapshot a write was tried with
    quint64 writtenGeneration = 0;         // guarded by mutex: the newest snapshot in the file
    bool loadFailed = false;               // guarded by mutex: unreadable and not written since
    QString lastFailure;                   // guarded by mutex: of the last write, empty after a success
    bool stopping = false;                 // guarded by mutex
    std::vector<SettingsStore*> stores;    // guarded by mutex: told when a write fails
    std::mutex fileMutex;                  // one write of the file at a time
    std::thread writer;                    // last: started once everything else is ready
};

SettingsStore::SettingsStore(QString filePath, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)), file_(File::open(filePath_)) {
    if (!parent && QCoreApplication::instance()) moveToThread(QCoreApplication::instance()->thread());
    std::lock_guard lock(file_->mutex);
    file_->stores.push_back(this);
}

SettingsStore::~SettingsStore() {
    std::lock_guard lock(file_->mutex);
    std::erase(file_->stores, this);
}

SettingsStore& SettingsStore::standard() {
    static SettingsStore* const store = [] {
        auto* created = new SettingsStore(standardFilePath());
        // Never destroyed (it may be used until the very end), so its last
        // changes are written here.
        std::atexit([] { standard().sync(); });
        return created;
    }();
    return *store;
}

QString SettingsStore::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/dorvane-files/settings.json");
}

bool SettingsStore::contains(const QString& key) const {
    std::lock_guard lock(file_->mutex);
    return file_->values.contains(key);
}

QVariant SettingsStore::value(const QString& key) const {
    std::function<QByteArray()> encode;
    quint64 revision = 0;
    {
        std::lock_guard lock(file_->mutex);
        const auto it = file_->values.constFind(key);
        if (it == file_->values.cend()) return {};
        if (!it->encode) return it->value;
        encode = it->encode;
        revision = it->revision;
    }
    // Data stored by writeLater() and not written yet: made here, once.
    const QVariant made(encode());
    std::lock_guard lock(file_->mutex);
    file_->keepMade(key, revision, made);
    return made;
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
        std::lock_guard lock(file_->mutex);
        auto& values = file_->values;
        const auto it = values.find(key);
        // Data not made yet counts as different: making it here would cost
        // the caller what writeLater() saved.
        const bool pending = it != values.end() && it->encode;
        if (!pending && sameValue(it == values.end() ? QVariant() : it->value, value)) return;
        ++file_->generation;
        if (value.isValid())
            values.insert(key, File::Entry{value, {}, {}, nullptr, file_->generation});
        else
            values.erase(it);
    }
    file_->wake.notify_one();
    QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}

void SettingsStore::writeLater(const QString& key, std::shared_ptr<const void> decoded, const std::type_info& type,
                               std::function<QByteArray()> encode, bool (*equal)(const void*, const void*)) {
    {
        std::lock_guard lock(file_->mutex);
        auto& values = file_->values;
        const auto it = values.find(key);
        if (it != values.end() && it->decoded && *it->decodedType == type && equal(it->decoded.get(), decoded.get()))
            return;
        ++file_->generation;
        values.insert(key, File::Entry{QVariant(), std::move(encode), std::move(decoded), &type, file_->generation});
    }
    file_->wake.notify_one();
    QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}

std::shared_ptr<const void> SettingsStore::decodedValue(
    const QString& key, const std::type_info& type,
    const std::function<std::shared_ptr<const void>(const QVariant&)>& decode) const {
    QVariant stored;
    quint64 revision = 0;
    {
        std::lock_guard lock(file_->mutex);
        const auto it = file_->values.constFind(key);
        if (it != file_->values.cend()) {
            if (it->decoded && *it->decodedType == type) return it->decoded;
            stored = it->value;
            revision = it->revision;
        }
    }
    std::shared_ptr<const void> result = decode(stored);
    std::lock_guard lock(file_->mutex);
    const auto it = file_->values.find(key);
    // Kept only when the key has not changed meanwhile.
    if (it != file_->values.end() && it->revision == revision) {
        it->decoded = result;
        it->decodedType = &type;
    }
    return result;
}

bool SettingsStore::sync() {
    const bool written = file_->writeSnapshot();
    std::lock_guard lock(file_->mutex);
    return written && !file_->loadFailed;
}

}  // namespace dorvane
