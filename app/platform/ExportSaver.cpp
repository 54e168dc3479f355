/*
 * Runs one export: the save panel picks a path, then the builder's bytes are written through
 * replaceFile, either inline or on a pool thread. buildAndWrite turns a thrown exception or a
 * nonzero replaceFile code into a message. save shows that message in a failure alert, on the main
 * thread in both modes.
 */
#include "ExportSaver.h"

#include <QFile>
#include <QThreadPool>

#include <exception>
#include <optional>

#include "AppSettings.h"
#include "ExportActivity.h"
#include "ReplaceFile.h"

namespace dorvane {

namespace {

// Builds and writes one export; the failure message, or none when written.
// Any thread.
std::optional<QString> buildAndWrite(const ExportSaver::Builder& build, const QString& path) {
    std::string bytes;
    try {
        bytes = build(path);
    } catch (const std::exception& error) {
        return QStringLiteral("The export could not be created: %1").arg(QString::fromUtf8(error.what()));
    }

    // The old file at the path stays whole when the new one cannot be
    // written entirely (a full disk included).
    if (const int error = replaceFile(QFile::encodeName(path).toStdString(), bytes); error != 0)
        return QStringLiteral("The file could not be saved: %1")
            .arg(QString::fromStdString(describeReplaceFileError(error)));
    return std::nullopt;
}

}  // namespace

ExportSaver::ExportSaver(SavePanel& panel, AlertPresenter& alert, const SettingsStore& settings)
    : panel_(panel), alert_(alert), settings_(settings) {}

bool ExportSaver::save(const QString& suggestedFileName, std::vector<SaveFileType> fileTypes,
                       const Builder& build) const {
    SavePanelRequest request{suggestedFileName, std::move(fileTypes), {}};
    if (const auto folder = AppSettings::defaultExportDirectoryURL(settings_))
        request.startFolder = QFile::decodeName(QByteArray::fromStdString(folder->path()));
    const auto path = panel_.run(request);
    // A cancelled panel or an empty path writes nothing and returns false.
    if (!path || path->isEmpty()) return false;

    ExportActivity& activity = ExportActivity::instance();
    if (!activity.runsInBackground()) {
        const auto failure = buildAndWrite(build, *path);
        if (failure) alert_.presentFailure(QStringLiteral("Export Failed"), *failure);
        return !failure;
    }

    activity.begin();
    // The task holds the alert by pointer and copies the builder and path; it never refers to the
    // saver, so the saver may be gone by the time the worker finishes.
    AlertPresenter* alert = &alert_;
    QThreadPool::globalInstance()->start([build, chosen = *path, alert] {
        const auto failure = buildAndWrite(build, chosen);
        // The result is queued to the ExportActivity instance's thread, so the alert and end() run
        // on the main thread.
        QMetaObject::invokeMethod(
            &ExportActivity::instance(),
            [failure, alert] {
                if (failure) alert->presentFailure(QStringLiteral("Export Failed"), *failure);
                // end() runs after the alert, so finished is emitted only once the failure has
                // been shown.
                ExportActivity::instance().end(!failure);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace dorvane
