/*
 * Shows the final review step in two cards. The summary card shows what the current selection
 * would move and holds the move button. The latest-run card shows the last trash run with its undo
 * control and restore report. refreshSummary rewrites the summary in place, while
 * refreshRecoveredBytes, refreshLatestRun and toggleDetails rebuild the latest-run card through
 * buildLatestRun. Before a move or an undo starts, focusAfterJob_ is set, and
 * trashOperationFinished uses it once to focus the job's result. Deletions and focus changes wait
 * for the event loop, so controls being replaced, including a clicked one, are not deleted while
 * still in use.
 */
#include "ReviewRulesTabView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <utility>

#include "AppViewModel.h"
#include "DividerLine.h"
#include "FormatFileSize.h"
#include "GlassButton.h"
#include "GlassCapsule.h"
#include "GlassCard.h"
#include "InfoButton.h"
#include "ReviewReport.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TextStyles.h"

namespace dorvane {

using kit::LabelTone;
using kit::TextStyle;

namespace {

// Builds a word-wrapped label; most text in both cards uses it, with the secondary tone and
// caption style by default.
QLabel* caption(const QString& text, LabelTone tone = LabelTone::secondary, TextStyle style = TextStyle::caption) {
    QLabel* label = kit::makeLabel(text, style, tone);
    label->setWordWrap(true);
    return label;
}

// A small capsule showing its text.
QWidget* compactStatChip(QLabel* label) {
    // The label gets medium-weight caption text before the capsule wraps it.
    kit::setTextStyle(label, TextStyle::caption, QFont::Medium);
    return new GlassCapsule(label);
}

QWidget* detailSection(const QString& title, const QStringList& values) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kit::makeLabel(title, TextStyle::caption, QFont::DemiBold));
    // The lines come from detailLines, so a long list ends in a "+ N more" line.
    for (const QString& line : review::detailLines(values)) {
        QLabel* label = caption(line, LabelTone::secondary, TextStyle::caption2);
        // Only the bullet lines, which carry paths, can be selected by mouse; the "+ N more" line
        // cannot.
        if (line.startsWith(QStringLiteral("• "))) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    return section;
}

QStringList paths(const std::vector<FileURL>& urls) {
    QStringList list;
    for (const FileURL& url : urls) list << review::displayPath(url);
    return list;
}

void clearLayout(QLayout* layout) {
    // takeAt(0) is called until it returns null, removing every item from the front.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later: the clicked button may be the one being replaced.
        if (QWidget* widget = item->widget()) {
            // Detaching at once takes the old widget off the screen and out of findChild lookups,
            // so the rebuilt namesake is the one found, while deletion itself waits.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) {
            // Nested layouts such as the undo row are emptied the same way; deleting the item then
            // deletes the layout too, since a layout is its own layout item.
            clearLayout(child);
        }
        delete item;
    }
}

}  // namespace

