/*
 * Turns location words into candidate absolute paths for the resolve_common_paths tool.
 * parsePathResolverInput checks and trims the terms and reads two optional flags.
 * resolveCommonPaths then hands each term to resolveTerm, which looks in one ResolverEnvironment:
 * the home folder, the XDG folders from user-dirs.dirs, the volume folders, the mount points and a
 * password-database lookup for "~name". resolveTerm tries, in order, absolute and "~/" terms, the
 * table of folder words, volume words and volume names, and last a tilde expansion. The caller
 * puts each candidate in standard form, drops repeats and stats what is left.
 */
#include "PathResolver.h"

#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "FileURL.h"
#include "MCPError.h"
#include "MountTable.h"
#include "RegularFile.h"
#include "TextUtf8.h"
#include "UnicodeBlanks.h"

namespace dorvane::mcp {

namespace {

using nlohmann::json;

// Compact keys that ask for every external volume.
constexpr std::string_view kVolumeWords[] = {"volumes", "externaldrive", "externaldrives", "drives"};

// Unicode case mapping and classes from the C library's UTF-8 locale; ASCII
// rules (and every other character counted as a letter) when it is missing.
locale_t utf8Locale() {
    // Opened once, by the first caller, and never freed. It is null when the C library has no
    // C.UTF-8 locale, and every user then falls back to ASCII rules.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

void appendLowercased(char32_t cp, std::u32string& out) {
    // towlower_l maps one code point to one, so this character, whose lower case is two code
    // points, is handled before the locale is asked.
    if (cp == 0x0130) {  // capital I with dot above lower-cases to i and a combining dot
        out += U"i\u0307";
        return;
    }
    if (const locale_t locale = utf8Locale())
        out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)));
    else
        out.push_back(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
}

// Combining marks always count, so accents stay in the key. Without the locale, any non-ASCII code
// point counts as a letter.
bool isLetterMarkOrDigit(char32_t cp) {
    if (isCombiningMark(cp)) return true;
    if (const locale_t locale = utf8Locale()) return iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
    if (cp >= 0x80) return true;
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
}

std::string withoutSpaces(std::string key) {
    std::erase(key, ' ');
    return key;
}

// Adds exactly one slash between the parts unless folder already ends in one: ("/home/a", "x")
// gives "/home/a/x", and ("", "x") gives "/x".
std::string joinPath(std::string_view folder, std::string_view rest) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += rest;
    return path;
}

// The path is made standard first, so a trailing slash or ".." cannot shift the cut:
// "/media/u/disk/" gives "/media/u", and "/mnt" gives "/" because its slash sits at offset 0.
std::string parentPath(std::string_view path) {
    const std::string standard = standardPath(path);
    const auto slash = standard.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : standard.substr(0, slash);
}

// The key must already be normalized. The pointers lead into env or to function-local statics, so
// they stay valid while env lives. "movies" maps to the videos folder.
const std::string* tableLocation(std::string_view key, const ResolverEnvironment& env) {
    static const std::string root = "/", tmp = "/tmp";
    if (key == "home" || key == "my home" || key == "home folder") return &env.home;
    if (key == "desktop") return &env.desktop;
    if (key == "downloads") return &env.downloads;
    if (key == "documents") return &env.documents;
    if (key == "pictures" || key == "photos") return &env.pictures;
    if (key == "movies") return &env.videos;
    if (key == "music") return &env.music;
    if (key == "library") return &env.library;
    if (key == "applications" || key == "applications folder") return &env.applications;
    if (key == "root" || key == "system root") return &root;
    if (key == "temp") return &env.temporary;
    if (key == "tmp") return &tmp;
    return nullptr;
}

// "~" or "~name" at the start of a path replaced by that user's home folder;
// the path unchanged when the user is unknown. Done by hand: never a shell.
std::string expandTilde(std::string_view term, const ResolverEnvironment& env) {
    // For "~bob/x", slash is 4, user is "bob" and the result is bob's home plus "/x". For a bare
    // "~", slash equals the size and the result is env.home alone. If homeOfUser is unset, any
    // named user counts as unknown.
    if (!term.starts_with('~')) return std::string(term);
    const std::size_t slash = std::min(term.find('/'), term.size());
    const std::string user(term.substr(1, slash - 1));
    std::optional<std::string> home = user.empty() ? std::optional(env.home)
                                      : env.homeOfUser ? env.homeOfUser(user)
                                                       : std::nullopt;
    if (!home) return std::string(term);
    return *home + std::string(term.substr(slash));
}

