/*
 * Checks which paths IgnoreRules skips and how IgnoreConfiguration turns settings text into
 * extension and pattern lists. Each case builds a configuration of eight preset flags plus those
 * two lists and hands it to an IgnoreRules object. It then calls shouldIgnore with both the full
 * path and the path below the scanned root, so the tables show which rules read which of the two.
 * matchesPattern is also called alone with a ready component list. The last test reads a
 * configuration back from a SettingsStore.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "IgnoreConfiguration.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {
namespace {

// Clears only the eight preset flags; the extension and pattern lists keep their
// default-constructed values.
IgnoreConfiguration allOff() {
    IgnoreConfiguration c;
    c.systemLibraries = c.bundleContents = c.commonCaches = c.creativeAppCaches = false;
    c.gamingCaches = c.vfxCaches = c.dataMlCaches = c.engineeringCadCaches = false;
    return c;
}

struct IgnoreCase {
    const char* name;
    const char* path;
    const char* relativePath;  // below the scanned root
    IgnoreConfiguration configuration;
    bool ignored;
};

// Applies one change to the defaults, so each "preset off" row differs from the defaults in a
// single field.
IgnoreConfiguration with(void (*change)(IgnoreConfiguration&)) {
    IgnoreConfiguration c;
    change(c);
    return c;
}

// The rows show which path each rule reads. "root inside a build folder" is kept although its full
// path holds /build/, so folder names count only below the root. The vfx, ml and cad fragment rows
// match only above the root, so fragments are checked against the full path. Turning a preset off
// silences only its own rules, as the X.app row, still ignored through its Caches folder, shows.
TEST(IgnoreRules, TableOfCases) {
    const IgnoreConfiguration defaults;
    const std::vector<IgnoreCase> cases = {
        {"caches folder in any case", "/home/u/src/Caches/a.txt", "src/Caches/a.txt", defaults, true},
        {"node_modules", "/home/u/p/node_modules/x/y.js", "p/node_modules/x/y.js", defaults, true},
        {"build folder", "/home/u/p/build/out.o", "p/build/out.o", defaults, true},
        {"a file named cache", "/home/u/p/cache", "p/cache", defaults, true},
        {"plain file", "/home/u/p/photo.jpg", "p/photo.jpg", defaults, false},
        {"root inside a build folder is still scanned", "/work/build/tmp/photos/a.jpg", "photos/a.jpg", defaults,
         false},
        {"system prefix", "/Library/Fonts/x.ttf", "Fonts/x.ttf", defaults, true},
        {"system prefix is case-sensitive", "/library/fonts/x.ttf", "fonts/x.ttf", defaults, false},
        {"linux system folder", "/usr/share/doc/x.txt", "share/doc/x.txt", defaults, true},
        {"linux system folder, preset off", "/usr/share/doc/x.txt", "share/doc/x.txt",
         with([](IgnoreConfiguration& c) { c.systemLibraries = false; }), false},
        {"var/lib", "/var/lib/dpkg/status", "dpkg/status", defaults, true},
        {"photo library package", "/p/Photos.photoslibrary/originals/a.heic", "Photos.photoslibrary/originals/a.heic",
         defaults, true},
        {"photo library package, preset off", "/p/Photos.photoslibrary/originals/a.heic",
         "Photos.photoslibrary/originals/a.heic", with([](IgnoreConfiguration& c) { c.bundleContents = false; }),
         false},
        {"package preset off, another rule still holds", "/p/X.app/Contents/Caches/a",
         "X.app/Contents/Caches/a", with([](IgnoreConfiguration& c) { c.bundleContents = false; }), true},
        {"render files", "/m/Project/Render Files/a.mov", "Project/Render Files/a.mov", defaults, true},
        {"render files, preset off", "/m/Project/Render Files/a.mov", "Project/Render Files/a.mov",
         with([](IgnoreConfiguration& c) { c.creativeAppCaches = false; }), false},
        {"transcoded media", "/m/Lib.fcpbundle/Transcoded Media/a.mov", "Lib.fcpbundle/Transcoded Media/a.mov",
         defaults, true},
        {"proxies with captureone", "/m/CaptureOne/Proxies/a.cop", "CaptureOne/Proxies/a.cop", defaults, true},
        {"proxies alone", "/m/x/Proxies/a.cop", "x/Proxies/a.cop", defaults, false},
        {"lightroom previews", "/m/Cat Previews.lrdata/a", "Cat Previews.lrdata/a", defaults, true},
        {"lightroom other lrdata", "/m/Cat Sync.lrdata/a", "Cat Sync.lrdata/a", defaults, false},
        {"photoshop temp file", "/m/Photoshop Temp12345", "Photoshop Temp12345", defaults, true},
        {"creative extension", "/m/a.CFA", "a.CFA", defaults, true},
        {"gaming shader cache", "/g/ShaderCache/a.bin", "ShaderCache/a.bin", defaults, true},
        {"blender cache prefix", "/b/blendcache_scene/x.bphys", "blendcache_scene/x.bphys", defaults, true},
        {"vfx fragment above the root", "/p/Saved/Cooked/a.pak", "a.pak", defaults, true},
        {"ml fragment above the root", "/home/u/.cache/huggingface/m.bin", "m.bin", defaults, true},
        {"ml fragment, preset off", "/home/u/.cache/huggingface/m.bin", "m.bin",
         with([](IgnoreConfiguration& c) { c.dataMlCaches = false; }), false},
        {"ml folder", "/d/torch_extensions/a.so", "torch_extensions/a.so", defaults, true},
        {"cad folder", "/c/CAMCache/a", "CAMCache/a", defaults, true},
        {"cad fragment", "/c/Autodesk/Fusion 360/CAMCache/a", "a", defaults, true},
        {"all off", "/home/u/Caches/a.txt", "Caches/a.txt", allOff(), false},
    };
    for (const IgnoreCase& c : cases) {
        IgnoreRules rules(c.configuration);
        EXPECT_EQ(rules.shouldIgnore(c.path, c.relativePath), c.ignored) << c.name;
    }
}

// With every preset off only the two lists decide. "*.tmp" matches the end of the path in any case
// and "*draft*" matches anywhere in it ("My Drafts"). A leading slash anchors to the start of the
// full path, so "/x/data/old/y" is kept. A bare word must equal a whole component, so "exactly" is
// kept.
TEST(IgnoreRules, ExtensionsAndPatterns) {
    IgnoreConfiguration c = allOff();
    // parseExtensions keeps the dot of ".png" as part of the entry, which is why that entry
    // matches no file.
    c.ignoredExtensions = IgnoreConfiguration::parseExtensions("JPG, .png");
    c.customPatterns = {"*.tmp", "/Data/Old*", "*draft*", "exact"};
    IgnoreRules rules(c);
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/x/a.jpg", true},          {"/x/a.JPEG", false},       {"/x/a.png", false},  // ".png" never matches
        {"/x/noext", false},         {"/x/a.TMP", true},         {"/data/old/x.txt", true},
        {"/DATA/OLDER/x.txt", true}, {"/x/data/old/y", false},   {"/x/My Drafts/y", true},
        {"/x/exact/y", true},        {"/x/exactly/y", false},
    };
    for (const auto& [path, ignored] : cases) {
        // Dropping three characters leaves, for the "/x/" rows, exactly the part below "/x/".
        const std::string rel = std::string(path).substr(3);
        EXPECT_EQ(rules.shouldIgnore(path, rel), ignored) << path;
    }
}

// The answers for a folder are kept while its files come: one rules object
// asked about files in walk order answers as a new one asked about each.
TEST(IgnoreRules, AnswersDoNotDependOnTheFilesAskedBefore) {
    IgnoreConfiguration c;
    c.customPatterns = {"*draft*", "/Data/Old*"};
    c.ignoredExtensions = {"bak"};
    // Walk order, with the same build folder reached under three different roots and two
    // huggingface files, one with and one without that folder in its relative part. It also holds
    // a "/usrx" lookalike of a system prefix and paths with no slash or with an empty relative
    // path.
    const std::vector<std::pair<const char*, const char*>> files = {
        {"/m/CaptureOne/a.cop", "CaptureOne/a.cop"},
        {"/m/CaptureOne/Thumbnails", "CaptureOne/Thumbnails"},  // the folder's rule needs this name
        {"/m/CaptureOne/b.cop", "CaptureOne/b.cop"},
        {"/m/Proxies/a.cop", "Proxies/a.cop"},
        {"/m/Proxies/CaptureOne", "Proxies/CaptureOne"},
        {"/m/Proxies/c.cop", "Proxies/c.cop"},
        {"/usr/x/a", "x/a"},
        {"/usr/x/b", "x/b"},
        {"/usrx/a", "a"},
        {"/home/u/.cache/huggingface/m.bin", "m.bin"},
        {"/home/u/.cache/huggingface/n.bin", "huggingface/n.bin"},
        {"/home/u/.cache/other/m.bin", "m.bin"},
        {"/home/u/p/build/a.o", "p/build/a.o"},
        {"/home/u/p/build/b.o", "build/b.o"},  // the same folder below another root
        {"/home/u/p/build/c.o", "c.o"},
        {"/home/u/p/notes.bak", "p/notes.bak"},
        {"/home/u/p/notes.txt", "p/notes.txt"},
        {"/home/u/p/draft one.txt", "p/draft one.txt"},
        {"/data/old/x", "x"},
        {"/data/older/y", "y"},
        {"/data/new/y", "y"},
        {"noslash", ""},
        {"/top", ""},
    };
    // Any state kept between calls that changes an answer shows up as a mismatch against a new
    // object made for that file alone.
    IgnoreRules shared(c);
    for (const auto& [path, relative] : files)
        EXPECT_EQ(shared.shouldIgnore(path, relative), IgnoreRules(c).shouldIgnore(path, relative)) << path;
}

// Components come lowercased and apart from the path. Some patterns therefore match through the
// list ("docs") and others through the path in any case ("/home/docs*").
TEST(IgnoreRules, MatchesPattern) {
    const std::vector<std::string_view> components = {"docs", "report.tmp"};
    const std::string path = "/Home/Docs/report.tmp";
    EXPECT_TRUE(matchesPattern("*.TMP", path, components));
    // Whitespace around a pattern is trimmed before matching.
    EXPECT_TRUE(matchesPattern("  docs \n", path, components));
    EXPECT_FALSE(matchesPattern("*", path, components));
    EXPECT_FALSE(matchesPattern("**", path, components));
    EXPECT_TRUE(matchesPattern("/*", path, components));
    EXPECT_TRUE(matchesPattern("*/docs/*", path, components));
    EXPECT_TRUE(matchesPattern("/home/docs*", path, components));
    EXPECT_TRUE(matchesPattern("*/report.tmp", path, components));
    EXPECT_FALSE(matchesPattern("rep*t.tmp", path, components));  // an inner asterisk is a plain character
    // A trailing asterisk without a leading slash matches the start of a component: "report.tmp"
    // begins with "rep", but the path does not.
    EXPECT_TRUE(matchesPattern("rep*", path, components));
}

