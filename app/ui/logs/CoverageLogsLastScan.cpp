// Card 1 of the Logs window: the last scan. After a completed scan of this
// launch it lists the sources of the most recent stored run and the current
// statistics; before one, the two sentences and the most recent stored run.
// Its body is rebuilt (once per event-loop turn) when any of its inputs
// change; the export row stays.
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "AppViewModel.h"
#include "CoverageLogsTabView.h"
#include "GlassButton.h"
#include "GlassCapsule.h"
#include "GlassCard.h"
#include "InfoButton.h"
#include "LogsWidgets.h"
#include "Popover.h"

namespace dorvane {

namespace {

// kInfoWidth fixes the width of the info popover's text; kSourceIconSize is the size of the folder
// symbol.
constexpr int kBodySpacing = 10;
constexpr int kInfoWidth = 340;
constexpr int kSourceIconSize = 15;

// Wraps wrappingLabel and sets the object name only when one is given, so unnamed lines keep the
// default.
QLabel* line(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
             const QString& objectName = {}) {
    QLabel* label = wrappingLabel(text, style, weight, tone);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

// A source row: the folder symbol and the name.
QWidget* sourceRow(const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("scannedSourceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(QStringLiteral("folder"), kSourceIconSize, kit::LabelTone::primary, row));
    // Stretch 1 gives the name all the width left over after the icon.
    layout->addWidget(line(name, kit::TextStyle::body, QFont::Normal, kit::LabelTone::primary), 1);
    return row;
}

}  // namespace

// The card holds the swappable body first and the export row after it. refreshLastScan replaces
// the body in place, so the row stays below it.
void CoverageLogsTabView::buildLastScanCard(QVBoxLayout* column) {
    lastScanCard_ = new GlassCard(this);
    lastScanCard_->setObjectName(QStringLiteral("lastScanCard"));
    lastScanCard_->contentLayout()->setSpacing(kBodySpacing);

    // An empty placeholder, so the first refresh has a widget to replace.
    lastScanBody_ = new QWidget(lastScanCard_);
    lastScanCard_->addWidget(lastScanBody_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    exportScanButton_ = new GlassButton(QStringLiteral("Export current scan details"), GlassButton::Style::control,
                                        lastScanCard_);
    exportScanButton_->setObjectName(QStringLiteral("exportScanDetailsButton"));
    connect(exportScanButton_, &QAbstractButton::clicked, this, &CoverageLogsTabView::exportCurrentScanDetails);
    row->addWidget(exportScanButton_);

    auto* info = new InfoButton(QStringLiteral("This export contains file-level details for the current results. "
                                               "Use Previous scan information for run history."));
    info->setObjectName(QStringLiteral("scanDetailsInfoButton"));
    // The fixed width and secondary tone apply only when the popover content is a QLabel; any
    // other content is left as it is.
    if (auto* text = qobject_cast<QLabel*>(info->popover()->content())) {
        text->setFixedWidth(kInfoWidth);
        kit::setLabelTone(text, kit::LabelTone::secondary);
    }
    row->addWidget(glassControlCapsule(info, lastScanCard_));
    row->addStretch(1);
    lastScanCard_->addLayout(row);
    column->addWidget(lastScanCard_);

    // A zero-interval single-shot timer merges refresh requests. Calling start on a running timer
    // restarts it, so several change signals in one event-loop turn give one rebuild.
    lastScanTimer_ = new QTimer(this);
    lastScanTimer_->setSingleShot(true);
    lastScanTimer_->setInterval(0);
    connect(lastScanTimer_, &QTimer::timeout, this, &CoverageLogsTabView::refreshLastScan);
}

void CoverageLogsTabView::scheduleLastScanRefresh() { lastScanTimer_->start(); }

// Rebuilds the whole body. Stopping the timer first means a direct call, as from the constructor,
// cancels any refresh already queued.
void CoverageLogsTabView::refreshLastScan() {
    lastScanTimer_->stop();
    // Whether a scan completed this session picks the title, enables the export button and decides
    // which body is built.
    const bool session = model_.hasCompletedScanThisSession();
    lastScanCard_->setTitle(session ? QStringLiteral("Last scan details")
                                    : QStringLiteral("Last scan details (no scan this session)"));
    exportScanButton_->setEnabled(session);

    // A fresh body: its widgets are few and change together.
    auto* body = new QWidget(lastScanCard_);
    body->setObjectName(QStringLiteral("lastScanBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kBodySpacing);
    // Null when no run is stored; both branches check for that.
    const ScanRunLog* latest = latestActivityLog(model_.activityLogs());
    using kit::LabelTone, kit::TextStyle;
    if (session) {
        layout->addWidget(line(QStringLiteral("Scanned sources"), TextStyle::subheadline, QFont::DemiBold,
                               LabelTone::primary));
        // When no run is stored, or the run lists no source names, a single explanatory caption is
        // shown instead.
        if (latest && !latest->sourceNames.empty()) {
            for (const auto& name : latest->sourceNames) layout->addWidget(sourceRow(QString::fromStdString(name)));
        } else {
            layout->addWidget(line(QStringLiteral("No scanned source names available for this run."),
                                   TextStyle::caption, QFont::Normal, LabelTone::secondary,
                                   QStringLiteral("noSourceNamesLabel")));
        }
        layout->addWidget(new DividerLine(body));
        const ScanStats& stats = model_.scanStats();
        layout->addWidget(line(QStringLiteral("Scanned: %1 files").arg(stats.enumeratedCount), TextStyle::body,
                               QFont::Normal, LabelTone::primary, QStringLiteral("scannedLabel")));
        // The recovered text is built from the model's last trash action together with the latest
        // stored run.
        layout->addWidget(line(QStringLiteral("Recovered: ") + recoveredSpaceText(model_.lastTrashAction(), latest),
                               TextStyle::body, QFont::Normal, LabelTone::primary, QStringLiteral("recoveredLabel")));
        layout->addWidget(line(QStringLiteral("Skipped: %1 files").arg(skippedTotal(stats)), TextStyle::body,
                               QFont::Normal, LabelTone::secondary, QStringLiteral("skippedLabel")));
        // Only reasons with a positive count get a line. With counts 0, 3 and 0, one caption
        // ending in ": 3" is added.
        for (SkipReason reason : allSkipReasons()) {
            const std::int64_t count = stats.skippedByReason[reason];
            if (count <= 0) continue;
            layout->addWidget(line(skipReasonLabel(reason) + QStringLiteral(": ") + QString::number(count),
                                   TextStyle::caption, QFont::Normal, LabelTone::secondary,
                                   QStringLiteral("skipReasonLabel")));
        }
    } else {
        layout->addWidget(line(QStringLiteral("No scan has completed in this session yet."), TextStyle::subheadline,
                               QFont::DemiBold, LabelTone::primary, QStringLiteral("noScanTitle")));
        layout->addWidget(line(QStringLiteral("Run your first scan to populate this card with current-session "
                                              "details."),
                               TextStyle::caption, QFont::Normal, LabelTone::secondary));
        // Without a scan this session, the stored run's summary appears only if a run exists;
        // otherwise the two sentences stand alone.
        if (latest) {
            layout->addWidget(new DividerLine(body));
            layout->addWidget(line(QStringLiteral("Most recent saved scan"), TextStyle::caption, QFont::DemiBold,
                                   LabelTone::secondary, QStringLiteral("mostRecentSavedScanTitle")));
            layout->addWidget(line(logDateText(latest->startedAt, false), TextStyle::body, QFont::Normal,
                                   LabelTone::primary, QStringLiteral("mostRecentSavedScanDate")));
            layout->addWidget(line(QStringLiteral("Sources: ") + joinedSourceNames(latest->sourceNames),
                                   TextStyle::caption, QFont::Normal, LabelTone::secondary,
                                   QStringLiteral("mostRecentSavedScanSources")));
            // The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the
            // recovered text is never read as a placeholder.
            layout->addWidget(line(QStringLiteral("Groups: %1, Recovered: %2")
                                       .arg(QString::number(latest->duplicateGroups),
                                            recoveredSpaceText(model_.lastTrashAction(), latest)),
                                   TextStyle::caption, QFont::Normal, LabelTone::secondary,
                                   QStringLiteral("mostRecentSavedScanFigures")));
        }
    }
    delete lastScanCard_->contentLayout()->replaceWidget(lastScanBody_, body);  // the old body's item, ours to free
    // Deleting the old body also deletes every label and row built inside it.
    delete lastScanBody_;
    lastScanBody_ = body;
    body->show();  // a child added to a shown card stays hidden otherwise
}

}  // namespace dorvane
