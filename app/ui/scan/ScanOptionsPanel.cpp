/*
 * Builds the scan options section: a dismissible tip box and an expanded box with two toggles, two
 * enum selectors and an interruption notice with a Resume link. User edits go out through
 * writeOptions, which reads the model's current ScanOptions, changes one field and writes the
 * whole struct back; the tip's dismiss button writes a setting instead. render is the only way
 * state comes back in: it shows or hides the parts and copies the options into the controls while
 * their signals are blocked, so a refresh does not write the options again. The model and settings
 * store are held by reference and must outlive the panel.
 */
#include "ScanOptionsPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AccentAwareSelector.h"
#include "AppViewModel.h"
#include "InfoButton.h"
#include "KitColors.h"
#include "LinkButton.h"
#include "ScanTabParts.h"
#include "ScanTabRules.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kSectionSpacing = 6;
constexpr int kRowsSpacing = 10;
constexpr int kSymbolPx = 14;

const QStringList kPreventSleepInfo{QStringLiteral(
    "Prevents idle sleep while scanning, but cannot prevent all system sleep events. Closing a laptop lid, forced "
    "sleep, shutdown, restart, or power loss can still interrupt a scan.")};
const QStringList kOnWakeInfo{QStringLiteral(
    "Prompt asks before resuming an interrupted scan, so you can decide based on battery, network, or workload. "
    "Auto-resume continues automatically right after wake to finish faster with less manual input. On wake also "
    "acts as fallback if sleep still happens while scanning, for example after lid close, low battery, or forced "
    "sleep.")};
const QStringList kCloudFilesInfo{
    QStringLiteral("This applies to cloud-synced placeholder files (for example iCloud Drive, OneDrive, Dropbox, "
                   "Google Drive)."),
    QStringLiteral("Ask when needed: pause once and let you choose."),
    QStringLiteral("Skip cloud-only files: continue scan without downloading placeholders."),
    QStringLiteral("Auto-download and continue: request downloads automatically before hashing."),
};

// A selector over an enumeration's values whose closed look is the chosen
// name in caption on one line and a small chevron, on the glass capsule.
// Returns the selector; `value` receives the label that shows the name.
template <class Enum, std::size_t N>
AccentAwareSelector* makeSelector(const QString& objectName, const std::array<Enum, N>& choices, QWidget* parent,
                                  QLabel*& value) {
    auto* selector = new AccentAwareSelector(parent);
    selector->setObjectName(objectName);
    QList<AccentAwareSelector::Option> options;
    // Each option stores the enum value as an int in a QVariant, with displayName as its text.
    // render compares and selects by the same int form, and the selection handlers cast it back.
    for (Enum choice : choices) options.append({QVariant::fromValue(static_cast<int>(choice)), displayName(choice)});
    selector->setOptions(options);
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The label is handed back through the reference, so render can later write the chosen name
    // into the custom closed look.
    value = makeLabel(QString(), TextStyle::caption, LabelTone::primary, label);
    value->setObjectName(objectName + QStringLiteral("Value"));
    row->addWidget(value);
    row->addWidget(makeSecondarySymbolLabel(QStringLiteral("chevron.down"), 8, label));
    selector->setLabelWidget(label);
    selector->setCapsule(true);
    return selector;
}

// A checkbox with a caption text style. The caller connects its toggled signal.
QCheckBox* makeToggle(const QString& objectName, const QString& text, QWidget* parent) {
    auto* toggle = new QCheckBox(text, parent);
    toggle->setObjectName(objectName);
    setTextStyle(toggle, TextStyle::caption);
    return toggle;
}

}  // namespace

ScanOptionsPanel::ScanOptionsPanel(AppViewModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings) {
    setObjectName(QStringLiteral("optionsSection"));
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(kSectionSpacing);
    // The tip goes above the expanded box; render decides which of the two shows.
    tip_ = buildTip();
    section->addWidget(tip_);
    expanded_ = buildExpanded();
    section->addWidget(expanded_);
}

