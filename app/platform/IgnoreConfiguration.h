#pragma once
// The ignore rules: the program's vocabulary of caches, temporary data, build
// output and the insides of applications and media libraries, kept out of a
// duplicate scan. Eight presets the user switches on and off (all on by
// default), ignored extensions and free-form patterns.
//
// Name tests (the preset folder lists, bundle suffixes, patterns without a
// slash) look only at the components below the scanned root, the file's own
// name included, so a root that itself lies inside a folder named "tmp" or
// "build" is still scanned. Path tests (system folder prefixes, the presets'
// path fragments, patterns with a slash) see the whole absolute path.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dorvane {

class SettingsStore;

// A plain value read once per enumeration.
struct IgnoreConfiguration {
    bool systemLibraries = true;
    bool bundleContents = true;
    bool commonCaches = true;
    bool creativeAppCaches = true;
    bool gamingCaches = true;
    bool vfxCaches = true;
    bool dataMlCaches = true;
    bool engineeringCadCaches = true;
    // Trimmed, lower-cased, never empty; a leading dot is kept (and then
    // never matches, since extensions carry no dot).
    std::unordered_set<std::string> ignoredExtensions;
    // Trimmed, never empty, in the user's order, duplicates kept.
    std::vector<std::string> customPatterns;

    // The extensions text as the settings window writes it: split at every
    // comma, space, semicolon and line break.
    static std::unordered_set<std::string> parseExtensions(std::string_view text);
    // The patterns text: split at every line feed and comma, and at semicolons
    // only when the text holds no line feed. A carriage return followed by a
    // line feed is one character that is not a line feed: it does not split.
    static std::vector<std::string> parsePatterns(std::string_view text);

    friend bool operator==(const IgnoreConfiguration&, const IgnoreConfiguration&) = default;
};

// The configuration stored under the ignore settings keys, read at the moment
// of the call. A preset key with no value, or with a value that is not a
// boolean, reads as on; a missing text as empty. Never fails.
IgnoreConfiguration currentIgnoreConfiguration(const SettingsStore& store);
// The same over the application's standard store.
IgnoreConfiguration currentIgnoreConfiguration();

// Whether one custom pattern matches a file. `path` is the absolute path in
// its own letter case; `components` are the lower-cased components the name
// tests look at. Leading and trailing asterisks are the only wildcards.
bool matchesPattern(std::string_view pattern, std::string_view path, const std::vector<std::string_view>& components);

// A configuration prepared for many files: the name lists of the switched-on
// presets merged into one set, patterns lower-cased and trimmed. Not safe to
// share between threads (it reuses scratch buffers).
class IgnoreRules {
public:
    explicit IgnoreRules(IgnoreConfiguration configuration);

    // True when any rule applies. `path` is the file's absolute path;
    // `relativePath` its path below the scanned root (no slash at either end).
    bool shouldIgnore(std::string_view path, std::string_view relativePath);

    const IgnoreConfiguration& configuration() const { return configuration_; }

private:
    // What the name tests found in some components: a component that alone
    // makes a file ignored, and the two halves of the Capture One rule.
    struct ComponentFindings {
        bool ignored = false;
        bool captureOne = false;
        bool captureOneCache = false;
    };
    void addFindings(std::string_view component, ComponentFindings& findings) const;
    // The tests of the whole path; `folder` is the path up to its last slash.
    bool pathTestsHold(std::string_view folder);
    bool nameTestsHold(std::string_view fileName);

    IgnoreConfiguration configuration_;
    std::vector<std::string> patterns_;  // lower-cased and trimmed
    bool patternsNeedLowerPath_ = false;
    std::unordered_set<std::string_view> folderNames_;
    std::vector<std::string_view> fragments_;
    // Scratch: the lower-cased relative path and its components.
    std::string lowerRelative_;
    std::string lowerPath_;
    std::vector<std::string_view> components_;
    // Every path prefix and fragment ends with a slash, so the path tests
    // depend on the folder alone, and the name tests of every component
    // but the last on the relative folder alone: both are kept for the
    // folder tested last (files of one folder come one after another).
    std::string lastFolder_;
    bool lastFolderValid_ = false;
    bool lastFolderHolds_ = false;
    std::string lastRelativeFolder_;
    bool lastRelativeFolderValid_ = false;
    ComponentFindings lastRelativeFolderFindings_;
};

}  // namespace dorvane
