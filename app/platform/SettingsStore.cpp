// The shape of the store: one File object per settings file, shared by every
// SettingsStore opened on it. It holds the values (with their decoded forms)
// under one mutex, counts changes, and owns a writer thread that wakes on a
// change, lets a burst settle for kCoalesceDelay, takes a snapshot of the
// values and writes it; sync() writes a snapshot on the caller's thread. Only
// one snapshot is written at a time (fileMutex), and a snapshot never older
// than the file's is written. A snapshot writes each record kept in a file of
// its own first, only when it changed since that file was last written and
// only while that file is still the one last read or written here (its
// RecordFileVersion), then the settings file without those records. A
// record file another writer changed is read again instead of written. A
// file kept back at load is skipped by every write.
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
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "RecordFileVersion.h"
#include "RegularFile.h"
#include "ReplaceFile.h"
#include "SettingsKeys.h"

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

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What stands at a path that is no regular file, as a user reads it.
QString kindText(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("something that is not a file");
}

// The same for the path itself (links followed, as the store's reads and
// writes follow them); empty when nothing can be said.
QString kindTextAt(const QString& file) {
    struct stat st {};
    if (::stat(localPath(file).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return kindText(st.st_mode);
}

// settingsFileFaultOf(), with a refusal of access in a folder the user owns
// and has made read-only told as a read-only folder.
SettingsFileFault faultAt(int code, const QString& file) {
    const SettingsFileFault fault = settingsFileFaultOf(code);
    if (fault != SettingsFileFault::access || (code != EACCES && code != EPERM)) return fault;
    struct stat st {};
    const std::string folder = localPath(QFileInfo(file).absolutePath());
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0)
        return SettingsFileFault::readOnly;
    return fault;
}

// Why a file of the store was not written; empty reason: it was.
struct WriteError {
    WriteError() = default;
    explicit WriteError(QString why, SettingsFileFault kind = SettingsFileFault::other, QString what = {})
        : reason(std::move(why)), fault(kind), inTheWay(std::move(what)) {}

    QString reason;
    SettingsFileFault fault = SettingsFileFault::other;
    QString inTheWay;  // for notRegular

    bool failed() const { return !reason.isEmpty(); }
};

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

// The records kept in a file of their own, named after the settings file
// ("settings.json" -> "settings.last-trash-action.json"): they grow with the
// user's files, and would make every write of the settings dear and the file
// too large to read back.
struct RecordFile {
    const char* key;
    const char* suffix;
};
constexpr RecordFile kRecordFiles[] = {{SettingsKey::lastTrashAction, "last-trash-action.json"}};

QString recordFilePathFor(const QString& settingsPath, const char* suffix) {
    const QFileInfo info(settingsPath);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix));
}

// Writes `bytes` as the whole file through replaceFile, with the folder made
// first; a link at the path is written through to its target. A file with
// other names is replaced only when `replaceOtherNames` (a record's file: a
// backup's second link keeps the old record).
WriteError writeWholeFile(const QString& path, const QByteArray& bytes, bool replaceOtherNames = false) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return WriteError(QStringLiteral("could not create the folder %1").arg(folder));
    const std::string_view content(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Settings are private.
    const int error = replaceFile(localPath(path), content, {.mode = 0600, .replaceOtherNames = replaceOtherNames});
    if (error == 0) return {};
    const SettingsFileFault fault = faultAt(error, path);
    return WriteError(QString::fromLocal8Bit(describeReplaceFileError(error)), fault,
                      fault == SettingsFileFault::notRegular ? kindTextAt(path) : QString());
}