QWidget* ScanOptionsPanel::buildTip() {
    auto* tip = new TintedBox(false, 8, 0, 0, this);
    tip->setObjectName(QStringLiteral("optionsTip"));
    auto* row = new QHBoxLayout(tip);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* bulb = makeSymbolLabel(QStringLiteral("lightbulb"), QColor(), kSymbolPx, tip);
    row->addWidget(bulb, 0, Qt::AlignTop);
    auto* text = makeLabel(QStringLiteral("Tip: expand Options to set sleep and cloud file behavior."),
                           TextStyle::caption, LabelTone::secondary, tip);
    text->setWordWrap(true);
    row->addWidget(text, 1, Qt::AlignTop);
    SymbolButton* dismiss =
        makeSymbolButton(QStringLiteral("dismissOptionsTip"), QStringLiteral("xmark"), 10, QStringLiteral("Dismiss"), tip);
    dismiss->setAccessibleDescription(QStringLiteral("Dismiss the tip about scan options"));
    row->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &SymbolButton::clicked, this,
            [this] { settings_.setBool(QLatin1String(SettingsKey::showScanOptionsTip), false); });
    return tip;
}

QWidget* ScanOptionsPanel::buildExpanded() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("expandedOptions"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 2, 0, 0);
    rows->setSpacing(kRowsSpacing);

    recursive_ = makeToggle(QStringLiteral("recursiveToggle"), QStringLiteral("Scan subfolders recursively"), box);
    rows->addWidget(recursive_);
    // Each toggle writes just its own field through writeOptions.
    connect(recursive_, &QCheckBox::toggled, this,
            [this](bool on) { writeOptions([on](ScanOptions& o) { o.scanSubfoldersRecursively = on; }); });

    auto* sleepRow = new QHBoxLayout;
    sleepRow->setSpacing(6);
    preventSleep_ = makeToggle(QStringLiteral("preventSleepToggle"), QStringLiteral("Prevent sleep while scanning"), box);
    sleepRow->addWidget(preventSleep_);
    sleepRow->addWidget(makeInfoButton(QStringLiteral("preventSleepInfo"), QStringLiteral("About preventing sleep"),
                                       kPreventSleepInfo, 340, box));
    sleepRow->addStretch(1);
    rows->addLayout(sleepRow);
    connect(preventSleep_, &QCheckBox::toggled, this,
            [this](bool on) { writeOptions([on](ScanOptions& o) { o.preventSystemSleepWhileScanning = on; }); });

    auto* wakeRow = new QHBoxLayout;
    wakeRow->setSpacing(4);
    wakeRow->addWidget(makeLabel(QStringLiteral("On wake"), TextStyle::caption, LabelTone::secondary, box));
    wake_ = makeSelector(QStringLiteral("wakeSelector"), kWakeResumeChoices, box, wakeValue_);
    wakeRow->addWidget(wake_);
    // Negative spacing pulls the info button 2 px closer to the selector than the row's spacing.
    wakeRow->addSpacing(-2);
    wakeRow->addWidget(
        makeInfoButton(QStringLiteral("onWakeInfo"), QStringLiteral("About on wake"), kOnWakeInfo, 340, box));
    wakeRow->addStretch(1);
    rows->addLayout(wakeRow);
    connect(wake_, &AccentAwareSelector::optionSelected, this, [this](const QVariant& value) {
        // The value came from an option built from kWakeResumeChoices, so the int casts back to a
        // valid WakeResumeBehavior. The lambda captures it by reference, which holds only because
        // writeOptions calls the change synchronously.
        writeOptions([&](ScanOptions& o) { o.wakeResumeBehavior = static_cast<WakeResumeBehavior>(value.toInt()); });
    });

    auto* cloudRow = new QHBoxLayout;
    cloudRow->setSpacing(8);
    cloudRow->addWidget(makeLabel(QStringLiteral("Cloud files"), TextStyle::caption, LabelTone::secondary, box));
    cloud_ = makeSelector(QStringLiteral("cloudSelector"), kCloudFilesChoices, box, cloudValue_);
    cloudRow->addWidget(cloud_);
    cloudRow->addWidget(makeInfoButton(QStringLiteral("cloudFilesInfo"), QStringLiteral("About cloud files"),
                                       kCloudFilesInfo, 380, box));
    cloudRow->addStretch(1);
    rows->addLayout(cloudRow);
    connect(cloud_, &AccentAwareSelector::optionSelected, this, [this](const QVariant& value) {
        // Same pattern as the wake selector, with the ints taken from kCloudFilesChoices.
        writeOptions([&](ScanOptions& o) { o.cloudFilesHandling = static_cast<CloudFilesHandling>(value.toInt()); });
    });

    // The interruption row stays hidden until render gets an interruption status.
    interruption_ = new QWidget(box);
    interruption_->setObjectName(QStringLiteral("interruptionRow"));
    auto* interruption = new QHBoxLayout(interruption_);
    interruption->setContentsMargins(0, 0, 0, 0);
    interruption->setSpacing(8);
    interruption->addWidget(makeSymbolLabel(QStringLiteral("moon.zzz.fill"), namedColor::orange, 14, interruption_));
    interruptionText_ = makeLabel(QString(), TextStyle::caption, LabelTone::secondary, interruption_);
    interruptionText_->setObjectName(QStringLiteral("interruptionText"));
    interruptionText_->setWordWrap(true);
    interruption->addWidget(interruptionText_, 1);
    resumeInterrupted_ = new LinkButton(QStringLiteral("Resume"), interruption_);
    resumeInterrupted_->setObjectName(QStringLiteral("resumeInterruptedScan"));
    setTextStyle(resumeInterrupted_, TextStyle::caption);
    interruption->addWidget(resumeInterrupted_);
    rows->addWidget(interruption_);
    // Resume calls the model directly and does not touch the options.
    connect(resumeInterrupted_, &LinkButton::clicked, this, [this] { model_.resumeInterruptedScan(); });
    return box;
}