// A null settings pointer falls back to the shared standard store.
ReviewRulesTabView::ReviewRulesTabView(AppViewModel& model, SettingsStore* settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings ? settings : &SettingsStore::standard()) {
    setObjectName(QStringLiteral("reviewRulesTabView"));
    // What a screen reader reads when entering the step puts the focus here.
    setAccessibleName(QStringLiteral("Final review"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("reviewScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);  // the cards' controls take the focus
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    scroll->setWidget(content);

    // "Final review"
    auto* summaryCard = new GlassCard(QStringLiteral("Final review"));
    summaryCard->setObjectName(QStringLiteral("finalReviewCard"));
    summaryCard->contentLayout()->setSpacing(10);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The chip labels are kept as members so refreshSummary can rewrite their text in place.
    filesChip_ = new QLabel;
    filesChip_->setObjectName(QStringLiteral("filesToMoveChip"));
    spaceChip_ = new QLabel;
    spaceChip_->setObjectName(QStringLiteral("spaceToRecoverChip"));
    chips->addWidget(compactStatChip(filesChip_));
    chips->addWidget(compactStatChip(spaceChip_));
    chips->addStretch(1);
    summaryCard->addLayout(chips);
    // Starts empty; refreshSummary fills it and hides it when there is nothing to say.
    freesNothing_ = caption(QString());
    freesNothing_->setObjectName(QStringLiteral("freesNothingLabel"));
    summaryCard->addWidget(freesNothing_);
    moveButton_ = new GlassButton(QStringLiteral("Move to Trash"), GlassButton::Style::danger);
    moveButton_->setObjectName(QStringLiteral("moveToTrashButton"));
    summaryCard->addWidget(moveButton_, 0, Qt::AlignLeft);
    // Its visibility is set by buildLatestRun, which knows whether a stored run can still be
    // undone.
    reversible_ = caption(QStringLiteral("Reversible: undo is available in Last trash run."));
    reversible_->setObjectName(QStringLiteral("reversibleCaption"));
    summaryCard->addWidget(reversible_);
    // Uses the primary tone, unlike the secondary captions around it.
    notMoved_ = caption(QString(), LabelTone::primary);
    notMoved_->setObjectName(QStringLiteral("notMovedLabel"));
    summaryCard->addWidget(notMoved_);
    column->addWidget(summaryCard);

    // "Latest move to Trash"
    auto* latestCard = new GlassCard(QStringLiteral("Latest move to Trash"));
    latestCard->setObjectName(QStringLiteral("latestRunCard"));
    // latestRun_ is a plain holder whose layout is emptied and refilled on each rebuild, while the
    // card around it stays.
    latestRun_ = new QWidget;
    latestRunLayout_ = new QVBoxLayout(latestRun_);
    latestRunLayout_->setContentsMargins(0, 0, 0, 0);
    latestRunLayout_->setSpacing(8);
    latestCard->addWidget(latestRun_);
    column->addWidget(latestCard);
    column->addStretch(1);

    connect(moveButton_, &QPushButton::clicked, this, &ReviewRulesTabView::requestMove);
    // Each of these can change the counts, the button state or the not-moved lines.
    connect(&model_, &AppViewModel::dryRunSummaryChanged, this, &ReviewRulesTabView::refreshSummary);
    connect(&model_, &AppViewModel::markedForTrashChanged, this, &ReviewRulesTabView::refreshSummary);
    connect(&model_, &AppViewModel::lastTrashResultChanged, this, &ReviewRulesTabView::refreshSummary);
    // Moves and undos are refused while a Trash job runs: both show disabled.
    connect(&model_, &AppViewModel::isTrashJobRunningChanged, this, [this] {
        refreshSummary();
        refreshLatestRun();
    });
    // A model change may bring a new last trash action, so its recovered size is worked out again.
    connect(&model_, &AppViewModel::modelChanged, this, &ReviewRulesTabView::refreshRecoveredBytes);
    connect(&model_, &AppViewModel::lastTrashRestoreResultChanged, this, &ReviewRulesTabView::refreshLatestRun);
    connect(&model_, &AppViewModel::reviewTabFocusTokenChanged, this, &ReviewRulesTabView::focusReview);
    // Fires after moves and undos alike; focusJobResult acts only when this view set
    // focusAfterJob_.
    connect(&model_, &AppViewModel::trashOperationFinished, this, &ReviewRulesTabView::focusJobResult);

    // refreshRecoveredBytes also makes the first build of the latest-run card, through
    // refreshLatestRun.
    refreshSummary();
    refreshRecoveredBytes();
}

bool ReviewRulesTabView::firstTrashPromptDismissed() const {
    // Defaults to false, so the prompt keeps showing until the user ticks its checkbox and
    // confirms.
    return settings_->boolValue(QString::fromLatin1(SettingsKey::firstTrashConfirmationDismissed), false);
}

void ReviewRulesTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Applies the review focus rule again each time the tab becomes visible.
    focusReview();
}

void ReviewRulesTabView::focusReview() {
    // Deferred to the next event-loop pass, so the tab switch finishes its own focus handling
    // first.
    QTimer::singleShot(0, this, [this] {
        if (!model_.markedForTrash().empty() && moveButton_->isEnabled()) {
            // Also takes it from "Move to Trash" where the tab switch put it.
            setFocus(Qt::OtherFocusReason);
        } else if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) {
            // With nothing to move, or the button disabled, a child that still holds the focus
            // gives it up.
            focused->clearFocus();
        }
    });
}

void ReviewRulesTabView::focusJobResult() {
    // exchange resets the request, so only the first finished job after a request moves the focus;
    // later signals find none and return.
    const FocusAfterJob after = std::exchange(focusAfterJob_, FocusAfterJob::none);
    if (after == FocusAfterJob::none) return;
    // Queued: the summary and the latest run are rebuilt first.
    QTimer::singleShot(0, this, [this, after] {
        QWidget* target = nullptr;
        // For an undo the restore report heading comes first; otherwise, or with no report, an
        // enabled undo button, else the view itself.
        if (after == FocusAfterJob::restoreReport) target = findChild<QLabel*>(QStringLiteral("restoreReportHeading"));
        if (!target) {
            auto* undo = findChild<GlassButton*>(QStringLiteral("undoLastTrashRunButton"));
            if (undo && undo->isEnabled()) target = undo;
        }
        if (!target) target = this;  // never "Move to Trash" itself
        // A target that is not visible is not focused.
        if (target->isVisible()) target->setFocus(Qt::OtherFocusReason);
    });
}

void ReviewRulesTabView::refreshSummary() {
    const SelectionSummary& summary = model_.dryRunSummary();
    filesChip_->setText(QStringLiteral("Files to move: ") + QString::number(review::filesToMove(summary)));
    // The space to recover uses the plain file-size formatter, whereas the latest run's recovered
    // space uses formatOnDiskSize.
    spaceChip_->setText(QStringLiteral("Space to recover: ") + formatFileSize(summary.bytesToTrash()));
    const QString freesNothing = review::freesNothingNote(summary.filesFreeingNothing());
    freesNothing_->setText(freesNothing);
    freesNothing_->setVisible(!freesNothing.isEmpty());
    const bool busy = model_.isTrashJobRunning();
    // Enabled only with something marked and no Trash job running; the tooltip explains the busy
    // case and is cleared otherwise.
    moveButton_->setEnabled(!model_.markedForTrash().empty() && !busy);
    moveButton_->setToolTip(busy ? QString::fromLatin1(AppViewModel::kTrashJobBusyReason) : QString());
    const std::optional<TrashResult>& last = model_.lastTrashResult();
    // Without a previous move result the label is emptied and hidden.
    const QStringList notMoved = last ? review::notMovedLines(*last) : QStringList();
    notMoved_->setText(notMoved.join(QLatin1Char('\n')));
    notMoved_->setVisible(!notMoved.isEmpty());
}

void ReviewRulesTabView::requestMove() {
    // Does nothing when nothing is marked or a job is running, the same conditions that disable
    // the button.
    if (model_.markedForTrash().empty() || model_.isTrashJobRunning()) return;
    if (firstTrashPromptDismissed()) {
        // The focus request is set before the move starts, so the finishing signal finds it.
        focusAfterJob_ = FocusAfterJob::moveResult;
        model_.moveMarkedToTrash();
        return;
    }
    openPrompt();
}

void ReviewRulesTabView::openPrompt() {
    // prompt_ is cleared when the dialog finishes, so this only blocks a second prompt while one
    // is open.
    if (prompt_) return;
    auto* dialog = new QDialog(this);
    prompt_ = dialog;
    dialog->setObjectName(QStringLiteral("firstTrashPrompt"));
    // Named as its card, so a screen reader announces what it asks.
    dialog->setWindowTitle(QStringLiteral("Move selected files to Trash?"));
    dialog->setAccessibleName(dialog->windowTitle());
    // Deleted on close and modal only to its window; open() below returns at once, so the rest of
    // the flow lives in the button handlers.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(460);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* card = new GlassCard(QStringLiteral("Move selected files to Trash?"));
    card->contentLayout()->setSpacing(10);
    // The count is taken from the marked files when the prompt opens and is not updated while it
    // stays up.
    QLabel* message = kit::makeLabel(QStringLiteral("This will move %1 files to the system Trash. They remain there "
                                                    "until you empty it.")
                                         .arg(qulonglong(model_.markedForTrash().size())),
                                     TextStyle::callout);
    message->setObjectName(QStringLiteral("firstTrashPromptMessage"));
    message->setWordWrap(true);
    card->addWidget(message);
    card->addWidget(caption(QStringLiteral("You can undo the last trash run from Final review.")));
    // The undo hint appears only when a previous run exists to undo.
    if (model_.lastTrashAction()) {
        QLabel* undoHint = caption(QStringLiteral("You can also use Undo last trash run from this screen."));
        undoHint->setObjectName(QStringLiteral("firstTrashPromptUndoHint"));
        card->addWidget(undoHint);
    }
    auto* dontShow = new QCheckBox(QStringLiteral("Don\u2019t show this again"));
    dontShow->setObjectName(QStringLiteral("dontShowAgainCheckBox"));
    kit::setTextStyle(dontShow, TextStyle::caption);
    card->addWidget(dontShow);
    column->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control);
    cancel->setObjectName(QStringLiteral("firstTrashPromptCancelButton"));
    auto* confirm = new GlassButton(QStringLiteral("Move to Trash"), GlassButton::Style::danger);
    confirm->setObjectName(QStringLiteral("firstTrashPromptMoveButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Clears the guard on every outcome: cancel, confirm or closing the window.
    connect(dialog, &QDialog::finished, this, [this] { prompt_.clear(); });
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, dontShow] {
        // The opt-out is saved only on confirming; cancelling with the box ticked keeps the prompt
        // for next time.
        if (dontShow->isChecked())
            settings_->setBool(QString::fromLatin1(SettingsKey::firstTrashConfirmationDismissed), true);
        // Accepting closes the dialog first; the move then starts with the same focus request as
        // the direct path.
        dialog->accept();
        focusAfterJob_ = FocusAfterJob::moveResult;
        model_.moveMarkedToTrash();
    });
    dialog->open();
}

