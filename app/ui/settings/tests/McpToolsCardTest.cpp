// The AI tools card in the settings window over scripted companion tooling:
// a fresh start, the busy state, the red status line, choosing and applying
// the Codex file, the alerts, the debug details with their buttons, the
// cleanup waiting behind the card's work, and the snapshots.
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include <fstream>

#include "BusyIndicator.h"
#include "CodexConfigText.h"
#include "ColorContrast.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "KitColors.h"
#include "McpCardWindowTest.h"
#include "McpInfoPanel.h"
#include "ThemeController.h"

namespace dorvane::test {
namespace {


// The card's two setup steps, whose icons are checked together.
const char* const kStepIcons[] = {"mcpStep1Icon", "mcpStep2Icon"};

// Takes the card out of its window and snapshots it alone, as wide as in the
// window, at the height its texts need, light and dark. Every panel has the
// height its text needs, and every label fits the card. Deletes the card.
void snapshotCard(GlassCard* cardFrame, const QString& name) {
    // Without a parent the card becomes a window of its own, so it can be shown and snapshotted
    // alone; nothing else owns it after this, and it is deleted at the end.
    cardFrame->setParent(nullptr);
    const int width = 520;
    // A fixed width makes the light and the dark snapshot, and the height below, come from the
    // same layout.
    cardFrame->setFixedWidth(width);
    // Shown (and so polished) at this width, the panels settle on stacked
    // or side by side, and the height follows.
    cardFrame->resize(width, 4000);
    cardFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cardFrame));
    // The layout's height at this width is the height the texts need; a height of zero or less
    // would mean the layout gives no height at this width.
    const int height = cardFrame->layout()->heightForWidth(width);
    ASSERT_GT(height, 0);

    snapshot(cardFrame, name, QSize(width, height));
    // A panel lower than its heightForWidth would cut off its last lines.
    for (const McpInfoPanel* panel : cardFrame->findChildren<McpInfoPanel*>())
        EXPECT_GE(panel->height(), panel->heightForWidth(panel->width())) << panel->title().toStdString();
    // Nothing is cut off at the right: every label fits the card.
    for (const QLabel* label : cardFrame->findChildren<QLabel*>()) {
        // Hidden labels are skipped, as their geometry says nothing about what is shown.
        if (!label->isVisible()) continue;
        EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << label->text().left(40).toStdString();
    }
    delete cardFrame;
}

// With nothing scripted in the fakes there is no launcher and no chosen Codex file.
TEST_F(McpCardWindowTest, AFreshStartAsksForSetup) {
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(badge(), "Setup required");
    EXPECT_EQ(find<SymbolLabel>("mcpBadgeIcon")->symbol(), "exclamationmark.triangle.fill");
    // Neither step is done, so both show the empty circle.
    for (const char* icon : kStepIcons) EXPECT_EQ(find<SymbolLabel>(icon)->symbol(), "circle") << icon;
    EXPECT_TRUE(find<QAbstractButton>("installRepairButton")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("uninstallButton")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("applyCodexConfigButton")->isEnabled());
    // The default-path button appears only once a file has been chosen.
    EXPECT_FALSE(find<QWidget>("useDefaultCodexPathButton")->isVisible());
    EXPECT_FALSE(find<QWidget>("debugDetails")->isVisible());
    auto* line = find<StatusLine>("mcpStatus");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Launcher not installed yet.");
    EXPECT_FALSE(line->isError());
    // The card's own status text and the line shown must agree.
    EXPECT_EQ(card()->statusText(), "Launcher not installed yet.");
    EXPECT_FALSE(find<BusyIndicator>("mcpBusyIndicator")->isVisible());
}

