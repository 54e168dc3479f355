#pragma once
// A tree deeper than PATH_MAX for the tests of every program: made folder by
// folder with openat, since its path soon outgrows what the kernel takes in
// one call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace dorvane::testing {

// Creates `levels` nested folders of `nameBytes`-byte names below `root`
// (created too when missing) and writes `files` (name, content) into the
// deepest. Returns the deepest folder's path.
inline std::string deepFolder(const std::string& root, int levels, std::size_t nameBytes,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    std::string path = root;
    ::mkdir(root.c_str(), 0700);  // when it is not there yet
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        const std::string name(nameBytes, static_cast<char>('a' + level % 26));
        ::mkdirat(fd, name.c_str(), 0700);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    for (const auto& [name, content] : files) {
        const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0 && ::write(file, content.data(), content.size()) >= 0) ::close(file);
    }
    if (fd >= 0) ::close(fd);
    return path;
}

}  // namespace dorvane::testing
