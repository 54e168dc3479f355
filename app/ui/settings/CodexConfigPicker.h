#pragma once
// The open panel through which the user picks the Codex configuration file:
// one existing file, with a message, an accept label, a starting folder and
// a proposed name. The program uses FileDialogCodexConfigPicker; tests a
// fake that answers as scripted.
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace dorvane {

struct CodexConfigPickerRequest {
    QString message;
    QString acceptLabel;
    QString startFolder;
    QString proposedName;
    QStringList places;  // folders offered beside the panel's own places
};

// Main thread. pickFile returns at once; onConfirm runs later on the main
// thread with the chosen file's path (bytes), and only when the user
// confirms. A cancelled panel calls nothing.
class CodexConfigPicker {
public:
    virtual ~CodexConfigPicker() = default;
    virtual void pickFile(const CodexConfigPickerRequest& request, std::function<void(std::string path)> onConfirm) = 0;
};

// A non-native QFileDialog, window-modal on the active window when there is
// one, opened with open() and deleted when it closes.
class FileDialogCodexConfigPicker final : public CodexConfigPicker {
public:
    void pickFile(const CodexConfigPickerRequest& request, std::function<void(std::string path)> onConfirm) override;
};

}  // namespace dorvane