TEST_F(McpCardWindowTest, WhileWorkRunsEveryActionButtonWaits) {
    open();
    ASSERT_TRUE(settle());
    // The install is scripted to succeed once the gate opens.
    tooling.installResult = {tooling.folder + "/dorvane-mcp-launcher", tooling.folder + "/dorvane-mcp-server"};
    // With the gate closed, the fake's call waits on the worker until it opens; hasWaiter tells
    // that the install has reached it.
    tooling.gate.close();
    QTest::mouseClick(find<QAbstractButton>("installRepairButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tooling.gate.hasWaiter(); }, 5000));

    const QList<GlassButton*> buttons = card()->findChildren<GlassButton*>();
    // At least 11 buttons are required so that the loop below cannot pass on an empty or short
    // list.
    ASSERT_GE(buttons.size(), 11);
    for (const GlassButton* button : buttons) EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(find<BusyIndicator>("mcpBusyIndicator")->isVisible());
    // The window keeps answering meanwhile.
    QTimer tick;
    QSignalSpy ticks(&tick, &QTimer::timeout);
    tick.start(5);
    ASSERT_TRUE(ticks.wait(5000));
    // The disclosure still opens during the work, so it is not one of the buttons that wait.
    find<QAbstractButton>("debugDetailsDisclosure")->click();
    EXPECT_TRUE(find<QWidget>("debugDetails")->isVisible());

    // Releasing the gate lets the install finish and the card report it.
    tooling.gate.open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "MCP launcher is ready (with launch logging).");
    EXPECT_TRUE(find<QAbstractButton>("installRepairButton")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("uninstallButton")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("revealLauncherButton")->isEnabled());
    EXPECT_EQ(find<SymbolLabel>("mcpStep1Icon")->symbol(), "checkmark.circle.fill");
    EXPECT_FALSE(find<BusyIndicator>("mcpBusyIndicator")->isVisible());
}

// The buttons wait while the work runs; the one pressed has the focus again
// when it ends.
TEST_F(McpCardWindowTest, ThePressedButtonKeepsTheFocus) {
    open();
    ASSERT_TRUE(settle());
    // The window must be active for setFocus to give the button the keyboard focus.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto* selfTest = find<QAbstractButton>("selfTestButton");
    selfTest->setFocus(Qt::TabFocusReason);
    tooling.gate.close();
    // Pressing Return starts the self-test, and the button is disabled at once, while the gate
    // holds the work.
    QTest::keyClick(selfTest, Qt::Key_Return);
    EXPECT_FALSE(selfTest->isEnabled());
    tooling.gate.open();
    ASSERT_TRUE(settle());
    // The focus may come back after the card settles, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return selfTest->hasFocus(); }));
}

TEST_F(McpCardWindowTest, AnErrorTurnsTheStatusLineRed) {
    open();
    ASSERT_TRUE(settle());
    // The scripted install fails with this error, which the card shows in red.
    tooling.installError = MCPToolingError::serverBinaryNotFound();
    ASSERT_TRUE(click("installRepairButton"));
    auto* line = find<StatusLine>("mcpStatus");
    EXPECT_EQ(line->text(), "MCP companion binary not found. Build it first or install an app bundle that includes it.");
    EXPECT_TRUE(line->isError());
    EXPECT_TRUE(card()->statusIsError());
    // Red that reads on every text surface of each theme, and follows it.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme().setAppearance(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        QCoreApplication::processEvents();
        const QColor red = errorColor(line->palette());
        EXPECT_TRUE(line->styleSheet().contains(red.name())) << line->styleSheet().toStdString();
        for (const QColor& surface : kit::textSurfaces(line->palette()))
            EXPECT_GE(kit::contrastRatio(red, surface), kit::kTextContrast) << surface.name().toStdString();
    }
    // The theme is shared, so it goes back to light for the tests that follow.
    theme().setAppearance(AppAppearanceMode::light);
}

