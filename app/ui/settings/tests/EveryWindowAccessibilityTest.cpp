// Every window of the program as an assistive tool reads it: no name or
// description is a symbol's identifier, and every Tab stop, button, check box
// and link has a name. The settings window's AI tools card runs over the
// companion tooling's fakes, before and after its setup; the other windows are
// the program's own views, opened through the shell.
#include <QAccessible>
#include <QMainWindow>

#include "AccessibilityWalk.h"
#include "AppShell.h"
#include "ContentView.h"
#include "LogsViewsRegistration.h"
#include "MainAppView.h"
#include "McpCardWindowTest.h"
#include "ModelTestFixture.h"
#include "ResultsTabView.h"
#include "ReviewRulesTabView.h"
#include "ScanTabView.h"
#include "SettingsKeys.h"
#include "SettingsViewRegistration.h"
#include "ViewFactories.h"
#include "WindowIds.h"

namespace dorvane::test {
namespace {

// The views the program puts in its windows, as its entry registers them.
void registerProgramViews() {
    ViewFactories& views = viewFactories();
    views.root = [](AppViewModel& model, SettingsStore& settings, QWidget* parent) {
        return new ContentView(model, settings, parent);
    };
    registerLogsViews();
    views.mainApp = [](AppViewModel& model, QWidget* parent) {
        return new MainAppView(model, &openWindowInActiveSpace, parent);
    };
    MainAppView::setScanTabFactory([](AppViewModel& model, QWidget* parent) { return new ScanTabView(model, parent); });
    views.finalReview = [](AppViewModel& model, QWidget* parent) {
        return new ReviewRulesTabView(model, nullptr, parent);
    };
    views.results = [](AppViewModel& model, ResultsLayoutMode mode, QWidget* parent) {
        return new ResultsTabView(model, mode == ResultsLayoutMode::embedded ? ResultsTabView::LayoutMode::embedded
                                                                            : ResultsTabView::LayoutMode::full,
                                  parent);
    };
}

class EveryWindowTest : public McpCardWindowTest {
protected:
    EveryWindowTest() {
        registerProgramViews();
        registerSettingsView(SettingsViewServices{*store, picker, *companionFiles, cardFactory});
    }
    ~EveryWindowTest() override {
        resetViewFactories();
        MainAppView::setScanTabFactory(nullptr);
    }

    static std::string accessibleName(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
    }
    // What `window` reads out that is a symbol's identifier, one a line.
    static std::string symbolTexts(QWidget* window) {
        const QStringList texts = symbolIdentifierTexts(QAccessible::queryAccessibleInterface(window));
        return texts.join(QLatin1Char('\n')).toStdString();
    }
    // The controls of `window` that an assistive tool would read without a
    // name: its unnamed Tab stops, then the unnamed buttons, check boxes and
    // links of its tree, one a line.
    static std::string unnamedControls(QWidget* window) {
        QStringList unnamed = unnamedTabStops(window);
        for (const QString& fault : accessibilityFaults(QAccessible::queryAccessibleInterface(window)))
            if (fault.startsWith(QLatin1String("no name: "))) unnamed << fault;
        return unnamed.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(EveryWindowTest, NoNameOrDescriptionIsASymbolIdentifier) {
    tooling.launcher = tooling.folder + "/dorvane-mcp-launcher";
    tooling.installedServer = tooling.folder + "/dorvane-mcp-server";
    open(QSize(560, 4000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(symbolTexts(view), "") << "settings, AI tools card set up halfway";
    EXPECT_EQ(unnamedControls(view), "") << "settings, AI tools card set up halfway";
    EXPECT_EQ(accessibleName(find<QWidget>("mcpBadgeIcon")), "Warning");
    codex.chosen = true;
    codex.current = {"/home/ann/.codex/config.toml", "Selected file", "ok",
                     "[mcp_servers.dorvane-files]\ncommand = \"/x\"\ncwd = \"/\"\nenabled = true"};
    codex.applyOutcome.status = {"Applied MCP config to /home/ann/.codex/config.toml (launcher with logs).", false};
    codex.applyOutcome.applied = true;
    codex.applyOutcome.tablePreview = *codex.current.text;
    card()->refresh();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(click("applyCodexConfigButton"));
    find<QAbstractButton>("debugDetailsDisclosure")->click();
    EXPECT_EQ(symbolTexts(view), "") << "settings, AI tools card ready";
    EXPECT_EQ(unnamedControls(view), "") << "settings, AI tools card ready";
    EXPECT_EQ(accessibleName(find<QWidget>("mcpBadgeIcon")), "Ready");
    EXPECT_EQ(accessibleName(find<QWidget>("mcpStep2Icon")), "Done");

    ModelTestFixture fixture;
    fixture.addSourceFolder("Pictures");
    AppShell shell{fixture.model(), fixture.settings, theme()};
    shell.showMainWindow();
    EXPECT_EQ(symbolTexts(shell.mainWindow()), "") << "main, onboarding";
    EXPECT_EQ(unnamedControls(shell.mainWindow()), "") << "main, onboarding";
    fixture.settings.setBool(QLatin1String(SettingsKey::onboardingComplete), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.mainWindow()->findChild<MainAppView*>() != nullptr; }));
    EXPECT_EQ(symbolTexts(shell.mainWindow()), "") << "main";
    EXPECT_EQ(unnamedControls(shell.mainWindow()), "") << "main";
    auto* dismissTip = shell.mainWindow()->findChild<QWidget*>(QStringLiteral("dismissOptionsTip"));
    ASSERT_TRUE(dismissTip);
    EXPECT_EQ(accessibleName(dismissTip), "Dismiss");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dismissTip)->text(QAccessible::Description).toStdString(),
              "Dismiss the tip about scan options");
    for (const char* id : {windows::kSettings, windows::kAbout, windows::kFaq, windows::kChangelog, windows::kLogs}) {
        QMainWindow* window = shell.openWindowInActiveSpace(QLatin1String(id));
        ASSERT_TRUE(window) << id;
        EXPECT_EQ(symbolTexts(window), "") << id;
        EXPECT_EQ(unnamedControls(window), "") << id;
    }
}

}  // namespace
}  // namespace dorvane::test
