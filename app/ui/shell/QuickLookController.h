#pragma once
// The one source of the preview panel: the results view hands it the files
// of its selection and asks it to show the panel. Main thread only.
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

#include "FileURL.h"

namespace dorvane {

class PreviewPanel;

class QuickLookController : public QObject {
    Q_OBJECT

public:
    // The single instance, created on first use; lives for the process.
    static QuickLookController& shared();

    // Replaces the items; the current index becomes the first position of
    // `current` in `urls`, or 0 when it is absent or not in the list. Shows
    // nothing by itself (an open panel keeps what it shows).
    void updateSelection(const std::vector<FileURL>& urls, const std::optional<FileURL>& current);
    // Nothing without items or without a GUI; otherwise opens (or reuses) the
    // panel on the current item and brings it to the front.
    void showPanel();

    const std::vector<FileURL>& items() const { return items_; }
    int currentIndex() const { return currentIndex_; }
    int numberOfPreviewItems() const { return static_cast<int>(items_.size()); }
    // No item for an index outside the list.
    std::optional<FileURL> previewItemAt(int index) const;
    // The panel, once shown (tests).
    PreviewPanel* panel() const { return panel_; }

private:
    QuickLookController() = default;

    std::vector<FileURL> items_;
    int currentIndex_ = 0;
    QPointer<PreviewPanel> panel_;
};

}  // namespace dorvane
