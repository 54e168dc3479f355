#pragma once
// The second column of the "Duplicate groups and files" card: "Keeping k of
// n files" with the group's "Actions" menu, and the selected group's files
// with their keep badges and controls. It shows what the view hands it and
// forwards every choice as a signal; the view calls the model.
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

#include "FileListView.h"
#include "ResultsTexts.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace dorvane {

class CapsuleButton;
class EmptyStateView;
class FileRowActions;
class Popover;

class FilesColumn : public QWidget {
    Q_OBJECT

public:
    struct Input {
        const DuplicateGroup* group = nullptr;       // the selected group, if any
        std::vector<const FileRecord*> files;        // its displayed files
        const GroupSelection* selection = nullptr;   // its dry-run selection
        ResultsTexts::GroupOverrides overrides;
        const std::set<Uuid>* multiKeepIDs = nullptr;  // its kept set in multi-keep mode
        bool anyOverrides = false;                   // some group is overridden
        bool allowDeleteAll = false;                 // "allow_delete_all_copies_in_group_v1"
        std::optional<Uuid> sourceFilter;
        QString sourceFilterName;
        std::optional<Uuid> selectedFile;
        // A Trash job runs: the keep controls show disabled, with this reason.
        std::optional<QString> keepEditsLockedReason;
    };

    explicit FilesColumn(QWidget* parent = nullptr);
    void setInput(const Input& input);

    FileListView* list() const { return list_; }
    // The current row's controls as buttons for the keyboard.
    FileRowActions* rowActions() const { return rowActions_; }
    QLabel* keepingLabel() const { return keeping_; }
    CapsuleButton* actionsButton() const { return actions_; }
    QMenu* actionsMenu() const { return menu_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    QLabel* noFilesLabel() const { return noFiles_; }
    // The rule-based-keep explanation, created on first use.
    Popover* ruleInfoPopover();
    static QString ruleInfoText();

signals:
    void fileClicked(const dorvane::Uuid& file);
    void revealClicked(const dorvane::Uuid& file);
    void quickLookClicked(const dorvane::Uuid& file);
    void keepTooClicked(const dorvane::Uuid& file);
    void markForDeleteClicked(const dorvane::Uuid& file);
    void keepOnePerSourceChosen();
    void keepAllInSourceChosen();
    void deleteAllChosen();
    void resetOverridesChosen();

private:
    void rebuildMenu(const Input& input);
    void controlClicked(int row, FileRowGeometry::Part part, const QRect& anchor);

    QLabel* keeping_ = nullptr;
    CapsuleButton* actions_ = nullptr;
    QMenu* menu_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyStateView* emptyState_ = nullptr;
    QLabel* noFiles_ = nullptr;
    FileListView* list_ = nullptr;
    FileRowActions* rowActions_ = nullptr;
    Popover* ruleInfo_ = nullptr;
    QWidget* ruleInfoAnchor_ = nullptr;
};

}  // namespace dorvane
