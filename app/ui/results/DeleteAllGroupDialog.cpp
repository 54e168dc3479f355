/*
 * Builds the confirmation card, the acknowledgement tick and the two buttons, then keeps the
 * message and the confirm button's state in step with the model through refresh, which runs once
 * at construction and again on each change of the model's duplicate groups.
 */
#include "DeleteAllGroupDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AppViewModel.h"
#include "FormatFileSize.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "ResultsTexts.h"
#include "TextStyles.h"

namespace dorvane {

DeleteAllGroupDialog::DeleteAllGroupDialog(AppViewModel& model, std::string groupID, QWidget* parent)
    : QDialog(parent), model_(model), groupID_(std::move(groupID)) {
    setObjectName(QStringLiteral("deleteAllDialog"));
    setWindowTitle(QStringLiteral("Delete all files in this group?"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* card = new GlassCard(QStringLiteral("Delete all files in this group?"), this);
    card->contentLayout()->setSpacing(10);
    message_ = kit::makeLabel(QString(), kit::TextStyle::callout, kit::LabelTone::primary, card);
    message_->setObjectName(QStringLiteral("deleteAllMessage"));
    message_->setWordWrap(true);
    card->addWidget(message_);
    for (const char* text : {"No copy from this group will be kept in its original location.",
                             "You can still recover via Undo last trash run while files remain in Trash."}) {
        auto* note = kit::makeLabel(QString::fromUtf8(text), kit::TextStyle::caption, kit::LabelTone::secondary, card);
        note->setWordWrap(true);
        card->addWidget(note);
    }
    check_ = new QCheckBox(QStringLiteral("I understand this group will keep 0 files"), card);
    check_->setObjectName(QStringLiteral("confirmDeleteAllCheck"));
    kit::setTextStyle(check_, kit::TextStyle::caption);
    card->addWidget(check_);
    layout->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control, this);
    cancel->setObjectName(QStringLiteral("cancelDeleteAllButton"));
    buttons->addWidget(cancel);
    confirm_ = new GlassButton(QStringLiteral("Delete all in group"), GlassButton::Style::danger, this);
    confirm_->setObjectName(QStringLiteral("confirmDeleteAllButton"));
    // Off, so the dialog never presses this destructive button as its default button when Enter is
    // hit.
    confirm_->setAutoDefault(false);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(check_, &QCheckBox::toggled, this, &DeleteAllGroupDialog::refresh);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Checked again at click time, since found_ turns false when a model change removes the
        // group while the dialog is open.
        if (!found_ || !check_->isChecked()) return;
        emit confirmed(groupID_);
        accept();
    });
    connect(&model_, &AppViewModel::duplicateGroupsChanged, this, &DeleteAllGroupDialog::refresh);
    // Runs last, once message_, check_ and confirm_ exist, to fill the message and set the
    // button's first state.
    refresh();
}

void DeleteAllGroupDialog::refresh() {
    const auto& groups = model_.duplicateGroups();
    // Looked up by id on every refresh rather than held as a pointer or position, so the count
    // always reflects the current list.
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const DuplicateGroup& g) { return g.id() == groupID_; });
    found_ = it != groups.end();
    int count = 0;
    std::int64_t total = 0;
    if (found_) {
        count = static_cast<int>(it->files.size());
        // The total counts every file of the group, the first included, because none of them is
        // kept.
        for (const auto& file : it->files) total += file.size;
    }
    message_->setText(ResultsTexts::deleteAllMessage(count, formatFileSize(total)));
    confirm_->setEnabled(found_ && check_->isChecked());
}

}  // namespace dorvane
