#pragma once
// The content of the scope confirmation: the time estimate with its reasons
// and faster alternatives, the sources about to be read, the scan settings,
// "Don’t show this again", the long-scan acknowledgement and the two answers.
// It only shows and reports; the start flow decides what an answer does.
#include <QWidget>

#include <vector>

#include "ScanOptions.h"
#include "ScanSource.h"
#include "ScanTimeEstimate.h"

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace dorvane {

class GlassButton;
class InfoButton;

class ScanScopePopover : public QWidget {
    Q_OBJECT

public:
    explicit ScanScopePopover(QWidget* parent = nullptr);

    // Rebuilds the estimate, sources and settings from the model's state of
    // the moment; the two boxes keep their state.
    void setScope(const ScanTimeRiskAssessment& assessment, const std::vector<SourceAuthorizationState>& roots,
                  const ScanOptions& options);
    // Clears both boxes (each opening starts with them off).
    void resetBoxes();

    bool isLongRisk() const { return longRisk_; }
    bool doNotAskAgain() const;
    QCheckBox* doNotAskBox() const { return doNotAsk_; }
    QCheckBox* acknowledgeBox() const { return acknowledge_; }
    GlassButton* cancelButton() const { return cancel_; }
    GlassButton* startButton() const { return start_; }
    InfoButton* estimateInfoButton() const { return estimateInfo_; }
    QScrollArea* sourceList() const { return sourceScroll_; }

    // One settings row: "label:" in caption, secondary, then the value in
    // caption, semibold.
    static QWidget* summaryRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    // The level's symbol and colour.
    static QString levelSymbol(ScanTimeRiskLevel level);
    static QColor levelColor(ScanTimeRiskLevel level);

signals:
    void cancelRequested();
    void startRequested(bool doNotAskAgain);

private:
    QWidget* buildEstimateColumn(const ScanTimeRiskAssessment& assessment);
    QWidget* buildSourcesColumn(const std::vector<SourceAuthorizationState>& roots);
    QWidget* buildSettings(const ScanOptions& options);
    void updateStartEnabled();

    QVBoxLayout* body_ = nullptr;  // the rebuilt part
    QWidget* scope_ = nullptr;
    QScrollArea* sourceScroll_ = nullptr;
    InfoButton* estimateInfo_ = nullptr;
    QCheckBox* doNotAsk_ = nullptr;
    QCheckBox* acknowledge_ = nullptr;
    GlassButton* cancel_ = nullptr;
    GlassButton* start_ = nullptr;
    bool longRisk_ = false;
};

}  // namespace dorvane
