#include "AppComposition.h"

#include "BookmarkServiceLinux.h"
#include "FileAccessManager.h"
#include "FileDialogFolderPicker.h"
#include "FileDialogSavePanel.h"
#include "MessageBoxAlertPresenter.h"
#include "MessageBoxNoticePresenter.h"
#include "ReportExporter.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"

namespace dorvane {

AppComposition::AppComposition(FileRevealer& revealer) : settings_(SettingsStore::standard()) {
    store_ = std::make_unique<SourceBookmarkStore>(settings_);
    bookmarks_ = std::make_unique<BookmarkServiceLinux>();
    picker_ = std::make_unique<FileDialogFolderPicker>(settings_);
    notices_ = std::make_unique<MessageBoxNoticePresenter>();
    savePanel_ = std::make_unique<FileDialogSavePanel>();
    alerts_ = std::make_unique<MessageBoxAlertPresenter>();
    // Loads the stored sources and resolves them.
    fileAccessManager_ = std::make_unique<FileAccessManager>(*store_, *bookmarks_, *picker_, *notices_);
    // Loads the stored last move to the Trash.
    trashManager_ = std::make_unique<TrashManager>(settings_);
    // A settings file that could not be read was set aside when the store
    // opened, and a stored last action that is none when the Trash manager
    // read it; the diagnostic log says so.
    store_->logSetAsideSettingsFiles();
    reportExporter_ = std::make_unique<ReportExporter>(ExportSaver(*savePanel_, *alerts_, settings_));
    logExporter_ = std::make_unique<LogExporter>(ExportSaver(*savePanel_, *alerts_, settings_));

    AppViewModelServices services;
    services.settings = &settings_;
    services.fileAccessManager = fileAccessManager_.get();
    services.trashManager = trashManager_.get();
    services.reportExporter = reportExporter_.get();
    services.logExporter = logExporter_.get();
    services.revealer = &revealer;
    model_ = std::make_unique<AppViewModel>(std::move(services));
}

AppComposition::~AppComposition() = default;

}  // namespace dorvane
