#pragma once
// What the settings window needs of the companion tooling, behind two
// interfaces the companion integration implements:
//
// - CompanionFiles: the companion's installed files, as the cleanup of all
//   app data removes them;
// - AgentToolsCard: the content of the "AI tools (MCP)" card, which the
//   window refreshes each time it is shown, whose removal the "Reset &
//   cleanup" card asks for, and whose status line reports the cleanup.
//
// Until that integration is built, NoCompanionFiles and BasicAgentToolsCard
// stand in: nothing is installed, and the card says so.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace dorvane {

class SettingsStore;
class StatusLine;

class CompanionFiles {
public:
    struct UninstallOutcome {
        bool removedSomething = false;
        std::optional<QString> error;  // the failure's description; nothing was reported removed
    };

    virtual ~CompanionFiles() = default;
    // Removes the launcher and the companion copy (never following links).
    // Runs on a worker thread.
    virtual UninstallOutcome uninstallLauncher() = 0;
    // The installation folder (bytes), or none when it cannot be obtained.
    // Runs on a worker thread.
    virtual std::optional<std::string> launcherFolder() = 0;
};

// Nothing installed: removes nothing, has no installation folder.
class NoCompanionFiles final : public CompanionFiles {
public:
    UninstallOutcome uninstallLauncher() override { return {}; }
    std::optional<std::string> launcherFolder() override { return std::nullopt; }
};

// The card's content. Main thread only; the settings window owns it.
class AgentToolsCard : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Looks at the installation again: each time the window is shown and
    // after a cleanup of all app data.
    virtual void refresh() = 0;
    // "Remove MCP integration": asks first ("Remove MCP integration?",
    // window-modal), then removes and reports in the status line.
    virtual void confirmRemoveIntegration() = 0;
    // After a cleanup of all app data: forgets the reports, the times of the
    // last operations and the applied state (paths and expanded sections stay).
    virtual void resetAfterCleanup() = 0;
    // The status line at the card's foot, red for an error; empty hides it.
    virtual void setStatus(const QString& text, bool isError) = 0;
    virtual QString statusText() const = 0;
    virtual bool statusIsError() const = 0;
};

// Builds the card for one settings window; the window keeps `store` and
// `companion` alive while the card lives.
using AgentToolsCardFactory =
    std::function<AgentToolsCard*(SettingsStore& store, CompanionFiles& companion, QWidget* parent)>;

// The stand-in card: the status badge and the status line; removal asks, then
// uninstalls through CompanionFiles on a worker.
class BasicAgentToolsCard final : public AgentToolsCard {
    Q_OBJECT

public:
    BasicAgentToolsCard(CompanionFiles& companion, QWidget* parent = nullptr);

    void refresh() override;
    void confirmRemoveIntegration() override;
    void resetAfterCleanup() override {}
    void setStatus(const QString& text, bool isError) override;
    QString statusText() const override { return status_; }
    bool statusIsError() const override { return statusIsError_; }

signals:
    // The removal finished and its status is shown.
    void removalFinished();

private:
    void removeIntegration();

    CompanionFiles& companion_;
    StatusLine* statusLabel_ = nullptr;
    QString status_;
    bool statusIsError_ = false;
    bool removing_ = false;
};

}  // namespace dorvane
