/*
 * Reads the ignore settings into an IgnoreConfiguration and decides, file by file, whether a scan
 * skips a path. currentIgnoreConfiguration reads eight preset switches and two texts from a
 * SettingsStore and parses the texts into extensions and patterns. IgnoreRules merges the name
 * lists of the switched-on presets into one set and their path fragments into one list, and
 * lower-cases the patterns once. shouldIgnore then splits each relative path into lower-cased
 * components and runs path tests on the folder and name tests on the components. The results for
 * the last folder are cached, so passing the files of one folder one after another avoids
 * repeating those tests.
 */
#include "IgnoreConfiguration.h"

#include <algorithm>
#include <array>

#include "AppSettings.h"
#include "FileRecord.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

namespace {

// Letter case: the lists are ASCII, and only ASCII letters are folded in
// paths and patterns; other bytes compare as they are.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void lowerInPlace(std::string& text) {
    for (char& c : text) c = asciiLower(c);
}

std::string lowered(std::string_view text) {
    std::string out(text);
    lowerInPlace(out);
    return out;
}

// One code point of UTF-8 text at `i`, with its length in bytes. A byte that
// does not start a valid sequence stands for itself (as U+FFFD), length 1.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i) {
    // The caller must pass i < text.size(). Worked example: the bytes C3 A9 give length 2 and mask
    // 0x3F >> 1 = 0x1F, so cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9. A stray
    // continuation byte (0x80 to 0xBF) as the first byte gives length 0 and yields U+FFFD.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return {0xFFFD, 1};
    char32_t cp = b0 & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // A truncated or broken sequence consumes only its first byte, so the walk starts again at
        // the next byte and never skips valid text.
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

// Covers LF, VT, FF and CR (0x0A to 0x0D), NEL, and the line and paragraph separators; tab is
// white space but not a line break.
bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// White space and line breaks: the control characters 9 to 13, U+0085 and the
// Unicode space separators.
bool isWhiteSpace(char32_t c) {
    return c == 0x09 || isLineBreak(c) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    // The start moves one whole code point at a time, so multi-byte spaces such as U+3000 are
    // stripped as a unit.
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [cp, length] = codePointAt(text, begin);
        if (!isWhiteSpace(cp)) break;
        begin += length;
    }
    // Walk forward to find the end of the last character that is not white space.
    std::size_t end = begin;
    // The decoder cannot walk backwards, so the end is found going forward. For "  a b" followed
    // by U+3000, begin is 2 and end is 5, giving "a b". Text that is all white space leaves end
    // equal to begin and gives an empty view.
    for (std::size_t i = begin; i < text.size();) {
        const auto [cp, length] = codePointAt(text, i);
        i += length;
        if (!isWhiteSpace(cp)) end = i;
    }
    return text.substr(begin, end - begin);
}

// Splits at every code point for which `isSeparator(text, i, cp)` holds;
// empty pieces are dropped, the rest trimmed, and empty results dropped.
template <class IsSeparator>
std::vector<std::string> splitTrimmed(std::string_view text, IsSeparator isSeparator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each piece is trimmed before the emptiness check, so a run of separators or a piece of
    // spaces alone adds nothing. For example, "a,, ,b" split at commas gives "a" and "b".
    const auto take = [&](std::size_t end) {
        const std::string_view piece = trimmed(text.substr(start, end - start));
        if (!piece.empty()) pieces.emplace_back(piece);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, length] = codePointAt(text, i);
        if (isSeparator(i, cp)) {
            take(i);
            // Skips the separator's full byte length, so a multi-byte separator never leaks into
            // the next piece.
            start = i + length;
        }
        i += length;
    }
    // Takes the piece after the last separator, or the whole text when none was found.
    take(text.size());
    return pieces;
}

