/*
 * Fills the shared view-factory table with a constructor for each of the Logs tab, About,
 * changelog and FAQ views. Each entry is a lambda that allocates its view with `new` under the
 * given parent, so that parent owns the view whenever one is passed.
 */
#include "LogsViewsRegistration.h"

#include "AboutView.h"
#include "ChangelogView.h"
#include "CoverageLogsTabView.h"
#include "FAQView.h"
#include "ViewFactories.h"

namespace dorvane {

void registerLogsViews() {
    ViewFactories& views = viewFactories();
    views.logs = [](AppViewModel& model, QWidget* parent) { return new CoverageLogsTabView(model, parent); };
    views.about = [](QWidget* parent) { return new AboutView(parent); };
    views.changelog = [](bool showsDismissButton, QWidget* parent) {
        return new ChangelogView(showsDismissButton, parent);
    };
    views.faq = [](bool showsDismissButton, QWidget* parent) { return new FAQView(showsDismissButton, parent); };
}

}  // namespace dorvane
