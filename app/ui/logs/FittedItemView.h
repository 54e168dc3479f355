#pragma once
// The logs window's two lists are as tall as their rows: they have no
// scroll bars of their own and sit in the window's one scroll area, so rows
// added while the window is open move nothing above them. Rows are painted
// by a LogRowDelegate and clicked through it; Space acts on the current row.
//
// FittedListView is the activity list, FittedTreeView the diagnostic log
// (groups as parents, entries as children, no indentation of its own). Their
// rows say they are focused only while the view has the focus
// (ItemViewAccessible).
#include <QListView>
#include <QTreeView>

namespace dorvane {

class FittedListView : public QListView {
    Q_OBJECT

public:
    explicit FittedListView(QWidget* parent = nullptr);
    // The sum of the rows' heights.
    int contentHeight() const;
    // Takes the height of the rows (after the model or the width changed).
    void fitToContent();
    void setModel(QAbstractItemModel* model) override;

signals:
    void spacePressed(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int lastWidth_ = -1;
};

class FittedTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit FittedTreeView(QWidget* parent = nullptr);
    // The sum of the heights of the shown rows (children of expanded groups).
    int contentHeight() const;
    void fitToContent();
    // While deferred, changes do not refit; turning it off fits once.
    void setFitDeferred(bool deferred);
    void setModel(QAbstractItemModel* model) override;

signals:
    void spacePressed(const QModelIndex& index);
    void returnPressed(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitUnlessDeferred();

    int lastWidth_ = -1;
    bool fitDeferred_ = false;
};

}  // namespace dorvane
