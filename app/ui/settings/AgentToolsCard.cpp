/*
 * Gives the settings window a card that shows only a "Setup required" badge and a status line, and
 * that can remove the launcher. Removal runs in a fixed order: confirmRemoveIntegration asks
 * first, then removeIntegration runs CompanionFiles::uninstallLauncher on a pool thread through a
 * QFutureWatcher. The result comes back on the main thread, where it is shown through setStatus
 * and announced by removalFinished. The removing_ flag lets only one removal be in flight at a
 * time.
 */
#include "AgentToolsCard.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "SettingsConfirmations.h"
#include "SettingsEnumerations.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

BasicAgentToolsCard::BasicAgentToolsCard(CompanionFiles& companion, QWidget* parent)
    : AgentToolsCard(parent), companion_(companion) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* badge = new QHBoxLayout;
    badge->setSpacing(8);
    auto* warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::subheadline,
                                    color(AccentColorOption::orange), this);
    warning->setAccessibleName(QStringLiteral("Warning"));
    badge->addWidget(warning);
    auto* badgeText = makeLabel(QStringLiteral("Setup required"), TextStyle::subheadline, QFont::DemiBold,
                                LabelTone::primary, this);
    badgeText->setObjectName(QStringLiteral("agentBadge"));
    badge->addWidget(badgeText);
    badge->addStretch(1);
    column->addLayout(badge);
    statusLabel_ = new StatusLine(this);
    statusLabel_->setObjectName(QStringLiteral("agentStatus"));
    column->addWidget(statusLabel_);
}

void BasicAgentToolsCard::refresh() {
    // Nothing is ever installed through this card.
    setStatus(QStringLiteral("Launcher not installed yet."), false);
}

void BasicAgentToolsCard::setStatus(const QString& text, bool isError) {
    status_ = text;
    statusIsError_ = isError;
    statusLabel_->setStatus(text, isError);
}

void BasicAgentToolsCard::confirmRemoveIntegration() {
    openConfirmation(this, SettingsAlerts::removeIntegration(), QStringLiteral("removeIntegrationAlert"),
                     [card = QPointer<BasicAgentToolsCard>(this)] {
                         if (card) card->removeIntegration();
                     });
}

void BasicAgentToolsCard::removeIntegration() {
    // A second request while a removal is running is dropped; the finished handler clears the
    // flag.
    if (removing_) return;
    removing_ = true;
    auto* watcher = new QFutureWatcher<CompanionFiles::UninstallOutcome>(this);
    // The watcher is the card's child and the connection's context is the card, so this handler
    // never runs once the card is gone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const CompanionFiles::UninstallOutcome outcome = watcher->result();
        watcher->deleteLater();
        removing_ = false;
        if (outcome.error) {
            setStatus(QStringLiteral("Failed removing launcher: ") + *outcome.error, true);
        } else {
            // refresh() rewrites the status, so it runs first and the removal report set next is
            // what stays shown.
            refresh();
            setStatus(QStringLiteral("MCP integration removed (%1; Codex config unchanged (select config.toml to allow "
                                     "automatic removal)).")
                          .arg(outcome.removedSomething ? QStringLiteral("launcher removed")
                                                        : QStringLiteral("launcher was already not installed")),
                      false);
        }
        // Emitted on both the error and the success path, after the status is set.
        emit removalFinished();
    });
    // Capturing this reference, rather than the card, keeps the worker task free of the card,
    // which may be destroyed while the task runs.
    CompanionFiles& companion = companion_;  // outlives every settings window
    watcher->setFuture(QtConcurrent::run([&companion] { return companion.uninstallLauncher(); }));
}

}  // namespace dorvane
