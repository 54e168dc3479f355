#pragma once
// The user's authorized scan sources: the list of ScanSource records (kept in
// the record store), the state of each source's location, the panels that add
// and re-authorize sources, and the counted access brackets around every use
// of a source's files. It also forwards the log and estimate-sample
// operations of the store, which it keeps to itself.
//
// One instance lives as long as the application. Every member is called on
// the main thread, and `sourcesChanged` and `statesChanged` are emitted there,
// after the change. The store, the bookmark service, the picker and the
// notice presenter are not owned and must outlive the manager.
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QObject>

#include "BookmarkService.h"
#include "FolderPicker.h"
#include "LogRecords.h"
#include "NoticePresenter.h"
#include "ScanSource.h"
#include "SourceBookmarkStore.h"

namespace dorvane {

class FileAccessManager : public QObject {
    Q_OBJECT

public:
    // Decides whether the process is sandboxed, loads the sources and
    // resolves them.
    FileAccessManager(SourceBookmarkStoring& store, BookmarkService& bookmarks, FolderPicker& picker,
                      NoticePresenter& notices, QObject* parent = nullptr);

    // In the order in which they were added.
    const std::vector<ScanSource>& sources() const { return sources_; }
    // By source id; rebuilt as a whole by resolveAllSources().
    const std::map<Uuid, SourceAuthorizationState>& states() const { return states_; }
    bool isSandboxedEnvironment() const { return isSandboxedEnvironment_; }
    // Brackets opened by beginAccess() and not yet closed.
    int activeAccessCount(const Uuid& sourceID) const;

    void resolveAllSources();
    // Reads the source list from the store again (another writer may have
    // changed it); announces a change only when it differs. States are left
    // for the next resolveAllSources().
    void reloadSources();
    // Opens the panel and returns; chosen locations are added when the user
    // confirms, and chosen locations already in the list are named in a notice.
    void addSource();
    // Opens the panel and returns; a confirmed choice replaces the source's
    // bookmark (any location may be chosen; id, kind, dates and include flag stay).
    void reauthorize(const Uuid& sourceID);
    // Leaves open access brackets as they are.
    void remove(const Uuid& sourceID);
    void setIncludeInScans(const Uuid& sourceID, bool included);
    void markScanned(const Uuid& sourceID);

    // The source's resolved location, with access opened and counted; none
    // when there is no location, or when access is refused in the sandbox
    // (the state then reads as needing permission).
    std::optional<FileURL> beginAccess(const Uuid& sourceID);
    // Closes one bracket opened by beginAccess(); does nothing without one.
    void endAccess(const Uuid& sourceID);

    // An empty set reads and writes nothing.
    void deleteLogs(const std::set<Uuid>& ids);
    void deleteDiagnosticLogs(const std::set<Uuid>& ids);

    std::vector<ScanRunLog> loadActivityLogs() { return store_.loadActivityLogs(); }
    void appendActivityLog(const ScanRunLog& log) { store_.appendActivityLog(log); }
    void clearActivityLogs() { store_.clearActivityLogs(); }
    std::vector<DiagnosticLogEntry> loadDiagnosticLogs() { return store_.loadDiagnosticLogs(); }
    void appendDiagnosticLog(const DiagnosticLogEntry& entry) { store_.appendDiagnosticLog(entry); }
    void clearDiagnosticLogs() { store_.clearDiagnosticLogs(); }
    std::vector<ETACalibrationSample> loadETACalibrationSamples() { return store_.loadETACalibrationSamples(); }
    void appendETACalibrationSample(const ETACalibrationSample& sample) { store_.appendETACalibrationSample(sample); }

signals:
    void sourcesChanged();
    void statesChanged();

private:
    // Adds the chosen locations not yet in the list; returns the ones skipped
    // as duplicates, in the order chosen.
    std::vector<FileURL> addSelections(const std::vector<FileURL>& urls, ScanSourceKind preferredKind);
    void replaceSource(const ScanSource& source, const FileURL& url);
    ScanSource* findSource(const Uuid& sourceID);
    void saveSources();

    SourceBookmarkStoring& store_;
    BookmarkService& bookmarks_;
    FolderPicker& picker_;
    NoticePresenter& notices_;
    const bool isSandboxedEnvironment_;
    std::vector<ScanSource> sources_;
    std::map<Uuid, SourceAuthorizationState> states_;
    std::map<Uuid, int> activeAccessCountBySource_;
};

}  // namespace dorvane
