#pragma once
// Where the windows get the views that other components build: the settings,
// About, FAQ, changelog and logs contents, the results and final-review
// views, the main window's content and the root view. Each starts as a
// placeholder; the component that builds the real view replaces its entry
// once at start-up (the program entry calls its registration), before any
// window opens:
//
//     viewFactories().faq = [](bool showsDismissButton, QWidget* parent) {
//         return new FAQView(showsDismissButton, parent);
//     };
//
// A view built with `showsDismissButton` closes its own window (its Done
// button calls window()->close()). Main thread only.
#include <QWidget>

#include <functional>

namespace dorvane {

class AppViewModel;
class SettingsStore;

enum class ResultsLayoutMode { full, embedded };

struct ViewFactories {
    using Plain = std::function<QWidget*(QWidget* parent)>;
    using Dismissible = std::function<QWidget*(bool showsDismissButton, QWidget* parent)>;
    using WithModel = std::function<QWidget*(AppViewModel& model, QWidget* parent)>;

    Plain settings;         // content of "app-settings"
    Plain about;            // content of "app-about"
    Dismissible faq;        // content of "app-faq" (false) and onboarding's FAQ dialog (true)
    Dismissible changelog;  // content of "app-changelog"
    WithModel logs;         // content of "app-logs"
    std::function<QWidget*(AppViewModel& model, ResultsLayoutMode mode, QWidget* parent)> results;
    WithModel finalReview;  // the main window's "Final review" tab
    WithModel mainApp;      // the main window once onboarding is complete
    // The main window's content: onboarding or the main view.
    std::function<QWidget*(AppViewModel& model, SettingsStore& settings, QWidget* parent)> root;
};

// The application's one set, filled with placeholders on first use.
ViewFactories& viewFactories();
// Puts every entry back to its placeholder (tests).
void resetViewFactories();

// The placeholder of a view not built yet: its name and a short note, and a
// Done button that closes the window when `showsDismissButton`.
QWidget* makePlaceholderView(const QString& name, bool showsDismissButton, QWidget* parent);

}  // namespace dorvane
