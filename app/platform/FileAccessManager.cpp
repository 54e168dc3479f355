/*
 * Keeps the list of scan sources with their bookmarks and resolved authorization states, and opens
 * and closes access to each source's folder. Sources are loaded from the store on construction.
 * After each change they are written back through saveSources, which emits sourcesChanged, and
 * resolveAllSources rebuilds states_ and emits statesChanged. beginAccess and endAccess keep a
 * per-source count of open accesses. Folder pickers answer later, so their callbacks hold a
 * QPointer and do nothing once the manager is gone. It also deletes chosen activity and diagnostic
 * log entries from the store.
 */
#include "FileAccessManager.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>

#include "SourceAuthorization.h"
#include "TextUtf8.h"

namespace dorvane {

FileAccessManager::FileAccessManager(SourceBookmarkStoring& store, BookmarkService& bookmarks, FolderPicker& picker,
                                     NoticePresenter& notices, QObject* parent)
    : QObject(parent),
      store_(store),
      bookmarks_(bookmarks),
      picker_(picker),
      notices_(notices),
      isSandboxedEnvironment_(detectSandboxedEnvironment()),
      sources_(store_.loadSources()) {
    // beginAccess finds nothing to open until states_ holds the source's resolved url, so states
    // are filled here.
    resolveAllSources();
}

int FileAccessManager::activeAccessCount(const Uuid& sourceID) const {
    const auto it = activeAccessCountBySource_.find(sourceID);
    return it == activeAccessCountBySource_.end() ? 0 : it->second;
}

ScanSource* FileAccessManager::findSource(const Uuid& sourceID) {
    const auto it = std::find_if(sources_.begin(), sources_.end(), [&](const ScanSource& s) { return s.id == sourceID; });
    return it == sources_.end() ? nullptr : &*it;
}

void FileAccessManager::saveSources() {
    store_.saveSources(sources_);
    emit sourcesChanged();
}

void FileAccessManager::resolveAllSources() {
    std::map<Uuid, SourceAuthorizationState> states;
    for (const auto& source : sources_)  // a later source with the same id wins
        states.insert_or_assign(source.id, resolveSourceState(source, bookmarks_, isSandboxedEnvironment_));
    states_ = std::move(states);
    emit statesChanged();
}

void FileAccessManager::reloadSources() {
    auto stored = store_.loadSources();
    // Equal lists return early, so sourcesChanged is emitted only on a real change.
    if (stored == sources_) return;
    sources_ = std::move(stored);
    emit sourcesChanged();
}

void FileAccessManager::addSource() {
    FolderPickerRequest request;
    request.message = QStringLiteral("Choose one or more folders or mounted volumes to allow scanning.");
    request.confirmButtonTitle = QStringLiteral("Add Source");
    request.startDirectory = FileURL(QFile::encodeName(QDir::homePath()).toStdString());
    request.allowsMultipleSelection = true;
    request.canCreateDirectories = false;
    picker_.pickFolders(request, [self = QPointer(this)](std::vector<FileURL> urls) {
        // A manager destroyed while the picker was open leaves the QPointer null, and the
        // selection is dropped.
        if (!self) return;
        const auto duplicates = self->addSelections(urls, ScanSourceKind::folder);
        if (const auto notice = duplicateSourcesNotice(duplicates)) self->notices_.present(*notice);
    });
}

std::vector<FileURL> FileAccessManager::addSelections(const std::vector<FileURL>& urls, ScanSourceKind preferredKind) {
    // Paths are compared after standardizedPath against both existing sources and earlier picks in
    // this batch. Picking one folder twice therefore adds it once and reports the second pick as a
    // duplicate.
    std::set<std::string> knownPaths;
    for (const auto& source : sources_)
        if (source.lastResolvedPath) knownPaths.insert(standardizedPath(*source.lastResolvedPath));

    std::set<std::string> addedPaths;
    std::vector<FileURL> duplicates;
    for (const auto& url : urls) {
        std::string path = standardizedPath(url.path());
        if (knownPaths.count(path) || addedPaths.count(path)) {
            duplicates.push_back(url);
            continue;
        }
        auto bookmark = bookmarks_.createBookmark(url);
        if (!bookmark) continue;  // skipped silently
        const LocationFacts facts = bookmarks_.locationFacts(url);

        ScanSource source;
        source.kind = inferredKind(url.path(), facts.volumeMountPoint, preferredKind);
        // The localized name wins; otherwise the last path component is used, with invalid UTF-8
        // replaced.
        source.displayName = facts.localizedName.value_or(sanitizedUtf8(url.lastPathComponent()));
        source.bookmarkData = std::move(*bookmark);
        source.createdAt = Date::now();
        source.lastResolvedPath = url.path();
        source.volumeUUID = facts.volumeUUID;
        source.includeInScans = true;
        sources_.push_back(std::move(source));
        addedPaths.insert(std::move(path));
    }
    // The store is written and the states are re-resolved even when every url was a duplicate or
    // failed.
    saveSources();
    resolveAllSources();
    return duplicates;
}

void FileAccessManager::reauthorize(const Uuid& sourceID) {
    const ScanSource* found = findSource(sourceID);
    if (!found) return;
    FolderPickerRequest request;
    request.message = QStringLiteral("Select the same location again to refresh permission.");
    request.confirmButtonTitle = QStringLiteral("Re-authorize");
    if (found->lastResolvedPath) request.startDirectory = FileURL(*found->lastResolvedPath);
    request.allowsMultipleSelection = false;
    // The source is copied into the callback because sources_ may change before the picker
    // answers; replaceSource looks it up again by id.
    picker_.pickFolders(request, [self = QPointer(this), source = *found](std::vector<FileURL> urls) {
        if (self && !urls.empty()) self->replaceSource(source, urls.front());
    });
}

void FileAccessManager::replaceSource(const ScanSource& source, const FileURL& url) {
    auto bookmark = bookmarks_.createBookmark(url);
    if (!bookmark) return;
    // A source removed while the picker was open is left alone, though its bookmark was already
    // made.
    ScanSource* current = findSource(source.id);
    if (!current) return;
    const LocationFacts facts = bookmarks_.locationFacts(url);
    current->bookmarkData = std::move(*bookmark);
    current->displayName = facts.localizedName.value_or(sanitizedUtf8(url.lastPathComponent()));
    current->lastResolvedPath = url.path();
    current->volumeUUID = facts.volumeUUID;
    saveSources();
    resolveAllSources();
}

void FileAccessManager::remove(const Uuid& sourceID) {
    std::erase_if(sources_, [&](const ScanSource& s) { return s.id == sourceID; });
    // The state is erased directly, so the other sources are not re-resolved.
    states_.erase(sourceID);
    emit statesChanged();
    saveSources();
}

void FileAccessManager::setIncludeInScans(const Uuid& sourceID, bool included) {
    ScanSource* source = findSource(sourceID);
    if (!source) return;
    source->includeInScans = included;
    saveSources();
    resolveAllSources();
}

void FileAccessManager::markScanned(const Uuid& sourceID) {
    ScanSource* source = findSource(sourceID);
    if (!source) return;
    source->lastScanAt = Date::now();
    saveSources();
}

std::optional<FileURL> FileAccessManager::beginAccess(const Uuid& sourceID) {
    const auto it = states_.find(sourceID);
    if (it == states_.end() || !it->second.url) return std::nullopt;
    const FileURL url = *it->second.url;
    // Outside a sandbox the access is counted and returned even when startAccessing returns false.
    if (bookmarks_.startAccessing(url) || !isSandboxedEnvironment_) {
        ++activeAccessCountBySource_[sourceID];
        return url;
    }
    // A refused start inside a sandbox marks the source as needing permission, shown through
    // statesChanged, and opens nothing.
    it->second.status = SourceStatus::needsPermission;
    it->second.statusMessage = kAccessDeniedMessage;
    emit statesChanged();
    return std::nullopt;
}

void FileAccessManager::endAccess(const Uuid& sourceID) {
    const auto state = states_.find(sourceID);
    if (state == states_.end() || !state->second.url) return;
    const auto count = activeAccessCountBySource_.find(sourceID);
    // An endAccess with no counted beginAccess does nothing, so stopAccessing runs no more often
    // than accesses were counted.
    if (count == activeAccessCountBySource_.end() || count->second <= 0) return;
    bookmarks_.stopAccessing(*state->second.url);
    // Two begins give a count of 2; the first end lowers it to 1, and the second erases the entry,
    // so activeAccessCount returns 0.
    if (count->second == 1) activeAccessCountBySource_.erase(count);
    else --count->second;
}

void FileAccessManager::deleteLogs(const std::set<Uuid>& ids) {
    // An empty set returns before the store is read or written.
    if (ids.empty()) return;
    auto logs = store_.loadActivityLogs();
    // The logs are loaded, filtered and saved back whole; ids with no matching log are ignored.
    std::erase_if(logs, [&](const ScanRunLog& log) { return ids.count(log.id) > 0; });
    store_.saveActivityLogs(logs);
}

void FileAccessManager::deleteDiagnosticLogs(const std::set<Uuid>& ids) {
    if (ids.empty()) return;
    auto entries = store_.loadDiagnosticLogs();
    std::erase_if(entries, [&](const DiagnosticLogEntry& entry) { return ids.count(entry.id) > 0; });
    store_.saveDiagnosticLogs(entries);
}

}  // namespace dorvane
