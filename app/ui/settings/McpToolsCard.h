#pragma once
// The content of the "AI tools (MCP)" card: the status badge, the three
// setup steps, the limitations, the self-test and probe, the "Debug
// details" and the status line at its foot. It renders McpCardController,
// which does the work, and forwards the clicks; the open panel, the file
// manager reveal and the URL opener are the only things it drives itself.
// While an action runs on the worker, every action button is disabled and a
// busy indicator turns. Main thread only; one per settings window.
#include <QPointer>
#include <QString>

#include "AgentToolsCard.h"
#include "McpCardController.h"

class QLabel;

namespace dorvane {

class BusyIndicator;
class CodexConfigPicker;
class DisclosureButton;
class FileRevealer;
class GlassButton;
class McpInfoPanel;
class McpPanelRow;
class StatusLine;
class SymbolLabel;

class McpToolsCard final : public AgentToolsCard {
    Q_OBJECT

public:
    // What the card works with; everything outlives every card.
    struct Services {
        McpCardTooling& tooling;
        McpCardCodex& codex;
        McpCardWorker& worker;
        SettingsStore& store;
        FileRevealer& revealer;
        CodexConfigPicker& picker;
    };

    McpToolsCard(Services services, McpRuntimeFacts runtime,
                 McpCardController::Clock clock = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    McpCardController& controller() { return *controller_; }

    void refresh() override;
    void confirmRemoveIntegration() override;
    void resetAfterCleanup() override;
    void setStatus(const QString& text, bool isError) override;
    QString statusText() const override;
    bool statusIsError() const override;

private:
    QWidget* buildSteps();
    QWidget* buildDebugDetails();
    GlassButton* actionButton(const QString& text, const char* name, void (McpCardController::*action)());
    void chooseConfigFile();
    void confirmUninstall();
    void reveal(const std::string& path);
    void render();
    void renderDebugDetails();
    // Disables or enables the controls that wait for the work; the one that
    // held the focus when the work began gets it back when it ends, unless
    // the user has moved the focus meanwhile.
    void setControlsEnabled(bool busy, bool chosen, bool hasLauncher);

    Services services_;
    McpCardController* controller_ = nullptr;

    SymbolLabel* badgeIcon_ = nullptr;
    QLabel* badgeText_ = nullptr;
    SymbolLabel* stepIcons_[2] = {};
    GlassButton* uninstall_ = nullptr;
    GlassButton* choose_ = nullptr;
    GlassButton* apply_ = nullptr;
    GlassButton* useDefault_ = nullptr;
    QList<GlassButton*> actions_;  // disabled while busy

    DisclosureButton* debugDisclosure_ = nullptr;
    QWidget* debugDetails_ = nullptr;
    McpPanelRow* panels_ = nullptr;
    McpInfoPanel* summaryPanel_ = nullptr;
    McpInfoPanel* detectedPanel_ = nullptr;
    McpInfoPanel* codexPanel_ = nullptr;
    GlassButton* revealLauncher_ = nullptr;
    GlassButton* revealLog_ = nullptr;
    DisclosureButton* logsDisclosure_ = nullptr;
    QWidget* fullLogs_ = nullptr;
    McpInfoPanel* appliedPanel_ = nullptr;
    QLabel* selfTestText_ = nullptr;
    QLabel* probeText_ = nullptr;
    QLabel* logText_ = nullptr;
    DisclosureButton* runtimeDisclosure_ = nullptr;
    McpInfoPanel* runtimePanel_ = nullptr;

    BusyIndicator* busy_ = nullptr;
    StatusLine* status_ = nullptr;
    QPointer<QWidget> focusBeforeBusy_;  // the control pressed
    QPointer<QWidget> focusDuringBusy_;  // where Qt put the focus meanwhile
};

}  // namespace dorvane
