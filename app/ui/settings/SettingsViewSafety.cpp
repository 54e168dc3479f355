// Cards 5 to 7: Safety prompts, ETA learning and Logs.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "GlassCard.h"
#include "SettingsBindings.h"
#include "SettingsConfirmations.h"
#include "SettingsKeys.h"
#include "SettingsLogic.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "SourceBookmarkStore.h"
#include "TextStyles.h"
#include "ToggleSwitch.h"

namespace dorvane {

using namespace kit;

namespace {

// Builds one selector option per case, in array order: the option's value is the case's raw value
// widened to qint64 and its label is the case's title. Being a template, it serves both the
// activity and the diagnostic retention arrays.
template <class Retention, std::size_t N>
QList<AccentAwareSelector::Option> retentionOptions(const std::array<Retention, N>& cases) {
    QList<AccentAwareSelector::Option> options;
    for (const Retention retention : cases) options.append({qint64{rawValue(retention)}, title(retention)});
    return options;
}

}  // namespace

GlassCard* SettingsView::buildSafetyPromptsCard() {
    auto* card = new GlassCard(QStringLiteral("Safety prompts"));
    card->setObjectName(QStringLiteral("safetyPromptsCard"));
    card->contentLayout()->setSpacing(10);
    // Each entry gives the row title (also used as the toggle's accessible name), the toggle's
    // object name and the settings key it is bound to. Adding a switch means adding an entry and
    // growing the array size.
    const std::array<std::tuple<QString, QString, const char*>, 2> switches{
        std::tuple{QStringLiteral("Confirm scan scope before start"), QStringLiteral("confirmScanScopeSwitch"),
                   SettingsKey::confirmScanScopeBeforeStart},
        std::tuple{QStringLiteral("Allow deleting all copies in a duplicate group (advanced)"),
                   QStringLiteral("allowDeleteAllCopiesSwitch"), SettingsKey::allowDeleteAllCopiesInGroup}};
    for (const auto& [title, name, key] : switches) {
        auto* toggle = new ToggleSwitch(card);
        toggle->setObjectName(name);
        toggle->setAccessibleName(title);
        // The toggle reads and writes its key only through bindings_, so this view adds no handler
        // of its own for the switch.
        bindings_->bindToggle(toggle, key);
        card->addWidget(settingsRow(title, toggle, card));
    }
    auto* note = makeLabel(QStringLiteral("When enabled, you can explicitly mark an entire duplicate group for Trash. "
                                          "This keeps no copy in place, but remains undoable while files stay in Trash."),
                           TextStyle::caption2, LabelTone::secondary, card);
    note->setWordWrap(true);
    card->addWidget(note);
    return card;
}

GlassCard* SettingsView::buildEtaLearningCard() {
    auto* card = new GlassCard(QStringLiteral("ETA learning"));
    card->setObjectName(QStringLiteral("etaLearningCard"));
    card->contentLayout()->setSpacing(10);
    auto* intro = makeLabel(QStringLiteral("Estimated scan time adapts using recent completed scans on this computer."),
                            TextStyle::caption, LabelTone::secondary, card);
    intro->setWordWrap(true);
    card->addWidget(intro);

    // The "0" text and the disabled reset button are only the starting state.
    // reloadEtaLearningCount sets the real count and decides whether the button is enabled.
    etaCountLabel_ = makeLabel(QStringLiteral("0"), TextStyle::caption, LabelTone::secondary);
    etaCountLabel_->setObjectName(QStringLiteral("learnedScansCount"));
    card->addWidget(settingsRow(QStringLiteral("Learned scans"), etaCountLabel_, card));

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    etaResetButton_ = new GlassButton(QStringLiteral("Reset ETA learning"), GlassButton::Style::control, card);
    etaResetButton_->setObjectName(QStringLiteral("resetEtaButton"));
    etaResetButton_->setEnabled(false);
    row->addWidget(etaResetButton_);
    card->addLayout(row);
    // The confirmation action holds a QPointer instead of this. If the view is destroyed while the
    // alert is open, the reset is skipped rather than run on a dead object.
    connect(etaResetButton_, &QAbstractButton::clicked, this, [this] {
        openConfirmation(this, SettingsAlerts::resetEtaLearning(), QStringLiteral("resetEtaAlert"),
                         [view = QPointer<SettingsView>(this)] {
                             if (view) view->resetEtaLearning();
                         });
    });
    return card;
}

// Counts the stored calibration samples each time it is called. For example, 3 samples show "3"
// and enable the reset button, while 0 samples show "0" and disable it, so there is never a reset
// of nothing.
void SettingsView::reloadEtaLearningCount() {
    etaCount_ = static_cast<int>(bookmarkStore_->loadETACalibrationSamples().size());
    etaCountLabel_->setText(QString::number(etaCount_));
    etaResetButton_->setEnabled(etaCount_ > 0);
}

void SettingsView::resetEtaLearning() {
    // Only the samples: the store the window's record store works on loses
    // that one key.
    bookmarkStore_->clearETACalibrationSamples();
    // Reloading after the clear brings the label back to "0" and disables the button again.
    reloadEtaLearningCount();
}

GlassCard* SettingsView::buildLogsCard() {
    auto* card = new GlassCard(QStringLiteral("Logs"));
    card->setObjectName(QStringLiteral("logsCard"));
    auto* activity = new SettingsSelector(QStringLiteral("Keep activity logs"), retentionOptions(kActivityLogRetentionCases), card);
    activity->setObjectName(QStringLiteral("activityRetentionSelector"));
    // The third argument works out which option is current. It reads the stored day count, maps it
    // to a retention case through SettingsLogic and converts that case to the same qint64 raw
    // value that retentionOptions used, so the result matches one of the selector's option values.
    bindings_->bindSelector(activity, SettingsKey::activityLogRetentionDays, [this] {
        return QVariant(qint64{rawValue(
            SettingsLogic::activityRetentionChoice(bindings_->intValue(SettingsKey::activityLogRetentionDays)))});
    });
    auto* diagnostic =
        new SettingsSelector(QStringLiteral("Keep diagnostic logs"), retentionOptions(kDiagnosticLogRetentionCases), card);
    diagnostic->setObjectName(QStringLiteral("diagnosticRetentionSelector"));
    // This follows the activity selector above, but uses the diagnostic key, its own choice
    // mapping and its own option list.
    bindings_->bindSelector(diagnostic, SettingsKey::diagnosticLogRetentionDays, [this] {
        return QVariant(qint64{rawValue(
            SettingsLogic::diagnosticRetentionChoice(bindings_->intValue(SettingsKey::diagnosticLogRetentionDays)))});
    });
    card->addWidget(activity);
    card->addWidget(diagnostic);
    auto* note = makeLabel(QStringLiteral("Diagnostic logs include technical events and are automatically capped for "
                                          "performance."),
                           TextStyle::caption, LabelTone::tertiary, card);
    note->setWordWrap(true);
    card->addWidget(note);
    return card;
}

}  // namespace dorvane
