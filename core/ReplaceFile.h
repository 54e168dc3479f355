#pragma once
// The one way this system writes a whole file, its own or a user's: the bytes
// go to a new file in the same folder, every write is checked, the file is
// synced to disk and closed without error, and only then renamed over the
// path. A reader sees the old file or the whole new one; on any failure the
// old file stays exactly as it was, the temporary file is removed, and the
// errno of the failed step is returned. No buffered writer stands between the
// bytes and the system, so a full disk is seen at the write that met it.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

struct ReplaceFileOptions {
    // Permission bits of the new file. None: those of the file it replaces,
    // or, for a new file, 0666 less the process's umask.
    std::optional<mode_t> mode;
    // A symbolic link at the path: true writes the file it leads to (through
    // any further links; the link stays), false replaces the link itself.
    bool followLinks = true;
};

// Writes the new file's content to `fd`; 0 or the errno of what failed.
using FileFiller = std::function<int(int fd)>;

// 0, or the errno of the step that failed. A folder at the path (after links,
// when followed) is refused with EISDIR; the folder of the path must exist.
int replaceFile(const std::string& path, std::string_view bytes, const ReplaceFileOptions& options = {});
int replaceFile(const std::string& path, const FileFiller& fill, const ReplaceFileOptions& options = {});

// Every byte of `data` written to `fd` (short writes continued, EINTR
// retried); 0 or the errno of the write that failed.
int writeAll(int fd, std::string_view data);

}  // namespace dorvane
