/*
 * Tests the projections built from the source list and the id-keyed state map: sorted authorized
 * states, the ready-or-stale filters, warnings and the name-to-path map. `FiveSources` gives its
 * ids in descending order, so every expected list in list order also shows the result did not
 * follow map order. It also checks that `MainTab` titles convert both ways exactly.
 */
#include <gtest/gtest.h>

#include "AppViewModelTypes.h"
#include "SourceProjections.h"

using namespace dorvane;

namespace {

// Five sources: missing, needs permission, ready but excluded, stale, and one
// without a state; the map orders them by id, the list by position.
struct FiveSources {
    std::vector<ScanSource> sources;
    SourceStateMap states;

    FiveSources() {
        const struct {
            const char* name;
            std::optional<SourceStatus> status;
            bool included;
            const char* path;
        } rows[] = {{"Archive Drive", SourceStatus::missing, true, nullptr},
                    {"Documents", SourceStatus::needsPermission, true, "/home/ann/Documents"},
                    {"Music", SourceStatus::ready, false, "/home/ann/Music"},
                    {"Photos", SourceStatus::stale, true, "/media/ann/Photos"},
                    {"Unresolved", std::nullopt, true, "/srv/x"}};
        // The first row gets `0xF0`, and each later row one less.
        std::uint8_t n = 0xF0;
        for (const auto& row : rows) {
            ScanSource source;
            std::array<std::uint8_t, 16> bytes{};
            bytes[0] = n--;  // descending ids: the map's order is the reverse of the list's
            source.id = Uuid(bytes);
            source.displayName = row.name;
            source.includeInScans = row.included;
            if (row.path) source.lastResolvedPath = row.path;
            sources.push_back(source);
            // A row without a status gets no state entry, so "Unresolved" exists only in the list.
            if (!row.status) continue;
            SourceAuthorizationState state;
            state.id = source.id;
            state.source = source;
            state.status = *row.status;
            // Missing sources never get a URL. Archive Drive also has no stored path, so it has no
            // path at all.
            if (row.path && *row.status != SourceStatus::missing) state.url = FileURL(row.path);
            states[source.id] = state;
        }
    }
};

// Reads the name from the state's own copy of the source, not from the list. That lets
// `LaterSourceOfTheSameNameWinsThePath` rename a source through its state alone.
std::vector<std::string> namesOf(const std::vector<SourceAuthorizationState>& states) {
    std::vector<std::string> names;
    for (const auto& s : states) names.push_back(s.source.displayName);
    return names;
}

// Unresolved is dropped everywhere because it has no state. Music counts as ready or stale even
// though it is excluded, and drops out only of the included variant. Warnings come from the
// missing, needs-permission and stale states, in list order.
TEST(SourceProjections, FollowTheSourceOrderNotTheMap) {
    const FiveSources f;
    EXPECT_EQ(namesOf(authorizedStatesSorted(f.sources, f.states)),
              (std::vector<std::string>{"Archive Drive", "Documents", "Music", "Photos"}));
    EXPECT_EQ(namesOf(readyOrStaleRoots(f.sources, f.states)), (std::vector<std::string>{"Music", "Photos"}));
    EXPECT_EQ(namesOf(includedReadyOrStaleRoots(f.sources, f.states)), (std::vector<std::string>{"Photos"}));
    EXPECT_EQ(sourceWarnings(f.sources, f.states),
              (std::vector<std::string>{"Drive or folder 'Archive Drive' is missing.",
                                        "Location 'Documents' needs permission.",
                                        "Bookmark for 'Photos' is stale."}));
    // The missing drive has no URL and no stored path; the source without a
    // state is left out.
    EXPECT_EQ(sourcePathByDisplayName(f.sources, f.states),
              (std::map<std::string, std::string>{{"Documents", "/home/ann/Documents"},
                                                  {"Music", "/home/ann/Music"},
                                                  {"Photos", "/media/ann/Photos"}}));
}

// Photos' state is renamed "Music". It comes after Music in the list, so its stored path
// overwrites Music's own path under the shared key.
TEST(SourceProjections, LaterSourceOfTheSameNameWinsThePath) {
    FiveSources f;
    f.states[f.sources[3].id].source.displayName = "Music";
    f.states[f.sources[3].id].url.reset();  // falls back to the stored path
    EXPECT_EQ(sourcePathByDisplayName(f.sources, f.states).at("Music"), "/media/ann/Photos");
}

// Every tab survives the round trip. "Logs" is an extra title accepted for coverage. Matching is
// case-sensitive, with no trimming, and the empty string gives no tab.
TEST(MainTab, TitlesRoundTripExactly) {
    for (const MainTab tab : kAllMainTabs) EXPECT_EQ(mainTabFromTitle(mainTabTitle(tab)), tab);
    EXPECT_EQ(mainTabFromTitle("Logs"), MainTab::coverage);
    EXPECT_EQ(mainTabTitle(MainTab::review), "Review");
    for (const char* other : {"logs", "Coverage", "", "Scan "}) EXPECT_EQ(mainTabFromTitle(other), std::nullopt) << other;
}

}  // namespace
