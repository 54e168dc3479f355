#pragma once
// How much memory the machine gives us and how much the process uses.
// Linux stand-ins for the process-information service: physical memory is
// MemTotal of /proc/meminfo, capped by the memory limit of our cgroup (the
// smallest "memory.max" from our cgroup folder up to the root, and on a v1
// memory hierarchy the smallest "memory.limit_in_bytes"); resident size
// is VmRSS of /proc/self/status; the footprint is RssAnon + VmSwap (memory
// that only we hold, whether in RAM or swapped out). Numbers are parsed
// byte-exact, never through the locale.
#include <cstdint>
#include <optional>
#include <string>

namespace dorvane {

struct MemorySnapshot {
    std::uint64_t residentBytes = 0;              // 0 when unreadable
    std::optional<std::uint64_t> footprintBytes;  // none when unreadable
};

class MemoryProbe {
public:
    virtual ~MemoryProbe() = default;
    // Thread-safe. None only when nothing at all can be read.
    virtual std::optional<std::uint64_t> physicalMemoryBytes() const = 0;
    // Thread-safe.
    virtual MemorySnapshot snapshot() const = 0;
};

class ProcMemoryProbe final : public MemoryProbe {
public:
    // Where the facts are read; tests point them at fixtures.
    struct Paths {
        std::string meminfo = "/proc/meminfo";
        std::string selfStatus = "/proc/self/status";
        std::string selfCgroup = "/proc/self/cgroup";
        std::string cgroupRoot = "/sys/fs/cgroup";
    };

    ProcMemoryProbe() = default;
    explicit ProcMemoryProbe(Paths paths) : paths_(std::move(paths)) {}

    std::optional<std::uint64_t> physicalMemoryBytes() const override;
    MemorySnapshot snapshot() const override;

    // The smallest numeric limit on the way from our cgroup to the root;
    // none when every level says "max" or nothing can be read.
    std::optional<std::uint64_t> cgroupMemoryLimit() const;

private:
    // The smallest number in `fileName` of `root` + `relative` and each
    // folder above it up to `root`.
    static std::optional<std::uint64_t> smallestLimitUpFrom(const std::string& root, std::string relative,
                                                            const char* fileName);

    Paths paths_;
};

// The value of a "Key:   123 kB" line of a /proc file, in bytes; none when the
// key is missing or its value is not a number.
std::optional<std::uint64_t> procKilobyteField(const std::string& text, const std::string& key);

}  // namespace dorvane