// The first of "<path>.damaged", "<path>.damaged.2", ... that is free; none
// after a hundred taken (a file set aside is never replaced).
std::optional<QString> freeDamagedName(const QString& path) {
    const QString base = path + QStringLiteral(".damaged");
    for (int number = 1; number <= 100; ++number) {
        const QString name = number == 1 ? base : base + QLatin1Char('.') + QString::number(number);
        struct stat st {};
        if (::lstat(localPath(name).c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return std::nullopt;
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

    // What the file of a record holds, as last read or written here.
    struct RecordState {
        bool present = false;  // the file exists
        quint64 revision = 0;  // the revision of the entry it holds (kUnknownRevision: none)
        RecordFileVersion version;  // the file as that read or write left it
        bool readAgain = false;  // holds what another writer put there (readRecordAgain())
    };
    static constexpr quint64 kUnknownRevision = std::numeric_limits<quint64>::max();

    File(QString filePath, FileReader fileReader) : path(std::move(filePath)), reader(std::move(fileReader)) {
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

    // The bytes of one file of the store, or none when there is no file. A
    // file that is there and cannot be used is set aside when it is bad in
    // itself (too large, not a regular file) and left alone after any other
    // failure; `ok` is then false.
    std::optional<QByteArray> readOwnFile(const QString& file, std::size_t maxBytes, bool& ok) {
        ok = true;
        const RegularFileRead read = reader(localPath(file), maxBytes);
        if (read) return QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
        const QString reason = QString::fromStdString(read.description(maxBytes));
        ok = false;
        switch (read.failure) {
            case RegularFileRead::Failure::notRegular:
                setAside(file, reason, kindTextAt(file));
                break;
            case RegularFileRead::Failure::tooLarge:
                setAside(file, reason);
                break;
            case RegularFileRead::Failure::system:
                // Nothing there (a missing folder on the way included).
                if (read.code == ENOENT || read.code == ENOTDIR) {
                    ok = true;
                    break;
                }
                // An error of the moment (EIO, ESTALE) or of access (EACCES)
                // says nothing of the content: the file may be whole.
                keepBack(file, reason,
                         QStringLiteral("settings file %1 could not be read (%2); it is left as it is and not written "
                                        "until the program starts again")
                             .arg(file, reason),
                         settingsFileFaultOf(read.code));
                break;
            case RegularFileRead::Failure::none:
                break;
        }
        return std::nullopt;
    }

    // The files as they are on disk; the values of a file that cannot be
    // used are missing from the store.
    void load() {
        bool ok = true;
        if (const auto bytes = readOwnFile(path, kMaxFileBytes, ok)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                ok = false;
                setAside(path, QStringLiteral("it is not a JSON object"));
            } else {
                const QJsonObject root = document.object();
                for (auto it = root.begin(); it != root.end(); ++it) {
                    if (auto value = decodeValue(it.value()))
                        values.insert(it.key(), Entry{*value, {}, {}, nullptr, 0});
                    else
                        warn(QStringLiteral("ignored an unreadable value for \"%1\" in %2").arg(it.key(), path));
                }
            }
        }
        loadFailed = !ok;
        for (const RecordFile& record : kRecordFiles) {
            const QString file = recordFilePathFor(path, record.suffix);
            bool recordOk = true;
            // Taken before the read: a file another writer puts there while
            // it is read then differs from the stamp, and is never written
            // over as if it were the one read.
            const auto stamp = RecordFileVersion::Stamp::of(localPath(file));
            const auto bytes = readOwnFile(file, kMaxRecordFileBytes, recordOk);
            RecordState& state = recordStates[QLatin1String(record.key)];
            // A file left alone holds nothing the store knows of.
            if (keptBack.contains(file)) state = RecordState{true, kUnknownRevision, {}, false};
            if (!bytes) continue;
            // The record's own file is newer than a copy in the settings file.
            values.insert(QLatin1String(record.key), Entry{QVariant(*bytes), {}, {}, nullptr, 0});
            state = RecordState{true, 0, RecordFileVersion(stamp, std::string_view(bytes->constData(), bytes->size())),
                                false};
        }
    }

    // A file that is bad in itself is renamed aside, never replaced; when
    // even that fails it is left alone and never written. `inTheWay` says
    // what stands there when it is no regular file. Called while loading,
    // before the writer starts.
    void setAside(const QString& file, const QString& reason, const QString& inTheWay = {}) {
        const std::optional<QString> aside = freeDamagedName(file);
        if (aside && ::rename(localPath(file).c_str(), localPath(*aside).c_str()) == 0) {
            tell(QStringLiteral("settings file %1 could not be read (%2); it was kept as %3").arg(file, reason, *aside));
            return;
        }
        const int error = aside ? errno : 0;
        const QString why = aside ? errorText(error) : QStringLiteral("every name for it is taken");
        // What is in the way decides what to do; else why it stayed.
        const SettingsFileFault fault = !inTheWay.isEmpty() ? SettingsFileFault::notRegular
                                        : error != 0       ? faultAt(error, file)
                                                           : SettingsFileFault::other;
        keepBack(file, reason,
                 QStringLiteral("settings file %1 could not be read (%2) nor kept aside (%3); it is left as it is "
                                "and not written")
                     .arg(file, reason, why),
                 fault, inTheWay);
    }

    // A file the store leaves where it is and never writes this session.
    void keepBack(const QString& file, const QString& reason, const QString& notice, SettingsFileFault fault,
                  const QString& inTheWay = {}) {
        keptBack.insert(file, notice);
        unread.push_back(UnreadFile{file, reason, fault, inTheWay});
        tell(notice);
    }

    // Said on standard error and kept for setAsideNotices().
    void tell(const QString& notice) {
        std::lock_guard lock(noticesMutex);
        notices.append(notice);
        warn(notice);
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

    // Writes `bytes` as the whole `file` (none: removes it), unless `bytes`
    // would be too large to read back; see writeWholeFile() for
    // `replaceOtherNames`.
    static WriteError writeOwnFile(const QString& file, const std::optional<QByteArray>& bytes,
                                   std::size_t maxBytes, bool replaceOtherNames) {
        if (!bytes) {
            if (::unlink(localPath(file).c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                return WriteError(errorText(error), faultAt(error, file));
            }
            return {};
        }
        if (static_cast<std::size_t>(bytes->size()) > maxBytes)
            return WriteError(
                QStringLiteral("%1 bytes are more than can be read back (%2)").arg(bytes->size()).arg(maxBytes));
        return writeWholeFile(file, *bytes, replaceOtherNames);
    }

    // A record's file is replaced or removed only while it holds what this
    // store last read or wrote there (or is gone): a record another writer
    // put there is never overwritten, and one that cannot be read now is
    // not written either, with the read's own reason. Empty when it may be
    // replaced, else why not; `look` keeps what was found.
    WriteError recordFileConflict(const QString& file, RecordState& state, RecordFileVersion::Look& look) const {
        look = state.version.lookAt(localPath(file), reader, kMaxRecordFileBytes);
        switch (look.kind) {
            case RecordFileVersion::Look::Kind::held:
                return {};
            case RecordFileVersion::Look::Kind::changed:
                return WriteError(QStringLiteral("another program changed it since dorvane files last read or wrote it"),
                                  SettingsFileFault::changedElsewhere);
            case RecordFileVersion::Look::Kind::unreadable:
                break;
        }
        const QString reason = QString::fromStdString(look.read.description(kMaxRecordFileBytes));
        switch (look.read.failure) {
            case RegularFileRead::Failure::notRegular:
                return WriteError(reason, SettingsFileFault::notRegular, kindTextAt(file));
            case RegularFileRead::Failure::system:
                return WriteError(reason, faultAt(look.read.code, file));
            default:
                return WriteError(reason);
        }
    }

    // After another writer changed the file of the record under `key`: the
    // bytes `look` read there become the key's value, and what this store
    // held there is dropped, unless the key changed since `revision` (the
    // snapshot's; none: absent), in which case the next write compares
    // again. Called with `fileMutex` held.
    void readRecordAgain(const QString& key, const QString& file, std::optional<quint64> revision,
                         const RecordFileVersion::Look& look) {
        const std::string& read = look.read.bytes;
        const QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
        {
            std::lock_guard lock(mutex);
            const auto it = values.constFind(key);
            const bool data = it != values.cend() && (it->encode || it->value.typeId() == QMetaType::QByteArray);
            if ((data ? std::optional<quint64>(it->revision) : std::nullopt) != revision) return;
            ++generation;
            values.insert(key, Entry{QVariant(bytes), {}, {}, nullptr, generation});
            recordStates[key] = RecordState{true, generation, RecordFileVersion(look.stamp, read), true};
            for (SettingsStore* store : stores) store->postSignal([store, key] { emit store->changed(key); });
        }
        tell(QStringLiteral("settings file %1 was changed by another program; it was read again").arg(file));
        wake.notify_one();
    }

    // The revision of the data under `key`; none when it holds none. Any
    // thread.
    std::optional<quint64> dataRevision(const QString& key) {
        std::lock_guard lock(mutex);
        const auto it = values.constFind(key);
        if (it != values.cend() && (it->encode || it->value.typeId() == QMetaType::QByteArray)) return it->revision;
        return std::nullopt;
    }

    // Whether the file of the record under `key` holds the data of
    // `revision` (none: no data), written or read by this store: a record
    // another writer put there, even read again, is no record of this
    // store's caller. Any thread.
    bool recordHeld(const QString& key, std::optional<quint64> revision) {
        std::lock_guard fileLock(fileMutex);
        for (const RecordFile& record : kRecordFiles) {
            if (key != QLatin1String(record.key)) continue;
            if (keptBack.contains(recordFilePathFor(path, record.suffix))) return false;
            const auto state = recordStates.constFind(key);
            if (state == recordStates.cend() || state->readAgain) return false;
            return revision ? state->present && state->revision == *revision : !state->present;
        }
        return false;
    }

    // Writes the newest values unless the files already hold them. Any
    // thread; one write at a time. True when the files hold every change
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
        std::vector<std::tuple<QString, quint64, QVariant>> madeValues;
        const auto valueOf = [&madeValues](QMap<QString, Entry>::const_iterator it) {
            if (!it->encode) return it->value;
            for (const auto& [key, revision, value] : madeValues)
                if (key == it.key()) return value;  // made once, though written twice
            QVariant value(it->encode());
            madeValues.emplace_back(it.key(), it->revision, value);
            return value;
        };
        // Only data goes to a record's file; a value of another type under
        // the key stays in the settings file with its type.
        const auto isData = [](const Entry& entry) {
            return entry.encode || entry.value.typeId() == QMetaType::QByteArray;
        };
        const auto recordFileHolds = [&](const QString& key, std::optional<quint64> revision) {
            const auto state = recordStates.constFind(key);
            if (state == recordStates.cend()) return false;
            return revision ? state->present && state->revision == *revision : !state->present;
        };
        // The first file that could not be written, and why; a file kept
        // back is not written either, but was said when the store opened.
        QString failedFile;
        WriteError failure;
        bool keptBackFile = false;
        RecordFileVersion::Look look;  // of the last record file looked at
        const auto tryWrite = [&](const QString& file, const std::optional<QByteArray>& bytes, std::size_t maxBytes,
                                  RecordState* state) {
            if (keptBack.contains(file)) {
                keptBackFile = true;
                return false;
            }
            WriteError error = state ? recordFileConflict(file, *state, look) : WriteError();
            if (!error.failed()) error = writeOwnFile(file, bytes, maxBytes, state != nullptr);
            if (state) {
                // Another program's change is no failure of the record file to
                // be written: it is read again (readRecordAgain), and a later
                // failure of the settings file is the settings file's.
                if (error.failed() && error.fault != SettingsFileFault::changedElsewhere)
                    recordFailure = std::pair(file, error);
                else
                    recordFailure.reset();
            }
            if (!error.failed()) return true;
            if (!failure.failed()) {
                failedFile = file;
                failure = error;
            }
            return false;
        };
        // The records first: one stays in the settings file (as an earlier
        // version kept it) until its own file holds it.
        for (const RecordFile& record : kRecordFiles) {
            const QString key = QLatin1String(record.key);
            const auto it = snapshotValues.constFind(key);
            const std::optional<quint64> revision =
                it == snapshotValues.cend() || !isData(*it) ? std::nullopt : std::optional<quint64>(it->revision);
            if (recordFileHolds(key, revision)) continue;
            std::optional<QByteArray> bytes;
            if (revision) bytes = valueOf(it).toByteArray();
            const QString file = recordFilePathFor(path, record.suffix);
            if (!tryWrite(file, bytes, kMaxRecordFileBytes, &recordStates[key])) {
                if (failedFile == file && failure.fault == SettingsFileFault::changedElsewhere)
                    readRecordAgain(key, file, revision, look);
                continue;
            }
            const RecordFileVersion version =
                bytes ? RecordFileVersion(RecordFileVersion::Stamp::of(localPath(file)),
                                          std::string_view(bytes->constData(), bytes->size()))
                      : RecordFileVersion();
            recordStates[key] = RecordState{revision.has_value(), revision.value_or(0), version, false};
        }
        QJsonObject root;
        for (auto it = snapshotValues.cbegin(); it != snapshotValues.cend(); ++it) {
            if (isData(*it) && recordFileHolds(it.key(), it->revision)) continue;
            root.insert(it.key(), encodeValue(valueOf(it)));
        }
        {
            std::lock_guard lock(mutex);
            snapshotValues = QMap<QString, Entry>();
            for (const auto& [key, revision, value] : madeValues) keepMade(key, revision, value);
        }
        tryWrite(path, QJsonDocument(root).toJson(QJsonDocument::Indented), kMaxFileBytes, nullptr);
        {
            std::lock_guard lock(mutex);
            if (!failure.failed()) {
                // Every file that may be written was: a failure said before is over.
                if (!lastFailure.isEmpty())
                    for (SettingsStore* store : stores) store->postSignal([store] { emit store->writesResumed(); });
                lastFailure.clear();
                recordFailure.reset();
                if (keptBackFile) return false;
                writtenGeneration = std::max(writtenGeneration, snapshot);
                loadFailed = false;
                return true;
            }
            // A record file that still cannot be written is what refused a
            // move: it is reported in place of the settings file.
            const auto& [reportedFile, reported] =
                failedFile == path && recordFailure ? *recordFailure : std::pair(failedFile, failure);
            const QString said = reportedFile + QLatin1Char('\n') + reported.reason;
            if (said == lastFailure) return false;  // reported already
            lastFailure = said;
            for (SettingsStore* store : stores) {
                store->postSignal([store, file = reportedFile, failure = reported] {
                    emit store->writeFailed(file, failure.reason, failure.fault, failure.inTheWay);
                });
            }
        }
        warn(QStringLiteral("could not write settings file %1: %2").arg(failedFile, failure.reason));
        return false;
    }

    // Keeps the data under a record's key as "<record file>.damaged" and
    // drops it from the store without writing over it: the file itself is
    // renamed when it still holds just that data, else the data is written
    // there. When it cannot be kept, it stays in the store.
    void setRecordAside(const RecordFile& record, const QString& reason) {
        const QString key = QLatin1String(record.key);
        const QString file = recordFilePathFor(path, record.suffix);
        std::lock_guard fileLock(fileMutex);
        QByteArray bytes;
        quint64 revision = 0;
        {
            std::lock_guard lock(mutex);
            const auto it = values.constFind(key);
            if (it == values.cend() || it->encode || it->value.typeId() != QMetaType::QByteArray) return;
            bytes = it->value.toByteArray();
            revision = it->revision;
        }
        RecordState& state = recordStates[key];
        const bool fileHoldsIt = state.present && state.revision == revision && !keptBack.contains(file) &&
                                 state.version.stampedAt(localPath(file));
        const std::optional<QString> aside = freeDamagedName(file);
        QString failure = aside ? QString() : QStringLiteral("every name for it is taken");
        if (aside && fileHoldsIt) {
            if (::rename(localPath(file).c_str(), localPath(*aside).c_str()) == 0)
                state = RecordState{};
            else
                failure = errorText(errno);
        } else if (aside) {
            failure = writeWholeFile(*aside, bytes).reason;
        }
        if (!failure.isEmpty()) {
            tell(QStringLiteral("settings file %1 could not be read (%2) nor kept aside (%3); it is left as it is")
                     .arg(file, reason, failure));
            return;
        }
        tell(QStringLiteral("settings file %1 could not be read (%2); it was kept as %3").arg(file, reason, *aside));
        {
            std::lock_guard lock(mutex);
            const auto it = values.find(key);
            if (it == values.end() || it->revision != revision) return;  // changed meanwhile: the new value stays
            values.erase(it);
            ++generation;
        }
        wake.notify_one();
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
    static std::shared_ptr<File> open(const QString& filePath, const FileReader& reader) {
        static std::mutex registryMutex;
        static std::map<QString, std::weak_ptr<File>> registry;
        const QString key = QFileInfo(filePath).absoluteFilePath();
        std::lock_guard lock(registryMutex);
        if (auto existing = registry[key].lock()) return existing;
        auto file = std::make_shared<File>(filePath, reader);
        registry[key] = file;
        return file;
    }

    const QString path;
    const FileReader reader;               // every read of the files (the first store's)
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
    std::mutex fileMutex;                  // one write of the files at a time
    QMap<QString, RecordState> recordStates;  // guarded by fileMutex (set while loading, before any write)
    QMap<QString, QString> keptBack;       // guarded by fileMutex (set while loading): files never written, and why
    // The last failed write of a record file, until one of it succeeds.
    std::optional<std::pair<QString, WriteError>> recordFailure;  // guarded by fileMutex
    std::vector<UnreadFile> unread;        // set while loading, then read only: see unreadFiles()
    std::mutex noticesMutex;
    QStringList notices;                   // guarded by noticesMutex: see setAsideNotices()
    std::thread writer;                    // last: started once everything else is ready
};

SettingsStore::SettingsStore(QString filePath, QObject* parent)
    : SettingsStore(std::move(filePath),
                    [](const std::string& path, std::size_t maxBytes) { return readRegularFile(path, maxBytes); },
                    parent) {}

SettingsStore::SettingsStore(QString filePath, FileReader reader, QObject* parent)
    : QObject(parent),
      filePath_(std::move(filePath)),
      file_(File::open(filePath_, reader)),
      signalQueue_(new MainThreadExecutor(this)) {
    if (!parent && QCoreApplication::instance()) moveToThread(QCoreApplication::instance()->thread());
    std::lock_guard lock(file_->mutex);
    file_->stores.push_back(this);
}

SettingsStore::~SettingsStore() {
    std::lock_guard lock(file_->mutex);
    std::erase(file_->stores, this);
}

void SettingsStore::postSignal(std::function<void()> emitSignal) { signalQueue_->post(std::move(emitSignal)); }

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

std::optional<QString> SettingsStore::recordFilePath(const QString& key) const {
    for (const RecordFile& record : kRecordFiles)
        if (key == QLatin1String(record.key)) return recordFilePathFor(filePath_, record.suffix);
    return std::nullopt;
}

QStringList SettingsStore::setAsideNotices() const {
    std::lock_guard lock(file_->noticesMutex);
    return file_->notices;
}

std::vector<SettingsStore::UnreadFile> SettingsStore::unreadFiles() const { return file_->unread; }

void SettingsStore::setRecordAside(const QString& key, const QString& reason) {
    for (const RecordFile& record : kRecordFiles) {
        if (key != QLatin1String(record.key)) continue;
        const bool wasThere = contains(key);
        file_->setRecordAside(record, reason);
        if (wasThere && !contains(key))
            postSignal([this, key] { emit changed(key); });
    }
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
    postSignal([this, key] { emit changed(key); });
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
    postSignal([this, key] { emit changed(key); });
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

bool SettingsStore::syncRecord(const QString& key) {
    if (!recordFilePath(key)) return false;
    // Another writer's record read again in its place is not this one.
    const std::optional<quint64> revision = file_->dataRevision(key);
    file_->writeSnapshot();
    return file_->recordHeld(key, revision);
}

SettingsFileFault settingsFileFaultOf(int code) {
    switch (code) {
        case EISDIR:
        case kRefusedNamedPipe:
        case kRefusedDevice:
        case kRefusedSocket: return SettingsFileFault::notRegular;
        case EROFS: return SettingsFileFault::readOnly;
        case EACCES:
        case EPERM:
        case kRefusedOwner: return SettingsFileFault::access;
        case ENOSPC:
        case EDQUOT: return SettingsFileFault::noSpace;
        case EIO:
        case ESTALE:
        case ENXIO:
        case ENODEV:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENOTCONN:
        case ECONNRESET:
        case ENOLINK:
        case EREMOTEIO: return SettingsFileFault::device;
        default: return SettingsFileFault::other;
    }
}

}  // namespace dorvane
