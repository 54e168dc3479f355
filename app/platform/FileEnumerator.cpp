/*
 * Implements FileEnumerator::enumerate with a one-shot Enumeration that holds all the state of one
 * call. run() walks every root twice through env_.walk, whose callbacks onEntry and onError filter
 * each entry. Pass one counts the files of each size; sizes met at least twice become
 * duplicateSizes_, and pass two stores one candidate for each file of such a size, into a spool
 * writer or into result_.files. The visited sets are cleared at the start of each pass, so both
 * passes filter the same entries the same way. Skips and errors are counted only in pass one, so
 * each is recorded once.
 */
#include "FileEnumerator.h"

#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "LongPath.h"
#include "VolumeName.h"

namespace dorvane {

namespace {

using Pass = EnumerationProgress::Pass;
using Identity = std::pair<std::uint64_t, std::uint64_t>;  // (device, inode)

// Folds inode and device into one value; a collision only slows lookups, since set equality still
// compares both numbers.
struct IdentityHash {
    std::size_t operator()(const Identity& id) const noexcept { return std::hash<std::uint64_t>()(id.second * 31 + id.first); }
};

constexpr auto kPausePoll = std::chrono::milliseconds(100);

// The empty name is not hidden.
bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The name must be longer than the suffix, so a folder named exactly ".app" is not a package.
bool isPackageName(std::string_view name) {
    for (std::string_view suffix : {".app", ".framework", ".bundle", ".photoslibrary"})
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
    return false;
}

// The path with every link resolved; none when that fails (errno set).
std::optional<std::string> realPath(const std::string& path) {
    // realpath writes at most PATH_MAX bytes, the size of this buffer.
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

// A path that cannot be resolved is used as given.
std::string resolvedPath(const std::string& path) { return realPath(path).value_or(path); }

// The heap gives its free pages back to the system.
void relieveMemory() { ::malloc_trim(0); }

// The state of one enumerate call.
class Enumeration {
public:
    Enumeration(const FileEnumerator::Environment& env, const std::vector<AuthorizedRoot>& roots,
                const ScanOptions& options, CandidateStorageMode storage, const ScanStats& initialStats,
                const std::function<bool()>& shouldPause,
                const std::function<void(const EnumerationProgress&)>& onProgress, std::stop_token stop)
        : env_(env),
          roots_(roots),
          options_(options),
          storage_(storage),
          shouldPause_(shouldPause),
          onProgress_(onProgress),
          stop_(std::move(stop)),
          ignore_(env.ignoreConfiguration ? env.ignoreConfiguration() : IgnoreConfiguration{}),
          table_(env.mountTable()),
          pseudo_(table_) {
        result_.stats = initialStats;
    }

    // For example, pass-one sizes 10, 10 and 7 give duplicateSizes_ {10}, so pass two keeps only
    // the two 10-byte files. Pass two is skipped after a cancel or when no size repeats.
    EnumerationResult run() {
        walk(Pass::first);
        relieveMemory();
        if (!cancelled()) {
            for (const auto& [size, count] : sizeCounts_)
                if (count >= 2) duplicateSizes_.insert(size);
            // Swapping with an empty map frees its buckets, which clear() would keep.
            std::unordered_map<std::int64_t, std::int64_t>().swap(sizeCounts_);
            relieveMemory();
            if (!duplicateSizes_.empty()) {
                walk(Pass::second);
                relieveMemory();
            }
        }
        // None when storage is memory, when the spool could not be created, or after a fall back
        // to memory.
        result_.candidateSpoolURL = spoolURL_;
        return std::move(result_);
    }

private:
    bool cancelled() const { return stop_.stop_requested(); }

    // Without a pause callback this returns at once; otherwise it polls every 100 ms and leaves
    // early on a stop request, so a paused walk can still be cancelled.
    void waitWhilePaused() const {
        if (!shouldPause_) return;
        while (shouldPause_()) {
            if (cancelled()) return;
            std::this_thread::sleep_for(kPausePoll);
        }
    }

    void count(SkipReason reason) { result_.stats.skippedByReason.add(reason); }

    void addError(std::optional<FileURL> url, SkipReason reason, std::string message) {
        result_.stats.errors.appendCapped(ScanError{Uuid::generate(), std::move(url), reason, std::move(message)});
    }

    // Files visited in pass two over files counted in pass one, floored at 1 against division by
    // zero and capped at 1; for example, 500 of 2000 gives 0.25. Pass one has no total yet, so it
    // reports none.
    std::optional<double> fraction() const {
        if (pass_ == Pass::first) return std::nullopt;
        const auto total = std::max<std::int64_t>(result_.stats.enumeratedCount, 1);
        return std::min(1.0, static_cast<double>(passTwoCount_) / static_cast<double>(total));
    }

    void report(std::size_t rootIndex, std::optional<double> passFraction) const {
        if (!onProgress_) return;
        onProgress_(EnumerationProgress{result_.stats.enumeratedCount, roots_[rootIndex].displayName,
                                        static_cast<std::int64_t>(rootIndex + 1),
                                        static_cast<std::int64_t>(roots_.size()), pass_, passFraction});
    }

    // Clearing the visited sets lets pass two meet again every folder and file that pass one met.
    void walk(Pass pass) {
        pass_ = pass;
        visitedFolders_.clear();
        visitedFiles_.clear();
        // The spool is only needed for pass two, the only pass that stores candidates.
        if (pass == Pass::second && storage_ == CandidateStorageMode::spoolFile) openSpool();

        const WalkCallbacks callbacks{[this](const WalkEntry& e) { return onEntry(e); },
                                      [this](std::string_view path, int error) { onError(path, error); }, {}};
        for (std::size_t k = 0; k < roots_.size(); ++k) {
            waitWhilePaused();
            if (cancelled()) {
                if (pass == Pass::first) count(SkipReason::cancelled);
                break;
            }
            root_ = &roots_[k];
            rootPath_ = root_->url.path();
            while (rootPath_.size() > 1 && rootPath_.back() == '/') rootPath_.pop_back();
            if (options_.followSymlinks) resolvedRoot_ = resolvedPath(rootPath_);
            // Only pass-two records carry volume facts, so the mount table is consulted per root
            // only then.
            if (pass == Pass::second) volume_ = FileEnumerator::volumeContext(table_, rootPath_);
            report(k, fraction());

            // A root already walked (the same folder twice, or a folder inside
            // an earlier root) adds nothing.
            struct stat st;
            // A root that cannot be read by stat, or is not a folder, is still handed to the
            // walker, which decides whether it opens.
            const bool walkedBefore = ::stat(rootPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                                      !visitedFolders_.emplace(st.st_dev, st.st_ino).second;
            if (!walkedBefore) {
                walkingRoot_ = true;
                rootErrors_.clear();
                const bool opened = env_.walk(table_, rootPath_, callbacks);
                walkingRoot_ = false;
                // When the root could not be opened, the errors held for it are dropped; pass one
                // records one missingSource in their place.
                if (!opened) {
                    if (pass == Pass::first) {
                        count(SkipReason::missingSource);
                        addError(root_->url, SkipReason::missingSource, "Could not enumerate source root.");
                    }
                    continue;
                }
                // Held root errors are recorded only once the root is known to have opened.
                for (const auto& [path, error] : rootErrors_) recordWalkError(path, error);
            }
            report(k, fraction());
            if (cancelled()) break;
        }

        if (pass == Pass::second) {
            std::string error;
            // Pending records are flushed at the end of pass two; a failed flush moves the spooled
            // records into memory.
            if (writer_ && !writer_->flush(error)) fallBackToMemory(std::move(error));
            if (writer_) writer_->close();
            writer_.reset();
            // A final report of 1.0 on the last root, unless cancelled.
            if (!cancelled() && !roots_.empty()) report(roots_.size() - 1, 1.0);
        }
    }

    // If the writer cannot be created, an error is recorded and candidates stay in memory;
    // otherwise result_.files is emptied, so the records go only to the spool.
    void openSpool() {
        std::string error;
        writer_ = CandidateSpoolWriter::create(error, env_.spoolFolder);
        if (!writer_) {
            addError(std::nullopt, SkipReason::unreadable, "Could not create candidate spool file: " + error);
            return;
        }
        spoolURL_ = writer_->fileURL();
        result_.files.clear();
    }

    // The walker's error callback: a folder that could not be opened or read,
    // or an entry whose status could not be read. Recorded in pass one only.
    void onError(std::string_view path, int error) {
        // Pass two meets the same errors again; pass one has already recorded them.
        if (pass_ != Pass::first) return;
        std::string location(path.empty() ? "/" : path);
        // An error at the root itself waits for the walk's answer: a root that
        // cannot be opened is one missing source, not an unreadable item.
        if (walkingRoot_ && location == rootPath_) {
            rootErrors_.emplace_back(std::move(location), error);
            return;
        }
        recordWalkError(std::move(location), error);
    }

    void recordWalkError(std::string path, int error) {
        // EACCES and EPERM count as permissionDenied, any other errno as unreadable; the message
        // is the system's text for that errno.
        const SkipReason reason = (error == EACCES || error == EPERM) ? SkipReason::permissionDenied : SkipReason::unreadable;
        count(reason);
        addError(FileURL(std::move(path)), reason, std::system_category().message(error));
    }

    WalkAction onEntry(const WalkEntry& e) {
        waitWhilePaused();
        if (cancelled()) {
            if (pass_ == Pass::first) count(SkipReason::cancelled);
            // Returning stop ends this root's walk; the root loop then breaks at its own
            // cancellation check.
            return WalkAction::stop;
        }
        // Folders never become candidates; folderAction decides only whether the walk enters them.
        if (S_ISDIR(e.st.st_mode)) return folderAction(e);

        // A link stands for what it points to; the walk never enters a folder
        // through one, and a link to anything but a regular file is passed over.
        const bool isLink = S_ISLNK(e.st.st_mode);
        struct stat target;
        // A link whose target's status cannot be read is passed over without a count.
        if (isLink && statPath(std::string(e.path), target, true) != 0) return WalkAction::next;
        const struct stat& st = isLink ? target : e.st;
        // A non-regular entry (device, socket, pipe) is passed over without a count.
        if (!S_ISREG(st.st_mode)) return WalkAction::next;

        const bool first = pass_ == Pass::first;
        if (isLink && !options_.followSymlinks) {
            if (first) count(SkipReason::symlinkSkipped);
            return WalkAction::next;
        }
        if (!options_.includeHiddenFiles && isHiddenName(e.name)) {
            if (first) count(SkipReason::hiddenSkipped);
            return WalkAction::next;
        }
        // A followed link stands for the file it resolves to, and its record
        // names that file, so every later step reads the file itself. Only a
        // link can lead outside the root: the walk enters real folders only.
        std::optional<std::string> real;
        if (isLink) {
            real = realPath(std::string(e.path));
            if (!real) {
                const int error = errno;
                if (first) recordWalkError(std::string(e.path), error);
                return WalkAction::next;
            }
            if (!insideRoot(*real)) {
                if (first) count(SkipReason::outsideAuthorizedScope);
                return WalkAction::next;
            }
        }
        // A pseudo file system's file (bind-mounted into the tree, say) says
        // nothing of its content by its size: passed over like its folders.
        if (pseudo_.isPseudo(static_cast<std::uint64_t>(st.st_dev), real ? std::string_view(*real) : e.path))
            return WalkAction::next;
        // A path matched by the ignore rules counts as unsupportedType.
        if (ignore_.shouldIgnore(e.path, e.relativePath)) {
            if (first) count(SkipReason::unsupportedType);
            return WalkAction::next;
        }
        // A file whose content is not on this machine goes on only if admitCloudFile accepts it.
        if (env_.cloud->isNotDownloaded(e.path, st) && !admitCloudFile(std::string(e.path))) return WalkAction::next;

        // Hard links (and, when links are followed, any file) may be met again
        // by another path; only the first path met counts.
        if ((st.st_nlink > 1 || options_.followSymlinks) && !visitedFiles_.emplace(st.st_dev, st.st_ino).second)
            return WalkAction::next;

        const std::int64_t size = st.st_size;
        if (first) {
            // enumeratedCount counts only files that passed every filter above; a report follows
            // every 250 of them.
            ++sizeCounts_[size];
            if (++result_.stats.enumeratedCount % FileEnumerator::kProgressInterval == 0) report(rootIndex(), std::nullopt);
            return WalkAction::next;
        }
        // passTwoCount_ counts every filtered file, not just candidates. The relief check sits
        // inside the report check, which works because 2000 is a multiple of 250.
        if (++passTwoCount_ % FileEnumerator::kProgressInterval == 0) {
            if (passTwoCount_ % FileEnumerator::kMemoryReliefInterval == 0) relieveMemory();
            report(rootIndex(), fraction());
        }
        if (!duplicateSizes_.count(size)) return WalkAction::next;
        if (real) {
            // The file a followed link resolves to, by its real path (inside
            // the resolved root, as the scope test made sure).
            const std::size_t start = resolvedRoot_ == "/" ? 1 : resolvedRoot_.size() + 1;
            store(*real, std::string_view(*real).substr(std::min(start, real->size())), FileURL::lastPathComponent(*real),
                  st, size);
        } else {
            // When the walker gives no relative path, the name stands in its place.
            store(e.path, e.relativePath.empty() ? e.name : e.relativePath, e.name, st, size);
        }
        return WalkAction::next;
    }

    WalkAction folderAction(const WalkEntry& e) {
        if (!options_.scanSubfoldersRecursively) return WalkAction::next;
        if (!options_.includeHiddenFiles && isHiddenName(e.name)) return WalkAction::next;
        if (!options_.includePackageContents && isPackageName(e.name)) return WalkAction::next;
        // A folder reached again by another path (a bind mount, a root inside an earlier root) is
        // entered only the first time.
        if (!visitedFolders_.emplace(e.st.st_dev, e.st.st_ino).second) return WalkAction::next;
        return WalkAction::descend;
    }

    // The prefix must end at a separator, so "/data2/x" is not inside "/data"; when the root is
    // "/", any absolute path is inside.
    bool insideRoot(const std::string& entry) const {
        if (resolvedRoot_ == "/") return !entry.empty() && entry.front() == '/';
        return entry == resolvedRoot_ ||
               (entry.size() > resolvedRoot_.size() && entry.compare(0, resolvedRoot_.size(), resolvedRoot_) == 0 &&
                entry[resolvedRoot_.size()] == '/');
    }

    // A file whose content is not on this machine. True when it goes on as an
    // ordinary file (its download was requested and accepted).
    bool admitCloudFile(const std::string& path) {
        const bool first = pass_ == Pass::first;
        // Unless autoDownload is set, the file is skipped; pass one counts it and keeps its path
        // while fewer than 16 have been kept.
        if (options_.cloudFilesHandling != CloudFilesHandling::autoDownload) {
            if (first) {
                count(SkipReason::cloudNotDownloaded);
                ++result_.undownloadedCloudFileCount;
                if (result_.undownloadedCloudFiles.size() < FileEnumerator::kMaxCloudSamples)
                    result_.undownloadedCloudFiles.emplace_back(path);
            }
            return false;
        }
        // startDownloading returns a refusal text, or none when the download was accepted.
        const std::optional<std::string> refusal = env_.cloud->startDownloading(path);
        if (!refusal) return true;
        if (first) {
            count(SkipReason::cloudNotDownloaded);
            addError(FileURL(path), SkipReason::unreadable, "Could not start cloud download: " + *refusal);
        }
        return false;
    }

    // One candidate, into the spool or, without one, into memory.
    void store(std::string_view path, std::string_view relativePath, std::string_view name, const struct stat& st,
               std::int64_t size) {
        // candidateCount counts every candidate, whether it goes to the spool, to memory or
        // through a fall back.
        ++result_.candidateCount;
        // The volume fields point into volume_, which is set for this root at the start of its
        // pass-two walk.
        const SpoolCandidate candidate{Uuid::generate(),
                                       path,
                                       relativePath,
                                       name,
                                       root_->sourceID,
                                       size,
                                       modificationDate(st),
                                       &volume_.volumeName,
                                       &volume_.volumeIdentifier,
                                       static_cast<std::uint64_t>(st.st_dev),
                                       static_cast<std::uint64_t>(st.st_ino),
                                       static_cast<std::uint64_t>(st.st_nlink),
                                       changeTimeOf(st)};
        if (writer_) {
            std::string error;
            // The fall back also restores this pending candidate and resets writer_, so every
            // later candidate goes to result_.files.
            if (!writer_->appendPending(candidate, error)) fallBackToMemory(std::move(error));  // brings it back
            return;
        }
        result_.files.push_back(candidate.toRecord());
    }

    // The spool could not take its pending records: what it already holds
    // and what was pending come back into memory, the file is removed, and
    // every later candidate stays in memory.
    void fallBackToMemory(std::string description) {
        // Committed bytes and pending lines are taken before the writer closes; only that
        // committed prefix of the file is read back.
        const std::uint64_t committed = writer_->committedBytes();
        std::optional<std::vector<FileRecord>> pending = decodeCandidateSpool(writer_->pendingLines());
        writer_->close();
        writer_.reset();
        std::string readError;
        if (auto spooled = loadCandidateSpool(*spoolURL_, &readError, committed)) {
            // Spooled records come first and pending ones after, which keeps walk order.
            result_.files = std::move(*spooled);
            if (pending) std::move(pending->begin(), pending->end(), std::back_inserter(result_.files));
        } else {
            description += "; the records already written could not be read back: " + readError;
            // When the file cannot be read back, only the pending records survive, and the error
            // message says so.
            if (pending) result_.files = std::move(*pending);
        }
        // The result names no spool after this, since its records are now in memory.
        deleteCandidateSpool(spoolURL_);
        spoolURL_.reset();
        addError(std::nullopt, SkipReason::unreadable, "Candidate spool write failed; falling back to memory: " + description);
    }

    // The position of root_ in roots_; meaningful only once walk has set root_.
    std::size_t rootIndex() const { return static_cast<std::size_t>(root_ - roots_.data()); }

    const FileEnumerator::Environment& env_;
    const std::vector<AuthorizedRoot>& roots_;
    const ScanOptions& options_;
    const CandidateStorageMode storage_;
    // These are held by reference; that holds because an Enumeration lives only within the
    // enumerate call whose arguments they are.
    const std::function<bool()>& shouldPause_;
    const std::function<void(const EnumerationProgress&)>& onProgress_;
    const std::stop_token stop_;
    IgnoreRules ignore_;
    const MountTable table_;
    PseudoFileCheck pseudo_;

    EnumerationResult result_;
    Pass pass_ = Pass::first;
    // Filled in pass one and emptied before pass two.
    std::unordered_map<std::int64_t, std::int64_t> sizeCounts_;
    std::unordered_set<std::int64_t> duplicateSizes_;
    std::int64_t passTwoCount_ = 0;
    std::unique_ptr<CandidateSpoolWriter> writer_;
    std::optional<FileURL> spoolURL_;
    std::unordered_set<Identity, IdentityHash> visitedFolders_;
    std::unordered_set<Identity, IdentityHash> visitedFiles_;

    // The root being walked.
    const AuthorizedRoot* root_ = nullptr;
    std::string rootPath_;
    std::string resolvedRoot_;
    FileEnumerator::RootVolumeContext volume_;
    // True only while env_.walk runs for a root, so onError can hold back errors reported at the
    // root itself.
    bool walkingRoot_ = false;
    std::vector<std::pair<std::string, int>> rootErrors_;
};

}  // namespace

// The ignore configuration is read once per enumerate call, when the Enumeration is built.
FileEnumerator::FileEnumerator() {
    env_.ignoreConfiguration = [] { return currentIgnoreConfiguration(); };
}

EnumerationResult FileEnumerator::enumerate(const std::vector<AuthorizedRoot>& roots, const ScanOptions& options,
                                            CandidateStorageMode candidateStorage, const ScanStats& initialStats,
                                            const std::function<bool()>& shouldPause,
                                            const std::function<void(const EnumerationProgress&)>& onProgress,
                                            std::stop_token stop) const {
    // A fresh Enumeration per call, so no state carries over from one call to the next.
    return Enumeration(env_, roots, options, candidateStorage, initialStats, shouldPause, onProgress, std::move(stop))
        .run();
}

// A root that cannot be read by stat gives both facts absent; the name comes from its device and
// resolved path, the identifier from the mount table.
FileEnumerator::RootVolumeContext FileEnumerator::volumeContext(const MountTable& table, const std::string& rootPath) {
    struct stat st;
    if (::stat(rootPath.c_str(), &st) != 0) return {};
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    return {volumeName(table, device, resolvedPath(rootPath)), table.volumeFacts(device).identifier};
}

}  // namespace dorvane
