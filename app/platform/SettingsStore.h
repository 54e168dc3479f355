#pragma once
// The application's user-defaults store: one JSON file of typed values
// (booleans, 64-bit integers, doubles, texts, raw data), each tagged with its
// type, so a number and the text "7" stay different after a restart.
//
// A write is cheap for its caller: the value in memory changes at once and
// `changed` follows as before, while the file is written on a writer thread
// of the store's own, from the newest state, once for a burst of writes
// (within a second of the first), through replaceFile (a temporary file,
// every write checked, synced and renamed over the old one). sync() writes
// on the calling thread and waits for it; the last store of a file writes
// what is left when it is destroyed, and the standard store when the
// program exits. A failed write (a full disk included) keeps the old file
// whole, is reported on standard error and by `writeFailed` (once for each
// failure in a row that differs from the one before), and is tried again at
// the next write or sync; the first write that succeeds after a reported
// failure emits `writesResumed`, and the next failure is reported again.
// While a record's file cannot be written (what refuses a move to the
// Trash), a failure of the settings file is reported as that file's.
//
// Records that grow with the user's files (the last move to the Trash, one
// entry per moved file) are kept as their raw data in a file of their own
// beside the settings file ("settings.last-trash-action.json" beside
// "settings.json"), written only when they change: the settings file stays
// small, however large a record grows. A record that an earlier version kept
// in the settings file is read from there and moves to its own file at the
// next write. A record's file is replaced or removed only while it still
// holds what this store last read or wrote there (see RecordFileVersion:
// the same bytes, whatever its dates, so a touch, chmod, chown, attribute or
// second link changes nothing) or is gone. When another program (another
// copy of this one) changed it meanwhile, it is left as it is and read
// again: its record becomes the key's value (with `changed`), the write
// fails with the reason (SettingsFileFault::changedElsewhere), and the next
// write of the key replaces it. One whose dates moved and that cannot be
// read now (its mode, another owner) is left as it is too, and the write
// fails with the read's reason (SettingsFileFault::access for EACCES).
//
// Every store opened on one file in this process shares its values, so a
// value written through one is read through any other at once; `changed` is
// emitted only by the store that wrote (by every store for a record read
// again).
//
// The files are read once, when the first store on them opens: only when
// each is a regular file (a FIFO is never waited on) within its bound. A
// file that is known bad by its kind or content (not a regular file, over
// its bound, not a JSON object) is never replaced: it is renamed to
// "<name>.damaged" (".damaged.2" and on when that is taken), which is said
// on standard error and kept for setAsideNotices() (the diagnostic log), and
// the store starts without its values. A file the system refused to read
// (EIO, ESTALE, EACCES and any error but "not found"), or one that cannot be
// renamed either, is left where it is and not written at all this session
// (unreadFiles(); sync() stays false). The store never writes a file larger
// than it would read back.
//
// Decoded values: a caller that turns stored data into something dearer to
// build (a list of records) keeps the result with the value through
// decoded(), and can store such a value without encoding it on its own
// thread through setEncodedLater(); a decoded value is dropped whenever its
// key changes.
//
// Thread safety: every member may be called from any thread. `changed` and
// `writeFailed` are always delivered on the thread the store lives in (the
// main thread when an application object exists).
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "MainThreadExecutor.h"
#include "RegularFile.h"

namespace dorvane {

// What stood in the way of a file of the store, as far as it decides what the
// user can do about it.
enum class SettingsFileFault {
    notRegular,        // something else stands at the path (a folder, a FIFO, a device, a socket)
    readOnly,          // the volume (EROFS) or the folder (the user's own, without write permission) is read-only
    access,            // the system refused access (EACCES, EPERM) or the owner could not be kept
    noSpace,           // the volume or the user's quota is full (ENOSPC, EDQUOT)
    device,            // the disk or the network volume failed (EIO, ESTALE, ...)
    changedElsewhere,  // another program changed a record's file since the store read or wrote it
    other,
};
// The fault of an errno or a ReplaceFileRefusal (notRegular for a FIFO,
// device or socket refused, and EISDIR).
SettingsFileFault settingsFileFaultOf(int code);

class SettingsStore : public QObject {
    Q_OBJECT

public:
    // A larger settings file is no file of ours: it is set aside unread.
    // Files written by earlier versions, with the last Trash move inside,
    // reached a few hundred megabytes (about 330 bytes per moved file); they
    // still load, and shrink at the next write.
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
    // The bound of a record in its own file (about 250 bytes per file moved
    // to the Trash: some 17 million files).
    static constexpr std::size_t kMaxRecordFileBytes = std::size_t(4) << 30;

    // Reads a file of the store within a bound (readRegularFile; tests pass
    // their own to play a file the system refuses). Called on any thread
    // that writes.
    using FileReader = std::function<RegularFileRead(const std::string& path, std::size_t maxBytes)>;

