// The "Debug details" of the AI tools card: three panels, the launcher and
// log buttons, the full logs and the runtime details. Texts are set only
// while the section is open.
#include <QLabel>
#include <QVBoxLayout>

#include "FlowLayout.h"
#include "GlassButton.h"
#include "McpInfoPanel.h"
#include "McpToolsCard.h"
#include "SettingsEnumerations.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

// Plain report text: caption, monospaced, secondary, selectable.
QLabel* reportText(const char* name, QWidget* parent) {
    // Plain text format shows output literally rather than parsing it as rich text, and the
    // selection flags let the user copy it with mouse or keyboard.
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    letWordsPassTheEdge(label);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(monospacedFont(TextStyle::caption));
    setLabelTone(label, LabelTone::secondary);
    return label;
}

void showText(QLabel* label, const QString& text) {
    // The text is set only when it differs, because QLabel::setText clears the selection, so
    // unchanged output keeps what the user selected. An empty text hides the label, for example
    // before any self-test has run.
    if (label->text() != text) label->setText(text);
    label->setVisible(!text.isEmpty());
}

// A disclosure's content: a column with 4 points above it.
QWidget* section(QWidget* parent, QVBoxLayout*& layout) {
    // Returns the section widget and hands its column back through `layout` for the caller to
    // fill. The top margin of 4 separates it from the disclosure above.
    auto* widget = new QWidget(parent);
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    return widget;
}

}  // namespace

// Called from the constructor, which adds the returned widget right after the Debug details
// disclosure. It sets every member that renderDebugDetails reads.
QWidget* McpToolsCard::buildDebugDetails() {
    QVBoxLayout* layout = nullptr;
    debugDetails_ = section(this, layout);
    debugDetails_->setObjectName(QStringLiteral("debugDetails"));

    summaryPanel_ = new McpInfoPanel(QStringLiteral("Debug summary"));
    summaryPanel_->setObjectName(QStringLiteral("debugSummaryPanel"));
    detectedPanel_ = new McpInfoPanel(QStringLiteral("App-detected values"));
    detectedPanel_->setObjectName(QStringLiteral("detectedValuesPanel"));
    codexPanel_ = new McpInfoPanel(QStringLiteral("Codex currently configured"));
    codexPanel_->setObjectName(QStringLiteral("codexConfiguredPanel"));
    panels_ = new McpPanelRow({summaryPanel_, detectedPanel_, codexPanel_}, debugDetails_);
    panels_->setObjectName(QStringLiteral("debugPanels"));
    layout->addWidget(panels_);

    auto* buttons = new FlowLayout;
    // The reveal buttons have no controller action but still join actions_, so busy disables them;
    // renderDebugDetails also keeps them disabled while their path is empty.
    revealLauncher_ = actionButton(QStringLiteral("Reveal launcher"), "revealLauncherButton", nullptr);
    connect(revealLauncher_, &QAbstractButton::clicked, this, [this] { reveal(controller_->state().launcherPath); });
    auto* refreshLog = actionButton(QStringLiteral("Refresh launcher log"), "refreshLauncherLogButton",
                                    &McpCardController::refreshLauncherLog);
    revealLog_ = actionButton(QStringLiteral("Reveal launcher log"), "revealLauncherLogButton", nullptr);
    connect(revealLog_, &QAbstractButton::clicked, this, [this] { reveal(controller_->state().launcherLogPath); });
    for (GlassButton* button : {revealLauncher_, refreshLog, revealLog_}) buttons->addWidget(button);
    layout->addLayout(buttons);

    logsDisclosure_ = new DisclosureButton(QStringLiteral("Show full logs"), debugDetails_);
    logsDisclosure_->setObjectName(QStringLiteral("fullLogsDisclosure"));
    layout->addWidget(logsDisclosure_, 0, Qt::AlignLeft);
    QVBoxLayout* logs = nullptr;
    fullLogs_ = section(debugDetails_, logs);
    fullLogs_->setObjectName(QStringLiteral("fullLogs"));
    appliedPanel_ = new McpInfoPanel(QStringLiteral("Applied to Codex config"), color(AccentColorOption::green), fullLogs_);
    appliedPanel_->setObjectName(QStringLiteral("appliedConfigPanel"));
    selfTestText_ = reportText("selfTestOutput", fullLogs_);
    probeText_ = reportText("probeOutput", fullLogs_);
    logText_ = reportText("launcherLogOutput", fullLogs_);
    // The casts give the braced list a single element type, QWidget*, which the range-for needs in
    // order to deduce it.
    for (QWidget* item : {static_cast<QWidget*>(appliedPanel_), static_cast<QWidget*>(selfTestText_),
                          static_cast<QWidget*>(probeText_), static_cast<QWidget*>(logText_)})
        logs->addWidget(item);
    layout->addWidget(fullLogs_);
    // Like the outer disclosure, this only flips the controller flag; the expanded look and
    // visibility come from renderDebugDetails.
    connect(logsDisclosure_, &QAbstractButton::clicked, this,
            [this] { controller_->setShowFullLogs(!controller_->state().showFullLogs); });

    runtimeDisclosure_ = new DisclosureButton(QStringLiteral("Show full runtime details"), debugDetails_);
    runtimeDisclosure_->setObjectName(QStringLiteral("fullRuntimeDisclosure"));
    layout->addWidget(runtimeDisclosure_, 0, Qt::AlignLeft);
    QVBoxLayout* runtime = nullptr;
    // The section widget is not stored; renderDebugDetails reaches it through
    // runtimePanel_->parentWidget().
    QWidget* runtimeSection = section(debugDetails_, runtime);
    runtimeSection->setObjectName(QStringLiteral("fullRuntime"));
    runtimePanel_ = new McpInfoPanel(QStringLiteral("Runtime diagnostics"), QColor(), runtimeSection);
    runtimePanel_->setObjectName(QStringLiteral("runtimeDiagnosticsPanel"));
    runtime->addWidget(runtimePanel_);
    layout->addWidget(runtimeSection);
    connect(runtimeDisclosure_, &QAbstractButton::clicked, this,
            [this] { controller_->setShowFullRuntime(!controller_->state().showFullRuntime); });
    return debugDetails_;
}

