/*
 * Lays a mouse-transparent overlay over the file list's viewport and, on it, one invisible
 * focusable button for each control of the current row, placed over that control as the delegate's
 * geometry draws it. Tab reaches the controls this way and assistive tools read their titles;
 * activating a button emits controlClicked for the current row. relayout recomputes everything and
 * runs on model, current-row, scroll and geometry changes.
 */
#include "FileRowActions.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "FileListView.h"
#include "FileRowDelegate.h"
#include "KitColors.h"
#include "KitPainting.h"

namespace dorvane {

namespace {

using Part = FileRowGeometry::Part;
// The order matches the object names in the constructor and indexes buttons_.
constexpr Part kParts[] = {Part::reveal, Part::quickLook, Part::info, Part::button};

// A control of the row for the keyboard: invisible but for its focus ring.
class RowControlButton : public QAbstractButton {
public:
    explicit RowControlButton(QWidget* parent) : QAbstractButton(parent) {
        // Tab focus only and transparent for the mouse: clicks fall through to the list
        // underneath, which reports its controls itself.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        kit::paintInsideBorder(painter, r, r.height() / 2, kit::accentColor(this), 2.0);
    }
};

}  // namespace

FileRowActions::FileRowActions(FileListView* list, QWidget* parent) : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("fileRowActions"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    static const char* const names[] = {"rowRevealButton", "rowQuickLookButton", "rowInfoButton", "rowKeepButton"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new RowControlButton(this);
        button->setObjectName(QLatin1String(names[i]));
        buttons_[i] = button;
        const Part part = kParts[i];
        connect(button, &QAbstractButton::clicked, this, [this, part] {
            // Reads the current row at activation time, not at layout time, and drops a row the
            // model no longer has.
            const int row = list_->currentIndex().row();
            if (row < 0 || row >= list_->fileModel()->rowCount()) return;
            const QRect anchor = list_->rowGeometry(row).rect(part).toAlignedRect();
            emit controlClicked(row, part, anchor);
        });
    }
    QAbstractItemModel* model = list_->model();
    // Queued, so relayout runs only after the handlers of the same signal, the list's own
    // included, have returned.
    const auto later = [this] { QMetaObject::invokeMethod(this, &FileRowActions::relayout, Qt::QueuedConnection); };
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, later);
    // Immediate, keeping the buttons over the drawn controls while the list scrolls.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileRowActions::relayout);
    list_->viewport()->installEventFilter(this);
    // The viewport's place in the parent depends on every widget between them, so each one is
    // watched for resize, move, show and hide.
    for (QWidget* w = list_; w && w != parent; w = w->parentWidget()) w->installEventFilter(this);
    relayout();
}

QAbstractButton* FileRowActions::button(FileRowGeometry::Part part) const {
    // A button hidden by relayout yields nullptr, as if its control were absent.
    for (int i = 0; i < 4; ++i)
        if (kParts[i] == part) return buttons_[i]->isVisibleTo(parentWidget()) ? buttons_[i] : nullptr;
    return nullptr;
}

bool FileRowActions::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide: relayout(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FileRowActions::relayout() {
    QWidget* viewport = list_->viewport();
    const int row = list_->currentIndex().row();
    const bool shown = list_->isVisibleTo(parentWidget()) && row >= 0 && row < list_->fileModel()->rowCount();
    // Over the list's viewport, in the parent's coordinates.
    setGeometry(QRect(viewport->mapTo(parentWidget(), QPoint(0, 0)), viewport->size()));
    setVisible(shown);
    if (!shown) return;
    // Stacked above its siblings so the focus rings show over the list.
    raise();
    const FileRow& fileRow = list_->fileModel()->row(row);
    const FileRowGeometry g = list_->rowGeometry(row);
    const QString name = list_->fileModel()->index(row).data(Qt::DisplayRole).toString();
    setAccessibleName(name);
    // The overlay itself carries the current row's name and states for assistive tools.
    setAccessibleDescription(FileListModel::stateTexts(fileRow).join(QStringLiteral(", ")));
    for (int i = 0; i < 4; ++i) {
        const QRect rect = g.rect(kParts[i]).toAlignedRect();
        QAbstractButton* button = buttons_[i];
        // A control scrolled out of sight is out of reach too.
        const bool visible = !rect.isEmpty() && viewport->rect().contains(rect);
        button->setText(FileRowDelegate::partTitle(kParts[i], fileRow));
        button->setAccessibleName(button->text());
        button->setAccessibleDescription(name);
        button->setGeometry(rect);
        // The keep button is locked while a Trash job runs, as it is drawn.
        button->setEnabled(!(kParts[i] == Part::button && fileRow.locked));
        button->setVisible(visible);
    }
}

}  // namespace dorvane