    // A store over the given file; the file and its folder are created on the
    // first write. Lives on the application's main thread when there is one.
    // `reader` is used only by the first store opened on the file, for every
    // read of the files: at open, and when a record's file is looked at again.
    explicit SettingsStore(QString filePath, QObject* parent = nullptr);
    SettingsStore(QString filePath, FileReader reader, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The one store of the application, created on first use over
    // standardFilePath(); never destroyed, and written out at exit.
    static SettingsStore& standard();
    // "$XDG_CONFIG_HOME/dorvane-files/settings.json" (~/.config when unset).
    static QString standardFilePath();

    const QString& filePath() const { return filePath_; }
    // The file that holds the record under `key` when it is one of the
    // records kept in a file of their own, else none.
    std::optional<QString> recordFilePath(const QString& key) const;

    // One line for each file of the store that could not be read and was set
    // aside (or left alone and unwritten): what failed and where the file
    // went. Each was said on standard error.
    QStringList setAsideNotices() const;

    // A file of the store that could not be read when it opened and is left
    // where it is, unwritten until the program starts again.
    struct UnreadFile {
        QString path;
        QString reason;  // the system's words ("Input/output error")
        SettingsFileFault fault = SettingsFileFault::other;
        QString inTheWay;  // for notRegular: what stands there ("a folder")
    };
    std::vector<UnreadFile> unreadFiles() const;

    // Keeps the data stored under `key`, a record with a file of its own
    // (recordFilePath()), as "<record file>.damaged" (the same names as a
    // damaged settings file) and drops it from the store, so that no later
    // write replaces it: for data its reader found to be no record. `reason`
    // says what is wrong with it; the notice goes to standard error and
    // setAsideNotices(). Nothing for another key or a value that is not data.
    void setRecordAside(const QString& key, const QString& reason);

    bool contains(const QString& key) const;
    // The stored value with its stored type; invalid when the key holds none.
    QVariant value(const QString& key) const;

    // Typed readers. An absent key gives the fallback; a value of another type
    // is converted as described at each reader.
    //
    // Booleans: numbers are true when not zero; texts are true for "true" or
    // "yes" (any letter case) or a whole number other than zero; data is false.
    bool boolValue(const QString& key, bool fallback = false) const;
    // Integers: doubles are truncated toward zero (0 when out of range),
    // booleans give 0 or 1, texts give their value when they hold a whole
    // number (blanks around it allowed), anything else 0.
    qint64 intValue(const QString& key, qint64 fallback = 0) const;
    // Texts: numbers and booleans give their text; data gives the fallback.
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    // Raw data: only a stored data value; anything else gives no value.
    std::optional<QByteArray> dataValue(const QString& key) const;

    // Writers. A write of a value equal to the stored one (same type, same
    // value) changes nothing and emits nothing.
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    // Non-finite values cannot be stored and are ignored.
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Writes, on the calling thread, whatever is not yet in the file. False
    // when the file cannot be written (the values stay in memory and the next
    // write or sync tries again), when a file of the store is left unread
    // (unreadFiles()), or when one was set aside and has not been written
    // since.
    bool sync();
    // sync(), judged by the file of the record under `key` alone: true when
    // that file holds the key's value as it was at the call (or its absence),
    // whatever became of the settings file (kept back unread, or not
    // writable). False when the key changed meanwhile, while the file holds
    // another writer's record read again (until the key is written here),
    // and for a key without a file of its own.
    bool syncRecord(const QString& key);

    // The key's value as `decode` makes it, shared and read-only: decoded
    // once, then kept until the key changes (`decode` runs on the calling
    // thread, without the store's lock held). Each type keeps its own.
    template <class T>
    std::shared_ptr<const T> decoded(const QString& key, const std::function<T(const QVariant&)>& decode) const {
        return std::static_pointer_cast<const T>(
            decodedValue(key, typeid(T), [&](const QVariant& value) -> std::shared_ptr<const void> {
                return std::make_shared<const T>(decode(value));
            }));
    }
    // setData() for the data `encode` makes of `value`, which runs later and
    // off the caller's thread: on the writer thread, or on the thread that
    // first reads the stored data. `encode` must be a pure function of its
    // argument. `value` is what decoded<T>() gives until the key changes;
    // when the value stored before was decoded to an equal T, the write
    // changes nothing (T needs ==).
    template <class T>
    void setEncodedLater(const QString& key, std::shared_ptr<const T> value,
                         std::function<QByteArray(const T&)> encode) {
        writeLater(key, value, typeid(T), [value, encode = std::move(encode)] { return encode(*value); },
                   [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); });
    }

signals:
    // A key's value was added, replaced by a different value, or removed.
    void changed(const QString& key);
    // Writing `file` (the settings file or a record's) failed; `reason` says
    // why, in the system's words or the store's (it is also on standard error);
    // `inTheWay` says what stands at the path for SettingsFileFault::notRegular.
    void writeFailed(const QString& file, const QString& reason,
                     dorvane::SettingsFileFault fault = dorvane::SettingsFileFault::other,
                     const QString& inTheWay = QString());
    // A write succeeded after a failure reported by writeFailed: the files
    // written hold every change again (a file kept back stays unwritten).
    void writesResumed();

private:
    // The values and the writer of one file, shared by its stores.
    struct File;

    // Queues `emitSignal` to run on the store's thread. Any thread: the
    // signal's arguments pass through the executor's std::mutex, a hand-off
    // a thread sanitizer sees.
    void postSignal(std::function<void()> emitSignal);

    void write(const QString& key, const QVariant& value);
    void writeLater(const QString& key, std::shared_ptr<const void> decoded, const std::type_info& type,
                    std::function<QByteArray()> encode, bool (*equal)(const void*, const void*));
    std::shared_ptr<const void> decodedValue(
        const QString& key, const std::type_info& type,
        const std::function<std::shared_ptr<const void>(const QVariant&)>& decode) const;

    const QString filePath_;
    const std::shared_ptr<File> file_;
    MainThreadExecutor* const signalQueue_;  // a child: lives on the store's thread
};

}  // namespace dorvane
