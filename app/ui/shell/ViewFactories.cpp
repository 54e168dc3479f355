/*
 * Holds the application's single set of view factories and builds the placeholder views they start
 * with. viewFactories returns a function-local static filled by placeholders() on the first call.
 * resetViewFactories assigns a fresh placeholder set over it, which drops any factory registered
 * since.
 */
#include "ViewFactories.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "EmptyStateView.h"
#include "GlassButton.h"

namespace dorvane {

namespace {

ViewFactories placeholders() {
    ViewFactories f;
    f.settings = [](QWidget* parent) { return makePlaceholderView(QStringLiteral("Settings"), false, parent); };
    f.about = [](QWidget* parent) { return makePlaceholderView(QStringLiteral("About"), false, parent); };
    // Only the FAQ and changelog entries pass the dismiss flag on; every other placeholder is
    // built without a Done button.
    f.faq = [](bool dismiss, QWidget* parent) { return makePlaceholderView(QStringLiteral("FAQ"), dismiss, parent); };
    f.changelog = [](bool dismiss, QWidget* parent) {
        return makePlaceholderView(QStringLiteral("Changelog"), dismiss, parent);
    };
    // The model argument is ignored; a placeholder shows only its name.
    f.logs = [](AppViewModel&, QWidget* parent) { return makePlaceholderView(QStringLiteral("Logs"), false, parent); };
    f.results = [](AppViewModel&, ResultsLayoutMode, QWidget* parent) {
        return makePlaceholderView(QStringLiteral("Results"), false, parent);
    };
    f.finalReview = [](AppViewModel&, QWidget* parent) {
        return makePlaceholderView(QStringLiteral("Final review"), false, parent);
    };
    f.mainApp = [](AppViewModel&, QWidget* parent) {
        return makePlaceholderView(QStringLiteral("Main window"), false, parent);
    };
    f.root = [](AppViewModel&, SettingsStore&, QWidget* parent) {
        // The root placeholder reuses the main window's name, so it looks the same as the mainApp
        // one.
        return makePlaceholderView(QStringLiteral("Main window"), false, parent);
    };
    return f;
}

}  // namespace

ViewFactories& viewFactories() {
    static ViewFactories factories = placeholders();
    return factories;
}

void resetViewFactories() { viewFactories() = placeholders(); }

QWidget* makePlaceholderView(const QString& name, bool showsDismissButton, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("placeholderView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    // Stretch factor 1 gives the empty state all spare height, which keeps the optional Done row
    // at the bottom.
    column->addWidget(new EmptyStateView(name, QStringLiteral("This view is not available yet."),
                                         QStringLiteral("square.stack.3d.up.fill")),
                      1);
    if (showsDismissButton) {
        auto* row = new QHBoxLayout;
        // The stretch pushes the Done button to the right edge.
        row->addStretch(1);
        auto* done = new GlassButton(QStringLiteral("Done"), GlassButton::Style::primary, view);
        done->setObjectName(QStringLiteral("doneButton"));
        // The view is the connection's context, so the connection ends with the view. window()
        // reaches the top-level window however deeply the view is nested.
        QObject::connect(done, &QAbstractButton::clicked, view, [view] { view->window()->close(); });
        row->addWidget(done);
        column->addLayout(row);
    }
    return view;
}

}  // namespace dorvane
