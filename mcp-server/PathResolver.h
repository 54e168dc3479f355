#pragma once
// The tool "resolve_common_paths": turns everyday location words ("Downloads",
// "my external drive", "~/Documents") into candidate absolute paths, each
// reported with whether it exists and what it is. Reads the file system only
// to test existence.
//
// Linux places: the folder words are the XDG user folders (user-dirs.dirs,
// else the XDG defaults; "movies" is the videos folder), "library" is the XDG
// data folder, "applications" is /usr/share/applications; external volumes
// are the mount points directly under /media/$USER, /media, /run/media/$USER
// and /mnt, and those four folders stand for the volumes folder.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

struct PathResolverInput {
    std::vector<std::string> terms;  // trimmed, none empty, order and repeats kept
    bool existingOnly = true;
    bool includeVolumes = true;

    friend bool operator==(const PathResolverInput&, const PathResolverInput&) = default;
};

// Throws MCPError when "terms" is not a non-empty array of strings, or holds
// only blank strings.
PathResolverInput parsePathResolverInput(const nlohmann::json& arguments);

// The lookup key of a text: lower-cased, hyphens, underscores and every
// character that is not a letter, mark or digit turned into spaces, runs of
// white space collapsed to one space, none at either end.
std::string normalize(std::string_view text);

// What the resolver reads of the machine; gathered afresh for every call.
struct ResolverEnvironment {
    std::string home;
    std::string desktop, downloads, documents, pictures, music, videos;
    std::string library;
    std::string applications = "/usr/share/applications";
    std::string temporary;  // $TMPDIR, else /tmp
    // The folders that hold external volumes, in the order they are reported.
    std::vector<std::string> volumeFolders;
    // Mount points of the mounted volumes, "/" left out, in table order.
    std::vector<std::string> mountedVolumes;
    // The home folder of a named user, for "~name/..." terms.
    std::function<std::optional<std::string>(const std::string& user)> homeOfUser;

    static ResolverEnvironment current();
};

// The XDG user folders named in the text of a user-dirs.dirs file, by their
// variable's middle part ("DESKTOP", "DOWNLOAD", ...). Only values of the form
// "$HOME/..." (or "$HOME") and "/..." count.
std::map<std::string, std::string> parseUserDirs(std::string_view text, const std::string& home);

// The candidates of one term in the order found, repeats possible.
std::vector<std::string> resolveTerm(std::string_view term, const ResolverEnvironment& environment,
                                     bool includeVolumes);

// A path in standard form: no empty or "." components, ".." taken back, no
// trailing slash.
std::string standardPath(std::string_view path);

nlohmann::json resolveCommonPaths(const PathResolverInput& input, const ResolverEnvironment& environment);
nlohmann::json resolveCommonPaths(const PathResolverInput& input);

}  // namespace dorvane::mcp
