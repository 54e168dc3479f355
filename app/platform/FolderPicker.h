#pragma once
// The open panel through which the user chooses folders and mounted volumes.
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "FileURL.h"

namespace dorvane {

struct FolderPickerRequest {
    QString message;
    QString confirmButtonTitle;
    std::optional<FileURL> startDirectory;  // absent: the panel's own default
    bool allowsMultipleSelection = false;
    std::optional<bool> canCreateDirectories;  // absent: the panel's own default
};

// Called on the main thread. pickFolders returns at once; onConfirm runs
// later on the main thread with the chosen locations, in the order chosen,
// and only when the user confirms. A cancelled panel calls nothing.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual void pickFolders(const FolderPickerRequest& request,
                             std::function<void(std::vector<FileURL>)> onConfirm) = 0;
};

}  // namespace dorvane