// substr clamps to the text, so a text shorter than the prefix compares unequal instead of
// failing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
// Containing the empty text is false.
bool contains(std::string_view text, std::string_view part) {
    // Because the empty part never matches, the pattern "**" (empty middle) matches nothing.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

// "/System/", "/Library/" and "/private/System/", and the Linux system folders.
constexpr std::array<std::string_view, 13> kSystemPrefixes{
    "/System/", "/Library/", "/private/System/", "/usr/",  "/lib/",     "/lib32/", "/lib64/",
    "/bin/",    "/sbin/",    "/etc/",            "/boot/", "/var/lib/", "/snap/"};

constexpr std::array<std::string_view, 4> kBundleSuffixes{".app", ".framework", ".bundle", ".photoslibrary"};

constexpr std::array<std::string_view, 26> kCommonCacheFolders{
    "cache", "caches",      "tmp",       "temp",   "logs",   "node_modules", ".next",         ".turbo",  ".vercel",
    ".pnpm-store", ".yarn", "dist",      "build",  "target", "out",          ".build",        "deriveddata",
    ".swiftpm", "venv",     ".venv",     "__pycache__", ".pytest_cache", ".gradle", ".m2",   ".cache",  ".tmp"};

constexpr std::array<std::string_view, 18> kCreativeCacheFolders{
    "haskell_cache",  ".thumbnails",  "adobe bridge cache", "bridgecache",    "bridge cache",      "render files",
    "analysis files", "transcoded media", "proxy media",    "optimized media", "cacheclip",        "proxymedia",
    "optimizedmedia", "media cache",  "media cache files",  "video previews", "audio previews",    "peak files"};

constexpr std::array<std::string_view, 6> kCreativeExtensions{"cfa", "pek", "asd", "reapeaks", "gpk", "wfm"};

constexpr std::array<std::string_view, 10> kGamingCacheFolders{
    "shadercache", "shader cache", "dxcache",    "d3dscache", "glcache",
    "nvidiacache", "amd_dxcache",  "gpucache",   "webcache",  "depotcache"};

constexpr std::array<std::string_view, 10> kVfxCacheFolders{
    "blendcache",       "houdini_temp", ".houdini_temp", "vexcache", "deriveddatacache",
    "swarmcache",       "unityshadercache", "gicache",   "gi cache", "bifrost"};

constexpr std::array<std::string_view, 8> kVfxFragments{
    "/library/shadercache/", "/library/bee/",  "/library/artifacts/", "/deriveddatacache/",
    "/saved/shaders/",       "/saved/cooked/", "/maya/swatches/",     "/maya/projects/default/cache/"};

constexpr std::array<std::string_view, 3> kDataMlCacheFolders{"conda-bld", "torch_extensions", "jax_cache"};

constexpr std::array<std::string_view, 17> kDataMlFragments{
    "/.cache/pip/",      "/library/caches/pip/", "/pip/cache/",        "/miniconda3/pkgs/",
    "/anaconda3/pkgs/",  "/.conda/pkgs/",        "/conda/pkgs/",       "/conda-bld/",
    "/.cache/huggingface/", "/huggingface/hub/", "/huggingface/datasets/", "/.cache/torch/",
    "/.cache/kaggle/",   "/.cache/tensorflow_datasets/", "/.cache/comfyui/", "/.nv/computecache/",
    "/.triton/cache/"};

constexpr std::array<std::string_view, 8> kEngineeringCacheFolders{
    "camcache", "simulationcache", "toolpathcache", "ansys_temp", "ansyscache", "catiatemp", "swxcache", "autodesktemp"};

constexpr std::array<std::string_view, 3> kEngineeringFragments{
    "/autodesk/fusion 360/camcache/", "/library/application support/ansys/",
    "/library/application support/dassaultsystemes/"};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The wildcard rule of patterns: asterisks at either end only.
bool matchesWildcard(std::string_view pattern, std::string_view text, bool exactWithoutWildcard) {
    // Asterisks inside the pattern are plain characters. Examples: "*.tmp" needs the text to end
    // in ".tmp", "build*" needs it to start with "build", and "*cache*" needs "cache" anywhere.
    const bool leading = startsWith(pattern, "*");
    const bool trailing = endsWith(pattern, "*");
    if (leading && trailing) {
        // A lone "*" is both leading and trailing but has no middle, so it matches nothing.
        if (pattern.size() < 2) return false;
        return contains(text, pattern.substr(1, pattern.size() - 2));
    }
    if (leading) return endsWith(text, pattern.substr(1));
    if (trailing) return startsWith(text, pattern.substr(0, pattern.size() - 1));
    // Without an asterisk, a component must equal the pattern, while a path only has to contain
    // it.
    return exactWithoutWildcard ? text == pattern : contains(text, pattern);
}

// `pattern` already lower-cased and trimmed; `lowerPath` the lower-cased path.
bool matchesPrepared(std::string_view pattern, std::string_view lowerPath,
                     const std::vector<std::string_view>& components) {
    // A pattern with a slash is tested as a substring of the whole lower-cased absolute path. For
    // example, "foo/bar" matches "/x/foo/bar/y". A pattern without a slash is tested against each
    // component for an exact or wildcard match.
    if (pattern.find('/') != std::string_view::npos) return matchesWildcard(pattern, lowerPath, false);
    return std::any_of(components.begin(), components.end(),
                       [&](std::string_view c) { return matchesWildcard(pattern, c, true); });
}

}  // namespace

