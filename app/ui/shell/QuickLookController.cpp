/*
 * Keeps the file list and current index last handed over by the results view, and opens one reused
 * preview panel on them. updateSelection only stores; the panel sees a new list only when
 * showPanel runs again.
 */
#include "QuickLookController.h"

#include <QApplication>

#include "PreviewPanel.h"

namespace dorvane {

QuickLookController& QuickLookController::shared() {
    // Allocated once and never deleted, so the returned reference stays valid through shutdown.
    static QuickLookController* controller = new QuickLookController;  // lives for the process
    return *controller;
}

void QuickLookController::updateSelection(const std::vector<FileURL>& urls, const std::optional<FileURL>& current) {
    items_ = urls;
    currentIndex_ = 0;
    if (!current) return;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // First match wins: with urls [a, b, a] and current a, the index becomes 0.
        if (items_[i] == *current) {
            currentIndex_ = static_cast<int>(i);
            return;
        }
    }
}

std::optional<FileURL> QuickLookController::previewItemAt(int index) const {
    if (index < 0 || index >= numberOfPreviewItems()) return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
}

void QuickLookController::showPanel() {
    if (items_.empty()) return;
    // Without a QApplication no widget can be created, so nothing happens.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!panel_) {
        panel_ = new PreviewPanel;
        // The panel deletes itself on close; the QPointer then reads null and the next call builds
        // a new panel.
        panel_->setAttribute(Qt::WA_DeleteOnClose);
    }
    panel_->setItems(items_, currentIndex_);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    panel_->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace dorvane
