#pragma once
// Reading a small file that this system expects to be its own (a settings
// file, a candidate spool, a Trash info file, the user-dirs.dirs of the user's
// folders) without trusting what stands at its path: a FIFO is never waited
// on, a device is never opened, and a file never grows memory past a bound.
#include <cstddef>
#include <string>

namespace dorvane {

struct RegularFileRead {
    enum class Failure {
        none,
        system,      // the file system refused: `code` is the errno value
        notRegular,  // a FIFO, device, socket or folder stands at the path
        tooLarge,    // the file holds more than the bound
    };

    std::string bytes;  // the whole content when failure is none
    Failure failure = Failure::none;
    int code = 0;

    explicit operator bool() const { return failure == Failure::none; }
    // "No such file or directory", "Not a regular file.", "The file is larger
    // than 65536 bytes." ...
    std::string description(std::size_t maxBytes) const;
};

// Reads the whole file at `path` (any length), which must be a regular file
// of at most `maxBytes` bytes. With `followLinks` false a symbolic link at the
// path is refused (ELOOP). Nothing is opened that is not a regular file, and
// the open never blocks.
RegularFileRead readRegularFile(const std::string& path, std::size_t maxBytes, bool followLinks = true);
// The same for the entry `name` in the folder `dirFd`; a link there is
// refused (ELOOP), never followed.
RegularFileRead readRegularFileAt(int dirFd, const char* name, std::size_t maxBytes);

}  // namespace dorvane
