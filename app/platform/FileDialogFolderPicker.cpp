/*
 * Builds a non-native folder dialog from a FolderPickerRequest, opens it without blocking, and
 * passes the chosen folders to onConfirm as FileURLs once the user accepts.
 */
#include "FileDialogFolderPicker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "AppSettings.h"

namespace dorvane {

FileDialogFolderPicker::FileDialogFolderPicker(const SettingsStore& settings) : settings_(settings) {}

void FileDialogFolderPicker::pickFolders(const FolderPickerRequest& request,
                                         std::function<void(std::vector<FileURL>)> onConfirm) {
    // The dialog lives on the heap and deletes itself when closed, so pickFolders returns at once
    // while the dialog and its connected lambda stay alive.
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // canCreateDirectories is optional: when it is absent, the dialog's default stands; when it is
    // false, ReadOnly stops the user from creating folders.
    if (request.canCreateDirectories) dialog->setOption(QFileDialog::ReadOnly, !*request.canCreateDirectories);
    dialog->setWindowTitle(request.confirmButtonTitle);
    dialog->setLabelText(QFileDialog::Accept, request.confirmButtonTitle);
    if (request.startDirectory) dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(request.startDirectory->path())));

    // The message goes in a new bottom row spanning every grid column; it is skipped when the
    // layout is not a grid or the message is empty.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && !request.message.isEmpty()) {
        auto* message = new QLabel(request.message, dialog);
        message->setObjectName(QStringLiteral("folderPickerMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (request.allowsMultipleSelection)  // the dialog's own list and detail views, not its sidebar
        for (const char* name : {"listView", "treeView"})
            if (auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(name)))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QPalette palette = dialog->palette();
    // The accent is read from the settings each time a panel opens, so a changed setting shows on
    // the next panel.
    palette.setColor(QPalette::Highlight, color(AppSettings::accentColorOption(settings_)));
    dialog->setPalette(palette);

    // The dialog is the connection's context, so the lambda dies with it; each path is converted
    // with encodeName, and an empty selection never calls onConfirm.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [onConfirm = std::move(onConfirm)](const QStringList& files) {
        std::vector<FileURL> urls;
        for (const auto& file : files) urls.emplace_back(QFile::encodeName(file).toStdString());
        if (!urls.empty()) onConfirm(std::move(urls));
    });
    dialog->open();
}

}  // namespace dorvane
