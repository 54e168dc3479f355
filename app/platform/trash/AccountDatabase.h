#pragma once
// What the user and group databases (/etc/passwd and /etc/group, or a
// directory service through NSS) say of accounts and groups, as
// OtherUsers asks it. Plain C++ and POSIX.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvane {

struct AccountEntry {
    std::string name;
    gid_t primaryGroup = 0;
};

struct GroupEntry {
    std::string name;
    std::vector<std::string> members;  // as listed (a directory service may list none)
};

class AccountDatabase {
public:
    virtual ~AccountDatabase() = default;
    // The entry of `user`; none where it has none. `readable` is false
    // where the database could not be asked.
    virtual std::optional<AccountEntry> account(uid_t user, bool& readable) const = 0;
    // Every entry of the gid `group` (one gid may have several names);
    // false where the database could not be read to its end.
    virtual bool groupEntries(gid_t group, std::vector<GroupEntry>& entries) const = 0;
    // Whether an account other than `user` has `group` as its primary
    // group; none where the accounts could not be read to their end.
    virtual std::optional<bool> hasOtherAccountInGroup(gid_t group, uid_t user) const = 0;
};

// The system's databases (getpwuid_r, getgrgid_r, and getpwent_r and
// getgrent_r under a lock, as they walk one enumeration per process; a
// walk is closed however it ends). Any thread.
class SystemAccountDatabase final : public AccountDatabase {
public:
    std::optional<AccountEntry> account(uid_t user, bool& readable) const override;
    bool groupEntries(gid_t group, std::vector<GroupEntry>& entries) const override;
    std::optional<bool> hasOtherAccountInGroup(gid_t group, uid_t user) const override;
};

}  // namespace dorvane
