/*
 * Shows the main window's three message boxes: the wake-resume question, the cloud-files question
 * and a path alert. Each is window-modal, plain text and deleted on close. Each live box is held
 * in a guarded pointer member. Setting a question shown builds its box once; setting it hidden
 * closes it without running any action. Answering clears the pointer before the chosen callback
 * from Actions runs, so a model flag that changes inside that callback finds no box to close
 * again.
 */
#include "PromptPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "MainWindowRules.h"

namespace dorvane {

namespace {

// The message box's own label for the informative text; it would guess rich
// text from a path such as "/tmp/<b>x".
constexpr char kInformativeLabelName[] = "qt_msgbox_informativelabel";

void setPlainInformativeText(QMessageBox* box, const QString& message) {
    box->setInformativeText(message);
    // The label is found by the box's internal object name. If it is not found, the informative
    // text keeps the box's automatic format.
    if (auto* label = box->findChild<QLabel*>(kInformativeLabelName)) label->setTextFormat(Qt::PlainText);
}

QPushButton* addButton(QMessageBox* box, const QString& text, QMessageBox::ButtonRole role, const QString& name) {
    QPushButton* button = box->addButton(text, role);
    // Example: box "wakeResumePrompt" with name "resume" gives "wakeResumePrompt.resume".
    button->setObjectName(box->objectName() + QLatin1Char('.') + name);
    return button;
}

}  // namespace

// Parented to the window, so the presenter goes when the window does; the boxes are children of
// the window too.
PromptPresenter::PromptPresenter(QWidget* window, Actions actions)
    : QObject(window), window_(window), actions_(std::move(actions)) {}

QMessageBox* PromptPresenter::makeBox(const QString& objectName, const QString& title, const QString& message) {
    auto* box = new QMessageBox(window_);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and opened with open(), so a box blocks only its own window and starts no
    // nested event loop.
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    // The title is also the main text, and the message goes in the informative text beneath it.
    box->setText(title);
    setPlainInformativeText(box, message);
    return box;
}

void PromptPresenter::closeQuietly(QPointer<QMessageBox>& box) {
    if (!box) return;
    // The member is cleared and this presenter's connections are cut before hiding, so closing the
    // box this way cannot run an answer. Deletion waits for the event loop.
    QMessageBox* closing = box;
    box = nullptr;
    closing->disconnect(this);
    closing->hide();
    closing->deleteLater();
}

void PromptPresenter::whenAnswered(QPointer<QMessageBox>& box,
                                   const std::function<std::function<void()>(QAbstractButton*)>& actionFor) {
    // The box forgets us before the action runs, so the model clearing the
    // flag from inside the action finds no box, and nothing runs twice.
    auto answer = [this, &box, actionFor](QAbstractButton* button) {
        if (!box) return;
        box->disconnect(this);
        box = nullptr;
        if (const auto action = actionFor(button)) action();
    };
    QMessageBox* current = box;
    connect(current, &QMessageBox::buttonClicked, this, answer);
    // Closed without a button (the window's close button): the cancel role.
    connect(current, &QDialog::finished, this, [answer] { answer(nullptr); });
}

void PromptPresenter::setWakeResumePromptShown(bool shown) {
    if (!shown) {
        closeQuietly(wakeBox_);
        return;
    }
    if (wakeBox_) return;
    wakeBox_ = makeBox(QStringLiteral("wakeResumePrompt"), QStringLiteral("Resume scan after wake?"),
                       QStringLiteral("The previous scan was interrupted because your computer went to sleep."));
    QPushButton* resume = addButton(wakeBox_, QStringLiteral("Resume Scan"), QMessageBox::AcceptRole, "resume");
    QPushButton* stay = addButton(wakeBox_, QStringLiteral("Stay Paused"), QMessageBox::RejectRole, "stayPaused");
    wakeBox_->setDefaultButton(resume);
    wakeBox_->setEscapeButton(stay);
    whenAnswered(wakeBox_, [this, resume](QAbstractButton* button) {
        // Any other button, or closing the box with no button (null), means staying paused.
        return button == resume ? actions_.resumeInterruptedScan : actions_.dismissWakeResume;
    });
    wakeBox_->open();
}

void PromptPresenter::setCloudFilesPromptShown(bool shown, qint64 count, const QStringList& samplePaths) {
    if (!shown) {
        closeQuietly(cloudBox_);
        return;
    }
    const QString message = cloudFilesMessage(count, samplePaths);
    // Already showing: only the message is updated with the new count and samples, and no second
    // box opens.
    if (cloudBox_) {
        setPlainInformativeText(cloudBox_, message);
        return;
    }
    cloudBox_ = makeBox(QStringLiteral("cloudFilesPrompt"), QStringLiteral("iCloud files not downloaded"), message);
    QPushButton* download =
        addButton(cloudBox_, QStringLiteral("Download and continue"), QMessageBox::AcceptRole, "download");
    // Download and skip share the accept role; the clicked button itself, not its role, picks the
    // action.
    QPushButton* skip = addButton(cloudBox_, QStringLiteral("Skip cloud-only files"), QMessageBox::AcceptRole, "skip");
    QPushButton* cancel = addButton(cloudBox_, QStringLiteral("Cancel scan"), QMessageBox::RejectRole, "cancel");
    cloudBox_->setDefaultButton(download);
    cloudBox_->setEscapeButton(cancel);
    whenAnswered(cloudBox_, [this, download, skip](QAbstractButton* button) {
        return button == download ? actions_.downloadCloudFiles
               : button == skip   ? actions_.skipCloudFiles
                                  : actions_.cancelScan;
    });
    cloudBox_->open();
}

void PromptPresenter::showPathAlert(const QString& title, const QString& message) {
    // A new alert replaces any open one. The alert runs no action when answered, and pathBox_
    // reads as null once the box is deleted on close.
    closeQuietly(pathBox_);
    pathBox_ = makeBox(QStringLiteral("pathAlert"), title, message);
    QPushButton* ok = addButton(pathBox_, QStringLiteral("OK"), QMessageBox::RejectRole, "ok");
    pathBox_->setDefaultButton(ok);
    pathBox_->setEscapeButton(ok);
    pathBox_->open();
}

}  // namespace dorvane