std::unordered_set<std::string> IgnoreConfiguration::parseExtensions(std::string_view text) {
    std::unordered_set<std::string> extensions;
    // Other white space, such as a tab inside a piece, does not split; it is only trimmed from the
    // ends. For example, "JPG, .png;tmp" gives "jpg", ".png" and "tmp".
    for (std::string& piece : splitTrimmed(text, [](std::size_t, char32_t c) {
             return c == ',' || c == ' ' || c == ';' || isLineBreak(c);
         })) {
        lowerInPlace(piece);
        // The set drops duplicates that differ only in letter case once they are lowered.
        extensions.insert(std::move(piece));
    }
    return extensions;
}

std::vector<std::string> IgnoreConfiguration::parsePatterns(std::string_view text) {
    // A line feed right after a carriage return belongs to that one character.
    const auto isLineFeed = [text](std::size_t i, char32_t c) { return c == '\n' && (i == 0 || text[i - 1] != '\r'); };
    bool hasLineFeed = false;
    // Scans bytes rather than code points. A line-feed byte never occurs inside a multi-byte UTF-8
    // sequence, so the result is the same. A text whose only line ends are CR LF counts as having
    // no line feed, so its semicolons still split.
    for (std::size_t i = 0; i < text.size(); ++i) hasLineFeed = hasLineFeed || isLineFeed(i, text[i]);
    return splitTrimmed(text, [&](std::size_t i, char32_t c) {
        // For example, "a;b\nc" gives "a;b" and "c", while "a;b" alone gives "a" and "b". "a\r\nb"
        // stays one pattern, because neither the carriage return nor that line feed splits.
        return isLineFeed(i, c) || c == ',' || (c == ';' && !hasLineFeed);
    });
}

IgnoreConfiguration currentIgnoreConfiguration(const SettingsStore& store) {
    const auto preset = [&store](const char* key) {
        const QVariant stored = store.value(QLatin1String(key));
        // Only a stored value of boolean type is used; an absent value or one of any other type
        // keeps the preset on.
        return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
    };
    const auto text = [&store](const char* key) { return AppSettings::stringSetting(store, key).toStdString(); };
    IgnoreConfiguration c;
    c.systemLibraries = preset(SettingsKey::ignoreSystemLibraries);
    c.bundleContents = preset(SettingsKey::ignoreBundleContents);
    c.commonCaches = preset(SettingsKey::ignoreCommonCaches);
    c.creativeAppCaches = preset(SettingsKey::ignoreCreativeAppCaches);
    c.gamingCaches = preset(SettingsKey::ignoreGamingCaches);
    c.vfxCaches = preset(SettingsKey::ignore3dVfxCaches);
    c.dataMlCaches = preset(SettingsKey::ignoreDataMlCaches);
    c.engineeringCadCaches = preset(SettingsKey::ignoreEngineeringCadCaches);
    c.ignoredExtensions = IgnoreConfiguration::parseExtensions(text(SettingsKey::ignoredExtensions));
    c.customPatterns = IgnoreConfiguration::parsePatterns(text(SettingsKey::customIgnorePatterns));
    return c;
}

