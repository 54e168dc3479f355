#pragma once
#include "SavePanel.h"

class QWidget;

namespace dorvane {

// A modal Qt file dialog (not the native one, so the start folder, file types
// and suggested name behave the same on every desktop).
class FileDialogSavePanel : public SavePanel {
public:
    // `parent` is the window the dialog belongs to; none: the active window.
    explicit FileDialogSavePanel(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<QString> run(const SavePanelRequest& request) override;

private:
    QWidget* parent_;
};

}  // namespace dorvane
