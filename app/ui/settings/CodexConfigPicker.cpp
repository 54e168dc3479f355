/*
 * Opens a non-native QFileDialog set up from the request: title and accept label, starting folder,
 * proposed name, extra sidebar places and an optional wrapping message under the panel. The call
 * returns at once. The chosen path reaches onConfirm only through the fileSelected signal, as
 * local 8-bit bytes.
 */
#include "CodexConfigPicker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

namespace dorvane {

void FileDialogCodexConfigPicker::pickFile(const CodexConfigPickerRequest& request,
                                           std::function<void(std::string path)> onConfirm) {
    // activeWindow() may be null, in which case the dialog has no parent and is not modal to any
    // window.
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("codexConfigPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(request.acceptLabel);
    dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    dialog->setDirectory(request.startFolder);
    dialog->selectFile(request.proposedName);
    // The request's folders are appended after the dialog's own sidebar entries rather than
    // replacing them.
    if (!request.places.isEmpty()) {
        QList<QUrl> places = dialog->sidebarUrls();
        for (const QString& folder : request.places) places.append(QUrl::fromLocalFile(folder));
        dialog->setSidebarUrls(places);
    }
    // The message is added only when the dialog's layout is a QGridLayout, as a new bottom row
    // spanning every column.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && !request.message.isEmpty()) {
        auto* message = new QLabel(request.message, dialog);
        message->setObjectName(QStringLiteral("codexConfigPickerMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // fileSelected is emitted only on accept. With the dialog as context, the callback cannot fire
    // after the dialog is deleted.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [onConfirm = std::move(onConfirm)](const QString& file) {
        if (!file.isEmpty()) onConfirm(QFile::encodeName(file).toStdString());
    });
    dialog->open();
}

}  // namespace dorvane
