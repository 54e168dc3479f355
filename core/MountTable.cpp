/*
 * Builds an in-memory table of the process's mounts by parsing /proc/self/mountinfo. It attaches
 * disk labels and UUIDs by matching the device numbers of the block-device nodes under
 * /dev/disk/by-label and /dev/disk/by-uuid to each mount's major:minor. Lookups by device, path
 * and UUID scan the entries and let the later of competing mounts win, because a later mount hides
 * an earlier one. The table, a list of known type names and a list of magic numbers read through
 * fstatfs together decide whether a directory or file lies on a pseudo file system.
 * PseudoFileCheck remembers that answer per device, so a walk asks the kernel at most once per
 * device.
 */
#include "MountTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

#include "LongPath.h"
#include "VolumeIdentity.h"
#include "VolumePaths.h"

namespace dorvane {

// Only a backslash followed by exactly three octal digits is decoded, the first digit 0 to 3 so
// the value fits a byte; any other backslash is copied as it is. For example "a\040b" gives "a b",
// since 0*64 + 4*8 + 0 = 32.
std::string decodeMountInfoField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Names under /dev/disk/by-label escape unsafe bytes as "\xHH".
static std::string decodeDiskName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Same scheme as above but hexadecimal, so "My\x20Disk" becomes "My Disk"; a backslash not
        // followed by 'x' and two hex digits stays literal.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

static void readDiskFolder(const std::string& folder, std::map<std::uint64_t, std::string>& into) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // stat follows the symbolic link to the device node, whose st_rdev is the number mountinfo
        // reports as major:minor. Names that cannot be stat-ed or are not block devices are
        // skipped. If two names lead to one device, the one read last is kept.
        if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            into[static_cast<std::uint64_t>(st.st_rdev)] = decodeDiskName(name);
    }
    closedir(dir);
}

// A missing folder leaves its map empty, so entries simply get no label or UUID.
DiskIdentifiers DiskIdentifiers::read(const std::string& diskFolder) {
    DiskIdentifiers ids;
    readDiskFolder(diskFolder + "/by-label", ids.labels);
    readDiskFolder(diskFolder + "/by-uuid", ids.uuids);
    return ids;
}

MountTable MountTable::load() {
    // If the file cannot be opened, the text is empty and the table has no entries.
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), DiskIdentifiers::read());
}

MountTable MountTable::parse(std::string_view mountinfo, const DiskIdentifiers& ids) {
    MountTable table;
    while (!mountinfo.empty()) {
        const auto eol = mountinfo.find('\n');
        std::string_view line = mountinfo.substr(0, eol);
        // The last line need not end in a newline; an empty line yields no fields and is dropped
        // by the size check below.
        mountinfo = eol == std::string_view::npos ? std::string_view{} : mountinfo.substr(eol + 1);

        // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const auto space = line.find(' ');
            // Runs of spaces would give empty fields; skipping them keeps field positions stable.
            if (space != 0) fields.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        }
        // The optional fields start at index 6 and end at a lone "-". For "36 35 98:0 /mnt1 /mnt2
        // rw master:1 - ext3 /dev/root rw" the separator is index 7, fsType is fields[8] and
        // source is fields[9].
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        // Lines too short to hold the fixed fields plus a type and source after the separator are
        // dropped.
        if (fields.size() < 6 || separator + 2 >= fields.size()) continue;
        const auto colon = fields[2].find(':');
        if (colon == std::string_view::npos) continue;
        unsigned major = 0, minor = 0;
        // stoul throws on a non-number or an out-of-range value; such a line is skipped rather
        // than ending the parse.
        try {
            major = static_cast<unsigned>(std::stoul(std::string(fields[2].substr(0, colon))));
            minor = static_cast<unsigned>(std::stoul(std::string(fields[2].substr(colon + 1))));
        } catch (...) {
            continue;
        }
        MountEntry entry;
        // makedev gives the same encoding as st_dev, so entries compare directly with stat results
        // and with the st_rdev keys of DiskIdentifiers.
        entry.device = static_cast<std::uint64_t>(makedev(major, minor));
        entry.root = decodeMountInfoField(fields[3]);
        entry.mountPoint = decodeMountInfoField(fields[4]);
        entry.fsType = decodeMountInfoField(fields[separator + 1]);
        entry.source = decodeMountInfoField(fields[separator + 2]);
        if (auto it = ids.labels.find(entry.device); it != ids.labels.end()) entry.label = it->second;
        // Identifiers that isNullIdentifier rejects are left unset, so entryForUuid and
        // volumeFacts never use them.
        if (auto it = ids.uuids.find(entry.device); it != ids.uuids.end() && !isNullIdentifier(it->second))
            entry.uuid = it->second;
        table.entries_.push_back(std::move(entry));
    }
    return table;
}

