/*
 * Judges, from modes, ACLs and the account databases, whether a user other than root or the caller
 * may change or add entries in a folder, and so whether an undo may follow a link found there.
 * mayChange, mayPutEntries and mayFollow all rest on othersMayWrite, which asks
 * groupMayHoldOthers, through mayHoldOthers, about each group that may write. Answers are cached
 * in one Answers block guarded by its mutex and tagged with a run counter; forgetAnswers bumps the
 * counter and clears the block. Copies of an OtherUsers share that block through the shared_ptr.
 */
#include "OtherUsers.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace dorvane {

bool groupMayHoldOthers(const AccountDatabase& accounts, gid_t group, uid_t caller) {
    bool readable = true;
    const auto own = accounts.account(caller, readable);
    // Not the caller's primary group, or the caller cannot be told: it may
    // hold anyone.
    if (!own || own->primaryGroup != group) return true;
    std::vector<GroupEntry> entries;
    // An empty or failed group lookup gives true: a group a directory service shares may list none
    // of its members.
    if (!accounts.groupEntries(group, entries) || entries.empty()) return true;
    for (const GroupEntry& entry : entries) {
        // Every entry of the gid must be named as the caller and list no member but the caller. An
        // entry listing "ann,bob" for caller "ann" returns true.
        if (entry.name != own->name) return true;
        for (const std::string& member : entry.members)
            if (member != own->name) return true;
    }
    const auto other = accounts.hasOtherAccountInGroup(group, caller);
    // A lookup that cannot answer counts as possibly holding others.
    return !other || *other;
}

namespace {

// The answer `answers` keeps for `key`, else `ask`'s, kept only if the run
// `run` counts is still the one it was asked in. `lock` guards `run` and
// `answers`; the databases are asked outside it.
template <typename Map, typename Key, typename Ask>
bool remembered(std::mutex& lock, const std::uint64_t& run, Map& answers, const Key& key, const Ask& ask) {
    std::uint64_t askedIn = 0;
    {
        const std::lock_guard held(lock);
        if (const auto known = answers.find(key); known != answers.end()) return known->second;
        askedIn = run;
    }
    // The database is asked without the lock held. If forgetAnswers ran meanwhile, run no longer
    // equals askedIn, so the answer is returned but not kept for the new run.
    const bool answer = ask();
    const std::lock_guard held(lock);
    if (run == askedIn) answers.emplace(key, answer);
    return answer;
}

}  // namespace

OtherUsers::OtherUsers() : OtherUsers(::getuid(), std::make_shared<SystemAccountDatabase>()) {}

OtherUsers::OtherUsers(uid_t caller, std::shared_ptr<const AccountDatabase> accounts)
    : caller_(caller), accounts_(std::move(accounts)) {
    // A null database falls back to the system's, so the lookups below never dereference null.
    if (!accounts_) accounts_ = std::make_shared<SystemAccountDatabase>();
}

void OtherUsers::forgetAnswers() const {
    const std::lock_guard lock(answers_->lock);
    ++answers_->run;
    answers_->holdOthers.clear();
    answers_->putEntries.clear();
}

bool OtherUsers::mayHoldOthers(gid_t group) const {
    return remembered(answers_->lock, answers_->run, answers_->holdOthers, group,
                      [&] { return groupMayHoldOthers(*accounts_, group, caller_); });
}

bool OtherUsers::mayChange(const struct stat& folder, const AccessList& acl) const {
    if (isOther(folder.st_uid)) return true;
    // An owner other than root or the caller can always change entries. Otherwise the sticky bit
    // keeps others from renaming the caller's entries, even where they may write.
    return !(folder.st_mode & S_ISVTX) && othersMayWrite(folder, acl);
}

bool OtherUsers::mayPutEntries(const struct stat& folder, const AccessList& acl) const {
    return isOther(folder.st_uid) || othersMayWrite(folder, acl);
}

bool OtherUsers::mayPutEntriesIn(int folder, const struct stat& st) const {
    // Settled by the mode alone.
    if (isOther(st.st_uid) || (st.st_mode & S_IWOTH)) return true;
    // The change time is part of the key because a chown, chmod or ACL change updates it. The same
    // inode changed that way therefore misses the cache.
    const std::tuple key(st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return remembered(answers_->lock, answers_->run, answers_->putEntries, key,
                      [&] { return mayPutEntries(st, AccessList::of(folder)); });
}

bool OtherUsers::othersMayWrite(const struct stat& folder, const AccessList& acl) const {
    if (folder.st_mode & S_IWOTH) return true;
    // An unreadable ACL counts as letting others write.
    if (acl.unreadable) return true;
    if (acl.entries.empty()) return (folder.st_mode & S_IWGRP) && mayHoldOthers(folder.st_gid);
    // The mode's group bits are the mask here: each entry says who writes.
    for (const AccessList::Entry& entry : acl.entries) {
        if (entry.tag == AccessList::user && isOther(entry.id) && acl.allowsWriting(AccessList::user, entry.id))
            return true;
        if (entry.tag == AccessList::group && acl.allowsWriting(AccessList::group, entry.id) && mayHoldOthers(entry.id))
            return true;
    }
    // The owning group's entry, as the mask allows, counts only if that group can hold another
    // user.
    return acl.allowsWriting(AccessList::groupObject) && mayHoldOthers(folder.st_gid);
}

bool OtherUsers::wouldKernelFollow(const struct stat& in, const struct stat& link) const {
    const bool sharedSticky = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
    // Only a sticky, world-writable folder limits following: there only the caller's or the folder
    // owner's link passes.
    return !sharedSticky || link.st_uid == caller_ || link.st_uid == in.st_uid;
}

bool OtherUsers::mayFollow(const struct stat& in, const AccessList& inAcl, const struct stat& link,
                           const struct stat& reached, bool folderKnown) const {
    if (!wouldKernelFollow(in, link)) return false;
    // Where others may add entries, a link's owner proves nothing, so following rests on the
    // recorded folder identity alone.
    if (mayPutEntries(in, inAcl)) return folderKnown;
    return link.st_uid == 0 || link.st_uid == caller_ || reached.st_uid == link.st_uid;
}

}  // namespace dorvane
