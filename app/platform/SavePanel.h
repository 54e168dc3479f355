#pragma once
// Asking the user where to save a file. The real panel is FileDialogSavePanel;
// tests use a fake that answers with a path of their choosing.
#include <QString>

#include <optional>
#include <vector>

namespace dorvane {

struct SaveFileType {
    QString description;  // "CSV"
    QString extension;    // "csv", without the dot
};

struct SavePanelRequest {
    QString suggestedFileName;
    std::vector<SaveFileType> fileTypes;  // the first is preselected
    QString startFolder;                  // empty: the panel's own default
};

class SavePanel {
public:
    virtual ~SavePanel() = default;
    // Modal; the chosen path, or none when the user cancelled. The panel lets
    // the user create folders and confirms before replacing a file.
    virtual std::optional<QString> run(const SavePanelRequest& request) = 0;
};

}  // namespace dorvane
