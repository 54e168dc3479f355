#pragma once
// The "Final review" step: what the keep selection sends to the Trash with
// "Move to Trash" (confirmed until the user opts out), the latest move with
// its undo, and the report of the last undo. "Move to Trash" is destructive:
// it never takes the focus by itself and Return never presses it; Space and
// a click do once the user has moved the focus there.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace dorvane {

class AppViewModel;
class GlassButton;
class SettingsStore;

class ReviewRulesTabView : public QWidget {
    Q_OBJECT
public:
    // settings: the user-defaults store; none means the standard one.
    explicit ReviewRulesTabView(AppViewModel& model, SettingsStore* settings = nullptr, QWidget* parent = nullptr);

    bool firstTrashPromptDismissed() const;
    bool showRestoreDetails() const { return showRestoreDetails_; }
    // The confirmation sheet while it is open.
    QDialog* firstTrashPrompt() const { return prompt_; }
    // On the next turn: when there is something to move, the view itself
    // takes the focus (nothing there is pressed by a key, and Tab goes on to
    // "Move to Trash"); else the focus leaves the view.
    void focusReview();

signals:
    // The fallback size of the latest run arrived (tests wait on it).
    void recoveredBytesUpdated();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestMove();
    void openPrompt();
    void refreshSummary();
    void refreshLatestRun();
    void buildLatestRun();  // refreshLatestRun, less keeping the focus
    void refreshRecoveredBytes();
    void toggleDetails();
    // After a move or an undo started here ends, the focus goes to what it
    // produced: the latest run's undo, or the restore report.
    void focusJobResult();

    AppViewModel& model_;
    SettingsStore* settings_;
    bool showRestoreDetails_ = false;
    std::optional<std::string> reportRunID_;
    QLabel* filesChip_ = nullptr;
    QLabel* spaceChip_ = nullptr;
    GlassButton* moveButton_ = nullptr;
    QLabel* freesNothing_ = nullptr;  // files whose other hard links keep their data
    QLabel* notMoved_ = nullptr;      // what the last move left where it was, and why
    QLabel* reversible_ = nullptr;    // shown only while a stored run can be undone
    QWidget* latestRun_ = nullptr;
    QVBoxLayout* latestRunLayout_ = nullptr;
    QPointer<QDialog> prompt_;
    enum class FocusAfterJob { none, moveResult, restoreReport };
    FocusAfterJob focusAfterJob_ = FocusAfterJob::none;
    // The space the latest run freed, measured off the main thread.
    std::optional<std::int64_t> recoveredBytes_;
    bool recoveredKnown_ = false;
    std::uint64_t recoveredGeneration_ = 0;
};

}  // namespace dorvane