TEST_F(McpCardWindowTest, ChoosingAndApplyingTheCodexFileMakesTheCardReady) {
    // A launcher and a server already present make step 1 done from the start.
    tooling.launcher = tooling.folder + "/dorvane-mcp-launcher";
    tooling.installedServer = tooling.folder + "/dorvane-mcp-server";
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(find<SymbolLabel>("mcpStep1Icon")->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(badge(), "Setup required");

    QTest::mouseClick(find<QAbstractButton>("chooseCodexConfigButton"), Qt::LeftButton);
    // Exactly one picker request was made for the one click.
    ASSERT_EQ(codexPicker.requests.size(), 1u);
    const CodexConfigPickerRequest& request = codexPicker.requests.front();
    EXPECT_EQ(request.message, "Select your Codex config.toml file so dorvane files can read current MCP entries.");
    EXPECT_EQ(request.acceptLabel, "Use Config File");
    EXPECT_EQ(request.startFolder, QDir::homePath());
    EXPECT_EQ(request.proposedName, "config.toml");
    EXPECT_EQ(request.places, QStringList{"/nonexistent/.codex"});  // beside the home folder
    // Runs the card's stored completion with this path, as if the file had been picked.
    codexPicker.confirm("/home/ann/.codex/config.toml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "Codex config file selected.");
    EXPECT_TRUE(find<QWidget>("useDefaultCodexPathButton")->isVisible());
    auto* choose = find<GlassButton>("chooseCodexConfigButton");
    auto* apply = find<GlassButton>("applyCodexConfigButton");
    // The choose button's label is tinted once a file is chosen; Apply's label stays untinted
    // until the entry has been applied.
    EXPECT_TRUE(choose->labelTint().isValid());
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(apply->labelTint().isValid());

    // The read file already holds the dorvane-files table, and the scripted apply reports success
    // with that same table as its preview.
    codex.current = {"/home/ann/.codex/config.toml", "Selected file", "ok",
                     "[mcp_servers.dorvane-files]\ncommand = \"/x\"\ncwd = \"/\"\nenabled = true"};
    codex.applyOutcome.status = {"Applied MCP config to /home/ann/.codex/config.toml (launcher with logs).", false};
    codex.applyOutcome.applied = true;
    codex.applyOutcome.tablePreview = *codex.current.text;
    ASSERT_TRUE(click("applyCodexConfigButton"));
    EXPECT_EQ(badge(), "Ready for Codex");
    EXPECT_EQ(find<SymbolLabel>("mcpBadgeIcon")->symbol(), "checkmark.seal.fill");
    EXPECT_EQ(find<SymbolLabel>("mcpStep2Icon")->symbol(), "checkmark.circle.fill");
    EXPECT_TRUE(apply->labelTint().isValid());

    // Going back to the default path clears both tints, disables Apply again and hides this
    // button.
    ASSERT_TRUE(click("useDefaultCodexPathButton"));
    EXPECT_EQ(status(), "Using default Codex config path.");
    EXPECT_FALSE(choose->labelTint().isValid());
    EXPECT_FALSE(apply->labelTint().isValid());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(find<QWidget>("useDefaultCodexPathButton")->isVisible());
}

// The green of "Applied to Codex config" reads on its panel wherever the
// panel sits, in both themes, and stays a green.
TEST(McpInfoPanel, ItsTintReadsOnThePanelInBothThemes) {
    // The appearance in use is saved, so that the shared theme can be put back at the end.
    const AppAppearanceMode before = theme().appearance();
    McpInfoPanel panel(QStringLiteral("Applied to Codex config"), color(AccentColorOption::green));
    panel.setBody(QStringLiteral("[mcp_servers.dorvane-files]"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme().setAppearance(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        QApplication::processEvents();
        // The application palette gives the theme's text surfaces.
        const QPalette p = QApplication::palette();
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            // Polishing applies the style, so the label's palette has the colors of the current
            // theme.
            label->ensurePolished();
            const QColor text = label->palette().color(label->foregroundRole());
            // The green channel stays above both red and blue, so the text still reads as green in
            // each theme.
            EXPECT_GT(text.green(), std::max(text.red(), text.blue())) << "still a green";
            for (const QColor& surface : kit::textSurfaces(p))
                EXPECT_GE(kit::contrastRatio(text, kit::flattenOver(kit::thinMaterial(p), surface)), kit::kTextContrast)
                    << label->text().toStdString() << " on " << surface.name().toStdString();
        }
    }
    theme().setAppearance(before);
}

// The Codex file's open panel, the program's own, over the card.
class McpCardOpenPanelTest : public McpCardWindowTest {
protected:
    // Replaces the factory that useCard set up in the base fixture, so the card gets the program's
    // own FileDialogCodexConfigPicker instead of the fake picker, with fixed facts and the fixed
    // clock.
    McpCardOpenPanelTest() {
        cardFactory = [this](SettingsStore& windowStore, CompanionFiles&, QWidget* parent) {
            return new McpToolsCard({tooling, codex, worker, windowStore, revealer, panel}, fixedFacts(), &fixedNow,
                                    parent);
        };
    }
    // Presses "Choose Codex config file…" from the keyboard; the panel it opens.
    QFileDialog* openPanel(QAbstractButton* choose) {
        // The window must be active so that the button gets real focus and Space reaches it.
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view));
        choose->setFocus(Qt::TabFocusReason);
        QTest::keyClick(choose, Qt::Key_Space);
        QFileDialog* dialog = nullptr;
        // Looks through the top-level widgets for the visible one named codexConfigPicker;
        // qobject_cast gives null for any other type, so the wait goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* open : QApplication::topLevelWidgets())
                if (open->objectName() == QStringLiteral("codexConfigPicker") && open->isVisible())
                    dialog = qobject_cast<QFileDialog*>(open);
            return dialog != nullptr;
        }));
        // The panel holds the keyboard, as under a window manager.
        if (dialog) {
            // The dialog is made active by hand, so that the return of the focus can be checked
            // later.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return dialog;
    }

    // The panel has closed and `button` has the window's focus, which it
    // holds once the window is active again (the offscreen platform does
    // not give the activation back by itself).
    bool focusIsBackOn(QWidget* button) {
        // First wait until no modal dialog is open.
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; })) return false;
        // focusWidget is the window's remembered focus, even while the window is inactive, so the
        // test can check it before reactivating; a wrong or empty focus is reported by its name.
        if (QWidget* focus = view->focusWidget(); focus != button) {
            ADD_FAILURE() << "the focus is on " << (focus ? focus->objectName().toStdString() : "nothing");
            return false;
        }
        // Reactivating the window turns the remembered focus into real focus.
        view->activateWindow();
        return QTest::qWaitForWindowActive(view) && QTest::qWaitFor([&] { return button->hasFocus(); });
    }

    // The card factory above uses this member only when open() makes the card.
    FileDialogCodexConfigPicker panel;
};