void ReviewRulesTabView::refreshRecoveredBytes() {
    // Every call bumps the generation, so a worker result from an earlier call is dropped when it
    // arrives.
    const std::uint64_t generation = ++recoveredGeneration_;
    recoveredKnown_ = false;
    // The old value is cleared, so the card shows "…" until the new one is known.
    recoveredBytes_.reset();
    const std::optional<LastTrashAction>& action = model_.lastTrashAction();
    // A recorded byte count needs no disk access and is known at once.
    if (action && action->movedBytes) {
        recoveredBytes_ = action->movedBytes;
        recoveredKnown_ = true;
    } else if (action) {
        // The fallback reads the Trash: once per change of the run, on a worker.
        QPointer<ReviewRulesTabView> self(this);
        // The worker gets its own copy of the action, so the model can change while it runs.
        QThreadPool::globalInstance()->start([self, generation, copy = *action] {
            std::optional<std::int64_t> bytes = review::recoveredBytes(copy);
            // The result is posted to the application object, so the assignment and the rebuild
            // run on the main thread; self turns null if the view was destroyed meanwhile.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, bytes] {
                if (!self || self->recoveredGeneration_ != generation) return;
                self->recoveredBytes_ = bytes;
                self->recoveredKnown_ = true;
                self->refreshLatestRun();
                emit self->recoveredBytesUpdated();
            }, Qt::QueuedConnection);
        });
    } else {
        // No action means nothing to measure; marking it known keeps the card from showing a
        // pending value.
        recoveredKnown_ = true;
    }
    // Runs on every path, so the card shows the reset or known value at once.
    refreshLatestRun();
}

