#pragma once
// The content of the overlap popover: what overlaps, why it matters, the
// "Don't warn me again" box and the three answers. It only shows and reports;
// the start flow decides what an answer does.
#include <QWidget>

#include <vector>

#include "SourceOverlap.h"

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace dorvane {

class GlassButton;

class SourceOverlapPopover : public QWidget {
    Q_OBJECT

public:
    explicit SourceOverlapPopover(QWidget* parent = nullptr);

    // Replaces the rows and clears the box.
    void setIssues(const std::vector<SourceOverlapIssue>& issues);
    bool doNotWarnAgain() const;

    QCheckBox* doNotWarnBox() const { return doNotWarn_; }
    GlassButton* cancelButton() const { return cancel_; }
    GlassButton* keepBothButton() const { return keepBoth_; }
    GlassButton* excludeNestedButton() const { return excludeNested_; }
    // The issue rows, in order (objectName "overlapIssue_<index>").
    QList<QWidget*> rows() const;

signals:
    void cancelRequested(bool doNotWarnAgain);
    void keepBothRequested(bool doNotWarnAgain);
    void excludeNestedRequested(bool doNotWarnAgain);

private:
    QWidget* makeRow(const SourceOverlapIssue& issue, QWidget* parent) const;
    void fitScrollArea();

    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QCheckBox* doNotWarn_ = nullptr;
    GlassButton* cancel_ = nullptr;
    GlassButton* keepBoth_ = nullptr;
    GlassButton* excludeNested_ = nullptr;
};

}  // namespace dorvane
