/*
 * Reads memory facts from procfs and the cgroup file system. readSmallFile fetches a bounded file
 * and procKilobyteField picks one "Key: value kB" line out of it. Total memory is MemTotal capped
 * by the smallest cgroup limit found between our cgroup folder and the root. The snapshot takes
 * sizes from our status file. Every read failure becomes an absent value, not an error.
 */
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

// None only when the file cannot be opened; a read error after some data returns what was read so
// far, possibly empty.
std::optional<std::string> readSmallFile(const std::string& path) {
    // O_NONBLOCK and O_NOCTTY keep an unexpected path, such as a FIFO or terminal, from blocking
    // the open or becoming a controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    // Reads in 4 KiB steps and stops once the cap is reached, so the text can run up to one buffer
    // past it.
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

// from_chars skips no spaces, takes no sign for an unsigned type and ignores what follows the
// digits: "123 x" gives 123, while "max" or an overflowing number gives none.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Kilobytes to bytes, pinned at the largest uint64 instead of wrapping when the product would
// overflow.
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
        // The colon must follow the key directly, so key "VmRSS" does not match a line starting
        // "VmRSSx:". The first matching line decides, even when its value is not a number.
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
        std::string_view value = trimmed(line.substr(key.size() + 1));
        // "VmRSS:   1234 kB" yields 1234 * 1024 = 1263616; a value without the kB suffix is
        // returned as it stands.
        const bool kilobytes = value.ends_with("kB");
        if (kilobytes) value = trimmed(value.substr(0, value.size() - 2));
        const auto number = parseUnsigned(value);
        if (!number) return std::nullopt;
        return kilobytes ? saturatingKilobytes(*number) : *number;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ProcMemoryProbe::cgroupMemoryLimit() const {
    // Our folder in each hierarchy: "0::/path" (cgroup v2) and
    // "N:...,memory,...:/path" (the v1 memory controller). Without the file,
    // the root of each.
    std::string unified = "/";
    std::string memoryController = "/";
    // Lines without two colons are skipped; a later matching line overrides an earlier one.
    if (const auto cgroup = readSmallFile(paths_.selfCgroup)) {
        std::string_view rest(*cgroup);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const std::size_t first = line.find(':');
            const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
            if (second == std::string_view::npos) continue;
            const std::string_view id = line.substr(0, first);
            const std::string_view controllers = line.substr(first + 1, second - first - 1);
            const std::string path(trimmed(line.substr(second + 1)));
            if (id == "0" && controllers.empty()) unified = path;
            std::string_view list = controllers;
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                if (list.substr(0, comma) == "memory") memoryController = path;
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        }
    }
    // The v1 memory hierarchy sits in a memory subfolder of the cgroup root; when both hierarchies
    // give a limit, the smaller wins.
    const auto v2 = smallestLimitUpFrom(paths_.cgroupRoot, unified, "memory.max");
    const auto v1 = smallestLimitUpFrom(paths_.cgroupRoot + "/memory", memoryController, "memory.limit_in_bytes");
    if (v1 && v2) return std::min(*v1, *v2);
    return v1 ? v1 : v2;
}

std::optional<std::uint64_t> ProcMemoryProbe::smallestLimitUpFrom(const std::string& root, std::string relative,
                                                                 const char* fileName) {
    std::optional<std::uint64_t> limit;
    while (true) {
        // A relative path of "/a/b" reads root/a/b, then root/a, then root itself, and the loop
        // stops after reading root.
        const std::string folder = relative == "/" || relative.empty() ? root : root + relative;
        if (const auto text = readSmallFile(folder + "/" + fileName)) {
            // "max" (v2) reads as no limit; v1 writes a huge number instead.
            if (const auto value = parseUnsigned(trimmed(*text)); value && (!limit || *value < *limit)) limit = value;
        }
        // A path containing ".." is read at its own level only and not walked upward.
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
    // Either source alone answers when the other is unreadable; none only when both are.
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
