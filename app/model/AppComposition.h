#pragma once
// The program's one model and everything it works with, built in order over
// the standard settings store: the record store, the bookmark service and
// the panels, the access manager, the Trash manager, the exporters, and then
// the model. The program entry creates one and keeps it for the life of the
// process; the revealer (the shell's) must outlive it.
#include <memory>

#include "AppViewModel.h"

namespace dorvane {

class AlertPresenter;
class BookmarkService;
class FolderPicker;
class NoticePresenter;
class SavePanel;
class SourceBookmarkStore;

class AppComposition {
public:
    explicit AppComposition(FileRevealer& revealer);
    ~AppComposition();

    AppViewModel& model() { return *model_; }
    SettingsStore& settings() { return settings_; }

private:
    SettingsStore& settings_;
    std::unique_ptr<SourceBookmarkStore> store_;
    std::unique_ptr<BookmarkService> bookmarks_;
    std::unique_ptr<FolderPicker> picker_;
    std::unique_ptr<NoticePresenter> notices_;
    std::unique_ptr<SavePanel> savePanel_;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<FileAccessManager> fileAccessManager_;
    std::unique_ptr<TrashManager> trashManager_;
    std::unique_ptr<ReportExporter> reportExporter_;
    std::unique_ptr<LogExporter> logExporter_;
    std::unique_ptr<AppViewModel> model_;
};

}  // namespace dorvane
