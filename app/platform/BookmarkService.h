#pragma once
// Remembered locations. A bookmark is opaque data that names a file or folder
// the user chose, can be turned back into a location later (noting when the
// location had to be found again somewhere else), and brackets every use of
// the location with a start and a stop of access.
#include <optional>
#include <string>

#include "Bytes.h"
#include "FileURL.h"

namespace dorvane {

struct ResolvedBookmark {
    FileURL url;
    // The location was found again somewhere other than where it was
    // bookmarked; the bookmark should be created anew.
    bool isStale = false;
};

// What the platform tells about a location; every field is absent when it
// cannot be read.
struct LocationFacts {
    std::optional<std::string> localizedName;     // valid UTF-8
    std::optional<std::string> volumeUUID;        // of the file system holding it
    std::optional<std::string> volumeMountPoint;  // where that file system is mounted
};

// Called on the main thread only. No operation throws.
class BookmarkService {
public:
    virtual ~BookmarkService() = default;

    // No value when the location cannot be bookmarked (it does not exist).
    virtual std::optional<Bytes> createBookmark(const FileURL& url) = 0;
    // No value when the data cannot be read as a bookmark. A location that no
    // longer exists still resolves (to where it was), so that the caller can
    // tell a missing location from an unusable bookmark.
    virtual std::optional<ResolvedBookmark> resolveBookmark(const Bytes& data) = 0;
    // Whether the location can be used now. Every true answer is matched by
    // one stopAccessing; a false answer needs none.
    virtual bool startAccessing(const FileURL& url) = 0;
    virtual void stopAccessing(const FileURL& url) = 0;
    virtual LocationFacts locationFacts(const FileURL& url) = 0;
};

}  // namespace dorvane
