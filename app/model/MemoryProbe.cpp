#include "MemoryProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <string_view>

namespace dorvane {
namespace {

// The files read here are a few kilobytes; anything past this is not theirs.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < kMaxProcFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

std::uint64_t saturatingKilobytes(std::uint64_t kilobytes) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return kilobytes > max / 1024 ? max : kilobytes * 1024;
}

}  // namespace

std::optional<std::uint64_t> procKilobyteField(const std::string& text, const std::string& key) {
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
        std::string_view value = trimmed(line.substr(key.size() + 1));
        const bool kilobytes = value.ends_with("kB");
        if (kilobytes) value = trimmed(value.substr(0, value.size() - 2));
        const auto number = parseUnsigned(value);
        if (!number) return std::nullopt;
        return kilobytes ? saturatingKilobytes(*number) : *number;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ProcMemoryProbe::cgroupMemoryLimit() const {
    // cgroup v2: the line "0::/some/path" names our folder below the root.
    std::string relative = "/";
    if (const auto cgroup = readSmallFile(paths_.selfCgroup)) {
        std::string_view rest(*cgroup);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.starts_with("0::")) {
                relative = std::string(trimmed(line.substr(3)));
                break;
            }
        }
    }
    std::optional<std::uint64_t> limit;
    while (true) {
        const std::string folder = relative == "/" ? paths_.cgroupRoot : paths_.cgroupRoot + relative;
        if (const auto text = readSmallFile(folder + "/memory.max")) {
            if (const auto value = parseUnsigned(trimmed(*text)); value && (!limit || *value < *limit)) limit = value;
        }
        if (relative.empty() || relative == "/" || relative.find("..") != std::string::npos) break;
        const std::size_t slash = relative.rfind('/');
        relative = slash == 0 || slash == std::string::npos ? "/" : relative.substr(0, slash);
    }
    return limit;
}

std::optional<std::uint64_t> ProcMemoryProbe::physicalMemoryBytes() const {
    std::optional<std::uint64_t> total;
    if (const auto meminfo = readSmallFile(paths_.meminfo)) total = procKilobyteField(*meminfo, "MemTotal");
    const auto limit = cgroupMemoryLimit();
    if (total && limit) return std::min(*total, *limit);
    return total ? total : limit;
}

MemorySnapshot ProcMemoryProbe::snapshot() const {
    MemorySnapshot snapshot;
    const auto status = readSmallFile(paths_.selfStatus);
    if (!status) return snapshot;
    snapshot.residentBytes = procKilobyteField(*status, "VmRSS").value_or(0);
    const auto anonymous = procKilobyteField(*status, "RssAnon");
    const auto swapped = procKilobyteField(*status, "VmSwap");
    if (anonymous && swapped) snapshot.footprintBytes = *anonymous + *swapped;
    return snapshot;
}

}  // namespace dorvane
