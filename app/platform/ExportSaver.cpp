#include "ExportSaver.h"

#include <QFile>
#include <QSaveFile>

#include <exception>

#include "AppSettings.h"

namespace dorvane {

ExportSaver::ExportSaver(SavePanel& panel, AlertPresenter& alert, const SettingsStore& settings)
    : panel_(panel), alert_(alert), settings_(settings) {}

bool ExportSaver::save(const QString& suggestedFileName, std::vector<SaveFileType> fileTypes,
                       const Builder& build) const {
    SavePanelRequest request{suggestedFileName, std::move(fileTypes), {}};
    if (const auto folder = AppSettings::defaultExportDirectoryURL(settings_))
        request.startFolder = QFile::decodeName(QByteArray::fromStdString(folder->path()));
    const auto path = panel_.run(request);
    if (!path || path->isEmpty()) return false;

    std::string bytes;
    try {
        bytes = build(*path);
    } catch (const std::exception& error) {
        alert_.presentFailure(QStringLiteral("Export Failed"),
                              QStringLiteral("The export could not be created: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }

    QSaveFile file(*path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                             static_cast<qint64>(bytes.size()) &&
                         file.commit();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        alert_.presentFailure(QStringLiteral("Export Failed"),
                              QStringLiteral("The file could not be saved: %1").arg(reason));
    }
    return written;
}

}  // namespace dorvane
