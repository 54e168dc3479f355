// The main window's toolbar: six buttons in its leading area, never disabled
// (also not while a scan runs). Each shows its symbol, and its title where
// the style shows titles in toolbars.
#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "AppViewModel.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "MainAppView.h"

namespace dorvane {

namespace {

// Used both as the toolbar's icon size and as the size each icon is rendered at in
// updateToolbarIcons, so the two stay matched.
constexpr int kToolbarIconSize = 18;

struct ToolbarItem {
    const char* objectName;
    const char* title;
    const char* symbol;
    const char* tooltip;
};

// Matched by index with the actions array in buildToolbar: entry i's button runs actions[i].
// Reordering one without the other wires buttons to the wrong action.
constexpr ToolbarItem kToolbarItems[] = {
    {"toolbar.addSource", "Add Source", "plus", "Add a new source"},
    {"toolbar.refresh", "Refresh", "arrow.clockwise", "Refresh source status"},
    {"toolbar.logs", "Logs", "doc.text", "Open logs"},
    {"toolbar.settings", "Settings", "gearshape", "Open settings"},
    {"toolbar.faq", "FAQ", "questionmark.circle", "Open FAQ"},
    {"toolbar.changelog", "Changelog", "sparkles", "View changelog"},
};

}  // namespace

void MainAppView::buildToolbar() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("mainToolbar"));
    toolbar_->setWindowTitle(QStringLiteral("Toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    addToolBar(Qt::TopToolBarArea, toolbar_);

    // Builds a handler for each window identifier. The pointer stays valid because it points at a
    // string literal. With no opener set, the button does nothing.
    auto open = [this](const char* windowID) {
        return [this, windowID] {
            if (openWindow_) openWindow_(QLatin1String(windowID));
        };
    };
    const std::function<void()> actions[] = {
        [this] { model_.addSource(); },
        // Re-resolves the sources only; sizes stay as they are.
        [this] { model_.refreshSources(); },
        open("app-logs"),
        open("app-settings"),
        open("app-faq"),
        open("app-changelog"),
    };
    for (std::size_t i = 0; i < std::size(kToolbarItems); ++i) {
        const ToolbarItem& item = kToolbarItems[i];
        QAction* action = toolbar_->addAction(QString::fromLatin1(item.title));
        action->setObjectName(QLatin1String(item.objectName));
        action->setToolTip(QString::fromLatin1(item.tooltip));
        // The symbol name is stored on the action so updateToolbarIcons can redraw every icon in a
        // new colour without going back to this table.
        action->setProperty("symbol", QString::fromLatin1(item.symbol));
        connect(action, &QAction::triggered, this, actions[i]);
        // When no widget is returned for the action, its focus, name and accessibility setup is
        // skipped.
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            // Like a title bar's buttons: clicked, never tabbed to.
            button->setFocusPolicy(Qt::NoFocus);
            button->setObjectName(QLatin1String(item.objectName));
            button->setAccessibleName(QString::fromLatin1(item.title));
        }
    }
    // Draws the first icons with the palette's primary colour, which is only read at the time of
    // each call.
    updateToolbarIcons();
}

void MainAppView::updateToolbarIcons() {
    // Returns early when called before buildToolbar has created the toolbar.
    if (!toolbar_) return;
    const QColor color = kit::primaryColor(palette());
    for (QAction* action : toolbar_->actions())
        action->setIcon(IconProvider::icon(action->property("symbol").toString(), color, kToolbarIconSize));
}

}  // namespace dorvane
