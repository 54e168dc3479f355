#pragma once
// The folder picker over a non-native QFileDialog, which (unlike the native
// ones) can be made to accept several folders at once. Window-modal on the
// active window when there is one, application-modal otherwise; opened with
// open(), never exec().
#include <QColor>

#include "FolderPicker.h"

namespace dorvane {

class FileDialogFolderPicker final : public FolderPicker {
public:
    // accentColor is asked each time a panel opens; an invalid colour leaves
    // the panel untinted.
    explicit FileDialogFolderPicker(std::function<QColor()> accentColor = {});

    void pickFolders(const FolderPickerRequest& request, std::function<void(std::vector<FileURL>)> onConfirm) override;

private:
    std::function<QColor()> accentColor_;
};

}  // namespace dorvane