template <class Change>
void ScanOptionsPanel::writeOptions(Change change) {
    // Read-modify-write: starting from the model's current options keeps every other field.
    // Toggling recursion, for example, leaves the sleep, wake and cloud settings as they are.
    ScanOptions options = model_.scanOptions();
    change(options);
    model_.setScanOptions(options);
}

void ScanOptionsPanel::render(const State& state) {
    // The tip shows only while the options are collapsed and showTip is set; the expanded box
    // follows expanded alone.
    tip_->setVisible(!state.expanded && state.showTip);
    expanded_->setVisible(state.expanded);
    {
        // The four blockers last until the closing brace, so setChecked and setSelected here do
        // not emit toggled or optionSelected and do not call writeOptions.
        const QSignalBlocker blockRecursive(recursive_);
        const QSignalBlocker blockSleep(preventSleep_);
        const QSignalBlocker blockWake(wake_);
        const QSignalBlocker blockCloud(cloud_);
        recursive_->setChecked(state.options.scanSubfoldersRecursively);
        preventSleep_->setChecked(state.options.preventSystemSleepWhileScanning);
        const QVariant wake = static_cast<int>(state.options.wakeResumeBehavior);
        // Selection changes only when the model's value differs from the current one.
        if (wake_->selected() != wake) wake_->setSelected(wake);
        // The closed look is a custom label, so its text is rewritten on each render alongside the
        // selection.
        wakeValue_->setText(displayName(state.options.wakeResumeBehavior));
        // The button's accessible name pairs the row caption with the shown choice, for example
        // "On wake: " followed by the display name.
        wake_->button()->setAccessibleName(QStringLiteral("On wake: ") + wakeValue_->text());
        const QVariant cloud = static_cast<int>(state.options.cloudFilesHandling);
        if (cloud_->selected() != cloud) cloud_->setSelected(cloud);
        cloudValue_->setText(displayName(state.options.cloudFilesHandling));
        cloud_->button()->setAccessibleName(QStringLiteral("Cloud files: ") + cloudValue_->text());
    }
    interruption_->setVisible(state.interruptionStatus.has_value());
    // Text is replaced only when a status exists; without one the row hides and keeps its old
    // text.
    if (state.interruptionStatus) interruptionText_->setText(QString::fromStdString(*state.interruptionStatus));
    // Resume visibility is set on its own, but the button cannot appear while its row is hidden.
    resumeInterrupted_->setVisible(state.canResumeInterrupted);
}

}  // namespace dorvane
