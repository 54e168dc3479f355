/*
 * Holds FileRow values for the file list and serves each row's file name, id, path, size and a
 * spoken summary through item roles.
 */
#include "FileListModel.h"

#include <algorithm>

#include "DisplayText.h"

namespace dorvane {

void FileListModel::setRows(std::vector<FileRow> rows) {
    // Rows count as the same when they point at the same FileRecord objects in the same order;
    // then only a dataChanged over all rows is sent, so the view keeps its current row and scroll
    // position, otherwise the model resets.
    const bool sameFiles = rows.size() == rows_.size() &&
                           std::equal(rows.begin(), rows.end(), rows_.begin(),
                                      [](const FileRow& a, const FileRow& b) { return a.file == b.file; });
    if (!sameFiles) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

int FileListModel::rowOfFile(const Uuid& id) const {
    // Linear search by file id; -1 when no row holds the file.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].file->id == id) return static_cast<int>(i);
    return -1;
}

QStringList FileListModel::stateTexts(const FileRow& row) {
    QStringList states;
    if (row.badge != ResultsTexts::KeepBadge::none) states << ResultsTexts::title(row.badge);
    if (row.controls.toBeDeleted) states << QStringLiteral("To be deleted");
    return states;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FileRow& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return displayText(r.file->url.lastPathComponent());
        case FileIDRole: return QString::fromStdString(r.file->id.toString());
        case PathRole: return displayText(r.file->url.path());
        case SizeRole: return QVariant::fromValue<qint64>(r.file->size);
        case Qt::AccessibleTextRole:
            return (QStringList{displayText(r.file->url.path())} + stateTexts(r)).join(QStringLiteral(", "));
        default: return {};
    }
}

}  // namespace dorvane
