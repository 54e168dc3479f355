#pragma once
// A bookmark service held in memory: a bookmark is "bookmark:" followed by
// the path, and resolves to that path unless a test says otherwise.
#include <map>
#include <set>
#include <string>

#include "BookmarkService.h"

namespace dorvane::test {

class FakeBookmarkService final : public BookmarkService {
public:
    static Bytes dataFor(const std::string& path) {
        const std::string text = "bookmark:" + path;
        return Bytes(text.begin(), text.end());
    }

    std::optional<Bytes> createBookmark(const FileURL& url) override {
        if (uncreatable.count(url.path())) return std::nullopt;
        return dataFor(url.path());
    }
    std::optional<ResolvedBookmark> resolveBookmark(const Bytes& data) override {
        const std::string text(data.begin(), data.end());
        if (const auto it = relocated.find(text); it != relocated.end()) return ResolvedBookmark{FileURL(it->second), true};
        if (!text.starts_with("bookmark:")) return std::nullopt;
        return ResolvedBookmark{FileURL(text.substr(9)), false};
    }
    bool startAccessing(const FileURL& url) override {
        if (denied.count(url.path())) return false;
        ++openAccess[url.path()];
        return true;
    }
    void stopAccessing(const FileURL& url) override { --openAccess[url.path()]; }
    LocationFacts locationFacts(const FileURL& url) override {
        if (const auto it = facts.find(url.path()); it != facts.end()) return it->second;
        return {};
    }

    std::set<std::string> uncreatable;               // paths whose bookmark cannot be made
    std::set<std::string> denied;                    // paths whose access does not start
    std::map<std::string, std::string> relocated;    // bookmark text -> path found elsewhere (stale)
    std::map<std::string, LocationFacts> facts;      // by path
    std::map<std::string, int> openAccess;           // started minus stopped, by path
};

}  // namespace dorvane::test
