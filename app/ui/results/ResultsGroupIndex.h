#pragma once
// What the results view reads of every group again and again, computed once
// per group list: the group's id, its reclaimable bytes with the first file
// kept, its shallowest path depth and its files' paths in lower case for the
// search. The index refers to groups by their position in the list it was
// built from; it holds no copy of a group and must be rebuilt whenever that
// list changes.
//
// Main thread only (the view builds and reads it); the build is O(total path
// bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QString>

#include "DuplicateGroup.h"

namespace dorvane {

class ResultsGroupIndex {
public:
    struct Entry {
        std::string_view id;           // DuplicateGroup::id(), held by the index
        std::int64_t reclaimable = 0;  // reclaimableBytes() with files[0] kept
        int minDepth = 0;              // fewest path components over the files
    };

    ResultsGroupIndex() = default;
    explicit ResultsGroupIndex(const std::vector<DuplicateGroup>& groups);
    // Entries and the id table point into the index's own buffers: it moves
    // but does not copy.
    ResultsGroupIndex(ResultsGroupIndex&&) = default;
    ResultsGroupIndex& operator=(ResultsGroupIndex&&) = default;
    ResultsGroupIndex(const ResultsGroupIndex&) = delete;
    ResultsGroupIndex& operator=(const ResultsGroupIndex&) = delete;

    std::size_t size() const { return entries_.size(); }
    const Entry& operator[](std::size_t group) const { return entries_[group]; }

    // The position of the group with this id, or -1.
    int indexOf(std::string_view id) const;

    // The query as the search compares it: the platform's full lower-case
    // mapping, as UTF-8.
    static std::string loweredQuery(const QString& text);
    // Marks, in `hits` (resized to size()), every group with a file whose
    // lower-cased path holds `lowered` as a substring. The file name is the
    // path's last component, so a match in a name is a match in the path.
    // An empty query marks every group.
    void markMatches(std::string_view lowered, std::vector<char>& hits) const;

    // The path components of a path, as a file URL counts them: the root
    // and every non-empty name ("/a/b.txt" has 3, "/" has 1).
    static int pathDepth(std::string_view path);
    // The lower-cased form of a path; ASCII bytes are mapped directly, other
    // text (invalid UTF-8 replaced) through the full lower-case mapping.
    static std::string loweredPath(std::string_view path);
    // Appends loweredPath(path) to `out` and returns pathDepth(path), in one
    // pass over an ASCII path.
    static int appendLoweredPath(std::string& out, std::string_view path);

private:
    std::vector<char> ids_;  // every id, back to back (a vector keeps its buffer when moved)
    std::vector<Entry> entries_;
    // Every group's lower-cased paths, each ended by a NUL (no path holds
    // one); group g owns [haystackStart_[g], haystackStart_[g + 1]).
    std::string haystack_;
    std::vector<std::size_t> haystackStart_;
    std::unordered_map<std::string_view, int> byId_;  // first group of each id, keys in ids_
};

}  // namespace dorvane
