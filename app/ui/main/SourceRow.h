#pragma once
// One row of the sources sidebar: the source's symbol, name, subtitle, a
// warning sign when it is not ready, and its "Scan" switch. A click selects
// the row; the context menu offers the source actions. The row only shows
// and forwards: every change goes back through the sidebar's signals.
#include <QWidget>

#include "ScanSource.h"

class QLabel;
class QMenu;

namespace dorvane {

class ToggleSwitch;

class SourceRow : public QWidget {
    Q_OBJECT

public:
    explicit SourceRow(const SourceAuthorizationState& state, QWidget* parent = nullptr);

    // Updates the row in place (the model republished the list).
    void setState(const SourceAuthorizationState& state);
    const SourceAuthorizationState& state() const { return state_; }
    void setSubtitle(const QString& subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // A new context menu (deleted when it closes), with the five items; its
    // actions are named "sourceMenu.toggleInclude", ".showFullPath",
    // ".reveal", ".reauthorize" and ".remove".
    QMenu* makeContextMenu();

signals:
    void clicked();
    void includeInScansRequested(bool included);
    void showFullPathRequested();
    void revealRequested();
    void reauthorizeRequested();
    void removeRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    SourceAuthorizationState state_;
    bool selected_ = false;
    QLabel* icon_;
    QLabel* name_;
    QLabel* subtitle_;
    QLabel* warning_;
    ToggleSwitch* switch_;
};

}  // namespace dorvane