// The home folder and the name of one password entry.
struct PasswordEntry {
    std::string home;
    std::string name;
};

template <class Lookup>
std::optional<PasswordEntry> passwordEntry(Lookup lookup) {
    // sysconf may return -1 when it has no limit. Then 16384 bytes are used.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384, '\0');
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // On ERANGE the buffer doubles until it reaches 1 MiB. An ERANGE at that size falls
        // through and gives no entry.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A lookup that succeeds but finds no user leaves found null, which is reported the same
        // as an error.
        if (error != 0 || !found) return std::nullopt;
        // A null home or name becomes an empty string. Callers treat an empty home as no home.
        return PasswordEntry{found->pw_dir ? found->pw_dir : "", found->pw_name ? found->pw_name : ""};
    }
}

std::optional<PasswordEntry> entryForUid(uid_t uid) {
    return passwordEntry([uid](struct passwd* e, char* b, std::size_t n, struct passwd** r) {
        return ::getpwuid_r(uid, e, b, n, r);
    });
}

std::optional<PasswordEntry> entryForName(const std::string& name) {
    return passwordEntry([&name](struct passwd* e, char* b, std::size_t n, struct passwd** r) {
        return ::getpwnam_r(name.c_str(), e, b, n, r);
    });
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An XDG base folder variable counts only when it holds an absolute path.
std::string absoluteVariable(const char* name, std::string fallback) {
    std::string value = variable(name);
    return value.starts_with('/') ? value : fallback;
}

// user-dirs.dirs holds a handful of lines; anything that is not a regular
// file of sane size (a FIFO, a link to /dev/zero) reads as absent.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

std::string readUserDirs(const std::string& path) {
    RegularFileRead read = readRegularFile(path, kMaxUserDirsBytes);
    // An unreadable, oversized or non-regular file gives empty text, so parseUserDirs finds
    // nothing and every folder takes its default.
    return read ? std::move(read.bytes) : std::string();
}

}  // namespace

// The types are checked before any trimming, so [" "] passes here and is only rejected once blank
// entries have been dropped. A flag that is present but not a boolean is ignored, and its default
// stays.
PathResolverInput parsePathResolverInput(const json& arguments) {
    const auto terms = arguments.find("terms");
    const bool usable = terms != arguments.end() && terms->is_array() && !terms->empty() &&
                        std::all_of(terms->begin(), terms->end(), [](const json& t) { return t.is_string(); });
    if (!usable) throw MCPError("'terms' must be a non-empty array of strings");
    PathResolverInput input;
    for (const auto& term : *terms) {
        const std::string_view trimmed = trimBlanks(term.get_ref<const std::string&>(), BlankSet::whitespaceAndNewlines);
        if (!trimmed.empty()) input.terms.emplace_back(trimmed);
    }
    if (input.terms.empty()) throw MCPError("'terms' must contain at least one non-empty string");
    // Each pair links an argument name to the input field it overrides.
    for (auto [key, field] : {std::pair{"existing_only", &input.existingOnly}, {"include_volumes", &input.includeVolumes}}) {
        const auto it = arguments.find(key);
        if (it != arguments.end() && it->is_boolean()) *field = it->get<bool>();
    }
    return input;
}

// Lower-casing runs first because it can lengthen the text. A separator only sets pendingSpace,
// and a space is written only before the next kept character of a non-empty key. So "__My-External
// Drive!" gives "my external drive", with no space at either end.
std::string normalize(std::string_view text) {
    std::u32string lowered;
    for (char32_t cp : decodeUtf8(text)) appendLowercased(cp, lowered);
    std::u32string key;
    bool pendingSpace = false;
    for (char32_t cp : lowered) {
        if (cp == '-' || cp == '_' || !isLetterMarkOrDigit(cp)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !key.empty()) key.push_back(' ');
        pendingSpace = false;
        key.push_back(cp);
    }
    return encodeUtf8(key);
}

