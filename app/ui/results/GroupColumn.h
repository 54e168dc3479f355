#pragma once
// The first column of the "Duplicate groups and files" card: the progress
// line while the Trash is being applied, the sort menu and the search toggle,
// the search field, the source-filter line and the group list. The column
// shows the view's state and forwards the user's choices as signals; it
// changes nothing itself.
#include <QListView>
#include <QWidget>

#include <optional>

#include "ResultsDerivedData.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVariantAnimation;

namespace dorvane {

class CapsuleButton;
class GroupListModel;

class GroupColumn : public QWidget {
    Q_OBJECT

public:
    explicit GroupColumn(QWidget* parent = nullptr);

    void setUpdating(bool updating);
    void setSortMode(ResultsSortMode mode);
    // The field shows while `visible`; the text is set without an edit signal.
    void setSearch(bool visible, const QString& text);
    // The filtered source's name, or none without a filter.
    void setSourceFilterName(const std::optional<QString>& name);

    QListView* list() const { return list_; }
    GroupListModel* model() const { return model_; }
    QLineEdit* searchField() const { return searchField_; }
    QMenu* sortMenu() const { return sortMenu_; }

    // Scrolls so the row sits in the middle of the list, over 0.2 s when
    // animated (ease in and out).
    void centreRow(int row, bool animated = true);
    // The running scroll animation, if any (tests wait for it).
    QVariantAnimation* scrollAnimation() const { return scroll_; }

signals:
    void sortModeChosen(dorvane::ResultsSortMode mode);
    void searchToggled();
    void searchTextEdited(const QString& text);
    void clearSearchClicked();
    void clearFilterClicked();
    // A click on a row: the group's position in the model's list.
    void groupClicked(int group);

private:
    QLabel* updating_ = nullptr;
    CapsuleButton* sortButton_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    CapsuleButton* searchToggle_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QListView* list_ = nullptr;
    GroupListModel* model_ = nullptr;
    QVariantAnimation* scroll_ = nullptr;
    ResultsSortMode sortMode_ = ResultsSortMode::reclaimable;
};

}  // namespace dorvane
