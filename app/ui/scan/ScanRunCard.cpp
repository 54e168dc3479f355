/*
 * Builds the run card's widgets once in the constructor and later shows a given State through
 * `render`. The constructor lays out the caption, the add-location hint, a row with four scan
 * buttons and the options disclosure, and finally the options panel. Pause/resume, cancel and "Add
 * location" act on the model directly, while start only re-emits as `startTapped`. The
 * disclosure's expanded flag lives in `optionsExpanded_`. Only `setOptionsExpanded` changes it,
 * and it emits `optionsExpandedChanged` only when the value really changes.
 */
#include "ScanRunCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AppViewModel.h"
#include "GlassButton.h"
#include "ScanOptionsPanel.h"
#include "ScanTabParts.h"
#include "ScanTabRules.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kContentSpacing = 12;
constexpr int kRowSpacing = 12;
constexpr int kChevronPx = 10;

}  // namespace

ScanRunCard::ScanRunCard(AppViewModel& model, SettingsStore& settings, QWidget* parent)
    : GlassCard(QStringLiteral("Run scan"), parent), model_(model), settings_(settings) {
    setObjectName(QStringLiteral("runCard"));
    contentLayout()->setSpacing(kContentSpacing);

    caption_ = makeLabel(QString(), TextStyle::caption, LabelTone::secondary, this);
    caption_->setObjectName(QStringLiteral("runCaption"));
    caption_->setWordWrap(true);
    addWidget(caption_);

    hint_ = buildHint();
    addWidget(hint_);

    auto* row = new QHBoxLayout;
    row->setSpacing(kRowSpacing);
    start_ = new GlassButton(QString(), GlassButton::Style::primary, this);
    start_->setObjectName(QStringLiteral("startScanButton"));
    pauseResume_ = new GlassButton(QStringLiteral("Pause"), GlassButton::Style::control, this);
    pauseResume_->setObjectName(QStringLiteral("pauseResumeButton"));
    cancel_ = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control, this);
    cancel_->setObjectName(QStringLiteral("cancelScanButton"));
    cancel_->setSymbol(QStringLiteral("xmark.circle.fill"));
    cancel_->setToolTip(QStringLiteral("Cancel current scan"));
    cancelling_ = new GlassButton(QStringLiteral("Cancelling\u2026"), GlassButton::Style::control, this);
    cancelling_->setObjectName(QStringLiteral("cancellingButton"));
    cancelling_->setSymbol(QStringLiteral("xmark.circle.fill"));
    cancelling_->setEnabled(false);
    // The red is set in the Disabled group as well as Active and Inactive because this button is
    // always disabled. A disabled button draws from the Disabled group, so without it the
    // "Cancelling…" text would lose its red. Both text roles are set.
    QPalette red = cancelling_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        red.setColor(group, QPalette::WindowText, namedColor::red);
        red.setColor(group, QPalette::ButtonText, namedColor::red);
    }
    cancelling_->setPalette(red);
    // The options disclosure: a chevron and "Options", without a bezel.
    optionsToggle_ = new SymbolButton(QStringLiteral("chevron.right"), kChevronPx, this);
    optionsToggle_->setObjectName(QStringLiteral("optionsToggle"));
    optionsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    optionsToggle_->setText(QStringLiteral("Options"));
    setTextStyle(optionsToggle_, TextStyle::caption, QFont::Medium);
    setLabelTone(optionsToggle_, LabelTone::secondary);
    // The static_casts give the braced list a single element type, QWidget*. GlassButton* and
    // SymbolButton* mixed together would not deduce an initializer_list.
    for (QWidget* control : {static_cast<QWidget*>(start_), static_cast<QWidget*>(pauseResume_),
                             static_cast<QWidget*>(cancel_), static_cast<QWidget*>(cancelling_),
                             static_cast<QWidget*>(optionsToggle_)})
        row->addWidget(control, 0, Qt::AlignVCenter);
    // The stretch after the controls keeps the buttons and the disclosure packed to the left of
    // the row.
    row->addStretch(1);
    addLayout(row);

    options_ = new ScanOptionsPanel(model_, settings_, this);
    addWidget(options_);

    // Start does not call the model. Its tap is forwarded as a signal, so whoever handles
    // `startTapped` decides how a scan begins.
    connect(start_, &QPushButton::clicked, this, &ScanRunCard::startTapped);
    // The branch reads the model at click time rather than trusting the label that `render` last
    // set. A stale "Pause"/"Resume" text therefore cannot send the opposite request.
    connect(pauseResume_, &QPushButton::clicked, this, [this] {
        if (model_.isScanPaused())
            model_.resumeScan();
        else
            model_.pauseScan();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.stopScan(); });
    // The toggle only flips the card's own flag. Nothing in this file shows or hides `options_`;
    // listeners of `optionsExpandedChanged` receive the new value.
    connect(optionsToggle_, &SymbolButton::clicked, this, [this] { setOptionsExpanded(!optionsExpanded_); });
    // `optionsExpanded_` already starts false, so `changed` is false and no signal fires. The call
    // only installs the "chevron.right" symbol and the "Show options" accessible name.
    setOptionsExpanded(false);
}