void ReviewRulesTabView::toggleDetails() {
    // The flag survives rebuilds, but buildLatestRun resets it when a different restore report
    // appears.
    showRestoreDetails_ = !showRestoreDetails_;
    refreshLatestRun();
}

void ReviewRulesTabView::refreshLatestRun() {
    // The card is rebuilt whole: a control of it that has the focus is
    // replaced by its namesake, and the focus waits on the view meanwhile
    // instead of moving on to the next control in the window.
    QString focusedName;
    // Only a focused control inside the card counts; the view holds the focus while the old
    // controls are torn down.
    if (QWidget* focused = QApplication::focusWidget(); focused && latestRun_->isAncestorOf(focused)) {
        focusedName = focused->objectName();
        setFocus(Qt::OtherFocusReason);
    }
    buildLatestRun();
    // A null name means no card control had the focus, so there is nothing to restore.
    if (focusedName.isNull()) return;
    // Queued after the new controls' own showing, which the layout queued.
    QTimer::singleShot(0, this, [this, focusedName] {
        if (QApplication::focusWidget() != this) return;  // moved on meanwhile
        // If the same-named control is gone or hidden, the restore report heading is tried; if
        // that is missing too, the focus stays on the view.
        QWidget* target = focusedName.isEmpty() ? nullptr : latestRun_->findChild<QWidget*>(focusedName);
        if (!target || !target->isVisible()) target = latestRun_->findChild<QWidget*>(QStringLiteral("restoreReportHeading"));
        if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
    });
}