const MountEntry* MountTable::entryForDevice(std::uint64_t device) const {
    // Scanning from the back returns the most recent mount of the device.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->device == device) return &*it;
    return nullptr;
}

static bool isUnder(std::string_view path, std::string_view mountPoint) {
    // The root needs its own case because the boundary test below would require a '/' after "/"
    // itself. For "/mnt", the paths "/mnt" and "/mnt/a" match but "/mnt2" does not.
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

const MountEntry* MountTable::entryForPath(std::string_view path) const {
    // Returns null for a relative path or when no mount point covers it.
    const MountEntry* best = nullptr;
    for (const auto& entry : entries_)  // later entries win among equals: they hide earlier mounts
        if (isUnder(path, entry.mountPoint) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    return best;
}

const MountEntry* MountTable::entryForUuid(std::string_view uuid) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->uuid && *it->uuid == uuid) return &*it;
    return nullptr;
}

std::vector<MountEntry> MountTable::volumes() const {
    std::vector<MountEntry> result;
    for (const auto& entry : entries_) {
        if (isPseudoFileSystemType(entry.fsType)) continue;
        if (entry.mountPoint != "/" && !isExternalVolumePath(entry.mountPoint)) continue;
        // Each mount point appears once, at the position of its first mount, holding the data of
        // its last mount.
        bool seen = false;
        for (auto& kept : result)
            if (kept.mountPoint == entry.mountPoint) {
                kept = entry;  // the later mount hides the earlier one
                seen = true;
            }
        if (!seen) result.push_back(entry);
    }
    return result;
}

VolumeFacts MountTable::volumeFacts(std::uint64_t device) const {
    VolumeFacts facts;
    const MountEntry* entry = entryForDevice(device);
    // For a mount at "/media/usb" with no label, the name is "usb", the text after the last '/'.
    // "/" gets no name. An unknown device gets neither name nor UUID, so its identifier falls back
    // to deviceText.
    if (entry && entry->label)
        facts.name = entry->label;
    else if (entry && entry->mountPoint != "/")
        facts.name = entry->mountPoint.substr(entry->mountPoint.rfind('/') + 1);
    if (entry && entry->uuid)
        facts.identifier = *entry->uuid;
    else
        facts.identifier = deviceText(device);
    return facts;
}

bool MountTable::isPseudoDevice(std::uint64_t device) const {
    const MountEntry* entry = entryForDevice(device);
    // A device missing from the table counts as not pseudo here; isPseudoFileSystem and
    // PseudoFileCheck add the magic-number test for it.
    return entry && isPseudoFileSystemType(entry->fsType);
}

bool isPseudoFileSystemType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 18> kTypes{
        "proc",   "sysfs",     "devtmpfs", "devpts", "cgroup",    "cgroup2",     "debugfs",  "tracefs", "securityfs",
        "pstore", "bpf",       "configfs", "fusectl", "mqueue",   "hugetlbfs",   "binfmt_misc", "efivarfs", "autofs"};
    for (auto type : kTypes)
        if (type == fsType) return true;
    return false;
}

// By the file system's magic number, for what the mount table does not tell.
static bool hasPseudoMagic(int fd) {
    struct statfs fs;
    // When fstatfs fails, the file system is treated as not pseudo.
    if (fstatfs(fd, &fs) != 0) return false;
    // Magic numbers of the same file systems (devtmpfs shares tmpfs's and is
    // caught by the table above).
    static constexpr std::array<unsigned long, 17> kMagic{
        0x9fa0,      0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720, 0x74726163, 0x73636673, 0x6165676c,
        0xcafe4a11,  0x62656570, 0x65735543, 0x19800202, 0x958458f6, 0x42494e4d, 0xde5e81e4, 0x0187};
    for (auto magic : kMagic)
        if (static_cast<unsigned long>(fs.f_type) == magic) return true;
    return false;
}

bool isPseudoFileSystem(int directoryFd, std::uint64_t device, const MountTable& table) {
    // The table is checked first, so fstatfs runs only when the table does not already say pseudo.
    return table.isPseudoDevice(device) || hasPseudoMagic(directoryFd);
}

bool PseudoFileCheck::isPseudo(std::uint64_t device, std::string_view path) {
    // known_ holds one pair per device met and is searched linearly; a hit answers without
    // touching path.
    for (const auto& [known, pseudo] : known_)
        if (known == device) return pseudo;
    bool pseudo = table_.isPseudoDevice(device);
    if (!pseudo) {
        // O_PATH opens nothing for reading: no FIFO waits, no device wakes.
        const UniqueFd fd(openPath(std::string(path), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        // O_NOFOLLOW makes a symbolic link be examined where it lies rather than at its target. If
        // the open fails, the device is recorded as not pseudo, and that answer is reused for
        // every later file on it.
        pseudo = fd && hasPseudoMagic(fd.get());
    }
    known_.emplace_back(device, pseudo);
    return pseudo;
}

}  // namespace dorvane
