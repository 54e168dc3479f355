#pragma once
// Files whose content lives in a cloud service and is not on this machine.
// Linux has no such placeholders in its file systems, so the default provider
// reports none; the interface lets a provider be added later and lets tests
// drive every cloud branch of the enumerator.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

class CloudStatusProvider {
public:
    virtual ~CloudStatusProvider() = default;
    // Whether the regular file at `path` (with status `st`) is a cloud item
    // whose content has not been downloaded. Called on the enumerating thread.
    virtual bool isNotDownloaded(std::string_view path, const struct stat& st) = 0;
    // Asks for the file's content. No value when the request was accepted;
    // otherwise a description of why it was refused.
    virtual std::optional<std::string> startDownloading(std::string_view path) = 0;
};

class NoCloudFiles final : public CloudStatusProvider {
public:
    bool isNotDownloaded(std::string_view, const struct stat&) override { return false; }
    std::optional<std::string> startDownloading(std::string_view) override { return std::nullopt; }
};

}  // namespace dorvane
