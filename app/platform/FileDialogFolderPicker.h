#pragma once
// The folder picker over a non-native QFileDialog, which (unlike the native
// ones) can be made to accept several folders at once. Window-modal on the
// active window when there is one, application-modal otherwise; opened with
// open(), never exec().
#include "FolderPicker.h"

namespace dorvane {

class SettingsStore;

class FileDialogFolderPicker final : public FolderPicker {
public:
    // Each panel is tinted with the accent setting read from `settings` as it
    // opens (a text that is no accent option gives the system's accent).
    explicit FileDialogFolderPicker(const SettingsStore& settings);

    void pickFolders(const FolderPickerRequest& request, std::function<void(std::vector<FileURL>)> onConfirm) override;

private:
    const SettingsStore& settings_;
};

}  // namespace dorvane
