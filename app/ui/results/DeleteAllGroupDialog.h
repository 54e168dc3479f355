#pragma once
// The window-modal confirmation before every file of one group is marked for
// the Trash. It looks its group up by id in the model's current list each
// time the list changes: a group that vanished shows 0 files and a zero size
// and cannot be confirmed. "Delete all in group" needs the tick; confirming
// emits confirmed(id) and closes. Opened with open(), never exec().
#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace dorvane {

class AppViewModel;

class DeleteAllGroupDialog : public QDialog {
    Q_OBJECT

public:
    DeleteAllGroupDialog(AppViewModel& model, std::string groupID, QWidget* parent);

    const std::string& groupID() const { return groupID_; }
    bool groupFound() const { return found_; }
    QLabel* messageLabel() const { return message_; }
    QCheckBox* confirmCheck() const { return check_; }
    QPushButton* confirmButton() const { return confirm_; }

signals:
    void confirmed(const std::string& groupID);

private:
    void refresh();

    AppViewModel& model_;
    std::string groupID_;
    bool found_ = false;
    QLabel* message_ = nullptr;
    QCheckBox* check_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace dorvane