TEST(IgnoreConfiguration, ParsesExtensions) {
    using Set = std::unordered_set<std::string>;
    // Commas, semicolons, line breaks, U+2028 and U+0085 all separate items. Items are trimmed and
    // lowercased, a leading dot stays (".Tmp" gives ".tmp"), empty items are dropped, and a
    // no-break space counts as whitespace.
    EXPECT_EQ(IgnoreConfiguration::parseExtensions("JPG, png;raw"), (Set{"jpg", "png", "raw"}));
    EXPECT_EQ(IgnoreConfiguration::parseExtensions(".Tmp\r\nlog\u2028bak\u0085 ,, ;"), (Set{".tmp", "log", "bak"}));
    EXPECT_EQ(IgnoreConfiguration::parseExtensions(" \u00a0 "), Set{});
}

// Text holding a line feed is split on line feeds alone, keeping "a;b" whole; other text is split
// on semicolons and commas. Items are trimmed, empty ones dropped and duplicates kept in order.
TEST(IgnoreConfiguration, ParsesPatterns) {
    using List = std::vector<std::string>;
    const std::vector<std::pair<const char*, List>> cases = {
        {"a;b", {"a", "b"}},
        {"a;b\nc", {"a;b", "c"}},
        {"a,b", {"a", "b"}},
        {"  x  \n\n y ,", {"x", "y"}},
        {"dup\ndup", {"dup", "dup"}},
        // A carriage return and line feed is one character that is not a line feed.
        {"a;b\r\nc", {"a", "b\r\nc"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(IgnoreConfiguration::parsePatterns(text), expected) << text;
}

TEST(IgnoreConfiguration, ReadsTheSettings) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    EXPECT_EQ(currentIgnoreConfiguration(store), IgnoreConfiguration{});  // a new installation

    store.setBool(SettingsKey::ignoreGamingCaches, false);
    store.setInt(SettingsKey::ignoreCommonCaches, 0);          // not a boolean: on
    store.setString(SettingsKey::ignoreBundleContents, "false");  // not a boolean: on
    store.setString(SettingsKey::ignoredExtensions, "JPG, png;raw");
    // Only gamingCaches differs from the defaults, because flags stored as an int or a string
    // leave their presets at the default.
    IgnoreConfiguration expected;
    expected.gamingCaches = false;
    expected.ignoredExtensions = {"jpg", "png", "raw"};
    // The pattern text is parsed as parsePatterns does, so its line feed wins over the semicolon.
    store.setString(SettingsKey::customIgnorePatterns, "a;b\nc");
    expected.customPatterns = {"a;b", "c"};
    EXPECT_EQ(currentIgnoreConfiguration(store), expected);
}

}  // namespace
}  // namespace dorvane
