#pragma once
// The user and group databases as a test writes them: accounts by uid,
// group entries by gid (one gid may have several names), and accounts a
// directory service does not enumerate. Counts what it is asked.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AccountDatabase.h"

namespace dorvane::testing {

class FakeAccountDatabase final : public AccountDatabase {
public:
    // An account; `enumerated` false for one a directory service answers
    // by uid but never lists.
    FakeAccountDatabase& user(uid_t uid, std::string name, gid_t primary, bool enumerated = true) {
        accounts_[uid] = {{std::move(name), primary}, enumerated};
        return *this;
    }
    FakeAccountDatabase& group(gid_t gid, std::string name, std::vector<std::string> members = {}) {
        groups_[gid].push_back({std::move(name), std::move(members)});
        return *this;
    }

    std::optional<AccountEntry> account(uid_t user, bool& readable) const override {
        ++questions;
        readable = true;
        const auto found = accounts_.find(user);
        if (found == accounts_.end()) return std::nullopt;
        return found->second.first;
    }
    bool groupEntries(gid_t group, std::vector<GroupEntry>& entries) const override {
        ++questions;
        const auto found = groups_.find(group);
        entries = found == groups_.end() ? std::vector<GroupEntry>{} : found->second;
        return true;
    }
    std::optional<bool> otherAccountInGroup(gid_t group, uid_t user) const override {
        ++questions;
        for (const auto& [uid, account] : accounts_)
            if (account.second && uid != user && account.first.primaryGroup == group) return true;
        return false;
    }

    mutable int questions = 0;

private:
    std::map<uid_t, std::pair<AccountEntry, bool>> accounts_;
    std::map<gid_t, std::vector<GroupEntry>> groups_;
};

}  // namespace dorvane::testing