QWidget* ScanRunCard::buildHint() {
    // The arguments give an accent-tinted box with a corner radius of 10, filled with the accent
    // at 8% opacity and bordered with it at 25%.
    auto* hint = new TintedBox(true, 10, 0.08, 0.25, this);
    hint->setObjectName(QStringLiteral("addLocationHint"));
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // An invalid QColor makes `makeSymbolLabel` choose the accent tint, so the bulb follows accent
    // changes.
    QLabel* bulb = makeSymbolLabel(QStringLiteral("lightbulb"), QColor(), 16, hint);
    bulb->setContentsMargins(0, 2, 0, 0);
    row->addWidget(bulb, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    QLabel* text = makeLabel(QStringLiteral("Add a location from the sidebar to run your first scan."),
                             TextStyle::caption, LabelTone::secondary, hint);
    text->setWordWrap(true);
    stack->addWidget(text);
    addLocation_ = new GlassButton(QStringLiteral("Add location"), GlassButton::Style::control, hint);
    addLocation_->setObjectName(QStringLiteral("addLocationButton"));
    stack->addWidget(addLocation_, 0, Qt::AlignLeft);
    row->addLayout(stack, 1);
    // The hint setting is cleared before the model adds a source. Once the state is rebuilt from
    // that setting, `hintEnabled` is false and the hint stays hidden even while no source is
    // included.
    connect(addLocation_, &QPushButton::clicked, this, [this] {
        settings_.setBool(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip), false);
        model_.addSource();
    });
    return hint;
}

void ScanRunCard::setOptionsExpanded(bool expanded) {
    // `changed` is taken before the assignment. The symbol and accessible name are reapplied on
    // every call, but the signal fires only on a real change.
    const bool changed = expanded != optionsExpanded_;
    optionsExpanded_ = expanded;
    optionsToggle_->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    optionsToggle_->setAccessibleName(expanded ? QStringLiteral("Hide options") : QStringLiteral("Show options"));
    if (changed) emit optionsExpandedChanged(expanded);
}

void ScanRunCard::render(const State& state) {
    setTitle(state.isScanning ? QStringLiteral("Scanning in progress") : QStringLiteral("Run scan"));
    caption_->setText(runCardCaption(state.includedSourceCount));
    // The hint needs both zero included sources and the setting on. For example, a count of 1
    // hides it whatever `hintEnabled` says.
    hint_->setVisible(state.includedSourceCount == 0 && state.hintEnabled);

    start_->setVisible(!state.isScanning);
    start_->setText(startButtonLabel(state.hasCompletedScan, state.includedSourceCount));
    // Start needs at least one included source and no block reason. An empty tooltip clears any
    // reason shown earlier.
    start_->setEnabled(state.includedSourceCount > 0 && !state.startBlockedReason);
    start_->setToolTip(state.startBlockedReason.value_or(QString()));
    // The visibility rules give three exclusive cases. Not scanning shows start only. Scanning and
    // not stopping shows pause/resume and cancel. Scanning and stopping shows only the disabled
    // "Cancelling…".
    const bool running = state.isScanning && !state.isStoppingScan;
    pauseResume_->setVisible(running);
    pauseResume_->setText(state.isScanPaused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    cancel_->setVisible(running);
    cancelling_->setVisible(state.isScanning && state.isStoppingScan);
}

}  // namespace dorvane
