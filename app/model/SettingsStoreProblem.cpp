/*
 * Turns a SettingsStoreProblem into the title, the advice and the full message the user reads. The
 * title depends only on the kind. The advice depends on the kind and the fault, with the display
 * name and, for a non-regular file, the inTheWay text filled in. The message adds the file name,
 * its folder and the reason, then appends the result of settingsStoreProblemAdvice, so the message
 * and the advice shown alone never disagree.
 */
#include "SettingsStoreProblem.h"

#include <QFileInfo>

#include "AppIdentity.h"

namespace dorvane {

QString settingsStoreProblemTitle(const SettingsStoreProblem& problem) {
    // Any kind other than writeFailed gets the read title; leftUnread is the only other kind.
    return problem.kind == SettingsStoreProblem::Kind::writeFailed ? QStringLiteral("Settings could not be saved")
                                                                   : QStringLiteral("Settings could not be read");
}

QString settingsStoreProblemAdvice(const SettingsStoreProblem& problem) {
    const QString app = QLatin1String(identity::kDisplayName);
    // An empty inTheWay falls back to a generic phrase, so the notRegular sentence still names
    // something at that place.
    const QString inTheWay = problem.inTheWay.isEmpty() ? QStringLiteral("something that is not a file")
                                                        : problem.inTheWay;
    // Write failures promise a retry at the next change. Read failures ask for a restart instead,
    // because the message says nothing is written to the file until then.
    if (problem.kind == SettingsStoreProblem::Kind::writeFailed) {
        switch (problem.fault) {
            case SettingsFileFault::notRegular:
                return QStringLiteral("There is %1 at that name, not a settings file: move it elsewhere or remove "
                                      "it; the program tries again at the next change.")
                    .arg(inTheWay);
            case SettingsFileFault::readOnly:
                return QStringLiteral("The volume or the folder is read-only: make it writable; the program tries "
                                      "again at the next change.");
            case SettingsFileFault::access:
                return QStringLiteral("Check that you own the folder and its files (a run with sudo can leave them "
                                      "owned by root); the program tries again at the next change.");
            case SettingsFileFault::noSpace:
                return QStringLiteral("Free some space on the volume (or in your disk quota); the program tries "
                                      "again at the next change.");
            case SettingsFileFault::device:
                return QStringLiteral("The disk or the network volume that holds it reported an error: check that "
                                      "it is connected and working; the program tries again at the next change.");
            case SettingsFileFault::changedElsewhere:
                return QStringLiteral("%1 read it again and kept it as the other program left it, with its record "
                                      "of the last move to the Trash. If a move to the Trash was refused, move the "
                                      "files again.")
                    .arg(app);
            // other leaves the switch and gets the general write advice below, which names both
            // free space and ownership.
            case SettingsFileFault::other:
                break;
        }
        return QStringLiteral("Check that the volume has free space and that you own the folder and its files; the "
                              "program tries again at the next change.");
    }
    switch (problem.fault) {
        case SettingsFileFault::notRegular:
            // arg(inTheWay, app) fills %1 and %2 in one pass, so a % sign inside inTheWay is not
            // taken as a further placeholder.
            return QStringLiteral("There is %1 at that name, not a settings file, and it could not be set aside: "
                                  "move it elsewhere or remove it, then start %2 again.")
                .arg(inTheWay, app);
        case SettingsFileFault::readOnly:
            return QStringLiteral("The volume or the folder is read-only, so the file could not be set aside: make "
                                  "it writable, or move the file elsewhere, then start %1 again.")
                .arg(app);
        case SettingsFileFault::noSpace:
            return QStringLiteral("Free some space on the volume, then start %1 again.").arg(app);
        case SettingsFileFault::device:
            return QStringLiteral("The disk or the network volume that holds it reported an error: check that it is "
                                  "connected and working, then start %1 again.")
                .arg(app);
        // These three share the ownership advice after the switch; changedElsewhere has its own
        // sentence only on the write side.
        case SettingsFileFault::access:
        case SettingsFileFault::changedElsewhere:
        case SettingsFileFault::other:
            break;
    }
    return QStringLiteral("Check that you own the file and may read it (a run with sudo can leave it owned by "
                          "root), then start %1 again.")
        .arg(app);
}

QString settingsStoreProblemMessage(const SettingsStoreProblem& problem) {
    const QFileInfo file(problem.file);
    const QString app = QLatin1String(identity::kDisplayName);
    // A reason such as "Permission denied" gains a full stop, and one already ending in "." is
    // kept as it is. An empty reason becomes just ".".
    const QString reason = problem.reason.endsWith(QLatin1Char('.')) ? problem.reason : problem.reason + QLatin1Char('.');
    if (problem.kind == SettingsStoreProblem::Kind::writeFailed) {
        return QStringLiteral("%1 could not write \u201c%2\u201d in the folder \u201c%3\u201d: %4\n\n"
                              "Until a write succeeds, changes to the settings and the record of the last move to "
                              "the Trash are kept only while the program runs. %5")
            .arg(app, file.fileName(), file.absolutePath(), reason, settingsStoreProblemAdvice(problem));
    }
    return QStringLiteral("%1 could not read \u201c%2\u201d in the folder \u201c%3\u201d: %4\n\n"
                          "The file is left as it is and nothing is written to it until the program starts again, "
                          "so changes made now are not kept. %5")
        .arg(app, file.fileName(), file.absolutePath(), reason, settingsStoreProblemAdvice(problem));
}

}  // namespace dorvane
