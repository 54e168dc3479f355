#pragma once
// The user and group databases as a test writes them: accounts by uid,
// group entries by gid (one gid may have several names), and accounts a
// directory service does not enumerate. Counts what it is asked.
#include <functional>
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
        asked();
        readable = true;
        const auto found = accounts_.find(user);
        if (found == accounts_.end()) return std::nullopt;
        return found->second.first;
    }
    bool groupEntries(gid_t group, std::vector<GroupEntry>& entries) const override {
        asked();
        const auto found = groups_.find(group);
        entries = found == groups_.end() ? std::vector<GroupEntry>{} : found->second;
        return true;
    }
    std::optional<bool> hasOtherAccountInGroup(gid_t group, uid_t user) const override {
        asked();
        for (const auto& [uid, account] : accounts_)
            if (account.second && uid != user && account.first.primaryGroup == group) return true;
        return false;
    }

    mutable int questions = 0;
    // Called as each question comes in, before it is answered: a test's
    // way into the middle of an ask. It may change the rows.
    std::function<void()> whileAsked;

private:
    void asked() const {
        ++questions;
        if (whileAsked) whileAsked();
    }

    std::map<uid_t, std::pair<AccountEntry, bool>> accounts_;
    std::map<gid_t, std::vector<GroupEntry>> groups_;
};

}  // namespace dorvane::testing
