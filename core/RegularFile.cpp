/*
 * Reads a small file only when it is a regular file, and only up to a byte bound. readRegularFile
 * and readRegularFileAt check the type by name, then open without blocking and without a
 * controlling terminal. Each hands the descriptor to readOpened, which checks the type again on
 * the descriptor and reads with the bound. Every error result is built by failed, and description
 * turns it into text.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "LongPath.h"

namespace dorvane {

namespace {

// `code` stays 0 for the failures that carry no errno value, notRegular and tooLarge.
RegularFileRead failed(RegularFileRead::Failure failure, int code = 0) {
    RegularFileRead result;
    result.failure = failure;
    result.code = code;
    return result;
}

}  // namespace

std::string RegularFileRead::description(std::size_t maxBytes) const {
    switch (failure) {
        case Failure::none:
            return {};
        case Failure::notRegular:
            return "Not a regular file.";
        case Failure::tooLarge:
            return "The file is larger than " + std::to_string(maxBytes) + " bytes.";
        case Failure::system:
            break;
    }
    // strerrordesc_np gives null for a code it does not know, hence the fallback text.
    const char* text = ::strerrordesc_np(code);
    return text ? text : "Unknown error " + std::to_string(code);
}

namespace {

// Reads what `fd` holds, which must be a regular file of at most `maxBytes`.
RegularFileRead readOpened(const UniqueFd& fd, std::size_t maxBytes) {
    struct stat st {};
    if (!fd) return failed(RegularFileRead::Failure::system, errno);
    if (::fstat(fd.get(), &st) != 0) return failed(RegularFileRead::Failure::system, errno);
    if (!S_ISREG(st.st_mode)) return failed(RegularFileRead::Failure::notRegular);
    // The fstat size is only a first estimate, since the file can still grow or shrink before the
    // loop finishes reading.
    if (static_cast<std::size_t>(st.st_size) > maxBytes) return failed(RegularFileRead::Failure::tooLarge);

    RegularFileRead result;
    result.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    // Read one byte beyond the bound, so a file that grew since fstat is seen.
    for (;;) {
        // Grows in steps of at most 4096 bytes, up to maxBytes + 1. With maxBytes 10 and a 10-byte
        // file, the first read fills 10 bytes, the buffer grows to 11, and the next read returns
        // 0. If the file grew to 11 bytes, filled reaches 11 and the check below reports tooLarge.
        if (filled == result.bytes.size()) result.bytes.resize(std::min(maxBytes + 1, filled + 4096));
        // The buffer can no longer grow, because filled already holds maxBytes + 1 bytes.
        if (filled == result.bytes.size()) break;
        const ssize_t n = ::read(fd.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(RegularFileRead::Failure::system, errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) return failed(RegularFileRead::Failure::tooLarge);
    result.bytes.resize(filled);
    return result;
}

}  // namespace

RegularFileRead readRegularFile(const std::string& path, std::size_t maxBytes, bool followLinks) {
    // The type is checked before the open, so that no device is ever opened,
    // and again on the descriptor, in case the path changed in between.
    struct stat st {};
    if (statPath(path, st, followLinks) != 0) return failed(RegularFileRead::Failure::system, errno);
    // A link is let through when links are not followed, so the O_NOFOLLOW open refuses it with
    // ELOOP.
    if (!S_ISREG(st.st_mode) && !(!followLinks && S_ISLNK(st.st_mode)))
        return failed(RegularFileRead::Failure::notRegular);
    return readOpened(
        UniqueFd(openPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW))),
        maxBytes);
}

RegularFileRead readRegularFileAt(int dirFd, const char* name, std::size_t maxBytes) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return failed(RegularFileRead::Failure::system, errno);
    // A link passes this check, so the O_NOFOLLOW openat below refuses it with ELOOP.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return failed(RegularFileRead::Failure::notRegular);
    return readOpened(UniqueFd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW)),
                      maxBytes);
}

}  // namespace dorvane
