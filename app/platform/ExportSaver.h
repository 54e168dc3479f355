#pragma once
// The save flow shared by the log and report exports: ask where, build the
// bytes for that place, write them whole, and show why when anything fails.
// Writes go through QSaveFile, so a failed write leaves an existing file as it
// was. Main thread only (the panel and the alert are modal).
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "AlertPresenter.h"
#include "SavePanel.h"

namespace dorvane {

class ExportSaver {
public:
    // The folder in which the panel starts; empty for the panel's own default.
    using ExportFolder = std::function<QString()>;
    // Builds the file's bytes for the chosen path; may throw, which counts as
    // a failure to build.
    using Builder = std::function<std::string(const QString& chosenPath)>;

    // The panel and the alert must outlive the saver.
    ExportSaver(SavePanel& panel, AlertPresenter& alert, ExportFolder exportFolder);

    // Nothing happens when the user cancels. True when the file was written.
    bool save(const QString& suggestedFileName, std::vector<SaveFileType> fileTypes, const Builder& build) const;

private:
    SavePanel& panel_;
    AlertPresenter& alert_;
    ExportFolder exportFolder_;
};

}  // namespace dorvane
