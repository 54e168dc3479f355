/*
 * Decides from ownership, mode bits and the account databases whether users other than the caller
 * may alter a folder, and whether a link found there may be followed. mayFollow first asks
 * kernelFollows, then mayChange; mayChange hands group questions to a replaceable check that
 * defaults to the database walk in groupMayHoldOthers.
 */
#include "OtherUsers.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dorvane {

namespace {

// Room for one database entry; grown while the call asks for more.
constexpr std::size_t kFirstEntryBuffer = 4096;
// Doubling from 4096 reaches this 1 MiB cap after eight steps; an entry still too large leaves
// ERANGE set, which counts as not knowing and so as true.
constexpr std::size_t kMaxEntryBuffer = 1 << 20;

// getpwent_r walks one enumeration shared by the whole process.
std::mutex& accountsWalk() {
    static std::mutex walk;
    return walk;
}

}  // namespace

bool groupMayHoldOthers(gid_t group, uid_t caller) {
    std::vector<char> buffer(kFirstEntryBuffer);
    struct passwd own {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(caller, &own, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kMaxEntryBuffer)
        buffer.resize(buffer.size() * 2);
    // Not the caller's primary group, or the caller cannot be told: it may
    // hold anyone.
    if (error || !found || own.pw_gid != group) return true;
    // Copied because the later walk reuses and may resize `buffer`, which pw_name points into.
    const std::string name = own.pw_name ? own.pw_name : "";

    std::vector<char> groupBuffer(kFirstEntryBuffer);
    struct group entry {};
    struct group* groupFound = nullptr;
    while ((error = ::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound)) == ERANGE &&
           groupBuffer.size() < kMaxEntryBuffer)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (error) return true;
    // Any listed member other than the caller makes the group shared; a gid with no group entry
    // falls through to the account walk.
    if (groupFound && entry.gr_mem)
        for (char** member = entry.gr_mem; *member; ++member)
            if (name != *member) return true;

    // No other account may have it as its primary group.
    const std::lock_guard lock(accountsWalk());
    ::setpwent();
    bool other = false;
    struct passwd account {};
    struct passwd* next = nullptr;
    for (;;) {
        // Reuses the first buffer; on ERANGE the same call is retried with one twice as large.
        error = ::getpwent_r(&account, buffer.data(), buffer.size(), &next);
        if (error == ERANGE && buffer.size() < kMaxEntryBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == ENOENT) break;
        // A database that cannot be read to its end tells nothing.
        if (error || !next) {
            other = true;
            break;
        }
        if (account.pw_gid == group && account.pw_uid != caller) {
            other = true;
            break;
        }
    }
    ::endpwent();
    return other;
}

OtherUsers::OtherUsers() : OtherUsers(::getuid(), {}) {}

OtherUsers::OtherUsers(uid_t caller, GroupCheck groupMayHoldOthers)
    : caller_(caller), groupMayHoldOthers_(std::move(groupMayHoldOthers)) {
    // An empty check falls back to the database walk above.
    if (!groupMayHoldOthers_) groupMayHoldOthers_ = &dorvane::groupMayHoldOthers;
}

bool OtherUsers::mayChange(const struct stat& folder) const {
    if (isOther(folder.st_uid)) return true;
    // The folder is owned by root or the caller here, and the sticky bit is taken to bar others
    // before any write bit counts.
    if (folder.st_mode & S_ISVTX) return false;
    if (folder.st_mode & S_IWOTH) return true;
    // Example: mode 0775 with the caller's private group is group-writable, but the check says no
    // other user can hold it, so false.
    return (folder.st_mode & S_IWGRP) && groupMayHoldOthers_(folder.st_gid, caller_);
}

bool OtherUsers::kernelFollows(const struct stat& in, const struct stat& link) const {
    // Mode 01777 is the shared sticky case; 01775 is not, since others lack write.
    const bool sharedSticky = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
    return !sharedSticky || link.st_uid == caller_ || link.st_uid == in.st_uid;
}

bool OtherUsers::mayFollow(const struct stat& in, const struct stat& link, const struct stat& reached) const {
    if (!kernelFollows(in, link)) return false;
    if (mayChange(in)) {
        // Root-owned targets never pass here (isOther(0) is false and caller_ must be nonzero),
        // and the caller's own folder only for a non-root caller.
        return (reached.st_uid == in.st_uid && isOther(in.st_uid)) ||
               (reached.st_uid == link.st_uid && isOther(link.st_uid)) ||
               (caller_ != 0 && reached.st_uid == caller_);
    }
    // Others cannot rearrange this folder, so a link of root's or the caller's, or one into its
    // owner's own folder, is followed.
    return link.st_uid == 0 || link.st_uid == caller_ || reached.st_uid == link.st_uid;
}

}  // namespace dorvane
