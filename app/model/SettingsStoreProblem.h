#pragma once
// A file of the settings store that the program cannot keep up to date, as
// the model publishes it and the shell shows it: a write that failed (a full
// volume, a folder the user may not write, a record another program changed)
// or a file left unread at start (an error of the moment or of access).
// Until it is mended, changes live only in memory.
#include <QString>

#include "SettingsStore.h"

namespace dorvane {

struct SettingsStoreProblem {
    enum class Kind { writeFailed, leftUnread };
    Kind kind = Kind::writeFailed;
    QString file;    // the file's path
    QString reason;  // in the system's words, or the store's
    SettingsFileFault fault = SettingsFileFault::other;  // decides the advice
    QString inTheWay;  // for SettingsFileFault::notRegular: what stands there ("a folder")

    friend bool operator==(const SettingsStoreProblem&, const SettingsStoreProblem&) = default;
};

// "Settings could not be saved" or "Settings could not be read".
QString settingsStoreProblemTitle(const SettingsStoreProblem& problem);
// What to do about it: a sentence chosen by the kind and the fault alone.
QString settingsStoreProblemAdvice(const SettingsStoreProblem& problem);
// Names the file, its folder and the reason, says what it means for the
// user's changes, then the advice.
QString settingsStoreProblemMessage(const SettingsStoreProblem& problem);

}  // namespace dorvane
