#include "AccountDatabase.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace dorvane {

namespace {

// Room for one database entry; grown while the call asks for more.
constexpr std::size_t kFirstEntryBuffer = 4096;
constexpr std::size_t kMaxEntryBuffer = 1 << 20;

// getpwent_r and getgrent_r each walk one enumeration shared by the process.
std::mutex& enumeration() {
    static std::mutex walk;
    return walk;
}

// One walk of a database's enumeration: opened under the process's lock,
// and closed before the lock is let go however the walk ends (a return,
// or an exception from a buffer's growth), so that the next walk starts
// at the first entry and the module lets go what it holds open.
class Walk {
public:
    Walk(void (*open)(), void (*close)()) : held_(enumeration()), close_(close) { open(); }
    ~Walk() { close_(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    const std::lock_guard<std::mutex> held_;
    void (*const close_)();
};

// Calls `lookup` with `buffer`, grown while the answer is ERANGE; the answer.
template <typename Lookup>
int withRoom(std::vector<char>& buffer, const Lookup& lookup) {
    int error = 0;
    while ((error = lookup(buffer)) == ERANGE && buffer.size() < kMaxEntryBuffer) buffer.resize(buffer.size() * 2);
    return error;
}

GroupEntry entryOf(const struct group& found) {
    GroupEntry entry{found.gr_name ? found.gr_name : "", {}};
    for (char** member = found.gr_mem; member && *member; ++member) entry.members.emplace_back(*member);
    return entry;
}

}  // namespace

std::optional<AccountEntry> SystemAccountDatabase::account(uid_t user, bool& readable) const {
    std::vector<char> buffer(kFirstEntryBuffer);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = withRoom(buffer, [&](std::vector<char>& room) {
        return ::getpwuid_r(user, &entry, room.data(), room.size(), &found);
    });
    // "Not found" comes back as no entry with 0, or, from some modules,
    // as one of these.
    readable = !error || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM;
    if (error || !found) return std::nullopt;
    return AccountEntry{entry.pw_name ? entry.pw_name : "", entry.pw_gid};
}

bool SystemAccountDatabase::groupEntries(gid_t group, std::vector<GroupEntry>& entries) const {
    entries.clear();
    std::vector<char> buffer(kFirstEntryBuffer);
    struct group entry {};
    struct group* found = nullptr;
    int error = withRoom(buffer, [&](std::vector<char>& room) {
        return ::getgrgid_r(group, &entry, room.data(), room.size(), &found);
    });
    if (error && error != ENOENT && error != ESRCH) return false;
    if (!error && found) entries.push_back(entryOf(entry));

    // Other names of the same gid, which a lookup by gid never shows.
    const Walk walk(::setgrent, ::endgrent);
    bool complete = true;
    for (;;) {
        // An entry too long for the buffer stays the next one.
        error = withRoom(buffer, [&](std::vector<char>& room) {
            return ::getgrent_r(&entry, room.data(), room.size(), &found);
        });
        if (error == ENOENT) break;
        if (error || !found) {
            complete = false;
            break;
        }
        if (entry.gr_gid != group) continue;
        GroupEntry more = entryOf(entry);
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const GroupEntry& known) { return known.name == more.name; });
        if (same == entries.end()) {
            entries.push_back(std::move(more));
        } else {
            for (std::string& member : more.members)
                if (std::find(same->members.begin(), same->members.end(), member) == same->members.end())
                    same->members.push_back(std::move(member));
        }
    }
    return complete;
}

std::optional<bool> SystemAccountDatabase::hasOtherAccountInGroup(gid_t group, uid_t user) const {
    std::vector<char> buffer(kFirstEntryBuffer);
    struct passwd account {};
    struct passwd* next = nullptr;
    const Walk walk(::setpwent, ::endpwent);
    for (;;) {
        const int error = withRoom(buffer, [&](std::vector<char>& room) {
            return ::getpwent_r(&account, room.data(), room.size(), &next);
        });
        if (error == ENOENT) break;
        // A database that cannot be read to its end tells nothing.
        if (error || !next) return std::nullopt;
        if (account.pw_gid == group && account.pw_uid != user) return true;
    }
    return false;
}

}  // namespace dorvane
