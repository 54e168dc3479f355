/*
 * Exercises the path resolver: `normalize` builds lookup keys, `resolveTerm` maps one spoken term
 * to candidate paths against a `ResolverEnvironment`, `parsePathResolverInput` reads the tool
 * arguments, and `resolveCommonPaths` joins these into the JSON answer. Most tests use the fixed
 * environment from `annsMachine`, so they do not depend on the machine they run on. The tests of
 * `ResolverEnvironment::current` instead set real environment variables through
 * `ScopedEnvironment` and point HOME at a `TempFolder`. The file also checks `parseUserDirs`,
 * `standardPath` and the handling of NUL bytes in terms and user names.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ChildProcess.h"
#include "MCPError.h"
#include "PathResolver.h"
#include "TempFolder.h"

namespace dorvane::mcp {
namespace {

using nlohmann::json;
using Paths = std::vector<std::string>;
using testing_support::TempFolder;

// The desktop folder has a non-English name, so a match for "Desktop" must come from the
// environment field and not from the folder's literal name. Of the mounted volumes, "/srv/nfs"
// lies in no volume folder and "/media/ann/deep/nested" lies two levels down; the expectations
// below show that neither is listed as a volume.
ResolverEnvironment annsMachine() {
    ResolverEnvironment env;
    env.home = "/home/ann";
    env.desktop = "/home/ann/Schreibtisch";
    env.downloads = "/home/ann/Downloads";
    env.documents = "/home/ann/Documents";
    env.pictures = "/home/ann/Pictures";
    env.music = "/home/ann/Music";
    env.videos = "/home/ann/Videos";
    env.library = "/home/ann/.local/share";
    env.temporary = "/var/tmp/ann";
    env.volumeFolders = {"/media/ann", "/media", "/run/media/ann", "/mnt"};
    env.mountedVolumes = {"/media/ann/Backup Disk", "/srv/nfs", "/run/media/ann/Data", "/media/ann/deep/nested",
                          "/mnt/x"};
    // Only "bob" has a home, so "~bob/Music" resolves and "~nobody/Music" gives nothing.
    env.homeOfUser = [](const std::string& user) -> std::optional<std::string> {
        if (user == "bob") return "/home/bob";
        return std::nullopt;
    };
    return env;
}

// The four volume folders in order, followed by the mounted volumes that sit directly inside one
// of them, in mount order. "/srv/nfs" and "/media/ann/deep/nested" are left out.
const Paths kAllVolumes = {"/media/ann", "/media", "/run/media/ann", "/mnt",
                           "/media/ann/Backup Disk", "/run/media/ann/Data", "/mnt/x"};

// Takes `a` by value, so the caller's vector is unchanged and the joined copy is returned.
Paths plus(Paths a, const Paths& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keys are lower-cased and trimmed, and each run of separators or punctuation becomes one space.
// For example, "  Home__Folder  " loses its outer spaces and its "__" becomes a single space.
// Input made only of punctuation, such as "!!!", gives an empty key.
TEST(NormalizeTest, BuildsLookupKeys) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"My External-Drive!", "my external drive"},
        {"  Home__Folder  ", "home folder"},
        {"DOWNLOADS", "downloads"},
        {"\xC3\x89T\xC3\x89 Photos", "\xC3\xA9t\xC3\xA9 photos"},                  // ÉTÉ -> été
        {"Cafe\xCC\x81-Bar", "cafe\xCC\x81 bar"},                                   // combining acute kept
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                                    // İ -> i + dot above
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},                    // ΣΟΦ -> σοφ
        {"a\tb\xC2\xA0" "c\n", "a b c"},
        {"\xE6\x97\xA5\xE6\x9C\xAC drive", "\xE6\x97\xA5\xE6\x9C\xAC drive"},        // 日本 drive
        {"!!!", ""},
        {"", ""},
        {"\xFF", ""},
    };
    // Streams the input text, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(normalize(c.text), c.key) << c.text;
}

// Each rule that matches appends its own paths, so repeats are expected here. "my home" yields the
// home folder twice, while "Home-Folder" yields it once. Absolute terms are returned as given, and
// "~/" keeps its trailing slash. A relative term such as "Documents/Work" gives no path.
TEST(ResolveTermTest, FollowsTheRulesInOrder) {
    struct Case {
        const char* term;
        Paths expected;
        // Defaults to true; only the cases that give a third value turn volume matching off. With
        // it off, "Data" and "external drive" resolve to nothing.
        bool includeVolumes = true;
    };
    const Case cases[] = {
        {"Downloads", {"/home/ann/Downloads"}},
        {"downloads", {"/home/ann/Downloads"}},
        {"  Desktop \n", {"/home/ann/Schreibtisch"}},
        {"my photos", {"/home/ann/Pictures"}},
        {"pictures", {"/home/ann/Pictures"}},
        {"my home", {"/home/ann", "/home/ann"}},
        {"Home-Folder", {"/home/ann"}},
        {"movies", {"/home/ann/Videos"}},
        {"music", {"/home/ann/Music"}},
        {"documents", {"/home/ann/Documents"}},
        {"library", {"/home/ann/.local/share"}},
        {"Applications Folder", {"/usr/share/applications"}},
        {"system root", {"/"}},
        {"temp", {"/var/tmp/ann"}},
        {"tmp", {"/tmp"}},
        {"~/Documents", {"/home/ann/Documents"}},
        {"~/", {"/home/ann/"}},
        {"/media/ann/Backup Disk", {"/media/ann/Backup Disk"}},
        {"/anything at all", {"/anything at all"}},
        {"volumes", kAllVolumes},
        {"Drives", kAllVolumes},
        // Both volume rules match; "external" holds the letter of the volume "x".
        {"external_drives", plus(plus(kAllVolumes, kAllVolumes), {"/mnt/x"})},
        {"external drive", plus(plus(kAllVolumes, kAllVolumes), {"/mnt/x"})},
        {"my external volume", plus(kAllVolumes, {"/mnt/x"})},
        {"external drive", {}, false},
        {"Data", {"/run/media/ann/Data", "/run/media/ann/Data"}},
        {"data files", {"/run/media/ann/Data"}},
        {"backupdisk", {"/media/ann/Backup Disk"}},
        {"backup", {"/media/ann/Backup Disk"}},
        {"Data", {}, false},
        {"nested", {}},
        {"nfs", {}},
        {"~bob/Music", {"/home/bob/Music"}},
        {"~nobody/Music", {}},
        {"Documents/Work", {}},
        {"???", {}},
        {"", {}},
    };
    // Built once for all cases. "tmp" expects "/tmp", while "temp" follows `env.temporary`.
    const ResolverEnvironment env = annsMachine();
    for (const auto& c : cases)
        EXPECT_EQ(resolveTerm(c.term, env, c.includeVolumes), c.expected)
            << c.term << (c.includeVolumes ? "" : " (no volumes)");
}

// Purely lexical. Repeated slashes and "." are dropped and ".." removes the previous part. For
// example, "/a/../.." stops at "/" instead of climbing above the root. A trailing slash is dropped
// from every path except "/" itself.
TEST(ResolveTermTest, StandardPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c/", "/a/b/c"}, {"/a/../..", "/"}, {"/", "/"}, {"/tmp/", "/tmp"}, {"/a/b/../c", "/a/c"},
    };
    for (const auto& [path, standard] : cases) EXPECT_EQ(standardPath(path), standard) << path;
}

// Terms are trimmed and blank terms dropped, but duplicates are kept. A single non-string element
// rejects the whole array. A flag that is not a real boolean, such as "false" or 0, leaves the
// default true in place.
TEST(ResolverInputTest, ParsesTermsAndFlags) {
    struct Case {
        const char* arguments;
        std::optional<PathResolverInput> expected;  // none: the error below
        const char* error = "";
    };
    // `EXPECT_STREQ` compares whole strings, so these texts must match the thrown messages
    // exactly.
    const char* notArray = "'terms' must be a non-empty array of strings";
    const char* allBlank = "'terms' must contain at least one non-empty string";
    const Case cases[] = {
        {R"({})", std::nullopt, notArray},
        {R"({"terms":[]})", std::nullopt, notArray},
        {R"({"terms":"Downloads"})", std::nullopt, notArray},
        {R"({"terms":["a",2]})", std::nullopt, notArray},
        {R"({"terms":[""," ","\n\t"]})", std::nullopt, allBlank},
        {R"({"terms":[" Downloads\n","","x","x"]})", PathResolverInput{{"Downloads", "x", "x"}, true, true}},
        {R"({"terms":["a"],"existing_only":false,"include_volumes":false})", PathResolverInput{{"a"}, false, false}},
        {R"({"terms":["a"],"existing_only":"false","include_volumes":0})", PathResolverInput{{"a"}, true, true}},
    };
    for (const auto& c : cases) {
        try {
            // If a case expecting an error parses without throwing, the comparison against nullopt
            // fails that case.
            const auto input = parsePathResolverInput(json::parse(c.arguments));
            EXPECT_EQ(std::optional(input), c.expected) << c.arguments;
        } catch (const MCPError& error) {
            EXPECT_FALSE(c.expected) << c.arguments;
            EXPECT_STREQ(error.what(), c.error) << c.arguments;
        }
    }
}

// Only lines of the form XDG_<name>_DIR="value" count, with the value either absolute or starting
// with "$HOME" followed by "/" or the end of the string. The unquoted VIDEOS, the relative
// PICTURES, the nameless XDG_DIR, OTHER_DIR and "$HOMEWORK" are therefore dropped. Surrounding
// blanks are allowed, and escaped quotes are unescaped.
TEST(UserDirsTest, ReadsOnlyWellFormedEntries) {
    const char* text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME\"\n"
        "XDG_MUSIC_DIR=\"/data/music\"\n"
        "XDG_VIDEOS_DIR=relative\n"
        "XDG_PICTURES_DIR=\"foo/bar\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/My \\\"Templates\\\"\"\n"
        "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"  \n"
        "XDG_DIR=\"/x\"\n"
        "OTHER_DIR=\"$HOME/x\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOMEWORK\"\n";
    const std::map<std::string, std::string> expected = {
        {"DESKTOP", "/home/ann/Schreibtisch"}, {"DOWNLOAD", "/home/ann"},       {"MUSIC", "/data/music"},
        {"TEMPLATES", "/home/ann/My \"Templates\""}, {"DOCUMENTS", "/home/ann/Docs"},
    };
    EXPECT_EQ(parseUserDirs(text, "/home/ann"), expected);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Every call saves the value in place before changing it, so setting the same name twice saves
    // it twice.
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        // Passes overwrite flag 1; a nullopt value removes the variable instead of setting it to
        // an empty string.
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Restores in reverse order, so for a name set twice the value saved first is written last and
    // the original wins.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }

private:
    // Pairs a variable name with its value from before the first change, or nullopt if it was
    // unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ResolverEnvironmentTest, ReadsHomeXdgFoldersAndTemp) {
    TempFolder home;
    home.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Ablage\"\nXDG_VIDEOS_DIR=\"/films\"\n");
    ScopedEnvironment scoped;
    scoped.set("HOME", home.path());
    scoped.set("XDG_CONFIG_HOME", home / "config");
    // A relative XDG_DATA_HOME is ignored, so `library` falls back to home / ".local/share".
    scoped.set("XDG_DATA_HOME", "relative/is/ignored");
    scoped.set("TMPDIR", std::nullopt);
    // Reads the environment at the moment of the call, which is why the later calls see the new
    // TMPDIR and XDG_CONFIG_HOME values.
    const auto env = ResolverEnvironment::current();
    EXPECT_EQ(env.home, home.path());
    EXPECT_EQ(env.downloads, home / "Ablage");
    EXPECT_EQ(env.videos, "/films");
    // The user-dirs file names only DOWNLOAD and VIDEOS, so the desktop and the pictures folder
    // keep their defaults under home.
    EXPECT_EQ(env.desktop, home / "Desktop");
    EXPECT_EQ(env.pictures, home / "Pictures");
    EXPECT_EQ(env.library, home / ".local/share");
    // With TMPDIR unset, the temporary folder is "/tmp".
    EXPECT_EQ(env.temporary, "/tmp");
    ASSERT_GE(env.volumeFolders.size(), 2u);
    EXPECT_NE(std::find(env.volumeFolders.begin(), env.volumeFolders.end(), "/media"), env.volumeFolders.end());
    EXPECT_EQ(env.volumeFolders.back(), "/mnt");
    for (const auto& volume : env.mountedVolumes) EXPECT_NE(volume, "/");

    scoped.set("TMPDIR", home / "tmp");
    scoped.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(ResolverEnvironment::current().temporary, home / "tmp");
    EXPECT_EQ(ResolverEnvironment::current().downloads, home / "Downloads");  // no ~/.config/user-dirs.dirs
}

TEST(ResolverEnvironmentTest, AUserDirsFileThatIsNoRegularFileReadsAsAbsent) {
    // A FIFO without a writer and a link to an endless device: both answered
    // at once with the default folders (in a child, so a hang fails the test).
    for (const char* kind : {"fifo", "zero"}) {
        TempFolder home;
        std::filesystem::create_directories(home / "config");
        const std::string userDirs = home / "config/user-dirs.dirs";
        // Converts to std::string because comparing two `const char*` values would compare
        // pointers, not text.
        if (kind == std::string("fifo"))
            ASSERT_EQ(::mkfifo(userDirs.c_str(), 0600), 0);
        else
            ASSERT_EQ(::symlink("/dev/zero", userDirs.c_str()), 0);
        const std::string downloads = testing::inChildProcess(
            [&] {
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer maps terabytes of shadow: no address-space cap fits it
                const struct rlimit memory{1u << 30, 1u << 30};  // /dev/zero must not take the machine
                ::setrlimit(RLIMIT_AS, &memory);
#endif
                ::setenv("HOME", home.path().c_str(), 1);
                ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
                // Runs in the child; only the resulting string comes back to the parent.
                return ResolverEnvironment::current().downloads;
            },
            10);
        // Whichever kind the file is, the default Downloads folder must result.
        EXPECT_EQ(downloads, home / "Downloads") << kind;
    }
}

// Uses a real temporary home in place of the fixed one, and clears the mounted volumes so no
// volume rule adds candidates.
TEST(ResolveCommonPathsTest, ReportsExistenceKindsAndUnresolvedTerms) {
    TempFolder home;
    std::filesystem::create_directories(home / "Downloads");
    home.write("Pictures", "a file where a folder was expected");
    ResolverEnvironment env = annsMachine();
    env.home = home.path();
    // Set with a trailing slash; the reported path has none, so candidates are standardised before
    // they are reported.
    env.downloads = home / "Downloads/";
    env.pictures = home / "Pictures";
    env.documents = home / "Documents";
    env.mountedVolumes.clear();

    // "Pictures" is a file: with `existingOnly` set it is still reported, with kind "file".
    // "Documents" does not exist and "nowhere/x" is relative, so both end unresolved. The repeated
    // "Downloads" gives a second entry.
    PathResolverInput input{{"Downloads", "my home", "Documents", "photos", "Downloads", "nowhere/x"}, true, true};
    const json existing = resolveCommonPaths(input, env);
    // `exists` is false only for kind "missing".
    auto entry = [](const std::string& term, const std::string& path, const char* kind) {
        return json{{"term", term}, {"path", path}, {"exists", std::string(kind) != "missing"}, {"kind", kind}};
    };
    const json expected = {
        {"resolved_count", 4},
        {"resolved", json::array({entry("Downloads", home / "Downloads", "directory"),
                                  entry("my home", home.path(), "directory"),
                                  entry("photos", home / "Pictures", "file"),
                                  entry("Downloads", home / "Downloads", "directory")})},
        {"unresolved_terms", json::array({"Documents", "nowhere/x"})},
    };
    EXPECT_EQ(existing, expected);

    // With `existingOnly` off, missing paths are reported too, "/no/such/../place/" comes out as
    // "/no/place", and no term is unresolved.
    input.existingOnly = false;
    input.terms = {"Documents", "/no/such/../place/"};
    const json all = resolveCommonPaths(input, env);
    EXPECT_EQ(all["resolved"], json::array({entry("Documents", home / "Documents", "missing"),
                                            entry("/no/such/../place/", "/no/place", "missing")}));
    EXPECT_EQ(all["unresolved_terms"], json::array());
}

TEST(ResolveCommonPathsTest, APathWithANulByteDoesNotExist) {
    TempFolder home;
    // Built with an explicit length so the NUL stays inside the string. Although the part before
    // the NUL is an existing folder, the term must count as unresolved.
    const std::string term = home.path() + std::string("\0/x", 3);
    const json result = resolveCommonPaths(PathResolverInput{{term}, true, true}, annsMachine());
    EXPECT_EQ(result["resolved_count"], 0);
    EXPECT_EQ(result["unresolved_terms"], json::array({term}));
}

TEST(ResolverEnvironmentTest, AUserNameWithANulByteNamesNoUser) {
    const ResolverEnvironment env = ResolverEnvironment::current();
    ASSERT_TRUE(env.homeOfUser);
    // Skips when root has no entry, since the check needs a user that does exist without the NUL.
    if (!env.homeOfUser("root")) GTEST_SKIP() << "no password entry for root";
    EXPECT_EQ(env.homeOfUser(std::string("root\0x", 6)), std::nullopt);
}

TEST(ResolveCommonPathsTest, SortsAndDropsRepeatedCandidates) {
    ResolverEnvironment env = annsMachine();
    // With `existingOnly` off, the 15 candidates of "external drive" (`kAllVolumes` twice plus
    // "/mnt/x") reduce to 7 distinct paths in byte order. For example, "/mnt" sorts before
    // "/mnt/x", which sorts before "/run/media/ann".
    PathResolverInput input{{"external drive"}, false, true};
    const json result = resolveCommonPaths(input, env);
    Paths paths;
    for (const auto& entry : result["resolved"]) paths.push_back(entry["path"]);
    EXPECT_EQ(paths, (Paths{"/media", "/media/ann", "/media/ann/Backup Disk", "/mnt", "/mnt/x", "/run/media/ann",
                            "/run/media/ann/Data"}));
    EXPECT_EQ(result["resolved_count"], 7);
}

}  // namespace
}  // namespace dorvane::mcp
