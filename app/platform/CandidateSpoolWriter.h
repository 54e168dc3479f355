#pragma once
// The candidate spool: the duplicate candidates of one scan kept on disk as
// JSON Lines (one compact FileRecord object per line, each ended by a line
// feed) in the folder "dorvane-candidate-spool" of the temporary folder, one
// file per scan named "<UUID>.jsonl". The folder is created when needed and
// never removed.
//
// The folder must be a real folder (not a link) owned by this user; it is
// created with mode 0700 and each file is created once, exclusively, with
// mode 0600, so another local user can neither plant a file nor read one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileRecord.h"
#include "FileURL.h"
#include "PipelineFiles.h"

namespace dorvane {

// One candidate as a walk meets it: the line append() writes for it is the
// line of the record toRecord() makes, byte for byte, without making it.
struct SpoolCandidate {
    Uuid id;
    std::string_view path;
    std::string_view relativePath;
    std::string_view name;  // the last component of path
    Uuid sourceID;
    std::int64_t size = 0;
    Date modDate;
    const std::optional<std::string>* volumeName = nullptr;        // none when null
    const std::optional<std::string>* volumeIdentifier = nullptr;  // none when null
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::uint64_t> linkCount;
    std::optional<std::int64_t> changeTime;  // changeTimeOf()

    FileRecord toRecord() const;
};

// Writes one spool file. Used by one thread (the enumerating one); closes its
// file on destruction.
class CandidateSpoolWriter {
public:
    // "$TMPDIR/dorvane-candidate-spool" ("/tmp" when TMPDIR is unset or empty).
    static std::string defaultFolder();

    // A writer on a new, empty spool file in `folder` (created with any missing
    // parents). No writer, and `error` set to a description, when the folder
    // cannot be created or is not a folder of this user's, or the file cannot
    // be created.
    static std::unique_ptr<CandidateSpoolWriter> create(std::string& error,
                                                        const std::string& folder = defaultFolder());

    CandidateSpoolWriter(const CandidateSpoolWriter&) = delete;
    CandidateSpoolWriter& operator=(const CandidateSpoolWriter&) = delete;
    ~CandidateSpoolWriter() { close(); }

    const FileURL& fileURL() const { return fileURL_; }

    // Writes the record as one line, after any lines still pending. False,
    // with `error` set, when the bytes could not all be written; nothing is
    // retried, and every line not written whole stays pending. A failed write
    // may leave torn lines after committedBytes().
    bool append(const FileRecord& record, std::string& error);
    // The candidate's line is kept pending and written with others once
    // kBatchBytes are pending (or by flush()); false as for append(record)
    // when that write fails.
    bool appendPending(const SpoolCandidate& candidate, std::string& error);
    // Writes the pending lines; false as for append(record).
    bool flush(std::string& error);
    // Bytes of the file that hold whole records.
    std::uint64_t committedBytes() const { return committed_; }
    // Lines appended but not known to be in the file, each ended by a line feed.
    std::string_view pendingLines() const { return pending_; }

    // Closes the file once; later calls do nothing. Pending lines are not
    // written. Failures are ignored.
    void close();

    static constexpr std::size_t kBatchBytes = 65536;

private:
    CandidateSpoolWriter(FileURL url, int fd) : fileURL_(std::move(url)), fd_(fd) {}

    const FileURL fileURL_;
    int fd_;
    std::uint64_t committed_ = 0;
    std::string pending_;
};

// Reads a spool file back, records in file order. Blank lines are passed over;
// a last line without a line feed is read too. No list, and `error` set when
// given, when the file cannot be opened or read, is not a regular file (a
// FIFO is never waited on), holds more than 4 GiB, or any line is not a valid
// record. Only the first `byteLimit` bytes are read.
//
// Texts in the file are valid UTF-8; a file name that is not is kept exactly
// in the url (percent-encoded), and relativePath is taken back from it.
std::optional<std::vector<FileRecord>> loadCandidateSpool(const FileURL& url, std::string* error = nullptr,
                                                          std::uint64_t byteLimit = UINT64_MAX);
// The same records as spool text already in memory (`text` as a file would hold it).
std::optional<std::vector<FileRecord>> decodeCandidateSpool(std::string_view text, std::string* error = nullptr);

// The same file read for a duplicate pipeline run, under the same rules: a
// compact list (CompactFiles) whose record(i) is loadCandidateSpool's record
// i with a new id, or, when some record holds what a compact list cannot
// (digests, a read error, no identity or volume identifier, a type hint
// other than its name's, a link count CompactFiles::holdsLinkCount or a
// change time CompactFiles::holdsChangeTime refuses), the list of records
// itself.
std::unique_ptr<PipelineFiles> loadCandidateSpoolFiles(const FileURL& url, std::string* error = nullptr);

// Removes a spool file; no location, or a failure, does nothing.
void deleteCandidateSpool(const std::optional<FileURL>& url);

}  // namespace dorvane