std::map<std::string, std::string> parseUserDirs(std::string_view text, const std::string& home) {
    std::map<std::string, std::string> folders;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const std::string_view entry = trimBlanks(line, BlankSet::whitespaceAndNewlines);
        const auto equals = entry.find('=');
        if (entry.starts_with('#') || equals == std::string_view::npos) continue;
        const std::string_view name = entry.substr(0, equals);
        if (!name.starts_with("XDG_") || !name.ends_with("_DIR") || name.size() <= 8) continue;
        const std::string_view quoted = entry.substr(equals + 1);
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') continue;
        std::string value;
        const std::string_view inner = quoted.substr(1, quoted.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
            value += inner[i];
        }
        std::string path;
        // Relative values and any other use of a variable are skipped, so that folder keeps its
        // default.
        if (value == "$HOME") path = home;
        else if (value.starts_with("$HOME/")) path = joinPath(home, value.substr(6));
        else if (value.starts_with('/')) path = value;
        else continue;
        folders[std::string(name.substr(4, name.size() - 8))] = path;
    }
    return folders;
}

ResolverEnvironment ResolverEnvironment::current() {
    ResolverEnvironment env;
    // $HOME comes first, then the password entry's home, then "/".
    const auto self = entryForUid(::getuid());
    env.home = variable("HOME");
    if (env.home.empty()) env.home = self ? self->home : "/";

    const std::string configHome = absoluteVariable("XDG_CONFIG_HOME", joinPath(env.home, ".config"));
    const auto folders = parseUserDirs(readUserDirs(joinPath(configHome, "user-dirs.dirs")), env.home);
    auto folder = [&](const char* key, const char* fallback) {
        const auto it = folders.find(key);
        return it != folders.end() ? it->second : joinPath(env.home, fallback);
    };
    env.desktop = folder("DESKTOP", "Desktop");
    env.downloads = folder("DOWNLOAD", "Downloads");
    env.documents = folder("DOCUMENTS", "Documents");
    env.pictures = folder("PICTURES", "Pictures");
    env.music = folder("MUSIC", "Music");
    env.videos = folder("VIDEOS", "Videos");
    env.library = absoluteVariable("XDG_DATA_HOME", joinPath(env.home, ".local/share"));
    env.temporary = variable("TMPDIR");
    if (env.temporary.empty()) env.temporary = "/tmp";

    // The password entry's name is preferred to $USER. Without any user name, only /media and /mnt
    // are volume folders.
    std::string user = self ? self->name : "";
    if (user.empty()) user = variable("USER");
    if (!user.empty()) env.volumeFolders.push_back("/media/" + user);
    env.volumeFolders.push_back("/media");
    if (!user.empty()) env.volumeFolders.push_back("/run/media/" + user);
    env.volumeFolders.push_back("/mnt");

    for (const auto& volume : MountTable::load().volumes())
        if (volume.mountPoint != "/") env.mountedVolumes.push_back(volume.mountPoint);
    env.homeOfUser = [](const std::string& name) -> std::optional<std::string> {
        // c_str() would end the name at the NUL and look up a different user.
        if (name.find('\0') != std::string::npos) return std::nullopt;  // no user name holds one
        const auto entry = entryForName(name);
        if (!entry || entry->home.empty()) return std::nullopt;
        return entry->home;
    };
    return env;
}

// The loop runs while start <= size, so the last part is seen even without a trailing slash. A
// ".." at the top is dropped, and relative input comes out absolute: "/../a/./b//c/.." gives
// "/a/b", "a/b" gives "/a/b", and "" gives "/".
std::string standardPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