// The panel starts in the hidden Codex folder of the home folder when there
// is one, with config.toml proposed, else in the home folder; confirmed or
// cancelled, it gives the focus back to the button that opened it.
TEST_F(McpCardOpenPanelTest, ThePanelStartsInTheCodexFolderAndGivesTheFocusBack) {
    // The Codex folder is set inside the temporary home, but it does not exist yet.
    const QString codexFolder = home.path() + QStringLiteral("/.codex");
    codex.folder = QFile::encodeName(codexFolder).toStdString();
    open();
    ASSERT_TRUE(settle());
    auto* choose = find<QAbstractButton>("chooseCodexConfigButton");

    QFileDialog* dialog = openPanel(choose);
    ASSERT_TRUE(dialog);
    // With no Codex folder, the panel starts in the home folder.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), QDir(home.path()).absolutePath().toStdString())
        << "no Codex folder yet";
    // Cancelling closes the panel without a choice.
    dialog->reject();
    EXPECT_TRUE(focusIsBackOn(choose)) << "cancelled";

    // Once the folder and its config.toml exist, a refresh makes the card read them before the
    // panel opens again.
    ASSERT_TRUE(QDir().mkpath(codexFolder));
    std::ofstream(codex.folder + "/config.toml") << "model = \"o3\"\n";
    card()->refresh();
    ASSERT_TRUE(settle());
    dialog = openPanel(choose);
    ASSERT_TRUE(dialog);
    const QString config = codexFolder + QStringLiteral("/config.toml");
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), codexFolder.toStdString());
    // config.toml is already proposed as the selected file.
    EXPECT_EQ(dialog->selectedFiles().join(QLatin1Char('\n')).toStdString(), config.toStdString());
    dialog->selectFile(config);
    QMetaObject::invokeMethod(dialog, "accept");  // the panel's accept button
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "Codex config file selected.");
    EXPECT_TRUE(focusIsBackOn(choose)) << "confirmed";
}

