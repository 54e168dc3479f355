/*
 * Builds the settings window's content widget. The constructor makes the bindings and the bookmark
 * store over the shared store, then stacks eleven cards in a vertically scrolling column. After
 * that it calls clearDefaultButtons on the finished tree. The destructor ends a focus watch that
 * would otherwise outlive the view. Each non-spontaneous show recounts the learned scans and
 * refreshes the AI tools card. The AI tools card comes from the optional factory, or from
 * BasicAgentToolsCard when that factory is empty.
 */
#include "SettingsView.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "GlassCard.h"
#include "SettingsBindings.h"
#include "SettingsWidgets.h"
#include "SourceBookmarkStore.h"

namespace dorvane {

namespace {

constexpr int kMinimumWidth = 420;
constexpr int kMinimumHeight = 380;
constexpr int kCardSpacing = 16;
constexpr int kContentPadding = 20;

}  // namespace

SettingsView::SettingsView(SettingsViewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("settingsView"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // Created before any card, because every build method binds its controls through bindings_. It
    // is parented to the view, so it lives exactly as long as the view.
    bindings_ = new SettingsBindings(services_.store, this);
    bookmarkStore_ = std::make_unique<SourceBookmarkStore>(services_.store);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The cards' controls take the focus; the area scrolls to each in turn.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
    cards->setSpacing(kCardSpacing);
    // A braced list evaluates left to right, so the cards are built, and their members set, in
    // window order.
    for (GlassCard* card : {buildAppearanceCard(), buildScanDefaultsCard(), buildKeepRulesCard(),
                            buildIgnoreRulesCard(), buildSafetyPromptsCard(), buildEtaLearningCard(), buildLogsCard(),
                            buildStorageCard(), buildAgentToolsCard(), buildCleanupCard(), buildAboutCard()})
        cards->addWidget(card);
    cards->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // Runs after every card exists, so it reaches every button in the tree.
    clearDefaultButtons(this);
}

SettingsView::~SettingsView() {
    // Closing and destroying the window moves the focus off "Add" after this
    // object is gone (QWidget's own teardown runs later): the watch on the
    // focus, which reaches into this view, ends with it.
    disconnect(qApp, &QApplication::focusChanged, addExtensionButton_, nullptr);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // the window coming back from the taskbar is no new appearance
    reloadEtaLearningCount();
    agentCard_->refresh();
}

GlassCard* SettingsView::buildAgentToolsCard() {
    auto* card = new GlassCard(QStringLiteral("AI tools (MCP)"));
    card->setObjectName(QStringLiteral("agentToolsCard"));
    // With an empty factory, the basic card is built over the companion files alone. In both cases
    // the GlassCard is passed as its parent.
    agentCard_ = services_.makeAgentToolsCard
                     ? services_.makeAgentToolsCard(services_.store, services_.companion, card)
                     : new BasicAgentToolsCard(services_.companion, card);
    agentCard_->setObjectName(QStringLiteral("agentTools"));
    card->addWidget(agentCard_);
    return card;
}

}  // namespace dorvane
