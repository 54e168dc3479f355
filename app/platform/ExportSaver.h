#pragma once
// The save flow shared by the log and report exports: ask where, build the
// bytes for that place, write them whole, and show why when anything fails.
// Writes go through replaceFile, so a failed write (a full disk included)
// leaves an existing file as it was. Main thread only (the panel and the alert are modal). With background
// exports on (ExportActivity) the build and the write run on a worker after
// the panel closed.
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "AlertPresenter.h"
#include "SavePanel.h"
#include "SettingsStore.h"

namespace dorvane {

class ExportSaver {
public:
    // Builds the file's bytes for the chosen path; may throw, which counts as
    // a failure to build. It may run on a worker, so it must own (copy)
    // everything it reads.
    using Builder = std::function<std::string(const QString& chosenPath)>;

    // The panel starts in the export folder that `settings` holds at the time
    // of each save (the panel's own default when none is set). The panel, the
    // alert and the settings must outlive the saver.
    ExportSaver(SavePanel& panel, AlertPresenter& alert, const SettingsStore& settings);

    // Nothing happens when the user cancels. True when the file was written,
    // or, with background exports, when the export was started; the alert
    // must then outlive the worker's return to the main thread.
    bool save(const QString& suggestedFileName, std::vector<SaveFileType> fileTypes, const Builder& build) const;

private:
    SavePanel& panel_;
    AlertPresenter& alert_;
    const SettingsStore& settings_;
};

}  // namespace dorvane
