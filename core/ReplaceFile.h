#pragma once
// The one way this system writes a whole file, its own or a user's: the bytes
// go to a new file in the same folder, every write is checked, the file is
// synced to disk and closed without error, and only then renamed over the
// path. A reader sees the old file or the whole new one; on any failure the
// old file stays exactly as it was, the temporary file is removed, and the
// errno of the failed step (or a ReplaceFileRefusal) is returned. No buffered
// writer stands between the bytes and the system, so a full disk is seen at
// the write that met it.
//
// The new file is what the old one was to everyone else: its owner and group,
// its mode, its access control list and its other extended attributes are
// given to the temporary file (created private, 0600) before the rename;
// where one of them cannot be, nothing is replaced (a volume or quota with no
// room left for them gives ENOSPC or EDQUOT, as a write would). Attributes
// the process cannot see are not carried over and the new file lacks them:
// without CAP_SYS_ADMIN, every "trusted.*" attribute. Only a regular file
// with no other name is replaced, and only when the process could open it
// for writing, as a plain write would. Each write also removes the leftovers
// of writes to the same path that died half way (see replaceFile).
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Why an existing file was not replaced where no errno says it; returned in
// place of an errno. The values lie far above every errno so the two never
// meet. describeReplaceFileError() gives the text a user reads.
enum ReplaceFileRefusal : int {
    kRefusedNamedPipe = 1 << 16,  // the path is (or leads to) a FIFO
    kRefusedDevice,               // ... a character or block device
    kRefusedSocket,               // ... a socket
    kRefusedOtherNames,           // the file has hard links, which would keep the old bytes
    kRefusedOwner,                // its owner and group cannot be given to the new file
    kRefusedAccessList,           // its POSIX access control list cannot be
    kRefusedAttributes,           // one of its other extended attributes cannot be
    kRefusedSharedLink,           // a link on the way is another user's, in a shared folder
    kRefusedSharedFile,           // the file is another user's, in a shared folder
};

struct ReplaceFileOptions {
    // Permission bits of the new file. None: those of the file it replaces,
    // or, for a new file, 0666 less the process's umask. An access control
    // list carried over from the old file decides the bits it covers (owner,
    // mask as group, others), as it did on the old file.
    std::optional<mode_t> mode = std::nullopt;
    // A symbolic link at the path: true writes the file it leads to (through
    // any further links; the link stays), false replaces the link itself
    // (in a sticky folder anyone may write to, only one of the effective user
    // or of the folder's owner: another's gives kRefusedSharedLink).
    // Links in the folders of the path are followed either way.
    bool followLinks = true;
    // A file with other names (hard links): false refuses it, as the other
    // names would keep the old bytes; true replaces this name alone and the
    // others keep the old bytes (a backup's link to a file of the program's
    // own).
    bool replaceOtherNames = false;
    // 0 when the process may open the existing regular file at the path for
    // writing, else the errno such an open would give (EACCES for a file its
    // owner made read-only). None: asked of the system for the effective ids
    // (which lets root write anything). Called on the writing thread.
    std::function<int(const std::string& path)> writeAccess = nullptr;
};

// Writes the new file's content to `fd`; 0 or the errno of what failed.
using FileFiller = std::function<int(int fd)>;

// 0, an errno, or a ReplaceFileRefusal. A folder at the path (after links,
// when followed) is refused with EISDIR, any other kind of item but a regular
// file (or a link not followed) with its refusal, and nothing there is opened
// for reading or writing; the folder of the path must exist.
//
// The folder is reached once and held open: every later step (the look at
// the old file, the temporary, its owner, the rename, the sync) is taken in
// it, so a folder on the path swapped for a link meanwhile is never written
// through, and the name is checked to hold the file looked at (or another
// write's) right before the rename. A link is followed only where the kernel
// would follow it with fs.protected_symlinks set, whatever that setting: in
// a sticky folder anyone may write to (as /tmp), only a link of the process's
// effective user or of the folder's owner; any other gives
// kRefusedSharedLink and nothing is touched. An existing regular file there
// is replaced under the kernel's rule for protected regular files
// (fs.protected_regular), whatever that setting: only a file of the effective
// user or of the folder's owner; any other, which another user may have left
// as bait, gives kRefusedSharedFile and nothing is touched. At most 40 links
// are followed (ELOOP). The old file's attributes and write access are asked
// through /proc/self/fd, which must be mounted.
//
// The temporary file is ".#dorvane-write.<name>.<16 hex digits>" beside the
// file (a name longer than 222 bytes cut to that) and is locked (flock) by
// its writer for its whole life; such files of the same name that no one
// holds locked are leftovers of a write that died and are removed at the next
// write (in a sticky folder anyone may write to, only those of the effective
// user or of the folder's owner: another user's stay). No other name is ever
// removed, the leftovers of older versions (".<name>.<8 hex digits>")
// included. Any thread; two writes to one path at once both succeed, the last
// rename wins.
int replaceFile(const std::string& path, std::string_view bytes, const ReplaceFileOptions& options = {});
int replaceFile(const std::string& path, const FileFiller& fill, const ReplaceFileOptions& options = {});

// The text a user reads for a result of replaceFile other than 0: the
// system's text for an errno ("Permission denied"), a sentence for a refusal.
std::string describeReplaceFileError(int error);

// Every byte of `data` written to `fd` (short writes continued, EINTR
// retried); 0 or the errno of the write that failed.
int writeAll(int fd, std::string_view data);

}  // namespace dorvane
