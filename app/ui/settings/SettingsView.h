#pragma once
// The settings window's content: eleven cards in a scroll view, every
// control bound to one key of the one settings store, written the moment the
// user changes it (no apply step). The window never talks to the model: the
// main window's root view hears the store's changes and carries them over.
//
// Built anew each time the window opens, so popovers, typed text and expanded
// sections start over; each time it is shown it counts the learned scans
// again and refreshes the AI tools card. Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

#include "AgentToolsCard.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dorvane {

class FolderPicker;
class GlassButton;
class GlassCard;
class SettingsBindings;
class SettingsSelector;
class SettingsStore;
class SourceBookmarkStore;

struct SettingsViewServices {
    SettingsStore& store;          // the program's one store (the root view listens to it)
    FolderPicker& folderPicker;    // for the default export folder
    CompanionFiles& companion;     // the companion's installed files
    AgentToolsCardFactory makeAgentToolsCard;  // empty: the stand-in card
};

class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(SettingsViewServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    AgentToolsCard* agentToolsCard() const { return agentCard_; }
    int etaLearningSampleCount() const { return etaCount_; }
    bool isCleanupRunning() const { return cleanupRunning_; }

signals:
    // The cleanup of all app data has finished and reported in the AI tools
    // card's status line.
    void cleanupFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Cards, in window order (one file per group of cards).
    GlassCard* buildAppearanceCard();
    GlassCard* buildScanDefaultsCard();
    GlassCard* buildKeepRulesCard();
    GlassCard* buildIgnoreRulesCard();
    GlassCard* buildSafetyPromptsCard();
    GlassCard* buildEtaLearningCard();
    GlassCard* buildLogsCard();
    GlassCard* buildStorageCard();
    GlassCard* buildAgentToolsCard();
    GlassCard* buildCleanupCard();
    GlassCard* buildAboutCard();

    QWidget* buildIgnorePresetRow(int index);
    QWidget* buildAdvancedPatterns();

    // The learned-scan count from the window's own record store (loading
    // prunes old samples).
    void reloadEtaLearningCount();
    void resetEtaLearning();
    void updateIgnoreRules();
    void addIgnoredExtension();
    void chooseDefaultExportFolder();
    void revealDefaultExportFolder();
    void cleanupAllAppData();
    void finishCleanup();
    void reopenOnboarding();

    SettingsViewServices services_;
    SettingsBindings* bindings_ = nullptr;
    std::unique_ptr<SourceBookmarkStore> bookmarkStore_;
    AgentToolsCard* agentCard_ = nullptr;

    // ETA learning
    int etaCount_ = 0;
    QLabel* etaCountLabel_ = nullptr;
    GlassButton* etaResetButton_ = nullptr;

    // Ignore rules
    std::array<QCheckBox*, 8> ignoreToggles_{};
    GlassButton* selectAllButton_ = nullptr;
    GlassButton* deselectAllButton_ = nullptr;
    QWidget* advancedPatterns_ = nullptr;
    QAbstractButton* advancedDisclosure_ = nullptr;
    QWidget* advancedEditor_ = nullptr;
    bool showAdvancedPatterns_ = false;
    QLineEdit* extensionField_ = nullptr;
    QPushButton* addExtensionButton_ = nullptr;

    // Cleanup
    GlassButton* cleanupButton_ = nullptr;
    bool cleanupRunning_ = false;
};

}  // namespace dorvane
