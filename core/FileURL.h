#pragma once
// A location on disk. The path is kept as raw bytes (Linux file names need not
// be UTF-8); the URL text percent-encodes those bytes so that any name
// round-trips exactly.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

class FileURL {
public:
    FileURL() = default;
    explicit FileURL(std::string path) : path_(std::move(path)) {}

    // The absolute path as bytes.
    const std::string& path() const { return path_; }
    // "file://" followed by the percent-encoded path.
    std::string absoluteString() const;
    // Appends absoluteString() of `path` to `out`.
    static void appendAbsoluteString(std::string& out, std::string_view path);
    // Reads a "file://" URL (host empty or "localhost"); no value for other
    // schemes, relative paths or malformed escapes.
    static std::optional<FileURL> fromString(std::string_view text);

    // The last path component ("/" for the root).
    std::string lastPathComponent() const { return std::string(lastPathComponent(path_)); }
    // The same for a path: its last component, trailing slashes aside ("/" for "/").
    static std::string_view lastPathComponent(std::string_view path);

    friend auto operator<=>(const FileURL&, const FileURL&) = default;

private:
    std::string path_;
};

}  // namespace dorvane
