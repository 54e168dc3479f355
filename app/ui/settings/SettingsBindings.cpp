/*
 * Implements the bindings. Reads take this window's fallback from SettingsLogic, watch listens to
 * the store's changed signal filtered by key, and each bind method pairs a watch that pushes the
 * stored value into the control with a connection that writes the user's input back.
 */
#include "SettingsBindings.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "SettingsLogic.h"
#include "SettingsStore.h"
#include "SettingsWidgets.h"

namespace dorvane {

namespace {

QVariant fallbackOf(const char* key) {
    const SettingsLogic::WindowSetting* setting = SettingsLogic::windowSetting(QLatin1String(key));
    // An unknown key asserts in debug builds. In release builds it yields an invalid QVariant,
    // which converts to false, 0 or an empty string.
    Q_ASSERT_X(setting, "SettingsBindings", "a key the settings window does not bind");
    return setting ? setting->fallback : QVariant();
}

}  // namespace

SettingsBindings::SettingsBindings(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {}

bool SettingsBindings::boolValue(const char* key) const {
    return store_.boolValue(QLatin1String(key), fallbackOf(key).toBool());
}

qint64 SettingsBindings::intValue(const char* key) const {
    return store_.intValue(QLatin1String(key), fallbackOf(key).toLongLong());
}

QString SettingsBindings::stringValue(const char* key) const {
    return store_.stringValue(QLatin1String(key), fallbackOf(key).toString());
}

void SettingsBindings::watch(std::initializer_list<const char*> keys, QObject* context, std::function<void()> update) {
    QStringList names;
    for (const char* key : keys) names.append(QLatin1String(key));
    // The connection is tied to `context`, so it ends when that control is destroyed.
    connect(&store_, &SettingsStore::changed, context, [names, update](const QString& changed) {
        if (names.contains(changed)) update();
    });
    // The immediate call shows the current value before any change arrives.
    update();
}

void SettingsBindings::bindToggle(QAbstractButton* toggle, const char* key) {
    watch({key}, toggle, [this, toggle, key] {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(boolValue(key));
    });
    connect(toggle, &QAbstractButton::clicked, this, [this, key](bool checked) {
        store_.setBool(QLatin1String(key), checked);
    });
}

void SettingsBindings::bindText(QPlainTextEdit* editor, const char* key) {
    watch({key}, editor, [this, editor, key] {
        const QString stored = stringValue(key);
        // Skipping an equal text keeps the cursor while typing, since each keystroke writes the
        // store and comes back here.
        if (editor->toPlainText() == stored) return;
        const QSignalBlocker blocker(editor);
        editor->setPlainText(stored);
    });
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, key] {
        store_.setString(QLatin1String(key), editor->toPlainText());
    });
}

void SettingsBindings::bindSelector(SettingsSelector* selector, const char* key, std::function<QVariant()> choice) {
    watch({key}, selector, [selector, choice = std::move(choice)] { selector->setChoice(choice()); });
    connect(selector, &AccentAwareSelector::optionSelected, this, [this, key](const QVariant& value) {
        // A string option is stored as a string, and any other value is written with setInt; for
        // example, an option of 30 is stored as the integer 30.
        if (value.typeId() == QMetaType::QString) {
            store_.setString(QLatin1String(key), value.toString());
        } else {
            store_.setInt(QLatin1String(key), value.toLongLong());
        }
    });
}

}  // namespace dorvane
