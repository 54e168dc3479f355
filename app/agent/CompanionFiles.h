#pragma once
// File steps of the companion installation, on byte paths. Each returns 0 or
// the errno of the step that failed.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane::companion_files {

// Anything at the path, a dangling link included (the link is not followed).
bool itemExists(const std::string& path);
// Something the path leads to, following links.
bool pathExists(const std::string& path);

// The folder and every missing folder above it, each made with `mode`; an
// existing item that is not a folder fails with ENOTDIR.
int makeFolders(const std::string& path, mode_t mode);

// The bytes written with `mode` through dorvane::replaceFile (a temporary
// file in the same folder, every write checked, synced, renamed over the
// path), so a reader sees the old file or the whole new one and a failure (a
// full disk included) leaves the old one. A folder at the path is refused
// (EISDIR); a link there is replaced, not followed.
int replaceFile(const std::string& path, std::string_view bytes, mode_t mode);
// The same for a copy of a regular file (links followed at the source).
int replaceWithCopy(const std::string& source, const std::string& path, mode_t mode);

// Unlinks the item itself (a link, never its target); a folder is refused
// (EISDIR), never removed with its contents.
int removeItem(const std::string& path);

// Whether the folder has no entries; the errno of opening or reading it.
int isEmptyFolder(const std::string& path, bool& empty);

// The last `maxBytes` bytes of the file (all of it when it is not longer),
// read after a seek: the file is never read whole. `size` is its full size.
int readTail(const std::string& path, std::size_t maxBytes, std::string& bytes, std::size_t& size);

}  // namespace dorvane::companion_files
