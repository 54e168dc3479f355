#pragma once
// A settings window whose AI tools card runs over the companion tooling's
// fakes (or, in McpCardRealWindowTest, the real tooling and server), with a
// recording revealer and a scripted open panel for the Codex file.
#include <QLabel>
#include <QScrollArea>

#include <memory>

#include "CodexConfigPicker.h"
#include "McpCardRig.h"
#include "McpCardServices.h"
#include "McpCompanionFiles.h"
#include "McpToolsCard.h"
#include "ModelTestDoubles.h"
#include "SettingsTestSupport.h"

namespace dorvane::test {

class FakeCodexPicker final : public CodexConfigPicker {
public:
    void pickFile(const CodexConfigPickerRequest& request, std::function<void(std::string)> onConfirm) override {
        requests.push_back(request);
        pending = std::move(onConfirm);
    }
    // The user picks this file.
    void confirm(const std::string& path) {
        auto completion = std::move(pending);
        pending = nullptr;
        completion(path);
    }
    std::vector<CodexConfigPickerRequest> requests;
    std::function<void(std::string)> pending;
};

// What the window's card is made of.
struct McpCardParts {
    McpCardTooling& tooling;
    McpCardCodex& codex;
    McpCardWorker& worker;
};

class McpCardWindowBase : public SettingsWindowTest {
protected:
    void useCard(McpCardParts parts, bool fixedFacts) {
        mcpCompanion = std::make_unique<McpCompanionFiles>(parts.tooling, parts.worker);
        companionFiles = mcpCompanion.get();
        cardFactory = [this, parts, fixedFacts](SettingsStore& windowStore, CompanionFiles&, QWidget* parent) {
            return new McpToolsCard({parts.tooling, parts.codex, parts.worker, windowStore, revealer, codexPicker},
                                    fixedFacts ? test::fixedFacts() : McpRuntimeFacts::current(),
                                    fixedFacts ? McpCardController::Clock(&fixedNow)
                                               : McpCardController::Clock(&QDateTime::currentDateTime),
                                    parent);
        };
    }
    // Closes the window before the derived fixture's worker and fakes go.
    void closeWindow() {
        delete view.data();
        QCoreApplication::processEvents();
    }

    McpToolsCard* card() const { return static_cast<McpToolsCard*>(view->agentToolsCard()); }
    McpCardController& controller() const { return card()->controller(); }
    // Everything the card queued has been applied.
    [[nodiscard]] bool settle(int ms = 10000) const {
        return QTest::qWaitFor([this] { return controller().isSettled(); }, ms);
    }
    // Clicks one of the card's buttons and waits for its work.
    [[nodiscard]] bool click(const char* name, int ms = 10000) {
        auto* button = find<QAbstractButton>(name);
        if (!button || !button->isEnabled()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return settle(ms);
    }
    QString status() const { return controller().state().statusMessage; }
    // The settings page keeps the window's width: it asks for no more than
    // its scroll area shows, and the controls at the right of the cards (the
    // cleanup buttons, the value pickers) lie inside the area.
    void expectPageKeepsItsWidth() const {
        // A layout tells the one around it of a new size by a posted request,
        // one level of widgets per pass; the page is far fewer than 20 deep.
        for (int level = 0; level < 20; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* area = find<QScrollArea>("settingsScroll")->viewport();
        auto* page = find<QWidget>("settingsContent");
        EXPECT_LE(page->minimumSizeHint().width(), area->width());
        EXPECT_LE(page->width(), area->width());
        QList<QWidget*> controls{find<QWidget>("removeMcpIntegrationButton"), find<QWidget>("cleanupAppDataButton")};
        for (AccentAwareSelector* selector : view->findChildren<AccentAwareSelector*>()) controls << selector;
        for (const QWidget* control : controls) {
            const QRect shown(control->mapTo(area, QPoint(0, 0)), control->size());
            EXPECT_GE(shown.left(), 0) << control->objectName().toStdString();
            EXPECT_LE(shown.right(), area->width()) << control->objectName().toStdString();
        }
    }
    QString badge() const { return find<QLabel>("mcpBadgeText")->text(); }

    std::unique_ptr<McpCompanionFiles> mcpCompanion;
    FakeFileRevealer revealer;
    FakeCodexPicker codexPicker;
};

class McpCardWindowTest : public McpCardWindowBase {
protected:
    McpCardWindowTest() {
        tooling.folder = home.dataHome().toStdString() + "/dorvane-files/mcp";
        useCard({tooling, codex, worker}, true);
    }
    ~McpCardWindowTest() override {
        tooling.gate.open();
        codex.gate.open();
        closeWindow();
    }

    FakeTooling tooling;
    FakeCodex codex;
    McpCardWorker worker;
};

}  // namespace dorvane::test