TEST_F(McpCardWindowTest, UninstallAndRemovalAskFirst) {
    tooling.launcher = tooling.folder + "/dorvane-mcp-launcher";
    // Uninstalling in the fake also removes the launcher, so the later removal finds it gone.
    tooling.uninstallRemoves = true;
    open();
    ASSERT_TRUE(settle());

    QTest::mouseClick(find<QAbstractButton>("uninstallButton"), Qt::LeftButton);
    QMessageBox* alert = openAlert(view, QStringLiteral("uninstallLauncherAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Uninstall MCP launcher?");
    // Cancelling must never reach the tooling: the call log shows no uninstallLauncher call.
    answer(alert, "cancelButton");
    ASSERT_TRUE(settle());
    auto calls = tooling.log.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "uninstallLauncher"), 0);

    QTest::mouseClick(find<QAbstractButton>("uninstallButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("uninstallLauncherAlert")), "confirmButton");
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "MCP launcher removed. The bundled server remains inside the app.");

    QTest::mouseClick(find<QAbstractButton>("removeMcpIntegrationButton"), Qt::LeftButton);
    alert = openAlert(view, QStringLiteral("removeIntegrationAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Remove MCP integration?");
    answer(alert, "confirmButton");
    ASSERT_TRUE(settle());
    // No Codex file was chosen, so removal leaves the config unchanged and says why.
    EXPECT_EQ(status(), "MCP integration removed (launcher removed; Codex config unchanged (select config.toml to allow "
                        "automatic removal)).");
}

TEST_F(McpCardWindowTest, DebugDetailsShowThePanelsAndRevealTheFiles) {
    tooling.launcher = tooling.folder + "/dorvane-mcp-launcher";
    tooling.installedServer = tooling.folder + "/dorvane-mcp-server";
    // The home folder exists, so the Codex folder button has a real folder to open.
    codex.folder = QFile::encodeName(home.path()).toStdString();
    open();
    ASSERT_TRUE(settle());
    find<QAbstractButton>("debugDetailsDisclosure")->click();
    ASSERT_TRUE(find<QWidget>("debugDetails")->isVisible());
    EXPECT_EQ(find<McpInfoPanel>("debugSummaryPanel")->body(), controller().debugSummary());
    EXPECT_EQ(find<McpInfoPanel>("detectedValuesPanel")->body(), controller().detectedValues());
    EXPECT_EQ(find<McpInfoPanel>("codexConfiguredPanel")->body(),
              "Codex config file (Default path): /nonexistent/.codex/config.toml\nStatus: file not found or unreadable.");
    EXPECT_FALSE(find<QWidget>("fullLogs")->isVisible());
    EXPECT_FALSE(find<QWidget>("fullRuntime")->isVisible());

    find<QAbstractButton>("fullLogsDisclosure")->click();
    EXPECT_TRUE(find<QLabel>("launcherLogOutput")->isVisible());
    EXPECT_EQ(find<QLabel>("launcherLogOutput")->text(), "Launcher log:\n(launcher log not found yet)");
    // With nothing applied and no self-test run, these two stay hidden.
    EXPECT_FALSE(find<QWidget>("appliedConfigPanel")->isVisible());
    EXPECT_FALSE(find<QWidget>("selfTestOutput")->isVisible());
    find<QAbstractButton>("fullRuntimeDisclosure")->click();
    EXPECT_EQ(find<McpInfoPanel>("runtimeDiagnosticsPanel")->body(), controller().runtimeDiagnostics());

    QTest::mouseClick(find<QAbstractButton>("revealLauncherButton"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>("revealLauncherLogButton"), Qt::LeftButton);
    // The revealer records each request in order, so the first request is the launcher and the
    // second its log.
    ASSERT_EQ(revealer.requests.size(), 2u);
    EXPECT_EQ(revealer.requests[0].front().path(), *tooling.launcher);
    EXPECT_EQ(revealer.requests[1].front().path(), tooling.logPath());

    ASSERT_TRUE(click("refreshLauncherLogButton"));
    EXPECT_EQ(status(), "Launcher log not found yet.");

    // The opener gets the Codex folder as a local file URL.
    ASSERT_TRUE(click("openCodexFolderButton"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), QUrl::fromLocalFile(home.path()));
    // For a folder that does not exist, the second click opens nothing, and the count stays at
    // one.
    codex.folder = "/nonexistent/.codex";
    ASSERT_TRUE(click("openCodexFolderButton"));
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(McpCardWindowTest, TheCleanupWaitsBehindTheCardsWorkAndReportsLast) {
    tooling.installResult = {tooling.folder + "/dorvane-mcp-launcher", tooling.folder + "/dorvane-mcp-server"};
    // A passed self-test leaves output and a timestamp, which the cleanup must clear.
    tooling.selfTest = {"report", "ok", 4, 4};
    open();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(click("selfTestButton"));
    // The install is held at the gate, so the cleanup is asked for while the card's work still
    // runs.
    tooling.uninstallRemoves = true;
    tooling.gate.close();
    QTest::mouseClick(find<QAbstractButton>("installRepairButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tooling.gate.hasWaiter(); }, 5000));

    QSignalSpy finished(view.data(), &SettingsView::cleanupFinished);
    QTest::mouseClick(find<QAbstractButton>("cleanupAppDataButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("cleanupAlert")), "confirmButton");
    // The cleanup counts as running while it waits behind the held install.
    EXPECT_TRUE(view->isCleanupRunning());
    tooling.gate.open();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_TRUE(settle());

    const auto calls = tooling.log.calls();
    // The uninstall comes after the install in the fake's log, so the cleanup ran only after the
    // card's work had finished.
    const auto install = std::find(calls.begin(), calls.end(), "installOrRepairLauncher");
    const auto uninstall = std::find(calls.begin(), calls.end(), "uninstallLauncher");
    ASSERT_NE(uninstall, calls.end());
    EXPECT_LT(install, uninstall);
    // The cleanup reports last, so its message replaces the install's.
    EXPECT_EQ(status(), "App data cleaned up.");
    EXPECT_FALSE(card()->statusIsError());
    EXPECT_EQ(controller().state().selfTestOutput, "");
    EXPECT_FALSE(controller().state().lastSelfTestAt);
    EXPECT_FALSE(controller().state().lastInstallOrRepairAt);
}

// The card with every section open and each report filled, light and dark.
TEST_F(McpCardWindowTest, Snapshot) {
    // The home path in the file system's encoding, as the Codex file path below needs it.
    const std::string base = QFile::encodeName(home.path()).toStdString();
    tooling.launcher = tooling.folder + "/dorvane-mcp-launcher";
    tooling.installedServer = tooling.folder + "/dorvane-mcp-server";
    tooling.installResult = {*tooling.launcher, *tooling.installedServer};
    // The self-test report is JSON, with all 4 of 4 checks passed.
    tooling.selfTest = {"{\"checks_passed\":4,\"checks_total\":4,\"status\":\"ok\",\"version\":\"1.0.0\"}", "ok", 4, 4};
    // A probe that exits 0 and has no error text, with one framed JSON-RPC reply as its output.
    tooling.probeSummary = {*tooling.launcher, 0, false,
                            "Content-Length: 89\n\n{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"serverInfo\":{\"name\":"
                            "\"dorvane-mcp-server\"}}}",
                            ""};
    // Both programs are written as owner-executable files, so their paths exist on the disk.
    QDir().mkpath(QString::fromStdString(tooling.folder));
    for (const std::string& program : {*tooling.launcher, *tooling.installedServer}) {
        std::ofstream(program) << "#!/bin/sh\n";
        QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The log on the disk and the fake's logText hold the same line.
    std::ofstream(tooling.logPath()) << "2025-01-02T03:04:05Z start server=" << *tooling.installedServer << "\n";
    tooling.logText = "2025-01-02T03:04:05Z start server=" + *tooling.installedServer + "\n";
    const std::string config = base + "/.codex/config.toml";
    const std::string table = "[mcp_servers.dorvane-files]\ncommand = \"" + *tooling.launcher + "\"\ncwd = \"/\"\nenabled = true";
    codex.chosen = true;
    codex.current = {config, "Selected file", "ok", "model = \"o3\"\n\n" + table + "\n"};
    // The launch that the Codex file is scripted to configure.
    codex.launch = CodexMCPLaunchConfig{"/bin/sh", {}, std::string("/")};
    codex.applyOutcome.status = {"Applied MCP config to " + config + " (launcher with logs).", false};
    codex.applyOutcome.applied = true;
    codex.applyOutcome.tablePreview = table;

    open(QSize(560, 900));
    ASSERT_TRUE(settle());
    // Each click waits for its work; the probe runs last, so its message is the final status.
    for (const char* button : {"installRepairButton", "selfTestButton", "applyCodexConfigButton", "probeButton"})
        ASSERT_TRUE(click(button)) << button;
    for (const char* disclosure : {"debugDetailsDisclosure", "fullLogsDisclosure", "fullRuntimeDisclosure"})
        find<QAbstractButton>(disclosure)->click();
    EXPECT_EQ(status(), "Probe completed (exit 0).");

    // The snapshot takes the card out of the window and deletes it.
    snapshotCard(find<GlassCard>("agentToolsCard"), QStringLiteral("settings-ai-tools"));
}

// A refusal that names a table of 500 KiB is shown short, in the status
// line and the debug panels, and neither it nor a long unbroken word in the
// status line makes the page wider than the window.
TEST_F(McpCardWindowTest, ALongRefusalKeepsThePageWidth) {
    const std::string name(500 << 10, 'n');
    const std::string text = "[" + name + ".sub.inner]\nx = 1\n[" + name + "]\nsub.y = 2\n";
    codex.chosen = true;
    codex.current = {QFile::encodeName(home.path()).toStdString() + "/.codex/config.toml", "Selected file", "ok", text};
    // Apply's refusal as the service words it.
    const CodexConfigEdit refused = CodexConfigText::upsertServerEntry(text, "/opt/srv");
    ASSERT_FALSE(refused.text);
    codex.applyOutcome.status = {"Failed to apply Codex config: " + refused.error, true};
    // A failed apply has no table to preview.
    codex.applyOutcome.tablePreview = std::string();
    const QString ellipsis(QChar(0x2026));

    open();
    ASSERT_TRUE(settle());
    find<QAbstractButton>("debugDetailsDisclosure")->click();
    ASSERT_TRUE(click("applyCodexConfigButton"));
    EXPECT_TRUE(status().startsWith("Failed to apply Codex config: Codex cannot load this file: line 4: duplicate key nnn"))
        << status().left(200).toStdString();
    // Shortened, the status stays under 300 characters and carries the ellipsis.
    EXPECT_LT(status().size(), 300);
    EXPECT_TRUE(status().contains(ellipsis));
    const QString configured = find<McpInfoPanel>("codexConfiguredPanel")->body();
    EXPECT_TRUE(configured.contains("\nStatus: Codex cannot load this file: line 4: duplicate key nnn"))
        << configured.left(200).toStdString();
    // Each debug panel keeps a small bound of its own: 600 for the configured panel, 800 for the
    // summary.
    EXPECT_LT(configured.size(), 600);
    const QString summary = find<McpInfoPanel>("debugSummaryPanel")->body();
    EXPECT_TRUE(summary.contains("Codex configured launch: (Codex cannot load this file: line 4: duplicate key nnn"));
    EXPECT_LT(summary.size(), 800);
    expectPageKeepsItsWidth();

    // A single 3000-character word with no break point, shown as an error, must not widen the page
    // either.
    card()->setStatus(QString(3000, QLatin1Char('x')), true);
    expectPageKeepsItsWidth();

    // A second apply sets the refusal again before the card is snapshotted.
    ASSERT_TRUE(click("applyCodexConfigButton"));
    snapshotCard(find<GlassCard>("agentToolsCard"), QStringLiteral("settings-ai-tools-long-refusal"));
}

}  // namespace
}  // namespace dorvane::test
