#include "RecordFileVersion.h"

#include <sys/stat.h>

namespace dorvane {

namespace {

// Tells a record file's bytes apart from other bytes (no adversary: another
// writer whose different bytes share the digest does so by accident).
std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

RecordFileVersion::Stamp RecordFileVersion::Stamp::of(const std::string& path) {
    struct stat st {};
    Stamp stamp;
    if (::stat(path.c_str(), &st) != 0) {
        stamp.error = errno;
        return stamp;
    }
    stamp.error = 0;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

bool RecordFileVersion::Stamp::operator==(const Stamp& other) const {
    if (error != 0 || other.error != 0) return !exists() && !other.exists();
    return device == other.device && inode == other.inode && size == other.size && sameTime(modified, other.modified);
}

bool RecordFileVersion::Stamp::sameChangeTime(const Stamp& other) const { return sameTime(changed, other.changed); }

RecordFileVersion::RecordFileVersion(const Stamp& stamp, std::string_view bytes)
    : stamp_(stamp), digest_(digestOf(bytes)) {}

RecordFileVersion::Look RecordFileVersion::lookAt(const std::string& path, const Reader& reader,
                                                   std::size_t maxBytes) {
    Look look;
    look.stamp = Stamp::of(path);
    if (!look.stamp.exists()) return look;  // gone: nothing to keep
    if (look.stamp == stamp_ && look.stamp.sameChangeTime(stamp_)) return look;
    look.read = reader(path, maxBytes);
    if (!look.read) {
        look.kind = Look::Kind::unreadable;
        return look;
    }
    // Held only when nothing moved while it was read.
    if (digest_ && *digest_ == digestOf(look.read.bytes) && Stamp::of(path) == look.stamp) {
        stamp_ = look.stamp;
        return look;
    }
    look.kind = Look::Kind::changed;
    return look;
}

}  // namespace dorvane
