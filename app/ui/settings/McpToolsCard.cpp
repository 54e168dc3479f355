/*
 * Builds the MCP tools card in the settings window: a status badge, three setup steps, limitation
 * notes, self-test and probe buttons, a debug disclosure and a footer with a busy indicator and
 * status line. The card keeps no setup state of its own. Each button forwards to a
 * McpCardController action, and each changed or busyChanged signal re-runs render, which repaints
 * the badge, step icons, tints and enablement from the controller's state. The file picker, the
 * confirmations, file reveals and opening the Codex folder are driven here, and their late
 * callbacks check that the card still exists before they call the controller.
 */
#include "McpToolsCard.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "BusyIndicator.h"
#include "CodexConfigPicker.h"
#include "FileRevealer.h"
#include "FlowLayout.h"
#include "GlassButton.h"
#include "SettingsConfirmations.h"
#include "SettingsEnumerations.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"
#include "UrlOpener.h"

namespace dorvane {

using namespace kit;

namespace {

// The tint render uses for a ready badge, done steps and a chosen or applied config button.
QColor green() { return color(AccentColorOption::green); }

// Calls one of the controller's actions. No vptr check here: GCC 12 checks a
// call through a pointer to member against a temporary of its own that it
// leaves unset (it warns "'<anonymous>' may be used uninitialized" at the
// call when built with -fsanitize=undefined), so the check reads a stale
// stack slot and reports a live card as another type (or, with
// AddressSanitizer too, a stack-buffer-underflow). Shown to be the
// compiler's: the same tests run clean with this file built under
// -fsanitize=address alone, and under both sanitizers with only the vptr
// check left out.
__attribute__((no_sanitize("vptr"))) void runAction(McpCardController& controller,
                                                    void (McpCardController::*action)()) {
    (controller.*action)();
}

// Secondary caption text that wraps, used for the card's explanatory lines and for each limitation
// line.
QLabel* note(const QString& text, QWidget* parent) {
    QLabel* label = makeLabel(text, TextStyle::caption, LabelTone::secondary, parent);
    label->setWordWrap(true);
    return label;
}

// A step's title after its icon.
QHBoxLayout* stepTitle(SymbolLabel* icon, const QString& text, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* title = makeLabel(text, TextStyle::caption, QFont::DemiBold, LabelTone::primary, parent);
    title->setWordWrap(true);
    // The title takes stretch 1, so wrapped text fills the row's remaining width while the icon
    // keeps its own size.
    row->addWidget(title, 1, Qt::AlignVCenter);
    return row;
}

// Zero margins let nested step columns line up with the card's edge; only the spacing differs
// between sections.
QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// Every widget render touches (badge, step icons, buttons, debug details, busy indicator, status)
// is built before the signals are connected and before the final render call, because render
// dereferences all of them.
McpToolsCard::McpToolsCard(Services services, McpRuntimeFacts runtime, McpCardController::Clock clock, QWidget* parent)
    : AgentToolsCard(parent), services_(services) {
    // The controller is parented to the card, so Qt deletes it with the card. The services are
    // held by reference and must outlive the card, as Services requires.
    controller_ = new McpCardController(services.tooling, services.codex, services.worker, services.store,
                                        std::move(runtime), std::move(clock), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* badge = new QHBoxLayout;
    badge->setSpacing(8);
    // The badge starts in the not-ready look (symbol for false, orange) until the render at the
    // end of the constructor sets the real state.
    badgeIcon_ = new SymbolLabel(McpCardTexts::badgeSymbol(false), TextStyle::subheadline, color(AccentColorOption::orange), this);
    badgeIcon_->setObjectName(QStringLiteral("mcpBadgeIcon"));
    badgeText_ = makeLabel(McpCardTexts::badgeText(false), TextStyle::subheadline, QFont::DemiBold, LabelTone::primary, this);
    badgeText_->setObjectName(QStringLiteral("mcpBadgeText"));
    badge->addWidget(badgeIcon_, 0, Qt::AlignVCenter);
    badge->addWidget(badgeText_, 0, Qt::AlignVCenter);
    badge->addStretch(1);
    layout->addLayout(badge);

    layout->addWidget(note(QStringLiteral("Use dorvane-files tools in Codex with 3 steps:"), this));
    layout->addWidget(buildSteps());

    auto* checks = new FlowLayout;
    // Both checks go through actionButton, so they join actions_ and are disabled while the
    // controller is busy.
    checks->addWidget(actionButton(QStringLiteral("Run MCP self-test"), "selfTestButton", &McpCardController::runSelfTest));
    checks->addWidget(actionButton(QStringLiteral("Probe configured MCP server"), "probeButton", &McpCardController::probe));
    layout->addLayout(checks);

    debugDisclosure_ = new DisclosureButton(QStringLiteral("Debug details"), this);
    debugDisclosure_->setObjectName(QStringLiteral("debugDetailsDisclosure"));
    debugDisclosure_->setTextWeight(QFont::DemiBold);
    layout->addWidget(debugDisclosure_, 0, Qt::AlignLeft);
    layout->addWidget(buildDebugDetails());
    // The click only flips the flag in the controller. The disclosure's expanded look and the
    // details' visibility are set by render from state().showDebugDetails, not here.
    connect(debugDisclosure_, &QAbstractButton::clicked, this,
            [this] { controller_->setShowDebugDetails(!controller_->state().showDebugDetails); });

    auto* foot = new QHBoxLayout;
    foot->setSpacing(6);
    busy_ = new BusyIndicator(this);
    busy_->setObjectName(QStringLiteral("mcpBusyIndicator"));
    status_ = new StatusLine(this);
    status_->setObjectName(QStringLiteral("mcpStatus"));
    foot->addWidget(busy_, 0, Qt::AlignTop);
    foot->addWidget(status_, 1);
    layout->addLayout(foot);

    // busyChanged also re-renders, so the buttons disable and the indicator runs as soon as work
    // starts, and both revert when it ends.
    connect(controller_, &McpCardController::changed, this, &McpToolsCard::render);
    connect(controller_, &McpCardController::busyChanged, this, &McpToolsCard::render);
    // The controller hands over the Codex folder path, and the card opens it as a local file URL
    // through the current opener.
    connect(controller_, &McpCardController::codexFolderReady, this,
            [](const QString& folder) { UrlOpener::current().open(QUrl::fromLocalFile(folder)); });
    // The first render replaces the placeholder not-ready values set above with the controller's
    // actual state.
    render();
}

// Fills stepIcons_, uninstall_, choose_, apply_ and useDefault_, which render later reads, so it
// must run before the first render.
QWidget* McpToolsCard::buildSteps() {
    auto* steps = new QWidget(this);
    QVBoxLayout* layout = column(10);
    steps->setLayout(layout);

    QVBoxLayout* install = column(8);
    stepIcons_[0] = new SymbolLabel(McpCardTexts::stepSymbol(false), TextStyle::caption, LabelTone::secondary, steps);
    stepIcons_[0]->setObjectName(QStringLiteral("mcpStep1Icon"));
    install->addLayout(stepTitle(stepIcons_[0], QStringLiteral("1. Install MCP component from this app"), steps));
    auto* installButtons = new FlowLayout;
    installButtons->addWidget(actionButton(QStringLiteral("Install/Repair MCP component"), "installRepairButton",
                                           &McpCardController::installOrRepair));
    // A null member pointer makes actionButton skip its own connection, so the click opens a
    // confirmation first. The button still joins actions_, so it is disabled while busy.
    uninstall_ = actionButton(QStringLiteral("Uninstall"), "uninstallButton", nullptr);
    connect(uninstall_, &QAbstractButton::clicked, this, &McpToolsCard::confirmUninstall);
    installButtons->addWidget(uninstall_);
    install->addLayout(installButtons);
    layout->addLayout(install);
    layout->addWidget(new Divider(steps));

    QVBoxLayout* codex = column(8);
    stepIcons_[1] = new SymbolLabel(McpCardTexts::stepSymbol(false), TextStyle::caption, LabelTone::secondary, steps);
    stepIcons_[1]->setObjectName(QStringLiteral("mcpStep2Icon"));
    codex->addLayout(stepTitle(stepIcons_[1], QStringLiteral("2. Add dorvane-files server to Codex config"), steps));
    codex->addWidget(note(QStringLiteral("Recommended: choose your Codex config file once, then click Apply config "
                                         "automatically."),
                          steps));
    auto* choose = new FlowLayout;
    // Opens the file picker instead of calling the controller directly; it too joins actions_.
    choose_ = actionButton(QStringLiteral("Choose Codex config file\u2026"), "chooseCodexConfigButton", nullptr);
    connect(choose_, &QAbstractButton::clicked, this, &McpToolsCard::chooseConfigFile);
    // Apply is enabled only once a config file has been chosen (see setControlsEnabled) and is
    // tinted green once the config is applied.
    apply_ = actionButton(QStringLiteral("Apply config automatically"), "applyCodexConfigButton",
                          &McpCardController::applyAutomatically);
    choose->addWidget(choose_);
    choose->addWidget(apply_);
    codex->addLayout(choose);
    auto* folder = new FlowLayout;
    folder->addWidget(actionButton(QStringLiteral("Open Codex config folder"), "openCodexFolderButton",
                                   &McpCardController::openCodexFolder));
    // Shown only while a file is chosen; render toggles its visibility.
    useDefault_ = actionButton(QStringLiteral("Use default Codex path"), "useDefaultCodexPathButton",
                               &McpCardController::clearConfigFileOverride);
    folder->addWidget(useDefault_);
    codex->addLayout(folder);
    layout->addLayout(codex);
    layout->addWidget(new Divider(steps));

    QVBoxLayout* restart = column(8);
    // The third step's icon is not kept in stepIcons_. It has no done state and always shows the
    // info symbol.
    restart->addLayout(stepTitle(new SymbolLabel(QStringLiteral("info.circle"), TextStyle::caption, LabelTone::secondary, steps),
                                 QStringLiteral("3. Restart Codex and start a new chat session"), steps));
    restart->addWidget(note(QStringLiteral("Codex only loads MCP servers at session start. If you still see only Notion "
                                           "tools, fully quit/reopen Codex."),
                            steps));
    layout->addLayout(restart);
    layout->addWidget(new Divider(steps));

    QVBoxLayout* limits = column(6);
    const QStringList lines = McpCardTexts::limitations(McpCardTexts::installPrefix());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QLabel* line = note(lines[i], steps);
        if (i == 0) setTextStyle(line, TextStyle::caption, QFont::DemiBold);
        limits->addWidget(line);
    }
    layout->addLayout(limits);
    return steps;
}

// Every button made here goes into actions_, with or without an action, so setControlsEnabled
// disables all of them while busy. autoDefault is off so a focused button does not become the
// default that Return presses.
GlassButton* McpToolsCard::actionButton(const QString& text, const char* name, void (McpCardController::*action)()) {
    auto* button = new GlassButton(text, GlassButton::Style::control, this);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    // The member pointer is captured by value and invoked on the controller at click time through
    // runAction.
    if (action) connect(button, &QAbstractButton::clicked, this, [this, action] { runAction(*controller_, action); });
    actions_.append(button);
    return button;
}

void McpToolsCard::chooseConfigFile() {
    CodexConfigPickerRequest request;
    request.message = QStringLiteral("Select your Codex config.toml file so dorvane files can read current MCP entries.");
    request.acceptLabel = QStringLiteral("Use Config File");
    request.proposedName = QStringLiteral("config.toml");
    // The Codex folder is hidden in the home folder, which the panel would
    // show without it: the panel starts in it when it exists, and offers it
    // beside its own places.
    const McpCardObservation& seen = controller_->observation();
    // If the folder path is known but not on disk, the panel starts in the home folder yet still
    // lists that path among its places. An empty path adds no place.
    request.startFolder = seen.codexFolderExists ? McpCardTexts::fromBytes(seen.codexFolder) : QDir::homePath();
    if (!seen.codexFolder.empty()) request.places.append(McpCardTexts::fromBytes(seen.codexFolder));
    // The picker can answer after the card is gone. The QPointer then reads null and the chosen
    // path is dropped instead of reaching a deleted card.
    services_.picker.pickFile(request, [card = QPointer<McpToolsCard>(this)](std::string path) {
        if (card) card->controller_->chooseConfigFile(path);
    });
}

// Uninstall runs only on confirmation. The guard drops the confirmation if the card was destroyed
// while the alert was open.
void McpToolsCard::confirmUninstall() {
    openConfirmation(this, SettingsAlerts::uninstallLauncher(), QStringLiteral("uninstallLauncherAlert"),
                     [card = QPointer<McpToolsCard>(this)] {
                         if (card) card->controller_->uninstall();
                     });
}

// Same guarded pattern as uninstall, for removing the whole integration.
void McpToolsCard::confirmRemoveIntegration() {
    openConfirmation(this, SettingsAlerts::removeIntegration(), QStringLiteral("removeIntegrationAlert"),
                     [card = QPointer<McpToolsCard>(this)] {
                         if (card) card->controller_->removeIntegration();
                     });
}

// Called by the debug reveal buttons with the launcher or log path from the controller's state. An
// empty path, for example before anything is installed, does nothing.
void McpToolsCard::reveal(const std::string& path) {
    // The file manager shows the file selected; the launcher is a script and
    // is never opened.
    if (!path.empty()) services_.revealer.reveal(FileURL(path));
}

// These AgentToolsCard overrides forward to the controller. The status text and error flag live in
// its state, which render shows in the status line.
void McpToolsCard::refresh() { controller_->refresh(); }

void McpToolsCard::resetAfterCleanup() { controller_->resetAfterCleanup(); }

void McpToolsCard::setStatus(const QString& text, bool isError) { controller_->setStatus(text, isError); }

QString McpToolsCard::statusText() const { return controller_->state().statusMessage; }

bool McpToolsCard::statusIsError() const { return controller_->state().statusIsError; }

void McpToolsCard::setControlsEnabled(bool busy, bool chosen, bool hasLauncher) {
    // The window's focus, not the application's: while the window's dialog
    // (the open panel) holds the keyboard, the button that opened it is
    // still the window's focus, and the focus comes back to it.
    QWidget* focus = window()->focusWidget();
    // Records the focused control only on the first busy render and only when it lies inside this
    // card. Later busy renders keep that first record.
    if (busy && !focusBeforeBusy_ && focus && isAncestorOf(focus)) focusBeforeBusy_ = focus;
    // Disabling the focused button makes Qt move the focus elsewhere, which is why the focus is
    // sampled again below, after this loop.
    for (GlassButton* button : std::as_const(actions_)) button->setEnabled(!busy);
    uninstall_->setEnabled(!busy && hasLauncher);
    apply_->setEnabled(!busy && chosen);
    if (busy) {
        // Sampled after disabling, so this is where Qt moved the focus off the pressed control. It
        // is recorded once per busy period.
        if (focusBeforeBusy_ && !focusDuringBusy_) focusDuringBusy_ = window()->focusWidget();
        return;
    }
    QWidget* back = focusBeforeBusy_;
    // If the focus is still where Qt put it, the user has not moved it. For example, press Run MCP
    // self-test, the focus jumps to the next enabled widget, the work ends, and the focus returns
    // to the self-test button. If the user clicked elsewhere meanwhile, the focus stays there.
    const bool untouched = window()->focusWidget() == focusDuringBusy_.data();
    // Both are cleared so the next busy period starts fresh. Being QPointers, they also read null
    // if those widgets are destroyed.
    focusBeforeBusy_ = nullptr;
    focusDuringBusy_ = nullptr;
    // A control that stays disabled after the work, such as Apply with no chosen file or Uninstall
    // with no launcher, or a hidden one, does not get the focus back.
    if (back && untouched && back->isEnabled() && back->isVisible()) back->setFocus(Qt::OtherFocusReason);
}

// Repaints the card only from controller state and reads nothing back from the widgets, so running
// it on every signal gives the same result for the same state.
void McpToolsCard::render() {
    const McpCardState& state = controller_->state();
    const bool busy = controller_->isBusy();
    const bool ready = controller_->isReady();
    badgeIcon_->setSymbol(McpCardTexts::badgeSymbol(ready), ready ? green() : color(AccentColorOption::orange));
    badgeIcon_->setAccessibleName(ready ? QStringLiteral("Ready") : QStringLiteral("Warning"));
    badgeText_->setText(controller_->badgeText());
    // Step 1 is done when the component is installed, and step 2 when Codex has the server; the
    // indices match stepIcons_.
    const bool done[2] = {controller_->isInstalled(), controller_->codexHasServer()};
    for (int step = 0; step < 2; ++step) {
        if (done[step])
            stepIcons_[step]->setSymbol(McpCardTexts::stepSymbol(true), green());
        else
            stepIcons_[step]->setSymbol(McpCardTexts::stepSymbol(false), LabelTone::secondary);
        stepIcons_[step]->setAccessibleName(done[step] ? QStringLiteral("Done") : QStringLiteral("Not done"));
    }

    const bool chosen = controller_->hasChosenFile();
    choose_->setLabelTint(chosen ? green() : QColor());
    apply_->setLabelTint(state.autoConfigApplied ? green() : QColor());
    useDefault_->setVisible(chosen);
    // A launcher counts as present whenever its path in the state is non-empty.
    setControlsEnabled(busy, chosen, !state.launcherPath.empty());
    busy_->setRunning(busy);

    debugDisclosure_->setExpanded(state.showDebugDetails);
    debugDetails_->setVisible(state.showDebugDetails);
    // Debug texts are filled only while the section is open, so a closed section costs nothing per
    // render.
    if (state.showDebugDetails) renderDebugDetails();
    status_->setStatus(state.statusMessage, state.statusIsError);
}

}  // namespace dorvane
