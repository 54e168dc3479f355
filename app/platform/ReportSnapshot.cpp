/*
 * Packs every group's strings into one text buffer and keeps rows of offset spans, so a snapshot
 * is a few flat vectors. group() and file() rebuild string views into that buffer, which stay
 * valid only while the snapshot lives.
 */
#include "ReportSnapshot.h"

namespace dorvane {

ReportSnapshot::ReportSnapshot(const std::vector<DuplicateGroup>& groups) {
    std::size_t bytes = 0, files = 0;
    for (const auto& group : groups) {
        // Only an estimate for reserve; longer ids or digests just make text_ grow.
        bytes += 96;  // id and digest
        for (const auto& file : group.files) bytes += file.url.path().size() + file.volumeName.value_or("").size();
        files += group.files.size();
    }
    text_.reserve(bytes);
    groups_.reserve(groups.size());
    files_.reserve(files);
    for (const auto& group : groups) {
        GroupRow row;
        row.id = append(group.id());
        row.fullHash = append(hexString(group.fullHash));
        // Set before the group's files are pushed, so its files are the rows firstFile to
        // firstFile+fileCount-1.
        row.firstFile = files_.size();
        row.fileCount = group.files.size();
        for (const auto& file : group.files) {
            FileRow f;
            f.path = append(file.url.path());
            if (file.volumeName) f.volume = append(*file.volumeName);
            f.size = file.size;
            f.modDate = file.modDate;
            files_.push_back(f);
        }
        groups_.push_back(row);
    }
}

// Spans hold offsets, not pointers, so growth of text_ during building never invalidates earlier
// spans.
ReportSnapshot::Span ReportSnapshot::append(std::string_view text) {
    const Span span{text_.size(), text.size()};
    text_.append(text);
    return span;
}

ReportSnapshot::Group ReportSnapshot::group(std::size_t index) const {
    const GroupRow& row = groups_[index];
    return {view(row.id), view(row.fullHash), row.firstFile, row.fileCount};
}

ReportSnapshot::File ReportSnapshot::file(std::size_t index) const {
    const FileRow& row = files_[index];
    return {view(row.path), row.size, row.modDate, view(row.volume)};
}

}  // namespace dorvane
