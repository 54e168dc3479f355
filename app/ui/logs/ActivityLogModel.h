#pragma once
// The activity log (one stored run a row, in the model's order, newest
// first) as a list model whose rows the logs window paints. Main thread.
#include <QAbstractListModel>

#include <set>
#include <vector>

#include "LogRowDelegate.h"
#include "LogsViewLogic.h"

namespace dorvane {

class ActivityLogModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ActivityLogModel(QObject* parent = nullptr);

    void setLogs(const std::vector<ScanRunLog>& logs);
    void setSelection(const std::set<Uuid>& selection);

    const std::vector<ScanRunLog>& logs() const { return logs_; }
    const ScanRunLog* logAt(const QModelIndex& index) const;
    LogRow row(const QModelIndex& index) const;
    // A run's id: its row's height depends on nothing else at one width.
    QByteArray heightKey(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ScanRunLog> logs_;
    std::set<Uuid> selection_;
};

}  // namespace dorvane
