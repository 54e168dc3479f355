#include "SettingsStoreProblem.h"

#include <QFileInfo>

#include "AppIdentity.h"

namespace dorvane {

QString settingsStoreProblemTitle(const SettingsStoreProblem& problem) {
    return problem.kind == SettingsStoreProblem::Kind::writeFailed ? QStringLiteral("Settings could not be saved")
                                                                   : QStringLiteral("Settings could not be read");
}

QString settingsStoreProblemMessage(const SettingsStoreProblem& problem) {
    const QFileInfo file(problem.file);
    const QString app = QLatin1String(identity::kDisplayName);
    const QString reason = problem.reason.endsWith(QLatin1Char('.')) ? problem.reason : problem.reason + QLatin1Char('.');
    if (problem.kind == SettingsStoreProblem::Kind::writeFailed) {
        return QStringLiteral("%1 could not write \u201c%2\u201d in the folder \u201c%3\u201d: %4\n\n"
                              "Until a write succeeds, changes to the settings and the record of the last move to "
                              "the Trash are kept only while the program runs. Check that the volume has free space "
                              "and that you own the folder and its files; the program tries again at the next change.")
            .arg(app, file.fileName(), file.absolutePath(), reason);
    }
    return QStringLiteral("%1 could not read \u201c%2\u201d in the folder \u201c%3\u201d: %4\n\n"
                          "The file is left as it is and nothing is written to it until the program starts again, "
                          "so changes made now are not kept. Check that you own the file and may read it (a run "
                          "with sudo can leave it owned by root), then start %1 again.")
        .arg(app, file.fileName(), file.absolutePath(), reason);
}

}  // namespace dorvane
