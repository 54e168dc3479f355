#pragma once
// Bookmarks for Linux, where no sandbox hands out scoped access: a bookmark is
// a BookmarkRecord, and access is open when this process may read the
// location. Resolution:
//   - data that is not a record fails (the user must choose the place again);
//   - a recorded path that exists resolves to itself;
//   - when it does not, but the recorded volume is now mounted elsewhere and
//     the same place exists under the new mount point, that place is
//     returned as stale;
//   - otherwise the recorded path comes back and the caller finds nothing
//     there (an unplugged drive).
#include <functional>

#include "BookmarkService.h"
#include "MountTable.h"

namespace dorvane {

class BookmarkServiceLinux final : public BookmarkService {
public:
    // The mount table is read afresh for every operation that needs it, since
    // volumes come and go; tests pass a fixture.
    explicit BookmarkServiceLinux(std::function<MountTable()> mountTable = &MountTable::load);

    std::optional<Bytes> createBookmark(const FileURL& url) override;
    std::optional<ResolvedBookmark> resolveBookmark(const Bytes& data) override;
    bool startAccessing(const FileURL& url) override;
    void stopAccessing(const FileURL& url) override;
    LocationFacts locationFacts(const FileURL& url) override;

private:
    std::function<MountTable()> mountTable_;
};

}  // namespace dorvane