IgnoreConfiguration currentIgnoreConfiguration() { return currentIgnoreConfiguration(SettingsStore::standard()); }

// Lowers and trims the pattern on every call. The caller must pass components that are already
// lower-cased, because they are compared as given.
bool matchesPattern(std::string_view pattern, std::string_view path, const std::vector<std::string_view>& components) {
    return matchesPrepared(lowered(trimmed(pattern)), lowered(path), components);
}

// The argument is moved into configuration_ first, and everything after reads configuration_,
// never the moved-from parameter.
IgnoreRules::IgnoreRules(IgnoreConfiguration configuration) : configuration_(std::move(configuration)) {
    const IgnoreConfiguration& c = configuration_;
    // The set and the list hold views into the constexpr arrays above, which live for the whole
    // program. A name that appears in two presets is stored once.
    const auto addFolders = [this](const auto& list) { folderNames_.insert(list.begin(), list.end()); };
    const auto addFragments = [this](const auto& list) { fragments_.insert(fragments_.end(), list.begin(), list.end()); };
    if (c.commonCaches) addFolders(kCommonCacheFolders);
    if (c.creativeAppCaches) addFolders(kCreativeCacheFolders);
    if (c.gamingCaches) addFolders(kGamingCacheFolders);
    if (c.vfxCaches) {
        addFolders(kVfxCacheFolders);
        addFragments(kVfxFragments);
    }
    if (c.dataMlCaches) {
        addFolders(kDataMlCacheFolders);
        addFragments(kDataMlFragments);
    }
    if (c.engineeringCadCaches) {
        addFolders(kEngineeringCacheFolders);
        addFragments(kEngineeringFragments);
    }
    // The system-library, bundle and Capture One rules are not merged here; they are checked at
    // test time from configuration_.
    for (const std::string& pattern : c.customPatterns) {
        std::string p = lowered(trimmed(pattern));
        // The full path is lower-cased per file only when at least one pattern has a slash, since
        // patterns without one never read lowerPath_.
        patternsNeedLowerPath_ = patternsNeedLowerPath_ || p.find('/') != std::string::npos;
        patterns_.push_back(std::move(p));
    }
}