std::vector<std::string> resolveTerm(std::string_view rawTerm, const ResolverEnvironment& env, bool includeVolumes) {
    std::vector<std::string> found;
    const std::string_view term = trimBlanks(rawTerm, BlankSet::whitespaceAndNewlines);
    if (term.empty()) return found;
    // Absolute terms are returned as typed and leave standard form to the caller.
    if (term.starts_with('/')) return {std::string(term)};
    if (term.starts_with("~/")) return {joinPath(env.home, term.substr(2))};

    const std::string key = normalize(term);
    const std::string compact = withoutSpaces(key);
    std::vector<std::string> roots;
    // Roots are the mount points whose parent is one of the volume folders: "/media/u/Disk" counts
    // when "/media/u" is listed, while "/media/u/Disk/inner" does not.
    for (const auto& mountPoint : env.mountedVolumes) {
        const std::string parent = parentPath(mountPoint);
        if (mountPoint != "/" && std::find(env.volumeFolders.begin(), env.volumeFolders.end(), parent) != env.volumeFolders.end())
            roots.push_back(mountPoint);
    }

    if (const std::string* location = tableLocation(key, env)) found.push_back(*location);
    // "my downloads" also tries "downloads". "my home" matches both the table and "home", and the
    // caller drops the repeat.
    if (key.starts_with("my "))
        if (const std::string* location = tableLocation(std::string_view(key).substr(3), env)) found.push_back(*location);

    if (includeVolumes) {
        auto addAllVolumes = [&] {
            found.insert(found.end(), env.volumeFolders.begin(), env.volumeFolders.end());
            found.insert(found.end(), roots.begin(), roots.end());
        };
        // Compact keys let "external drives" and "externaldrives" match alike. Both tests may add
        // the same volumes twice, and the caller removes the repeats.
        if (std::find(std::begin(kVolumeWords), std::end(kVolumeWords), compact) != std::end(kVolumeWords))
            addAllVolumes();
        if (key.find("external") != std::string::npos &&
            (key.find("drive") != std::string::npos || key.find("volume") != std::string::npos))
            addAllVolumes();
        // Each root is compared by its normalized last component. For root "/media/u/My Disk" and
        // key "disk", volumeKey "my disk" contains the key, so the root is added.
        for (const auto& root : roots) {
            const std::string volumeKey = normalize(FileURL(root).lastPathComponent());
            if (volumeKey == key || withoutSpaces(volumeKey) == compact) found.push_back(root);
            // An empty key would be inside every other; it matches nothing here.
            if (!volumeKey.empty() && !key.empty() &&
                (key.find(volumeKey) != std::string::npos || volumeKey.find(key) != std::string::npos))
                found.push_back(root);
        }
    }

    // The last resort, used only when nothing matched and the term holds a slash: "~bob/x" expands
    // to bob's home, while "foo/bar" stays relative and is dropped.
    if (found.empty() && term.find('/') != std::string_view::npos) {
        std::string expanded = expandTilde(term, env);
        if (expanded.starts_with('/')) found.push_back(std::move(expanded));
    }
    return found;
}

json resolveCommonPaths(const PathResolverInput& input, const ResolverEnvironment& env) {
    json resolved = json::array();
    json unresolved = json::array();
    for (const auto& term : input.terms) {
        std::vector<std::string> paths;
        // Standard form comes before sort and unique, so "/tmp/" and "/tmp" count as one path.
        for (const auto& candidate : resolveTerm(term, env, input.includeVolumes)) paths.push_back(standardPath(candidate));
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        bool reported = false;
        for (const auto& path : paths) {
            struct stat st;
            // A path with a NUL would stat only its prefix, so it counts as missing. A stat
            // failure of any kind counts as missing too.
            const bool exists = path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
            if (!exists && input.existingOnly) continue;
            resolved.push_back({{"term", term},
                                {"path", path},
                                {"exists", exists},
                                {"kind", !exists ? "missing" : S_ISDIR(st.st_mode) ? "directory" : "file"}});
            reported = true;
        }
        // A term also counts as unresolved when existing_only has filtered out every candidate.
        if (!reported) unresolved.push_back(term);
    }
    // The count is read before resolved is moved out.
    const std::size_t count = resolved.size();
    return {{"resolved_count", count}, {"resolved", std::move(resolved)}, {"unresolved_terms", std::move(unresolved)}};
}

// The environment is read afresh on every call, so changes to the variables, user-dirs.dirs or
// mounts take effect at once.
json resolveCommonPaths(const PathResolverInput& input) {
    return resolveCommonPaths(input, ResolverEnvironment::current());
}

}  // namespace dorvane::mcp