void ReviewRulesTabView::buildLatestRun() {
    const std::optional<TrashRestoreResult>& result = model_.lastTrashRestoreResult();
    // Run ids are compared so that expanded details of one report do not carry over to the next
    // restore.
    std::optional<std::string> runID = result ? std::optional(result->runID.toString()) : std::nullopt;
    if (runID != reportRunID_) {
        showRestoreDetails_ = false;
        reportRunID_ = runID;
    }
    clearLayout(latestRunLayout_);
    const std::optional<LastTrashAction>& action = model_.lastTrashAction();
    // The reversible caption needs both a last action and its stored record.
    reversible_->setVisible(review::reversibleCaptionShown(action.has_value(), model_.lastTrashActionStored()));
    if (!action) {
        QLabel* none = caption(QStringLiteral("No previous trash run available yet."));
        none->setObjectName(QStringLiteral("noTrashRunLabel"));
        latestRunLayout_->addWidget(none);
    } else {
        // Seconds are scaled to milliseconds and truncated to a whole number for QDateTime.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(action->date.unixSeconds() * 1000.0));
        QLabel* dateLabel = caption(QStringLiteral("Date: ") + QLocale().toString(date, QStringLiteral("MMM d, yyyy, h:mm AP")));
        dateLabel->setObjectName(QStringLiteral("trashRunDateLabel"));
        latestRunLayout_->addWidget(dateLabel);
        QLabel* moved = caption(QStringLiteral("Files moved to Trash: ") + QString::number(review::filesMoved(*action)),
                                LabelTone::primary);
        moved->setObjectName(QStringLiteral("filesMovedLabel"));
        latestRunLayout_->addWidget(moved);
        // Three states: a measured size; "…" while the worker has not answered; "Unknown" once
        // known but nothing could be measured.
        QString space = QStringLiteral("Unknown");
        if (recoveredBytes_) space = formatOnDiskSize(*recoveredBytes_);
        else if (!recoveredKnown_) space = QStringLiteral("…");
        QLabel* spaceLabel = caption(QStringLiteral("Space recovered: ") + space, LabelTone::primary);
        spaceLabel->setObjectName(QStringLiteral("spaceRecoveredLabel"));
        latestRunLayout_->addWidget(spaceLabel);
    }
    auto* undoRow = new QHBoxLayout;
    undoRow->setSpacing(6);
    auto* undo = new GlassButton(QStringLiteral("Undo last trash run"), GlassButton::Style::primary);
    undo->setObjectName(QStringLiteral("undoLastTrashRunButton"));
    const bool busy = model_.isTrashJobRunning();
    // Disabled without a last action or while a job runs; the busy tooltip is set only in that
    // case, since the button is new on each rebuild.
    undo->setEnabled(action.has_value() && !busy);
    if (busy) undo->setToolTip(QString::fromLatin1(AppViewModel::kTrashJobBusyReason));
    connect(undo, &QPushButton::clicked, &model_, [this] {
        // The focus request is set before the undo starts, so focusJobResult moves the focus to
        // the restore report.
        focusAfterJob_ = FocusAfterJob::restoreReport;
        model_.undoLastTrashRun();
    });
    auto* info = new InfoButton(
        QStringLiteral("Moves items from the last run back to their original folders where possible."));
    info->setObjectName(QStringLiteral("undoInfoButton"));
    info->setAccessibleName(QStringLiteral("About undo"));
    undoRow->addWidget(undo);
    undoRow->addWidget(info);
    undoRow->addStretch(1);
    latestRunLayout_->addLayout(undoRow);

    // Without a restore result the card ends after the undo row.
    if (!result) return;
    const review::RestoreCounts counts = review::restoreCounts(*result);
    auto* divider = new DividerLine;
    divider->setObjectName(QStringLiteral("restoreReportDivider"));
    latestRunLayout_->addWidget(divider);
    QLabel* reportHeading = kit::makeLabel(QStringLiteral("Restore report"), TextStyle::subheadline, QFont::DemiBold);
    reportHeading->setObjectName(QStringLiteral("restoreReportHeading"));
    // Takes the focus after an undo (its caret marks it) and reads its name.
    reportHeading->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
    latestRunLayout_->addWidget(reportHeading);
    auto countLine = [&](const QString& text, std::size_t count, const char* name) {
        QLabel* label = caption(text + QString::number(count), LabelTone::primary);
        label->setObjectName(QString::fromLatin1(name));
        latestRunLayout_->addWidget(label);
        return label;
    };
    countLine(QStringLiteral("Restored: "), result->restored.size(), "restoredCountLabel");
    countLine(QStringLiteral("Conflicts: "), result->conflicts.size(), "conflictsCountLabel");
    countLine(QStringLiteral("Missing from Trash: "), result->missingFromTrash.size(), "missingCountLabel");
    QLabel* failed = countLine(QStringLiteral("Failed: "), result->failed.size(), "failedCountLabel");
    // The Failed line turns to the warning tone when any issue exists, conflicts and missing items
    // included.
    kit::setLabelTone(failed, counts.issues > 0 ? LabelTone::warning : LabelTone::secondary);

    auto warning = [&](const QString& text, const QString& hint, const char* name) {
        auto* pair = new QWidget;
        pair->setObjectName(QString::fromLatin1(name));
        auto* layout = new QVBoxLayout(pair);
        layout->setContentsMargins(0, 2, 0, 0);
        layout->setSpacing(4);
        QLabel* line = caption(QStringLiteral("\u26A0 ") + text);
        kit::setLabelTone(line, LabelTone::warning);
        layout->addWidget(line);
        layout->addWidget(caption(hint, LabelTone::secondary, TextStyle::caption2));
        latestRunLayout_->addWidget(pair);
    };
    if (counts.parentMissing > 0)
        warning(review::parentMissingWarning(counts.parentMissing),
                QStringLiteral("Recreate the original folder, then click Undo last trash run again."),
                "parentMissingWarning");
    if (counts.diskFull > 0)
        warning(review::diskFullWarning(counts.diskFull),
                QStringLiteral("Free up storage, then click Undo last trash run again."), "diskFullWarning");
    // The first line of trashInfoLeftLines becomes the warning, and the remaining bullet lines
    // become its hint.
    if (const QStringList left = review::trashInfoLeftLines(*result); !left.isEmpty())
        warning(left.front(), left.mid(1).join(QLatin1Char('\n')), "trashInfoLeftWarning");
    // The details toggle appears only with conflicts, missing items or failures; the trash-info
    // warning alone does not add it.
    if (counts.issues == 0) return;

    auto* details = new QToolButton;
    details->setObjectName(QStringLiteral("showDetailsButton"));
    details->setText(QStringLiteral("Show details"));
    details->setAutoRaise(true);
    details->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow shows the current state: down when expanded, right when collapsed.
    details->setArrowType(showRestoreDetails_ ? Qt::DownArrow : Qt::RightArrow);
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::setTextStyle(details, TextStyle::caption, QFont::DemiBold);
    // Queued because toggleDetails rebuilds the card and so replaces this very button; the click
    // handler finishes first.
    connect(details, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, &ReviewRulesTabView::toggleDetails); });
    latestRunLayout_->addWidget(details);
    if (!showRestoreDetails_) return;

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("restoreDetails"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 4, 0, 0);
    listLayout->setSpacing(8);
    // Each section appears only when its list is non-empty, and detailLines caps its length.
    if (!result->conflicts.empty())
        listLayout->addWidget(detailSection(QStringLiteral("Conflicts (destination already exists)"), paths(result->conflicts)));
    if (!result->missingFromTrash.empty())
        listLayout->addWidget(detailSection(QStringLiteral("Missing from Trash"), paths(result->missingFromTrash)));
    if (!result->failed.empty()) {
        QStringList lines;
        // Each failure line puts the path first and the reason after a dash.
        for (const auto& [url, reason] : result->failed)
            lines << review::displayPath(url) + QStringLiteral(" \u2014 ") + QString::fromStdString(reason);
        listLayout->addWidget(detailSection(QStringLiteral("Failed"), lines));
    }
    latestRunLayout_->addWidget(list);
}

}  // namespace dorvane
