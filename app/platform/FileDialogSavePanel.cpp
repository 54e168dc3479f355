/*
 * Runs a blocking, non-native save dialog built from a SavePanelRequest and returns the chosen
 * path, or none when the user cancels or nothing is chosen.
 */
#include "FileDialogSavePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace dorvane {

std::optional<QString> FileDialogSavePanel::run(const SavePanelRequest& request) {
    QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& type : request.fileTypes)
        filters << QStringLiteral("%1 (*.%2)").arg(type.description, type.extension);
    dialog.setNameFilters(filters);
    // The first type's extension is added to a name typed without one.
    if (!request.fileTypes.empty()) dialog.setDefaultSuffix(request.fileTypes.front().extension);
    if (!request.startFolder.isEmpty()) dialog.setDirectory(request.startFolder);
    dialog.selectFile(request.suggestedFileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no path, or an empty one, also gives none.
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace dorvane