bool IgnoreRules::shouldIgnore(std::string_view path, std::string_view relativePath) {
    // Without a relative path, only the file name after the last slash is tested by name, so no
    // folder component counts.
    if (relativePath.empty()) {
        const auto slash = path.rfind('/');
        relativePath = slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
    // components_ are views into lowerRelative_, so this buffer must not change again until the
    // tests below have finished.
    lowerRelative_.assign(relativePath);
    lowerInPlace(lowerRelative_);
    components_.clear();
    std::string_view rest = lowerRelative_;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        // Empty pieces from doubled slashes are skipped, so "a//b" gives "a" and "b".
        if (!component.empty()) components_.push_back(component);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // A path with no components is never ignored, and the path tests are not even run for it.
    if (components_.empty()) return false;
    if (patternsNeedLowerPath_) {
        lowerPath_.assign(path);
        lowerInPlace(lowerPath_);
    }
    // rfind returns npos without a slash, and npos + 1 wraps to 0, giving an empty folder. For
    // "/usr/lib/x.so" the folder is "/usr/lib/".
    const std::string_view folder = path.substr(0, path.rfind('/') + 1);  // empty without a slash
    if (!lastFolderValid_ || folder != lastFolder_) {
        lastFolderHolds_ = pathTestsHold(folder);
        lastFolder_.assign(folder);
        lastFolderValid_ = true;
    }
    // When the path tests hold, the name tests are skipped, and the relative-folder cache is left
    // as it was.
    return lastFolderHolds_ || nameTestsHold(components_.back());
}

bool IgnoreRules::pathTestsHold(std::string_view folder) {
    const IgnoreConfiguration& c = configuration_;
    // The system prefixes are compared in the path's own letter case. Because each prefix ends in
    // a slash, "/usrlocal/" does not match "/usr/".
    if (c.systemLibraries &&
        std::any_of(kSystemPrefixes.begin(), kSystemPrefixes.end(), [&](auto p) { return startsWith(folder, p); }))
        return true;
    if (fragments_.empty()) return false;
    std::string lowerFolder(folder);
    lowerInPlace(lowerFolder);
    // The fragments are lower-case, so they are compared against a lowered copy. For example,
    // "/Users/a/.cache/pip/wheels/" contains "/.cache/pip/".
    return std::any_of(fragments_.begin(), fragments_.end(), [&](auto f) { return contains(lowerFolder, f); });
}

// Only ever sets flags, so findings can gather across several components. The file name is tested
// too, so a file named "tmp" is ignored like a folder of that name.
void IgnoreRules::addFindings(std::string_view component, ComponentFindings& findings) const {
    const IgnoreConfiguration& c = configuration_;
    if (c.bundleContents &&
        std::any_of(kBundleSuffixes.begin(), kBundleSuffixes.end(), [&](auto s) { return endsWith(component, s); }))
        findings.ignored = true;
    if (folderNames_.count(component)) findings.ignored = true;
    if (c.creativeAppCaches) {
        // Matches Lightroom-style data folders, for example "catalog previews.lrdata".
        if (endsWith(component, ".lrdata") && (contains(component, "preview") || contains(component, "helper")))
            findings.ignored = true;
        // The Capture One rule needs a "captureone" component and a "proxies", "thumbnails" or
        // "cache32" component anywhere in the relative path, in either order. For example,
        // "shoot/captureone/cache/proxies/x.cop" sets both.
        findings.captureOne = findings.captureOne || component == "captureone";
        findings.captureOneCache = findings.captureOneCache || component == "proxies" || component == "thumbnails" ||
                                   component == "cache32";
    }
    if (c.vfxCaches && startsWith(component, "blendcache_")) findings.ignored = true;
}

bool IgnoreRules::nameTestsHold(std::string_view fileName) {
    const IgnoreConfiguration& c = configuration_;
    // The components before the file's own name make up its relative folder.
    const std::string_view relativeFolder(lowerRelative_.data(),
                                          static_cast<std::size_t>(fileName.data() - lowerRelative_.data()));
    if (!lastRelativeFolderValid_ || relativeFolder != lastRelativeFolder_) {
        lastRelativeFolderFindings_ = {};
        // Every component except the last, so the cached findings belong to the folder alone.
        for (std::size_t k = 0; k + 1 < components_.size(); ++k)
            addFindings(components_[k], lastRelativeFolderFindings_);
        lastRelativeFolder_.assign(relativeFolder);
        lastRelativeFolderValid_ = true;
    }
    // A copy, so adding the file name's findings never pollutes the cache used by the next file in
    // the folder.
    ComponentFindings findings = lastRelativeFolderFindings_;
    addFindings(fileName, findings);
    if (findings.ignored || (findings.captureOne && findings.captureOneCache)) return true;

    // Looked up in the lower-cased name.
    const std::optional<std::string> extension = fileTypeHintForName(fileName);
    if (c.creativeAppCaches) {
        if (startsWith(fileName, "photoshop temp")) return true;
        if (extension && isOneOf(*extension, kCreativeExtensions)) return true;
    }
    // Patterns are tried in the user's order, and the first match ends the search.
    for (const std::string& pattern : patterns_)
        if (matchesPrepared(pattern, lowerPath_, components_)) return true;
    return extension && c.ignoredExtensions.count(*extension) > 0;
}

}  // namespace dorvane
