#pragma once
// What the duplicate-details report reads of the groups (each group's id and
// digest, each file's path, size, modification date and volume), packed into
// one text buffer. Taking it costs one pass of copying bytes, so the main
// thread can hand a result of 100,000 groups to a worker without copying
// every record. Immutable once built; any thread may read it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Date.h"
#include "DuplicateGroup.h"

namespace dorvane {

class ReportSnapshot {
public:
    explicit ReportSnapshot(const std::vector<DuplicateGroup>& groups);

    struct File {
        std::string_view path;
        std::int64_t size = 0;
        Date modDate;
        std::string_view volume;  // empty when unknown
    };
    struct Group {
        std::string_view id;        // DuplicateGroup::id()
        std::string_view fullHash;  // lower-case hexadecimal
        std::size_t firstFile = 0;
        std::size_t fileCount = 0;
    };

    std::size_t groupCount() const { return groups_.size(); }
    Group group(std::size_t index) const;
    File file(std::size_t index) const;

private:
    struct Span {
        std::size_t offset = 0, length = 0;
    };
    struct GroupRow {
        Span id, fullHash;
        std::size_t firstFile = 0, fileCount = 0;
    };
    struct FileRow {
        Span path, volume;
        std::int64_t size = 0;
        Date modDate;
    };
    Span append(std::string_view text);
    std::string_view view(Span span) const { return std::string_view(text_).substr(span.offset, span.length); }

    std::string text_;
    std::vector<GroupRow> groups_;
    std::vector<FileRow> files_;
};

}  // namespace dorvane
