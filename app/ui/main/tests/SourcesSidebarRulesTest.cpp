/*
 * Tests the rules that turn source authorization states into the sources sidebar's texts: the
 * bottom re-authorize button, each row's subtitle, the full-path line and the context-menu toggle
 * title. A helper builds states whose id matches their source's id, so the expected targets can be
 * written as source ids.
 */
#include <gtest/gtest.h>

#include "FormatFileSize.h"
#include "SourcesSidebarRules.h"

using namespace dorvane;

namespace {

// The message defaults to "Ready", the text a ready row shows before any size.
SourceAuthorizationState state(const std::string& name, SourceStatus status, const std::string& message = "Ready") {
    SourceAuthorizationState s;
    s.source.displayName = name;
    // The rules compare against source.id, so the state's own id is kept equal to it.
    s.id = s.source.id;
    s.status = status;
    s.statusMessage = message;
    return s;
}

// A selected source that is not ready wins and is named. Otherwise the button counts every source
// that is not ready and targets the first of them in list order. With none, it reads
// "Re-authorize" and has no target.
TEST(SourcesSidebarRules, ReauthorizeButtonFollowsSelectionThenListOrder) {
    const auto a = state("A", SourceStatus::ready);
    const auto b = state("B", SourceStatus::stale, "Bookmark is stale. Re-authorize recommended.");
    const auto c = state("C", SourceStatus::missing, "Drive or folder not found.");
    const std::vector<SourceAuthorizationState> states{a, b, c};
    const auto d = state("D", SourceStatus::needsPermission);

    struct Case {
        const char* what;
        std::vector<SourceAuthorizationState> states;
        std::optional<Uuid> selected;
        ReauthorizeButton expected;
    };
    // A selection that is no longer in the list, here a fresh id, falls back to the count as if
    // nothing were selected. One source gets the singular "source".
    const Case cases[] = {
        {"nothing selected", states, std::nullopt, {"Re-authorize 2 sources", b.source.id}},
        {"ready source selected", states, a.source.id, {"Re-authorize 2 sources", b.source.id}},
        {"non-ready source selected", states, c.source.id, {"Re-authorize C", c.source.id}},
        {"removed source selected", states, Uuid::generate(), {"Re-authorize 2 sources", b.source.id}},
        {"one not ready", {a, d}, std::nullopt, {"Re-authorize 1 source", d.source.id}},
        {"all ready", {a}, a.source.id, {"Re-authorize", std::nullopt}},
        {"no sources", {}, std::nullopt, {"Re-authorize", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(bottomReauthorizeButton(c.states, c.selected), c.expected) << c.what;
}

// The subtitle is the status message, a middle dot, then the size. When the second value is known
// it shows as second / first, otherwise the first alone. A source with no entry in the map shows
// its message alone.
TEST(SourcesSidebarRules, SubtitleAddsTheKnownSize) {
    const auto volume = state("Disk", SourceStatus::ready);
    const auto folder = state("Empty", SourceStatus::ready);
    const auto unresolved = state("Gone", SourceStatus::missing, "Drive or folder not found.");
    const std::map<Uuid, SourceSize> sizes{
        {volume.source.id, {2'000'000'000, 500'000'000}},
        {folder.source.id, {0, std::nullopt}},
    };
    // U+00B7, the middle dot that separates status from size.
    const QString dot = QString(QChar(0x00B7));
    EXPECT_EQ(sourceSubtitle(volume, sizes),
              "Ready " + dot + " " + formatFileSize(500'000'000) + " / " + formatFileSize(2'000'000'000));
    EXPECT_EQ(sourceSubtitle(folder, sizes), "Ready " + dot + " " + formatFileSize(0));
    EXPECT_EQ(sourceSubtitle(unresolved, sizes), "Drive or folder not found.");

    // A used part with no capacity falls back to the total alone.
    const std::map<Uuid, SourceSize> odd{{volume.source.id, {0, 0}}};
    EXPECT_EQ(sourceSubtitle(volume, odd), "Ready " + dot + " " + formatFileSize(0));
}

// The live URL wins over the last resolved path, and that wins over the fixed "Path unavailable".
TEST(SourcesSidebarRules, FullPathPrefersTheResolvedLocation) {
    auto s = state("Photos", SourceStatus::missing);
    EXPECT_EQ(fullPathText(s), "Path unavailable");
    s.source.lastResolvedPath = "/media/usb/Photos";
    EXPECT_EQ(fullPathText(s), "/media/usb/Photos");
    s.url = FileURL("/run/media/me/usb/Photos");
    EXPECT_EQ(fullPathText(s), "/run/media/me/usb/Photos");
    // A byte that does not decode as text shows as the replacement character U+FFFD rather than
    // failing.
    s.url = FileURL(std::string("/home/me/caf\xe9", 13));
    EXPECT_EQ(fullPathText(s), QString("/home/me/caf") + QChar(0xFFFD));
}

TEST(SourcesSidebarRules, ContextMenuToggleTitle) {
    EXPECT_EQ(includeToggleTitle(true), "Exclude from Scans");
    EXPECT_EQ(includeToggleTitle(false), "Include in Scans");
}

}  // namespace
