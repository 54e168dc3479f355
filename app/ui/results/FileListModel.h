#pragma once
// The files column's model: the selected group's displayed files, each with
// its keep badge and controls as the dry run and the overrides decide. Rows
// point into the model's current group list and are rebuilt on every change
// of the group, the dry run, the overrides or the selected file.
#include <QAbstractListModel>
#include <QStringList>

#include <vector>

#include "FileRecord.h"
#include "ResultsTexts.h"

namespace dorvane {

struct FileRow {
    const FileRecord* file = nullptr;
    ResultsTexts::KeepBadge badge = ResultsTexts::KeepBadge::none;
    ResultsTexts::RowControls controls;
    bool selected = false;
    bool locked = false;  // its keep button shows disabled and does nothing (a Trash job runs)
};

class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        FileIDRole = Qt::UserRole + 1,  // QString, the file's UUID
        PathRole,                       // QString on one line (singleLineText)
        SizeRole,                       // qint64
    };

    using QAbstractListModel::QAbstractListModel;

    // Keeps the row count when only states changed (no reset, no scroll jump).
    void setRows(std::vector<FileRow> rows);
    const FileRow& row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const std::vector<FileRow>& rows() const { return rows_; }
    int rowOfFile(const Uuid& id) const;
    // A row's states as an assistive tool reads them: its keep badge's
    // title, then "To be deleted"; both the list's row and the buttons over
    // the current row announce them.
    static QStringList stateTexts(const FileRow& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FileRow> rows_;
};

}  // namespace dorvane
