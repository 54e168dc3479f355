#pragma once
// Binds the settings window's controls to keys of the one settings store.
// A control shows the stored value, or this window's default while the key
// is absent (SettingsLogic::windowSettings); it follows every change of its
// key, wherever it came from, with its own signals blocked; and it writes
// only what the user does, never a default. Main thread only.
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QPlainTextEdit;
class QVariant;

namespace dorvane {

class SettingsSelector;
class SettingsStore;

class SettingsBindings : public QObject {
    Q_OBJECT

public:
    explicit SettingsBindings(SettingsStore& store, QObject* parent = nullptr);

    SettingsStore& store() const { return store_; }

    // Reads with this window's default for an absent key.
    bool boolValue(const char* key) const;
    qint64 intValue(const char* key) const;
    QString stringValue(const char* key) const;

    // Runs `update` now and after every change of one of the keys, for as long
    // as `context` lives.
    void watch(std::initializer_list<const char*> keys, QObject* context, std::function<void()> update);

    // A checkable button: checked as stored; a click writes the new state.
    void bindToggle(QAbstractButton* toggle, const char* key);
    // A text editor: the stored text; every edit writes the whole text. A
    // change from elsewhere replaces the text only when it differs, so typing
    // keeps its cursor.
    void bindText(QPlainTextEdit* editor, const char* key);
    // A selector: shows `choice()` (the stored value read with its fallback);
    // a pick writes the picked value, a text or a whole number as it is typed.
    void bindSelector(SettingsSelector* selector, const char* key, std::function<QVariant()> choice);

private:
    SettingsStore& store_;
};

}  // namespace dorvane
