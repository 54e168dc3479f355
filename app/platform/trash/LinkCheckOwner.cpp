#include "LinkCheckOwner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Bytes.h"
#include "LongPath.h"
#include "Sha256.h"

namespace dorvane {

namespace {

// A machine's or a boot's id is 32 hex digits (36 bytes with dashes).
constexpr std::size_t kMaxIdBytes = 128;
// 16 hex digits: 64 bits, too many to guess or to meet by chance.
constexpr std::size_t kRandomBytes = 8;
constexpr std::size_t kHashDigits = 16;

// The first line of the small file at `path`; empty when it cannot be read.
std::string firstLine(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return {};
    char buffer[kMaxIdBytes];
    ssize_t n;
    do n = ::read(fd.get(), buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    std::string line(buffer, static_cast<std::size_t>(n));
    line.erase(std::min(line.find('\n'), line.size()));
    return line;
}

// 16 hex digits of a hash of `id` read as `what`, so that an id shows
// neither itself nor anything another program derives from it.
std::string hashed(std::string_view what, const std::string& id) {
    const std::string text = "dorvane link check " + std::string(what) + ' ' + id;
    const Sha256Digest digest = Sha256::of(text.data(), text.size());
    return hexString(digest.data(), kHashDigits / 2);
}

bool allOf(std::string_view text, std::string_view digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

// What stays the same for the process's life: read once.
struct Place {
    std::string machine, boot, pidSpace;
};

const Place& place() {
    static const Place known = [] {
        Place p;
        const std::string bootId = firstLine("/proc/sys/kernel/random/boot_id");
        const std::string machineId = firstLine("/etc/machine-id");
        const std::string unknown(LinkCheckOwner::kUnknown);
        p.boot = bootId.empty() ? unknown : hashed("boot", bootId);
        // Without a machine's id, a boot's stands for the machine: names of
        // its earlier boots then look another machine's, and stay.
        p.machine = !machineId.empty() ? hashed("machine", machineId)
                    : !bootId.empty() ? hashed("machine of boot", bootId)
                                      : unknown;
        struct stat st {};
        char number[32];
        if (::stat("/proc/self/ns/pid", &st) == 0 && st.st_ino != 0) {
            std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(st.st_ino));
            p.pidSpace = number;
        } else {
            p.pidSpace = unknown;
        }
        return p;
    }();
    return known;
}

}  // namespace

LinkCheckOwner LinkCheckOwner::thisProcess() {
    const Place& p = place();
    return {p.machine, p.boot, p.pidSpace, ::getpid()};
}

std::string LinkCheckOwner::name(std::string_view random) const {
    std::string text(kPrefix);
    text += machine + '-' + boot + '-' + pidSpace + '-' + std::to_string(pid) + '-';
    text += random;
    return text;
}

bool LinkCheckOwner::leftover(std::string_view name) const {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = name.find('-', start);
        parts.push_back(name.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos || parts.size() > 5) break;
        start = dash + 1;
    }
    if (parts.size() != 5 || !allOf(parts[0], kHexDigits) || !allOf(parts[1], kHexDigits) ||
        !allOf(parts[2], kHexDigits) || !allOf(parts[3], "0123456789") || parts[3].size() > 9 ||
        parts[4].size() != 2 * kRandomBytes || !allOf(parts[4], kHexDigits))
        return false;
    if (machine == kUnknown || parts[0] != machine) return false;
    if (boot == kUnknown || parts[1] == kUnknown) return false;
    if (parts[1] != boot) return true;  // every process of an earlier boot is gone
    if (pidSpace == kUnknown || parts[2] != pidSpace) return false;
    const pid_t maker = static_cast<pid_t>(std::stol(std::string(parts[3])));
    if (maker <= 0 || maker == pid) return false;
    return ::kill(maker, 0) != 0 && errno == ESRCH;
}

int freshLinkCheckName(std::string& name) {
    std::uint8_t bytes[kRandomBytes];
    ssize_t n;
    do n = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) != sizeof bytes) return EAGAIN;
    name = LinkCheckOwner::thisProcess().name(hexString(bytes, sizeof bytes));
    return 0;
}

}  // namespace dorvane
