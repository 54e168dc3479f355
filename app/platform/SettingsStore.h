#pragma once
// The application's user-defaults store: one JSON file of typed values
// (booleans, 64-bit integers, doubles, texts, raw data) kept through QSettings
// with a format of our own that tags each value with its type, so a number and
// the text "7" stay different after a restart. Every write reaches the disk at
// once through an atomic replace of the file.
//
// Thread safety: every member may be called from any thread. `changed` is
// always delivered on the thread the store lives in (the main thread when an
// application object exists), after the write that caused it.
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace dorvane {

class SettingsStore : public QObject {
    Q_OBJECT

public:
    // A store over the given file; the file and its folder are created on the
    // first write. Lives on the application's main thread when there is one.
    explicit SettingsStore(QString filePath, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The one store of the application, created on first use over
    // standardFilePath(); never destroyed.
    static SettingsStore& standard();
    // "$XDG_CONFIG_HOME/dorvane-files/settings.json" (~/.config when unset).
    static QString standardFilePath();

    const QString& filePath() const { return filePath_; }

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

    // Writes whatever earlier writes could not store. False when the file
    // cannot be written (the values stay in memory and the next write or sync
    // tries again) or could not be read.
    bool sync();

signals:
    // A key's value was added, replaced by a different value, or removed.
    void changed(const QString& key);

private:
    void write(const QString& key, const QVariant& value);
    bool flush(QSettings& settings) const;

    const QString filePath_;
    const std::unique_ptr<QSettings> anchor_;
    // Serialises compare-and-write sequences, so each real change is
    // announced exactly once.
    mutable QMutex mutex_;
};

}  // namespace dorvane
