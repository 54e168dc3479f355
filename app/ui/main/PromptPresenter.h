#pragma once
// Shows the model's two questions (resume after wake, cloud files that are
// not downloaded) and the sidebar's path alert as window-modal message boxes
// on the main window, opened with open(), never exec().
//
// A question opens when its flag rises and closes when the flag falls in any
// other way (an automatic resume, a stop); a box closed that way calls
// nothing. The user's answer calls its action exactly once; Esc and the
// window's close button answer with the cancel role. Data texts (paths,
// names) are shown as plain text.
#include <functional>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QWidget;

namespace dorvane {

class PromptPresenter : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> resumeInterruptedScan;
        std::function<void()> dismissWakeResume;
        std::function<void()> downloadCloudFiles;
        std::function<void()> skipCloudFiles;
        std::function<void()> cancelScan;
    };

    // `window` parents the boxes and must outlive nothing here: a box goes
    // with it.
    PromptPresenter(QWidget* window, Actions actions);

    void setWakeResumePromptShown(bool shown);
    // While shown, a new count or sample list updates the open box.
    void setCloudFilesPromptShown(bool shown, qint64 count, const QStringList& samplePaths);
    void showPathAlert(const QString& title, const QString& message);

    // The open boxes, for tests; null when closed.
    QMessageBox* wakeResumePrompt() const { return wakeBox_; }
    QMessageBox* cloudFilesPrompt() const { return cloudBox_; }
    QMessageBox* pathAlert() const { return pathBox_; }

private:
    QMessageBox* makeBox(const QString& objectName, const QString& title, const QString& message);
    // Calls the action of the clicked button (none: the cancel role) once.
    void whenAnswered(QPointer<QMessageBox>& box,
                      const std::function<std::function<void()>(QAbstractButton*)>& actionFor);
    // Closes a box without calling any action.
    void closeQuietly(QPointer<QMessageBox>& box);

    QWidget* window_;
    Actions actions_;
    QPointer<QMessageBox> wakeBox_;
    QPointer<QMessageBox> cloudBox_;
    QPointer<QMessageBox> pathBox_;
};

}  // namespace dorvane