// Runs from render only while the debug details are shown, after setControlsEnabled has set the
// action buttons.
void McpToolsCard::renderDebugDetails() {
    const McpCardState& state = controller_->state();
    const bool busy = controller_->isBusy();
    summaryPanel_->setBody(controller_->debugSummary());
    detectedPanel_->setBody(controller_->detectedValues());
    codexPanel_->setBody(controller_->codexConfiguredValues());
    // Called after all three bodies are set, so the row arranges the panels with their new text.
    panels_->relayout();
    // This runs after setControlsEnabled has enabled every action button, so an empty path still
    // leaves its reveal button disabled when not busy.
    revealLauncher_->setEnabled(!busy && !state.launcherPath.empty());
    revealLog_->setEnabled(!busy && !state.launcherLogPath.empty());

    logsDisclosure_->setExpanded(state.showFullLogs);
    fullLogs_->setVisible(state.showFullLogs);
    if (state.showFullLogs) {
        appliedPanel_->setBody(state.appliedConfigTablePreview);
        // The applied-config panel stays hidden until there is a table preview to show.
        appliedPanel_->setVisible(!state.appliedConfigTablePreview.isEmpty());
        showText(selfTestText_, state.selfTestOutput);
        showText(probeText_, state.probeOutput);
        showText(logText_, state.launcherLogOutput);
    }

    runtimeDisclosure_->setExpanded(state.showFullRuntime);
    // Shows or hides the whole runtime section through the panel's parent, the section widget
    // built above.
    runtimePanel_->parentWidget()->setVisible(state.showFullRuntime);
    if (state.showFullRuntime) runtimePanel_->setBody(controller_->runtimeDiagnostics());
}

}  // namespace dorvane
