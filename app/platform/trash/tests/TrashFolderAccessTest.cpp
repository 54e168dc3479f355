// An undo acts only through the Trash folder that the look standing then
// holds (reached through no link, on the recorded volume), and only on the
// item it judged: whatever another volume, program or user puts at a path
// between two steps, nothing outside that folder is touched, no ".trashinfo"
// is removed anywhere else, none it did not remove is left unreported, and
// no other item reaches the user's path. Where a file system refuses
// RENAME_NOREPLACE, a descriptor names no more than a name: what each step
// put at a name is judged, and no name at the user's path is removed but a
// second name the undo itself just made. The original place is reached
// only through what no other user who may change a folder on the way
// could have put there to lead elsewhere, and an item not found in a Trash
// folder that shows the identity the move recorded is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "FakeAccountDatabase.h"
#include "LongPath.h"
#include "PlatformTestSupport.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"
#include "TrashManager.h"
#include "TrashVolumeSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

namespace fs = std::filesystem;

// lstat of `path`; zeros where it fails.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Every file below `folder` with its text (a link: where it points).
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(fs::symlink_status(folder))) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (keptUntilClosed(entry.path())) continue;
        const std::string relative = entry.path().string().substr(folder.size() + 1);
        if (entry.is_symlink()) contents[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) contents[relative] = readText(entry.path().string()).value_or("?");
        else contents[relative] = "/";
    }
    return contents;
}

// Another program's Trash folder at `trashFolder`, or a folder made to look
// like one: an item and a ".trashinfo" for each of `names`, the labels
// naming `labelledFrom`/<name>.
void writeForeignTrash(const std::string& trashFolder, const std::vector<std::string>& names,
                       const std::string& labelledFrom) {
    for (const auto& name : names) {
        writeText(trashFolder + "/files/" + name, "another program's " + name);
        writeText(trashFolder + "/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=" + labelledFrom + "/" + name + "\nDeletionDate=2026-12-15T10:00:00\n");
    }
}

// The stick: a volume mounted at `root`. Where this process may mount, a
// folder bound there (unplugged: unmounted lazily), and a tmpfs for another
// volume in its place. Elsewhere the same through the Trash's seams: the
// folder renamed away with an empty one left at the mount point, and the
// mount table, the volume's identity and the mount's number as the test
// sets them.
//
// A FUSE stick refuses RENAME_NOREPLACE. Where this process may mount and
// the program is installed: sshfs over a local sftp-server (no network, no
// ssh server), which numbers each name anew and counts one link for each;
// or bindfs, which shows the folder's own inode numbers and links. Both
// without caches, so that a change behind the mount is seen at once.
// Elsewhere the folder bound, or the seams, as above, with the Trash told
// that the file system refuses it.
enum class Fuse { none, sshfs, bindfs };

// Where a row's folders lie.
enum class Way {
    temporary,  // below the temporary folder: 1777, so another user may put an entry on the way
    // Below a tmpfs of 0755 mounted at /mnt in the test's own mount
    // namespace: no folder on the way lets another user put an entry there.
    privateFolder,
};

// The folder a row of `way` lies in, or why there is none here.
std::optional<std::string> privateFolder(std::string& why) {
    static const std::string refusal = []() -> std::string {
        if (const auto refused = mountsRefused()) return *refused;
        if (::mount("dorvane-private", "/mnt", "tmpfs", 0, "mode=0755") != 0)
            return std::string("mounting a tmpfs at /mnt: ") + std::strerror(errno);
        return {};
    }();
    why = refusal;
    if (!refusal.empty()) return std::nullopt;
    return std::string("/mnt");
}

// The stick's volume: its own folder bound at its mount point, or an ext4
// loop volume of 128-byte inodes made without a UUID (mkfs.ext4 -I 128 -U
// clear), which keeps no birth time and is known by no identity of its own.
enum class Volume { bound, ext4NoUuid };

class Stick {
public:
    Stick(const std::string& base, Fuse fuse, Volume volume = Volume::bound)
        : root_(base + "/vol"), disk_(base + "/disk"), base_(base), real_(!mountsRefused()), fuse_(fuse) {
        fs::create_directories(root_);
        fs::create_directories(disk_);
        if (real_ && volume == Volume::ext4NoUuid) {
            const std::string image = base + "/ext4.img";
            writeText(image, "");
            fs::resize_file(image, 32 << 20);
            if (runProgram({"mkfs.ext4", "-q", "-F", "-I", "128", "-U", "clear", image}) != 0) {
                refusal_ = "mkfs.ext4 could not make the volume";
            } else {
                loop_.emplace(root_, "ext4");
                if (!loop_->mount(image)) refusal_ = loop_->failure(), loop_.reset();
            }
            return;
        }
        if (volume != Volume::bound) refusal_ = "this process may not mount";
        if (real_ && fuse_ != Fuse::none) fuseMounted_ = fuse_ == Fuse::sshfs ? mountSshfs() : mountBindfs();
        if (real_ && !fuseMounted_ && ::mount(disk_.c_str(), root_.c_str(), nullptr, MS_BIND, nullptr) != 0)
            real_ = false;
    }
    // Why the volume the row asked for could not be had; empty when it is.
    const std::string& refusal() const { return refusal_; }
    ~Stick() {
        if (real_) ::umount2(root_.c_str(), MNT_DETACH);
    }
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;

    bool real() const { return real_; }
    // The FUSE file system mounted, if any.
    bool fuseMounted() const { return fuseMounted_; }
    const std::string& root() const { return root_; }
    // Where another program reaches `path` (below the root) behind the
    // mount: on the server, or in the folder bindfs shows.
    std::string behind(const std::string& path) const {
        return real_ ? disk_ + path.substr(root_.size()) : path;
    }

    // A Trash whose home folder is `homeTrash`, with the volumes as they are.
    FreedesktopTrash trash(const std::string& homeTrash) {
        FreedesktopTrash trash = volumes(homeTrash);
        if (fuse_ != Fuse::none && !fuseMounted_) trash.setRenameNoReplaceRefused(true);
        return trash;
    }

    // Pulled out: nothing mounted at its place.
    void unplug() {
        if (real_) {
            ::umount2(root_.c_str(), MNT_DETACH);
            return;
        }
        fs::rename(root_, base_ + "/away");
        fs::create_directory(root_);
        mounted_ = false;
        ++mount_;
    }
    void plugIn() {
        if (real_) {
            ASSERT_EQ(::mount(disk_.c_str(), root_.c_str(), nullptr, MS_BIND, nullptr), 0);
            return;
        }
        fs::remove(root_);
        fs::rename(base_ + "/away", root_);
        identity_ = kIdentity;
        mounted_ = true;
        ++mount_;
    }
    // Another volume mounted in its place, its Trash folder `trashFolder`
    // (below the root) as `write` makes it.
    void otherIn(const std::function<void(const std::string& root)>& write) {
        if (real_) {
            ::umount2(root_.c_str(), MNT_DETACH);
            ASSERT_EQ(::mount("dorvane-other", root_.c_str(), "tmpfs", 0, "mode=0755"), 0);
            other_.reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        } else {
            fs::rename(root_, base_ + "/away");
            fs::create_directory(root_);
            identity_ = "uuid:0e1f0c3a-0000-4000-8000-0000000000bb";
            ++mount_;
        }
        write(root_);
    }
    // That volume unmounted (lazily), and the stick plugged in again.
    void otherOutStickIn() {
        if (real_) ::umount2(root_.c_str(), MNT_DETACH);
        else fs::rename(root_, base_ + "/other"), fs::create_directory(root_);
        plugIn();
    }
    // Where what the other volume holds can still be read.
    std::string otherPlace() const {
        return real_ ? "/proc/self/fd/" + std::to_string(other_.get()) : base_ + "/other";
    }

private:
    FreedesktopTrash volumes(const std::string& homeTrash) {
        if (real_) return FreedesktopTrash(homeTrash);
        FreedesktopTrash trash(
            homeTrash,
            [this](const std::string& path) { return path.rfind(root_ + "/", 0) == 0 ? root_ : std::string("/"); },
            [this](const std::string& folder) { return folder != root_ || mounted_; });
        trash.setIdentityCall([this](const std::string& folder, int&) {
            return VolumeIdentity{{folder.rfind(root_, 0) == 0 ? identity_ : kHomeIdentity}};
        });
        trash.setMountCall([this](const std::string& folder) { return folder.rfind(root_, 0) == 0 ? mount_ : 1; });
        return trash;
    }

    // sshfs over a local sftp-server; false when it cannot mount here.
    bool mountSshfs() {
        const std::string server = "/usr/lib/openssh/sftp-server", command = base_ + "/sftp-direct";
        if (::access(server.c_str(), X_OK) != 0) return false;
        writeText(command, "#!/bin/sh\nexec " + server + "\n");
        fs::permissions(command, fs::perms::owner_all);
        return runProgram({"sshfs", "localhost:" + disk_, root_, "-o", "ssh_command=" + command, "-o",
                           "dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0"}) == 0;
    }
    // bindfs of the disk's folder; false when it cannot mount here.
    bool mountBindfs() {
        return runProgram({"bindfs", "-o", "entry_timeout=0,attr_timeout=0,negative_timeout=0", disk_, root_}) == 0;
    }

    static constexpr const char* kIdentity = "uuid:0e1f0c3a-0000-4000-8000-000000000001";
    static constexpr const char* kHomeIdentity = "uuid:0e1f0c3a-0000-4000-8000-0000000000aa";
    std::string root_, disk_, base_;
    bool real_;
    Fuse fuse_;
    bool fuseMounted_ = false;
    bool mounted_ = true;
    std::string identity_ = kIdentity;
    std::uint64_t mount_ = 100;
    UniqueFd other_;  // the other volume's root, held past its unmount
    std::optional<LoopVolumes> loop_;
    std::string refusal_;
};

// The run every row moves: one file of the stick, then 80 of the home
// Trash's volume, then 200 more of the stick. An undo goes through it in
// batches of 64 (0-63, 64-127, 128-191, 192-280) and looks at every Trash
// folder again between two.
constexpr int kStickFirst = 1, kHome = 80, kStickLater = 200;
constexpr int kItems = kStickFirst + kHome + kStickLater;
// The run's index of the stick's file f<n>.
constexpr int stickItem(int n) { return n == 0 ? 0 : kStickFirst + kHome + n - 1; }

class TrashFolderAccessTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

struct RowWorld;

// Where a row acts while the undo runs (or, for moveRename, the move).
enum class When {
    never,
    afterRestore,  // just after the item's rename (or link) back, before what it put there is looked at
    beforeRename,  // after the item was checked, when its original place is looked at
    moveRename,    // just after the move's rename by name puts the item at its Trash name
    undoLink,      // just after the undo's link puts the item at its original place, before it is looked at
    examine,       // just before the item is looked for in its Trash folder
    linkFails,     // in place of the undo's link, which then answers EPERM without linking
};

// The user an "as a user" row's undo judges folders and links as: where
// the tests run as root, the row gives that user what it owns.
constexpr uid_t kUser = 1600;
// A group that holds other users besides, among them kColleague; the
// process's own group is the private group of the user the undo judges
// as (accountsFor).
constexpr gid_t kSharedGroup = 4343;
constexpr uid_t kColleague = 1601;
// A group that lists only the user the undo judges as.
constexpr gid_t kWebGroup = 4344;
// A team folder's mode, and the stick root's own.
constexpr fs::perms kTeamMode = fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid |
                                fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kRootMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

struct Row {
    const char* name = "";
    bool needsRoot = false;    // it gives a folder or a link to another user
    bool needsMounts = false;  // it mounts a folder while the undo runs
    Fuse fuse = Fuse::none;    // the stick refuses RENAME_NOREPLACE (see Stick)
    Volume volume = Volume::bound;
    Way way = Way::temporary;
    std::vector<Fuse> fuses{};  // else: the row runs on each of these sticks
    bool asUser = false;       // the undo judges as kUser (a user other than root)
    bool needsAcl = false;     // it gives a folder an access ACL
    // The stick's files f<n>.txt given these names before the move.
    std::map<int, std::string> names{};
    // What the user and group databases say besides accountsFor's.
    std::function<void(FakeAccountDatabase&, uid_t user)> accounts{};
    std::function<void(RowWorld&)> beforeMove{}, beforeUndo{};
    When when = When::never;
    int at = 0;  // the run's index of the item `during` goes with
    std::function<void(RowWorld&)> during{};
    // Later in the same undo, just after that item's rename back.
    std::function<void(RowWorld&)> afterRename{};
    // With When::examine: just before the item `thenAt` is looked for.
    int thenAt = 0;
    std::function<void(RowWorld&)> then{};
    std::size_t restored = kItems;  // by the first undo
    std::size_t missing = 0;        // found missing from the Trash by the first undo
    std::size_t settledAway = 0;    // left the run before the undo (never moved, as a settle found)
    std::size_t conflicts = 0;
    std::set<std::string> keptFor{};  // how the reasons of the items it keeps may begin
    std::size_t counted = 0;        // labels it counts as left
    std::function<void(RowWorld&, const TrashRestoreResult&)> check{};
    // Puts back what the row changed, for a second undo to finish.
    std::function<void(RowWorld&)> afterUndo{};
    std::set<int> lost{};  // items gone from the Trash for good: missing in the first undo or the second
};

// The databases as a row's undo reads them: the user it judges as, in a
// private group of the process's own gid (which the scratch folders carry),
// and kColleague in kSharedGroup.
std::shared_ptr<FakeAccountDatabase> accountsFor(const Row& row, uid_t user) {
    auto accounts = std::make_shared<FakeAccountDatabase>();
    accounts->user(user, "caller", ::getgid())
        .group(::getgid(), "caller")
        .user(kColleague, "colleague", kColleague)
        .group(kColleague, "colleague")
        .group(kSharedGroup, "team", {"caller", "colleague"});
    if (row.accounts) row.accounts(*accounts, user);
    return accounts;
}

// An access ACL of mode 0775 with the entry u:`named`:rwx, as setfacl
// writes it; false where the file system keeps none.
bool setAccessList(const std::string& folder, uid_t named) {
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes;
        for (const std::uint32_t value : {std::uint32_t(tag) | std::uint32_t(permissions) << 16, id})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
        return bytes;
    };
    const std::string acl = std::string("\x02\0\0\0", 4) + entry(0x01, 7, ~0u) + entry(0x02, 7, named) +
                            entry(0x04, 7, ~0u) + entry(0x10, 7, ~0u) + entry(0x20, 5, ~0u);
    return ::setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

struct RowWorld {
    Stick& stick;
    uid_t user;  // as the undo judges owners
    std::string outside;  // another user's folder, named like the run's Trash
    std::vector<FileURL> urls;
    std::vector<std::string> texts;  // each file's text, as it should stand once put back
    std::string stickTrash;          // the stick's Trash folder
    ScratchSettings& settings;
    TrashManager* manager = nullptr;
    LastTrashAction moved;  // the run as the move recorded it
    std::map<std::string, std::string> kept;  // what a row set aside to compare

    std::string trashed(int item) const { return moved.movedToTrash.at(item).trashURL->path(); }
    std::string original(int item) const { return urls.at(item).path(); }
    std::string label(int item) const {
        const fs::path path(trashed(item));
        return path.parent_path().parent_path().string() + "/info/" + path.filename().string() + ".trashinfo";
    }
    // `path` given to the user the undo judges as (a link: the link), and
    // to `group`, where the tests run as root; else it is that user's
    // already.
    void own(const std::string& path, gid_t group = gid_t(-1)) const {
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
        }
    }
    // The stick's original folder moved to `real` and a link to it put in
    // its place, the link root's or the user's, the folders the user's.
    void linkedOriginal(const std::string& real, bool rootsLink) const {
        const std::string src = stick.root() + "/src";
        fs::rename(src, stick.root() + "/" + real);
        fs::create_directory_symlink(real, src);
        own(stick.root() + "/" + real);
        if (!rootsLink) own(src);
    }
    // Every item the undo kept was kept for `why`, naming the stick's
    // original folder (the link at its place, or the folder found there).
    void keptForSrc(const char* why, const TrashRestoreResult& result) const {
        for (const auto& [url, reason] : result.failed) EXPECT_EQ(reason, why + stick.root() + "/src") << url.path();
    }
    void keptForTheLinkAtSrc(const TrashRestoreResult& result) const {
        keptForSrc(trash_reasons::kOriginalThroughLink, result);
    }
    // The stick's original folder set aside as "src.away", and a link,
    // given to `linkOwner`, put in its place to the new empty folder
    // `folder` (below the root) of `folderOwner`'s.
    void linkedElsewhere(const std::string& folder, uid_t folderOwner, uid_t linkOwner) const {
        const std::string src = stick.root() + "/src", target = stick.root() + "/" + folder;
        fs::rename(src, src + ".away");
        fs::create_directory(target);
        ASSERT_EQ(::chown(target.c_str(), folderOwner, folderOwner), 0);
        fs::create_directory_symlink(target, src);
        ASSERT_EQ(::lchown(src.c_str(), linkOwner, linkOwner), 0);
    }
    // Nothing was put in that folder (below the stick's root): every item
    // kept was kept for `why`.
    void nothingPutIn(const std::string& folder, const char* why, const TrashRestoreResult& result) const {
        EXPECT_TRUE(fs::is_empty(stick.root() + "/" + folder));
        keptForSrc(why, result);
    }
    void nothingPutInSrc(const TrashRestoreResult& result) const {
        nothingPutIn("src", trash_reasons::kOriginalFolderMoved, result);
    }
    // The user's 0700 folder at the stick's "src" renamed away by a
    // colleague ("src.away"), who makes one of its own there, of `group`
    // and `mode`.
    void colleaguesFolderAtSrc(gid_t group, fs::perms mode) const {
        const std::string src = stick.root() + "/src";
        own(src);
        fs::permissions(src, fs::perms::owner_all);
        fs::rename(src, src + ".away");
        fs::create_directory(src);
        ASSERT_EQ(::chown(src.c_str(), kColleague, group), 0);
        fs::permissions(src, mode);
    }
    void colleaguesFolderAtSrcUndone() const {
        fs::remove(stick.root() + "/src");
        unlinkedOriginal("src.away");
        teamFolderUndone();
    }
    void linkedElsewhereUndone(const std::string& folder) const {
        unlinkedOriginal("src.away");
        fs::remove(stick.root() + "/" + folder);
    }
    // The stick's root made a team folder (root's, of kSharedGroup, 2775 or
    // `mode`), and made the process's own 0755 again.
    void teamFolder(fs::perms mode = kTeamMode) const {
        ASSERT_EQ(::chown(stick.root().c_str(), 0, kSharedGroup), 0);
        fs::permissions(stick.root(), mode);
    }
    // The stick's folder `folder` (below the root) emptied by the move,
    // removed, and made again by the user the undo judges as.
    void madeAgain(const std::string& folder) const {
        const std::string path = stick.root() + "/" + folder;
        fs::remove(path);
        fs::create_directory(path);
        own(path);
    }
    // The run as an older version recorded it: without the identity of the
    // folders its items left.
    void forgetFolders() const {
        LastTrashAction action = *manager->lastAction();
        for (auto& record : action.movedToTrash) record.folder.reset();
        settings.storeAction(encodeLastTrashAction(action));
        manager->reloadLastAction();
    }
    void teamFolderUndone() const {
        ASSERT_EQ(::chown(stick.root().c_str(), ::getuid(), ::getgid()), 0);
        fs::permissions(stick.root(), kRootMode);
    }
    // The Trash folder made 0777, and its "files" replaced by a new folder
    // holding all but the items 70 to 72 (set aside in "files.old").
    void filesReplacedWithout3() const {
        fs::permissions(stickTrash, fs::perms::all);
        const std::string files = stickTrash + "/files";
        fs::rename(files, files + ".old");
        fs::create_directory(files);
        for (const auto& item : fs::directory_iterator(files + ".old")) {
            const std::string name = item.path().filename().string();
            if (name != "f70.txt" && name != "f71.txt" && name != "f72.txt") fs::rename(item.path(), files + "/" + name);
        }
    }
    void filesPutBack() const {
        const std::string files = stickTrash + "/files";
        for (const auto& item : fs::directory_iterator(files + ".old"))
            fs::rename(item.path(), files + "/" + item.path().filename().string());
        fs::remove(files + ".old");
    }
    void unlinkedOriginal(const std::string& real) const {
        const std::string src = stick.root() + "/src";
        fs::remove(src);
        fs::rename(stick.root() + "/" + real, src);
    }
    // The stick's files as a move killed before it renamed `neverMoved`
    // (put back at their places, their labels left) and while `pending`
    // were in its last batch, settled as a start settles such a run.
    void killedMove(const std::set<int>& neverMoved, const std::set<int>& pending) {
        LastTrashAction action = *manager->lastAction();
        for (int item : pending) action.movedToTrash.at(item).pending = true;
        for (int item : neverMoved) fs::rename(trashed(item), original(item));
        settings.storeAction(encodeLastTrashAction(action));
        manager->reloadLastAction();
        ASSERT_TRUE(TrashManager::isInterrupted(*manager->lastAction()));
        manager->recordSettle(manager->performSettle(*manager->lastAction()));
    }
    // The stick's Trash folder replaced by a link to `outside`, itself kept aside.
    void trashFolderLinked() {
        fs::rename(stickTrash, stickTrash + ".real");
        fs::create_directory_symlink(outside, stickTrash);
    }
    void trashFolderBack() {
        fs::remove(stickTrash);
        fs::rename(stickTrash + ".real", stickTrash);
    }
    // A file written beside `path`, then renamed onto it, as a program
    // saving a new version does.
    static void renamedOnto(const std::string& path, const std::string& text) {
        writeText(path + ".saving", text);
        fs::rename(path + ".saving", path);
    }
    // The item deleted from the Trash for good, and a file of another
    // program's renamed onto its Trash name.
    void replacedInTrash(int item) const {
        fs::remove(trashed(item));
        renamedOnto(trashed(item), "another program's file");
    }
};

std::vector<std::string> stickNames() {
    std::vector<std::string> names;
    for (int n = 0; n <= kStickLater; ++n) names.push_back(std::string("f").append(std::to_string(n)).append(".txt"));
    return names;
}

// A row where the folder the stick's files left, in a folder of mode `mode`
// (root's, of kSharedGroup), is a colleague's, renamed away by that
// colleague, who moves a link of kUser's to kUser's home (below the stick's
// root) into its place. The undo judges as kUser (`asUser`), or as root,
// kUser then a member of the team by the group database.
Row footInTheDoor(const char* name, fs::perms mode, bool asUser) {
    return {.name = name,
            .needsRoot = true,
            .asUser = asUser,
            .accounts =
                [](FakeAccountDatabase& a, uid_t user) {
                    if (user != kUser) a.user(kUser, "member", kUser).group(kSharedGroup, "team", {"member"});
                },
            .beforeUndo =
                [mode](RowWorld& w) {
                    w.teamFolder(mode);
                    ASSERT_EQ(::chown((w.stick.root() + "/src").c_str(), kColleague, kSharedGroup), 0);
                    w.linkedElsewhere("home1600", kUser, kUser);
                },
            .restored = kHome,
            .keptFor = {trash_reasons::kOriginalFolderMoved},
            .check =
                [](RowWorld& w, const TrashRestoreResult& result) {
                    w.nothingPutIn("home1600", trash_reasons::kOriginalFolderMoved, result);
                },
            .afterUndo =
                [](RowWorld& w) {
                    w.linkedElsewhereUndone("home1600");
                    w.teamFolderUndone();
                }};
}

TEST_F(TrashFolderAccessTest, AnUndoActsOnlyThroughTheTrashFolderItsLookHoldsAndOnTheItemItJudged) {
    const auto labelOf = [](const std::string& trashed) {
        const fs::path path(trashed);
        return path.parent_path().parent_path().string() + "/info/" + path.filename().string() + ".trashinfo";
    };
    // The item is back, and the other program's file at its Trash name
    // stays there with the item's label, counted as left.
    const auto otherFileKeepsTheLabel = [](RowWorld& w, const TrashRestoreResult& result) {
        EXPECT_EQ(readText(w.trashed(stickItem(70))), "another program's file");
        ASSERT_EQ(result.trashInfoLeft.size(), 1u);
        EXPECT_EQ(result.trashInfoLeft[0].second, trash_reasons::kOtherItemAtTrashName);
    };
    // The new version stands whole at the item's place, and the old one is
    // in the Trash.
    const auto newVersionStays = [](RowWorld& w, const TrashRestoreResult& result) {
        EXPECT_EQ(result.conflicts, std::vector<FileURL>{w.urls[stickItem(70)]});
        EXPECT_EQ(readText(w.original(stickItem(70))), "a new version of f70");
        EXPECT_EQ(readText(w.trashed(stickItem(70))), w.texts[stickItem(70)]);
    };
    // The user sets the new version aside, and the old one comes back.
    const auto newVersionAside = [](RowWorld& w) {
        fs::rename(w.original(stickItem(70)), w.stick.root() + "/new version");
        EXPECT_EQ(readText(w.stick.root() + "/new version"), "a new version of f70");
    };
    const std::vector<Row> rows{
        {.name = "the stick away at the undo's first look, plugged in again within its first batch",
         .beforeUndo = [](RowWorld& w) { w.stick.unplug(); },
         .when = When::afterRestore,
         .at = 31,
         .during = [](RowWorld& w) { w.stick.plugIn(); },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kVolumeNotConnected}},
        {.name = "another volume in its place at the first look, whose Trash holds the same names; the stick back "
                 "within the first batch",
         .beforeUndo =
             [](RowWorld& w) {
                 w.stick.otherIn([&](const std::string& root) {
                     writeForeignTrash(root + "/.Trash-" + std::to_string(::getuid()), stickNames(), root + "/src");
                 });
             },
         .when = When::afterRestore,
         .at = 31,
         .during = [](RowWorld& w) { w.stick.otherOutStickIn(); },
         .restored = kItems - 1,
         // Told from the stick by its identity, or, where a tmpfs's cannot
         // be compared with the stick's, by its items.
         .keptFor = {trash_reasons::kVolumeNotConnected, trash_reasons::kForeignTrashItem},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 const std::string other = w.stick.otherPlace() + "/.Trash-" + std::to_string(::getuid());
                 ScratchFolder expected;
                 writeForeignTrash(expected.path("t"), stickNames(), w.stick.root() + "/src");
                 EXPECT_EQ(contentsOf(other), contentsOf(expected.path("t"))) << "the other volume's Trash changed";
             }},
        {.name = "its info replaced by a new folder holding its labels, within the third batch",
         .when = When::afterRestore,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 const std::string info = w.stickTrash + "/info";
                 fs::create_directory(info + ".new");
                 for (const auto& label : fs::directory_iterator(info))
                     fs::rename(label.path(), info + ".new/" + label.path().filename().string());
                 fs::rename(info, info + ".old");
                 fs::rename(info + ".new", info);
             }},
        {.name = "its info replaced by a link within the third batch",
         .when = When::afterRestore,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 fs::rename(w.stickTrash + "/info", w.stickTrash + "/info.aside");
                 fs::create_directory_symlink(w.outside + "/info", w.stickTrash + "/info");
             },
         .restored = 192,
         .keptFor = {trash_reasons::kTrashFolderLinked},
         .counted = 192 - stickItem(70),
         .check =
             [](RowWorld&, const TrashRestoreResult& result) {
                 for (const auto& [path, reason] : result.trashInfoLeft) EXPECT_EQ(reason, "Not a directory") << path;
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.stickTrash + "/info");
                 fs::rename(w.stickTrash + "/info.aside", w.stickTrash + "/info");
             }},
        {.name = "a folder of another volume holding copies of its labels mounted over its info within the third batch",
         .needsMounts = true,
         .when = When::afterRestore,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 const std::string info = w.stickTrash + "/info";
                 for (const auto& label : fs::directory_iterator(info))
                     w.kept[label.path().filename().string()] = *readText(label.path().string());
                 ASSERT_EQ(::mount("dorvane-labels", info.c_str(), "tmpfs", 0, "mode=0700"), 0);
                 for (const auto& [name, text] : w.kept) writeText(info + "/" + name, text);
             },
         .restored = stickItem(70) + 1,
         .keptFor = {trash_reasons::kTrashFolderUnderMount},
         .counted = 1,
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 EXPECT_EQ(contentsOf(w.stickTrash + "/info"), w.kept) << "labels removed in the folder mounted there";
                 for (const auto& [path, reason] : result.trashInfoLeft)
                     EXPECT_EQ(reason, trash_reasons::kLabelUnderMount) << path;
             },
         .afterUndo = [](RowWorld& w) { ASSERT_EQ(::umount2((w.stickTrash + "/info").c_str(), MNT_DETACH), 0); }},
        {.name = "another volume mounted over its files before the undo",
         .needsMounts = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string files = w.stickTrash + "/files";
                 ASSERT_EQ(::mount("dorvane-files", files.c_str(), "tmpfs", 0, "mode=0700"), 0);
                 for (const auto& name : stickNames()) writeText(files + "/" + name, "another volume's " + name);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUnderMount},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.stickTrash + "/files/f70.txt"), "another volume's f70.txt");
             },
         .afterUndo = [](RowWorld& w) { ASSERT_EQ(::umount2((w.stickTrash + "/files").c_str(), MNT_DETACH), 0); }},
        {.name = "its info folder removed before the undo",
         .beforeUndo = [](RowWorld& w) { fs::remove_all(w.stickTrash + "/info"); },
         .afterUndo = [](RowWorld& w) { fs::create_directory(w.stickTrash + "/info"); }},
        {.name = "the Trash folder replaced by a link between two batches",
         .when = When::afterRestore,
         .at = 127,
         .during = [](RowWorld& w) { w.trashFolderLinked(); },
         .restored = 128,
         .keptFor = {trash_reasons::kTrashFolderLinked},
         .afterUndo = [](RowWorld& w) { w.trashFolderBack(); }},
        {.name = "the Trash folder replaced by a link between an item's check and its rename",
         .when = When::beforeRename,
         .at = stickItem(70),
         .during = [](RowWorld& w) { w.trashFolderLinked(); },
         .restored = stickItem(70) + 1,
         .keptFor = {trash_reasons::kTrashFolderLinked},
         .afterUndo = [](RowWorld& w) { w.trashFolderBack(); }},
        {.name = "an item replaced at its Trash name between its check and its rename",
         .when = When::beforeRename,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) { w.replacedInTrash(stickItem(70)); },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kForeignTrashItem},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_FALSE(pathExists(w.original(stickItem(70))));
                 EXPECT_EQ(readText(w.trashed(stickItem(70))), "another program's file");
             },
         .afterUndo = [](RowWorld& w) { fs::remove(w.trashed(stickItem(70))); },
         .lost = {stickItem(70)}},
        {.name = "an item replaced at its Trash name before its rename, the name taken again before the other file "
                 "goes back, and the next name's label there",
         .when = When::beforeRename,
         .at = stickItem(72),
         .during =
             [](RowWorld& w) {
                 w.replacedInTrash(stickItem(72));
                 writeText(w.stickTrash + "/info/f72.2.txt.trashinfo",
                           "[Trash Info]\nPath=/elsewhere/f72.txt\nDeletionDate=2026-12-15T10:00:00\n");
             },
         .afterRename = [](RowWorld& w) { writeText(w.trashed(stickItem(72)), "a third program's file"); },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kForeignTrashItem},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_FALSE(pathExists(w.original(stickItem(72))));
                 EXPECT_FALSE(pathExists(w.stickTrash + "/files/f72.2.txt"));
                 EXPECT_EQ(readText(w.stickTrash + "/files/f72.3.txt"), "another program's file");
                 EXPECT_EQ(readText(w.trashed(stickItem(72))), "a third program's file");
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.trashed(stickItem(72)));
                 fs::remove(w.stickTrash + "/files/f72.3.txt");
                 fs::remove(w.stickTrash + "/info/f72.2.txt.trashinfo");
             },
         .lost = {stickItem(72)}},
        {.name = "a volume that refuses RENAME_NOREPLACE", .fuses = {Fuse::sshfs, Fuse::bindfs}},
        {.name = "another program's file swapped in at an item's Trash name behind the mount between its check "
                 "and its link back",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .when = When::beforeRename,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 const std::string trashed = w.stick.behind(w.trashed(stickItem(70)));
                 fs::rename(trashed, w.stick.behind(w.stickTrash + "/files/renamed"));
                 RowWorld::renamedOnto(trashed, "another program's longer file");
             },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kForeignTrashItem, trash_reasons::kOtherItemAtOriginal},
         // Nothing of the swap counts as restored: the other program's file
         // keeps its Trash name and the item's label; a second name of it
         // at the original place (where no link count proves it one) is all
         // that may stand there, and the user's file is whole under the
         // other name.
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.trashed(stickItem(70))), "another program's longer file");
                 EXPECT_TRUE(pathExists(w.label(stickItem(70))));
                 EXPECT_EQ(readText(w.stickTrash + "/files/renamed"), w.texts[stickItem(70)]);
                 if (pathExists(w.original(stickItem(70)))) {
                     EXPECT_EQ(readText(w.original(stickItem(70))), "another program's longer file");
                 }
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.original(stickItem(70)));
                 fs::remove(w.trashed(stickItem(70)));
                 fs::rename(w.stickTrash + "/files/renamed", w.trashed(stickItem(70)));
             }},
        {.name = "a new version saved through the mount at an item's place just after the move's rename",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .when = When::moveRename,
         .at = stickItem(70),
         .during = [](RowWorld& w) { RowWorld::renamedOnto(w.original(stickItem(70)), "a new version of f70"); },
         .restored = kItems - 1,
         .conflicts = 1,
         .check = newVersionStays,
         .afterUndo = newVersionAside},
        {.name = "a new version saved behind the mount (on the server, in the folder bindfs shows) at an item's "
                 "place just after the move's rename",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .when = When::moveRename,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 RowWorld::renamedOnto(w.stick.behind(w.original(stickItem(70))), "a new version of f70");
             },
         .restored = kItems - 1,
         .conflicts = 1,
         .check = newVersionStays,
         .afterUndo = newVersionAside},
        {.name = "a new version saved at an item's place just after the undo's link (sshfs)",
         .fuse = Fuse::sshfs,
         .when = When::undoLink,
         .at = stickItem(70),
         .during = [](RowWorld& w) { RowWorld::renamedOnto(w.original(stickItem(70)), "a new version of f70"); },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kOtherItemAtOriginal},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.original(stickItem(70))), "a new version of f70");
                 EXPECT_EQ(readText(w.trashed(stickItem(70))), w.texts[stickItem(70)]);
                 EXPECT_TRUE(pathExists(w.label(stickItem(70))));
             },
         .afterUndo = newVersionAside},
        {.name = "a new version written into an item's place through the mount just after the undo's link",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .when = When::undoLink,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 // The old version, with its marks, for the next undo.
                 const std::string item = w.original(stickItem(70)), old = w.stick.root() + "/old version";
                 struct stat st {};
                 ASSERT_EQ(::stat(item.c_str(), &st), 0);
                 writeText(old, w.texts[stickItem(70)]);
                 const struct timespec times[2] = {st.st_atim, st.st_mtim};
                 ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
                 writeText(item, "a new version of f70");
             },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kOtherItemAtOriginal},
         // The user's version stays where it was saved, and the item keeps
         // its label.
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.original(stickItem(70))), "a new version of f70");
                 EXPECT_TRUE(pathExists(w.label(stickItem(70))));
             },
         .afterUndo =
             [=](RowWorld& w) {
                 newVersionAside(w);
                 fs::rename(w.stick.root() + "/old version", w.trashed(stickItem(70)));
             }},
        {.name = "another program's file put on the server at an item's Trash name just after the undo's link (sshfs)",
         .fuse = Fuse::sshfs,
         .when = When::undoLink,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 RowWorld::renamedOnto(w.stick.behind(w.trashed(stickItem(70))), "another program's file");
             },
         .counted = 1,
         .check = otherFileKeepsTheLabel,
         .afterUndo = [](RowWorld& w) { fs::remove(w.trashed(stickItem(70))); }},
        {.name = "its original folder replaced by another user's link to a folder only root may enter",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string src = w.stick.root() + "/src", closed = w.stick.root() + "/root-only";
                 fs::rename(src, src + ".away");
                 fs::create_directory(closed);
                 fs::permissions(closed, fs::perms::owner_all);
                 fs::create_directory_symlink(closed, src);
                 ASSERT_EQ(::lchown(src.c_str(), 4242, 4242), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalThroughLink},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 EXPECT_TRUE(fs::is_empty(w.stick.root() + "/root-only"));
                 w.keptForTheLinkAtSrc(result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.unlinkedOriginal("src.away");
                 fs::remove(w.stick.root() + "/root-only");
             }},
        {.name = "its original folder replaced, in a folder anyone may write in with the sticky bit, by another "
                 "user's link to a folder of that user's",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string src = w.stick.root() + "/src", theirs = w.stick.root() + "/theirs";
                 fs::permissions(w.stick.root(), fs::perms::all | fs::perms::sticky_bit);
                 fs::rename(src, src + ".away");
                 fs::create_directory(theirs);
                 ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
                 fs::create_directory_symlink("theirs", src);
                 ASSERT_EQ(::lchown(src.c_str(), 4242, 4242), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalThroughLink},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) { EXPECT_TRUE(fs::is_empty(w.stick.root() + "/theirs")); },
         .afterUndo =
             [](RowWorld& w) {
                 w.unlinkedOriginal("src.away");
                 fs::remove(w.stick.root() + "/theirs");
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
             }},
        {.name = "as root, root's link to a folder only root may enter, moved into the original folder's place by "
                 "the user who owns the folder above it",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string src = w.stick.root() + "/src", closed = w.stick.root() + "/root-only";
                 fs::create_directory(closed);
                 fs::permissions(closed, fs::perms::owner_all);
                 // What the way refused leads to holds a file at one of the
                 // names: no conflict for it either.
                 writeText(closed + "/f70.txt", "root's own f70");
                 fs::create_directory_symlink(closed, w.stick.root() + "/admin-link");
                 ASSERT_EQ(::chown(w.stick.root().c_str(), 4242, 4242), 0);
                 ASSERT_EQ(::chown(src.c_str(), 4242, 4242), 0);
                 // What uid 4242 may do there: its own folders.
                 fs::rename(src, src + ".away");
                 fs::rename(w.stick.root() + "/admin-link", src);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 EXPECT_EQ(contentsOf(w.stick.root() + "/root-only"),
                           (std::map<std::string, std::string>{{"f70.txt", "root's own f70"}}));
                 w.keptForSrc(trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.unlinkedOriginal("src.away");
                 fs::remove_all(w.stick.root() + "/root-only");
                 ASSERT_EQ(::chown(w.stick.root().c_str(), ::getuid(), ::getgid()), 0);
                 ASSERT_EQ(::chown((w.stick.root() + "/src").c_str(), ::getuid(), ::getgid()), 0);
             }},
        {.name = "as a user, the original folder reached through the user's own link to a folder of the user's",
         .asUser = true,
         .beforeUndo = [](RowWorld& w) { w.linkedOriginal("src.real", false); },
         .afterUndo = [](RowWorld& w) { w.unlinkedOriginal("src.real"); }},
        {.name = "as a user, the original folder reached through root's link in root's folder (as /var/run)",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo = [](RowWorld& w) { w.linkedOriginal("src.real", true); },
         .afterUndo = [](RowWorld& w) { w.unlinkedOriginal("src.real"); }},
        {.name = "as a user, the original folder reached through the user's own link in a group-shared folder (2775) "
                 "to a folder of the user's",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.linkedOriginal("src.real", false);
                 w.own(w.stick.root(), kSharedGroup);
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid |
                                                     fs::perms::others_read | fs::perms::others_exec);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.unlinkedOriginal("src.real");
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
             }},
        {.name = "as a user, in a shared folder (root's 0777), another user's link in the original folder's place "
                 "to a folder of the user's (~/.config/autostart)",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 fs::permissions(w.stick.root(), fs::perms::all);
                 w.linkedElsewhere("autostart", w.user, kColleague);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 w.nothingPutIn("autostart", trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo = [](RowWorld& w) { w.linkedElsewhereUndone("autostart"); }},
        {.name = "as root, a user's own link to that user's home, moved by another user into the original folder's "
                 "place in a folder of that other user's",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 // The link made by kUser, moved into place by kColleague,
                 // whose folder the top folder is.
                 w.linkedElsewhere("home1600", kUser, kUser);
                 ASSERT_EQ(::chown(w.stick.root().c_str(), kColleague, kColleague), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 w.nothingPutIn("home1600", trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.linkedElsewhereUndone("home1600");
                 ASSERT_EQ(::chown(w.stick.root().c_str(), ::getuid(), ::getgid()), 0);
             }},
        {.name = "as a user in a team folder's group (root's, 2775), the original folder reached through root's link "
                 "there, the user's own link there to a root:team folder, and the user's own link in a 2775 "
                 "folder of the user's, to root's folder",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string team = w.stick.root(), archive = team + "/archive2", proj = archive + "/proj";
                 const auto shared = fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid |
                                     fs::perms::others_read | fs::perms::others_exec;
                 ASSERT_EQ(::chown(team.c_str(), 0, kSharedGroup), 0);
                 fs::permissions(team, shared);
                 fs::create_directories(proj);
                 ASSERT_EQ(::chown(archive.c_str(), 0, kSharedGroup), 0);
                 fs::permissions(archive, shared);
                 w.own(proj, kSharedGroup);
                 fs::permissions(proj, shared);
                 fs::create_directory_symlink("archive2", team + "/mine");
                 w.own(team + "/mine");
                 fs::create_directory_symlink("../../oldroot", proj + "/old");
                 w.own(proj + "/old");
                 fs::rename(team + "/src", team + "/oldroot");
                 fs::create_directory_symlink("mine/proj/old", team + "/src");
             },
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.stick.root() + "/oldroot/f70.txt"), w.texts[stickItem(70)]);
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.stick.root() + "/src");
                 fs::remove(w.stick.root() + "/mine");
                 fs::remove_all(w.stick.root() + "/archive2");
                 fs::rename(w.stick.root() + "/oldroot", w.stick.root() + "/src");
             }},
        {.name = "as a user in a team folder's group, a colleague's link there into the colleague's own folder (the "
                 "colleague in the group by the group database)",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(::chown(w.stick.root().c_str(), 0, kSharedGroup), 0);
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid |
                                                     fs::perms::others_read | fs::perms::others_exec);
                 const std::string src = w.stick.root() + "/src", theirs = w.stick.root() + "/colleague";
                 fs::rename(src, theirs);
                 ASSERT_EQ(::chown(theirs.c_str(), kColleague, kColleague), 0);
                 fs::create_directory_symlink("colleague", src);
                 ASSERT_EQ(::lchown(src.c_str(), kColleague, kColleague), 0);
             },
         .afterUndo = [](RowWorld& w) { w.unlinkedOriginal("colleague"); }},
        // Another user who may put an entry in a folder on the way can move
        // any link there, or make a folder of its own, in place of the folder
        // an item left: only that very folder gets the item back.
        footInTheDoor("as a user, in a team folder (root's, 2775), a colleague's folder whose files the user moved "
                      "renamed away by the colleague, and the user's own link to the user's home moved into its "
                      "place",
                      kTeamMode, true),
        footInTheDoor("the same in a folder anyone may write in with the sticky bit (root's, 1777), which keeps no "
                      "user from moving a link in from elsewhere",
                      fs::perms::all | fs::perms::sticky_bit, true),
        footInTheDoor("as root, in a team folder, a colleague's folder renamed away by the colleague, and a link of "
                      "another member's to that member's home moved into its place",
                      kTeamMode, false),
        {.name = "as a user, in a team folder, root's link to a folder only the user's group may write in "
                 "(/srv/site, root:web 2775) moved by a colleague into the place of the colleague's folder",
         .needsRoot = true,
         .asUser = true,
         .accounts = [](FakeAccountDatabase& a, uid_t) { a.group(kWebGroup, "web", {"caller"}); },
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.linkedElsewhere("site", 0, 0);
                 ASSERT_EQ(::chown((w.stick.root() + "/site").c_str(), 0, kWebGroup), 0);
                 fs::permissions(w.stick.root() + "/site", kTeamMode);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 w.nothingPutIn("site", trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.linkedElsewhereUndone("site");
                 w.teamFolderUndone();
             }},
        {.name = "as a user, in a team folder, the user's own 0700 folder renamed away by a colleague, who makes a "
                 "folder of its own (2775) in its place",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.colleaguesFolderAtSrc(kSharedGroup, kTeamMode);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check = [](RowWorld& w, const TrashRestoreResult& result) { w.nothingPutInSrc(result); },
         .afterUndo = [](RowWorld& w) { w.colleaguesFolderAtSrcUndone(); }},
        {.name = "as a user, in a team folder, the user's folder moved by a colleague into the colleague's own "
                 "folder there, with a link left in its place: the item goes back into that very folder",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string src = w.stick.root() + "/src", theirs = w.stick.root() + "/colleague";
                 w.teamFolder();
                 w.own(src);
                 fs::create_directory(theirs);
                 ASSERT_EQ(::chown(theirs.c_str(), kColleague, kColleague), 0);
                 fs::rename(src, theirs + "/src");
                 fs::create_directory_symlink("colleague/src", src);
                 ASSERT_EQ(::lchown(src.c_str(), kColleague, kColleague), 0);
             },
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.stick.root() + "/colleague/src/f70.txt"), w.texts[stickItem(70)]);
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.stick.root() + "/src");
                 fs::rename(w.stick.root() + "/colleague/src", w.stick.root() + "/src");
                 fs::remove(w.stick.root() + "/colleague");
                 w.teamFolderUndone();
             }},
        {.name = "as a user, a 0775 home of a shared group, the original folder reached through the user's own "
                 "link there (~/pub) to root's folder",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string src = w.stick.root() + "/src";
                 w.own(w.stick.root(), kSharedGroup);
                 fs::permissions(w.stick.root(), kTeamMode & ~fs::perms::set_gid);
                 fs::rename(src, w.stick.root() + "/srv-pub");
                 fs::create_directory_symlink("srv-pub", src);
                 w.own(src);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.unlinkedOriginal("srv-pub");
                 w.teamFolderUndone();
             }},
        {.name = "as a user, in a team folder on a volume that keeps no inode numbers for an identity (bindfs), the "
                 "user's own link to a folder of the user's there moved into the original folder's place",
         .needsRoot = true,
         .fuse = Fuse::bindfs,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.linkedElsewhere("home1600", kUser, kUser);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalThroughLink, trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 // Where no FUSE file system could be mounted, the folder bound
                 // in its place keeps inode numbers.
                 w.nothingPutIn("home1600",
                                w.stick.fuseMounted() ? trash_reasons::kOriginalThroughLink
                                                      : trash_reasons::kOriginalFolderMoved,
                                result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.linkedElsewhereUndone("home1600");
                 w.teamFolderUndone();
             }},
        {.name = "the undo's link answers EPERM while another program puts a file of the item's size and "
                 "modification time at its place behind the mount",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .when = When::linkFails,
         .at = stickItem(70),
         .during =
             [](RowWorld& w) {
                 struct stat item {};
                 ASSERT_EQ(::stat(w.stick.behind(w.trashed(stickItem(70))).c_str(), &item), 0);
                 const std::string other = w.stick.behind(w.original(stickItem(70)));
                 writeText(other, std::string(static_cast<std::size_t>(item.st_size), '*'));
                 const struct timespec times[2] = {item.st_atim, item.st_mtim};
                 ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kLinkFailed},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.trashed(stickItem(70))), w.texts[stickItem(70)]);
                 EXPECT_TRUE(pathExists(w.label(stickItem(70))));
                 EXPECT_EQ(readText(w.original(stickItem(70))),
                           std::string(w.texts[stickItem(70)].size(), '*'));
             },
         .afterUndo = [](RowWorld& w) { fs::remove(w.original(stickItem(70))); }},
        {.name = "folders put at the names an older version's check that the volume keeps links used, in the "
                 "Trash folder's info",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .beforeMove =
             [](RowWorld& w) {
                 const std::string info = w.stick.root() + "/.Trash-" + std::to_string(::getuid()) + "/info";
                 fs::create_directories(info + "/.link-check");
                 fs::create_directories(info + "/.link-check.2");
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.stickTrash + "/info/.link-check");
                 fs::remove(w.stickTrash + "/info/.link-check.2");
             }},
        {.name = "files with names of 240 bytes, ASCII and CJK, and a link check's names a kill left in the Trash",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .names = {{70, std::string(236, 'a') + ".txt"},
                   {71,
                    [] {
                        std::string name;
                        for (int i = 0; i < 78; ++i) name += "\xe5\x86\x99";
                        return name + "ab.txt";
                    }()}},
         .beforeMove =
             [](RowWorld& w) {
                 const std::string info = w.stick.root() + "/.Trash-" + std::to_string(::getuid()) + "/info";
                 fs::create_directories(info);
                 fs::create_directory(fs::path(info).parent_path() / "files");
                 writeText(info + "/.link-check", "");
                 writeText(info + "/.link-check.2", "");
             },
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(fs::path(w.original(stickItem(70))).filename().string().size(), 240u);
                 EXPECT_EQ(fs::path(w.original(stickItem(71))).filename().string().size(), 240u);
             }},
        {.name = "in a top folder of 0777 (a shared disk), the Trash folder renamed away by another user and back "
                 "while the undo looks for items",
         .beforeUndo = [](RowWorld& w) { fs::permissions(w.stick.root(), fs::perms::all); },
         .when = When::examine,
         .at = stickItem(70),
         .during = [](RowWorld& w) { fs::rename(w.stickTrash, w.stickTrash + ".away"); },
         .thenAt = stickItem(72),
         .then = [](RowWorld& w) { fs::rename(w.stickTrash + ".away", w.stickTrash); },
         .restored = kItems - 2,
         .keptFor = {trash_reasons::kTrashFolderUntrusted}},
        {.name = "in a top folder of 0777, a Trash folder others may write in (made 0777 by hand) whose files is "
                 "replaced by a new folder without 3 items",
         .beforeUndo =
             [](RowWorld& w) {
                 fs::permissions(w.stick.root(), fs::perms::all);
                 w.filesReplacedWithout3();
             },
         .restored = kItems - 3,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo = [](RowWorld& w) { w.filesPutBack(); }},
        {.name = "in a top folder only its owner may change, a Trash folder others may write in (made 0777 by "
                 "hand) whose files is replaced by a new folder without 3 items",
         .beforeUndo = [](RowWorld& w) { w.filesReplacedWithout3(); },
         .restored = kItems - 3,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo = [](RowWorld& w) { w.filesPutBack(); }},
        {.name = "a folder at an item's Trash name behind the mount, recorded as an earlier version's move of a "
                 "folder recorded it",
         .fuses = {Fuse::sshfs, Fuse::bindfs},
         .beforeUndo =
             [](RowWorld& w) {
                 const std::string trashed = w.stick.behind(w.trashed(stickItem(70)));
                 fs::rename(trashed, w.stick.behind(w.stickTrash + "/files/aside"));
                 writeText(trashed + "/inside.txt", "another folder");
                 LastTrashAction action = *w.manager->lastAction();
                 TrashedFileRecord& record = action.movedToTrash.at(stickItem(70));
                 record.kind = TrashedItemKind::folder;
                 record.size.reset();
                 record.device.reset(), record.inode.reset(), record.birth.reset(), record.generation.reset();
                 w.settings.storeAction(encodeLastTrashAction(action));
                 w.manager->reloadLastAction();
             },
         .restored = kItems - 1,
         .keptFor = {trash_reasons::kFolderNotToldApart},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_FALSE(pathExists(w.original(stickItem(70))));
                 EXPECT_EQ(readText(w.trashed(stickItem(70)) + "/inside.txt"), "another folder");
                 EXPECT_TRUE(pathExists(w.label(stickItem(70))));
             },
         // The user's file put back at its Trash name, and its record as the move wrote it.
         .afterUndo =
             [](RowWorld& w) {
                 const std::string trashed = w.stick.behind(w.trashed(stickItem(70)));
                 fs::remove_all(trashed);
                 fs::rename(w.stick.behind(w.stickTrash + "/files/aside"), trashed);
                 LastTrashAction action = *w.manager->lastAction();
                 ASSERT_EQ(action.movedToTrash.size(), 1u);
                 action.movedToTrash[0] = w.moved.movedToTrash.at(stickItem(70));
                 w.settings.storeAction(encodeLastTrashAction(action));
                 w.manager->reloadLastAction();
             }},
        {.name = "as a user, a top folder of 0775 of the user's whose primary group a directory service shares "
                 "without listing its members, and the Trash folder renamed away by one of them",
         .needsRoot = true,
         .asUser = true,
         .accounts =
             [](FakeAccountDatabase& accounts, uid_t user) {
                 accounts.user(user, "caller", 2100).group(2100, "domusers").user(1611, "domain-colleague", 2100, false);
             },
         .beforeUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(::chown(w.stick.root().c_str(), w.user, 2100), 0);
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_all |
                                                     fs::perms::others_read | fs::perms::others_exec);
                 fs::rename(w.stickTrash, w.stick.root() + "/.elsewhere");
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo = [](RowWorld& w) { fs::rename(w.stick.root() + "/.elsewhere", w.stickTrash); }},
        {.name = "as a user, a top folder of 0775 of the user's with its private group and an ACL entry "
                 "u:1751:rwx, and the Trash folder renamed away by that user",
         .asUser = true,
         .needsAcl = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.own(w.stick.root());
                 ASSERT_TRUE(setAccessList(w.stick.root(), 1751));
                 fs::rename(w.stickTrash, w.stick.root() + "/.elsewhere");
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo =
             [](RowWorld& w) {
                 fs::rename(w.stick.root() + "/.elsewhere", w.stickTrash);
                 ASSERT_EQ(::removexattr(w.stick.root().c_str(), "system.posix_acl_access"), 0);
             }},
        {.name = "as a user, a top folder of 0775 of the user's own with its private group, and an item deleted "
                 "from the Trash by hand",
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.own(w.stick.root());
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_all |
                                                     fs::perms::others_read | fs::perms::others_exec);
                 fs::remove(w.trashed(stickItem(70)));
                 fs::remove(w.label(stickItem(70)));
             },
         .restored = kItems - 1,
         .missing = 1,
         .lost = {stickItem(70)}},
        {.name = "a top folder of 0777 (a shared disk), a move killed with 20 of its last 60 files in the Trash, "
                 "and 2 of those deleted from the Trash by hand, and the names of its link check left",
         .beforeUndo =
             [](RowWorld& w) {
                 fs::permissions(w.stick.root(), fs::perms::all);
                 std::set<int> neverMoved, pending;
                 for (int n = 141; n <= 200; ++n) pending.insert(stickItem(n));
                 for (int n = 161; n <= 200; ++n) neverMoved.insert(stickItem(n));
                 for (int n : {141, 142}) {
                     fs::remove(w.trashed(stickItem(n)));
                     fs::remove(w.label(stickItem(n)));
                 }
                 // Killed in its check that the volume keeps links, too:
                 // the settle removes what that left.
                 writeText(w.stickTrash + "/info/.link-check", "");
                 writeText(w.stickTrash + "/info/.link-check.2", "");
                 w.killedMove(neverMoved, pending);
                 EXPECT_FALSE(pathExists(w.stickTrash + "/info/.link-check"));
                 EXPECT_FALSE(pathExists(w.stickTrash + "/info/.link-check.2"));
                 ASSERT_EQ(w.manager->lastAction()->movedToTrash.size(), std::size_t(kItems - 40));
             },
         .restored = kItems - 42,
         .missing = 2,
         .settledAway = 40,
         .afterUndo =
             [](RowWorld& w) {
                 fs::permissions(w.stick.root(), fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
             },
         .lost = {stickItem(141), stickItem(142)}},
        {.name = "a shared .Trash owned by another user is passed over for .Trash-$uid",
         .needsRoot = true,
         .beforeMove =
             [](RowWorld& w) {
                 fs::create_directory(w.stick.root() + "/.Trash");
                 fs::permissions(w.stick.root() + "/.Trash", fs::perms::all | fs::perms::sticky_bit);
                 ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), 4242, 4242), 0);
             },
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(w.stickTrash, w.stick.root() + "/.Trash-" + std::to_string(::getuid()));
                 EXPECT_TRUE(fs::is_empty(w.stick.root() + "/.Trash"));
             }},
        {.name = "a record in a shared .Trash that another user came to own",
         .needsRoot = true,
         .beforeMove =
             [](RowWorld& w) {
                 fs::create_directory(w.stick.root() + "/.Trash");
                 fs::permissions(w.stick.root() + "/.Trash", fs::perms::all | fs::perms::sticky_bit);
             },
         .beforeUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(w.stickTrash, w.stick.root() + "/.Trash/" + std::to_string(::getuid()));
                 ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), 4242, 4242), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), ::getuid(), ::getgid()), 0);
             }},
        {.name = "its Trash folder renamed away by another user who owns the volume's top folder",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(::chown(w.stick.root().c_str(), 4242, 4242), 0);
                 fs::rename(w.stickTrash, w.stick.root() + "/.elsewhere");
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .afterUndo =
             [](RowWorld& w) {
                 fs::rename(w.stick.root() + "/.elsewhere", w.stickTrash);
                 ASSERT_EQ(::chown(w.stick.root().c_str(), ::getuid(), ::getgid()), 0);
             }},
        {.name = "its Trash folder renamed away by that user, and a folder of ours (as lost+found is root's) put "
                 "in its place",
         .needsRoot = true,
         .beforeUndo =
             [](RowWorld& w) {
                 ASSERT_EQ(::chown(w.stick.root().c_str(), 4242, 4242), 0);
                 fs::rename(w.stickTrash, w.stick.root() + "/.elsewhere");
                 fs::create_directory(w.stickTrash);
                 fs::permissions(w.stickTrash, fs::perms::owner_all);
                 writeText(w.stickTrash + "/#12", "a file fsck found");
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kTrashFolderUntrusted},
         .check =
             [](RowWorld& w, const TrashRestoreResult&) {
                 EXPECT_EQ(readText(w.stickTrash + "/#12"), "a file fsck found");
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove_all(w.stickTrash);
                 fs::rename(w.stick.root() + "/.elsewhere", w.stickTrash);
                 ASSERT_EQ(::chown(w.stick.root().c_str(), ::getuid(), ::getgid()), 0);
             }},
        {.name = "a record whose generations are no 32-bit numbers (a later version's, a hand edit)",
         .beforeUndo =
             [](RowWorld& w) {
                 // Judged by their kind and size: no birth time either.
                 LastTrashAction action = *w.manager->lastAction();
                 for (auto& record : action.movedToTrash) record.birth.reset(), record.generation = 1;
                 const std::vector<std::string> values{
                     "-7",  "4294967296", "18446744073709551616", "-9223372036854775809", "1e30", "4294967296.0",
                     "\"abc\"", "true", "[1]", "{}", "null"};
                 const std::string text = encodeLastTrashAction(action), one = "\"generation\":1,";
                 std::string edited;
                 std::size_t from = 0, used = 0;
                 for (std::size_t at; (at = text.find(one, from)) != std::string::npos; from = at + one.size()) {
                     edited.append(text, from, at - from);
                     edited.append("\"generation\":" + values[used++ % values.size()] + ",");
                 }
                 edited.append(text, from);
                 ASSERT_EQ(used, std::size_t(kItems));
                 w.settings.storeAction(edited);
                 w.manager->reloadLastAction();
                 ASSERT_TRUE(w.manager->lastAction()) << "the whole run set aside";
             }},
        // Where no folder on the way lets another user put an entry, and
        // where the folder an item left can be told from a later one only
        // by the generation its file system keeps.
        {.name = "as a user, on ext4 of 128-byte inodes without a UUID, the user's folder in a team folder removed "
                 "by a colleague, who makes one of its own until it gets the same inode number",
         .needsRoot = true,
         .volume = Volume::ext4NoUuid,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 const std::string src = w.stick.root() + "/src";
                 const ino_t inode = statOf(src).st_ino;
                 fs::remove(src);
                 // New folders spread over the volume's groups until one
                 // gets the number, each kept meanwhile.
                 const auto tried = [&](int n) { return w.stick.root() + "/.try" + std::to_string(n); };
                 int tries = 0;
                 for (; tries < 20000 && ::mkdir(tried(tries).c_str(), 0755) == 0; ++tries) {
                     if (statOf(tried(tries)).st_ino != inode) continue;
                     fs::rename(tried(tries), src);
                     break;
                 }
                 for (int n = 0; n < tries; ++n) fs::remove(tried(n));
                 ASSERT_TRUE(pathExists(src)) << "the inode number did not come back in " << tries << " folders";
                 std::printf("[ INFO     ] the inode number came back in folder %d\n", tries + 1);
                 fs::permissions(src, fs::perms::all);
                 ASSERT_EQ(::chown(src.c_str(), kColleague, kSharedGroup), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check = [](RowWorld& w, const TrashRestoreResult& result) { w.nothingPutInSrc(result); },
         // The folder the user's own again, and the run as an older
         // version recorded it, without the folder's identity.
         .afterUndo =
             [](RowWorld& w) {
                 w.own(w.stick.root() + "/src");
                 w.teamFolderUndone();
                 w.forgetFolders();
             }},
        {.name = "as a user, the user's 0700 folder in a team folder renamed away by a colleague, whose own 0777 "
                 "folder takes its place, and the team folder made 2755",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.colleaguesFolderAtSrc(kColleague, fs::perms::all);
                 w.teamFolder(kTeamMode & ~fs::perms::group_write);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check = [](RowWorld& w, const TrashRestoreResult& result) { w.nothingPutInSrc(result); },
         .afterUndo = [](RowWorld& w) { w.colleaguesFolderAtSrcUndone(); }},
        {.name = "as a user, the user's folder in a team folder renamed away by a colleague, who leaves a link to "
                 "a folder of its own, and the team folder made 2755",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.linkedElsewhere("colleague", kColleague, kColleague);
                 w.teamFolder(kTeamMode & ~fs::perms::group_write);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 w.nothingPutIn("colleague", trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 w.linkedElsewhereUndone("colleague");
                 w.teamFolderUndone();
             }},
        {.name = "as a user, the user's folder in a team folder moved by a colleague below a read-only overlay of "
                 "it, which shows it with the same inode and birth time on another device, and a link to it left",
         .needsRoot = true,
         .needsMounts = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 const std::string root = w.stick.root();
                 for (const char* folder : {"/lower", "/empty", "/snap"}) fs::create_directory(root + folder);
                 fs::rename(root + "/src", root + "/lower/src");
                 const std::string layers = "lowerdir=" + root + "/lower:" + root + "/empty";
                 ASSERT_EQ(::mount("overlay", (root + "/snap").c_str(), "overlay", MS_RDONLY, layers.c_str()), 0)
                     << std::strerror(errno);
                 ASSERT_EQ(statOf(root + "/snap/src").st_ino, statOf(root + "/lower/src").st_ino);
                 fs::create_directory_symlink("snap/src", root + "/src");
                 ASSERT_EQ(::lchown((root + "/src").c_str(), kColleague, kColleague), 0);
             },
         .restored = kHome,
         .keptFor = {trash_reasons::kOriginalFolderMoved},
         .check =
             [](RowWorld& w, const TrashRestoreResult& result) {
                 w.nothingPutIn("lower/src", trash_reasons::kOriginalFolderMoved, result);
             },
         .afterUndo =
             [](RowWorld& w) {
                 const std::string root = w.stick.root();
                 ASSERT_EQ(::umount2((root + "/snap").c_str(), MNT_DETACH), 0);
                 fs::remove(root + "/src");
                 fs::rename(root + "/lower/src", root + "/src");
                 for (const char* folder : {"/lower", "/empty", "/snap"}) fs::remove(root + folder);
                 w.teamFolderUndone();
             }},
        {.name = "as a user, the user's folder in a team folder, removed once emptied and made again by the user",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 w.madeAgain("src");
             },
         .afterUndo = [](RowWorld& w) { w.teamFolderUndone(); }},
        {.name = "as a user, the user's folder in a folder of 1777, removed once emptied and made again by the user",
         .needsRoot = true,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 fs::permissions(w.stick.root(), fs::perms::all | fs::perms::sticky_bit);
                 w.madeAgain("src");
             },
         .afterUndo = [](RowWorld& w) { w.teamFolderUndone(); }},
        {.name = "as a user, the user's folder in the user's 0700 home, removed once emptied and made again",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.own(w.stick.root());
                 fs::permissions(w.stick.root(), fs::perms::owner_all);
                 w.madeAgain("src");
             },
         .afterUndo = [](RowWorld& w) { w.teamFolderUndone(); }},
        {.name = "as a user, the user's folder in the user's 0755 home, renamed away and made anew there",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.own(w.stick.root());
                 const std::string src = w.stick.root() + "/src";
                 fs::rename(src, src + ".old");
                 fs::create_directory(src);
                 w.own(src);
             },
         .afterUndo =
             [](RowWorld& w) {
                 fs::remove(w.stick.root() + "/src.old");
                 w.teamFolderUndone();
             }},
        {.name = "as a user, a colleague's unchanged 2775 folder in a team folder",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) {
                 w.teamFolder();
                 ASSERT_EQ(::chown((w.stick.root() + "/src").c_str(), kColleague, kSharedGroup), 0);
                 fs::permissions(w.stick.root() + "/src", kTeamMode);
             },
         .afterUndo = [](RowWorld& w) { w.teamFolderUndone(); }},
        {.name = "as a user, the user's unchanged folder handed to another user by an admin",
         .needsRoot = true,
         .way = Way::privateFolder,
         .asUser = true,
         .beforeUndo =
             [](RowWorld& w) { ASSERT_EQ(::chown((w.stick.root() + "/src").c_str(), kColleague, kColleague), 0); }},
        {.name = "as root, a user's unchanged folder",
         .needsRoot = true,
         .way = Way::privateFolder,
         .beforeUndo = [](RowWorld& w) { ASSERT_EQ(::chown((w.stick.root() + "/src").c_str(), kUser, kUser), 0); }},
    };

    std::vector<Row> runs;
    for (const Row& row : rows) {
        if (row.fuses.empty()) runs.push_back(row);
        for (const Fuse fuse : row.fuses) {
            runs.push_back(row);
            runs.back().fuse = fuse;
        }
    }
    int number = 0;
    for (const Row& row : runs) {
        SCOPED_TRACE(std::string(row.name) + (row.fuse == Fuse::sshfs    ? " (sshfs)"
                                              : row.fuse == Fuse::bindfs ? " (bindfs)"
                                                                         : ""));
        if (row.needsRoot && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: giving a folder to another user needs root\n", row.name);
            continue;
        }
        if (const auto refused = mountsRefused(); row.needsMounts && refused) {
            std::printf("[ SKIPPED  ] %s: %s\n", row.name, refused->c_str());
            continue;
        }
        if (row.needsAcl) {
            const std::string probe = scratch.path("acl-probe" + std::to_string(number));
            fs::create_directories(probe);
            if (!setAccessList(probe, 1751)) {
                std::printf("[ SKIPPED  ] %s: this file system keeps no access ACL\n", row.name);
                continue;
            }
        }
        std::string base = scratch.path("row" + std::to_string(number++));
        if (row.way == Way::privateFolder) {
            std::string why;
            const auto folder = privateFolder(why);
            if (!folder) {
                std::printf("[ SKIPPED  ] %s: %s\n", row.name, why.c_str());
                continue;
            }
            base = *folder + "/row" + std::to_string(number);
        }
        Stick stick(base, row.fuse, row.volume);
        if (!stick.refusal().empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", row.name, stick.refusal().c_str());
            continue;
        }
        if (number == 1)
            std::printf("[ INFO     ] the stick: %s\n",
                        stick.real() ? "a folder bound at its mount point, and a tmpfs" : "through the seams");
        if (row.fuse != Fuse::none && row.when == When::never)
            std::printf("[ INFO     ] the FUSE stick: %s\n",
                        !stick.fuseMounted()        ? "one the Trash is told refuses the flag"
                        : row.fuse == Fuse::sshfs ? "sshfs over a local sftp-server"
                                                  : "bindfs");
        ScratchSettings settings;
        const uid_t user = row.asUser && ::geteuid() == 0 ? kUser : ::getuid();
        RowWorld world{stick, user, base + "/outside", {}, {}, {}, settings, nullptr, {}, {}};
        writeForeignTrash(world.outside, stickNames(), stick.root() + "/src");
        const auto outsideBefore = contentsOf(world.outside);
        if (row.beforeMove) row.beforeMove(world);

        std::vector<FileURL> stickFiles = writeFiles(stick.root() + "/src", kStickFirst + kStickLater);
        for (const auto& [n, name] : row.names) {
            const std::string renamed = stick.root() + "/src/" + name;
            fs::rename(stickFiles.at(n).path(), renamed);
            stickFiles.at(n) = FileURL(renamed);
        }
        const std::vector<FileURL> homeFiles = writeFiles(base + "/home", kHome);
        world.urls = {stickFiles[0]};
        world.urls.insert(world.urls.end(), homeFiles.begin(), homeFiles.end());
        world.urls.insert(world.urls.end(), stickFiles.begin() + 1, stickFiles.end());
        for (const auto& url : world.urls) world.texts.push_back(*readText(url.path()));
        const std::vector<FileURL> roots{FileURL(stick.root()), FileURL(base + "/home")};
        const std::string homeTrash = base + "/share/Trash";

        // What the row does while the move or the undo runs, at its point.
        // (The move's, at the Trash name its item will take.)
        std::string duringAt;
        if (row.when == When::moveRename)
            duringAt = stick.root() + "/.Trash-" + std::to_string(::getuid()) + "/files/" +
                       fs::path(world.original(row.at)).filename().string();
        bool done = false, thenDone = false;
        const auto runDuring = [&](const std::string& path) {
            if (path == duringAt && !std::exchange(done, true)) row.during(world);
        };
        FreedesktopTrash trash = stick.trash(homeTrash);
        if (row.when == When::beforeRename || row.when == When::examine) {
            trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
                runDuring(path);
                if (row.then && done && !thenDone && path == world.trashed(row.thenAt)) {
                    thenDone = true;
                    row.then(world);
                }
                return statPath(path, st, follow);
            });
        }
        if (row.when == When::linkFails) {
            trash.setLinkCall([&](int fromDir, const char* from, int toDir, const char* to) {
                // The item's own place (the home Trash's files bear the same names).
                const fs::path place(world.original(row.at));
                std::error_code error;
                if (!done && to == place.filename() &&
                    fs::read_symlink("/proc/self/fd/" + std::to_string(toDir), error) == place.parent_path()) {
                    runDuring(duringAt);
                    return EPERM;
                }
                return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
            });
        }
        trash.setRestoreObserver([&](const std::string& path) {
            if (row.when == When::afterRestore) runDuring(path);
            if (row.afterRename && done && path == world.trashed(row.at)) row.afterRename(world);
        });
        if (row.when == When::moveRename || row.when == When::undoLink) trash.setNewNameObserver(runDuring);
        trash.setOtherUsers(OtherUsers(user, accountsFor(row, user)));
        TrashManager manager(settings.store, std::move(trash));
        world.manager = &manager;
        ASSERT_EQ(manager.moveToTrash(world.urls, roots).moved.size(), std::size_t(kItems));
        world.moved = *manager.lastAction();
        world.stickTrash = FreedesktopTrash::trashFolderOf(world.trashed(stickItem(1)));
        EXPECT_EQ(done, row.when == When::moveRename);
        if (row.when != When::never && row.when != When::moveRename)
            duringAt = row.when == When::afterRestore || row.when == When::examine ? world.trashed(row.at)
                                                                                    : world.original(row.at);
        if (row.beforeUndo) row.beforeUndo(world);
        if (::testing::Test::HasFatalFailure()) return;

        const auto result = manager.undoLastTrashRun(roots);
        ASSERT_TRUE(result);
        EXPECT_EQ(done, row.when != When::never);
        EXPECT_EQ(result->restored.size(), row.restored);
        EXPECT_EQ(result->missingFromTrash.size(), row.missing);
        EXPECT_EQ(result->conflicts.size(), row.conflicts);
        EXPECT_EQ(result->restored.size() + result->missingFromTrash.size() + result->conflicts.size() +
                      result->failed.size() + row.settledAway,
                  std::size_t(kItems));
        for (const auto& [url, reason] : result->failed) {
            EXPECT_TRUE(std::any_of(row.keptFor.begin(), row.keptFor.end(),
                                    [&](const std::string& kept) { return reason.rfind(kept, 0) == 0; }))
                << url.path() << ": " << reason;
        }
        std::set<std::string> restored;
        for (const FileURL& url : result->restored) restored.insert(url.path());
        for (int i = 0; i < kItems; ++i) {
            if (restored.count(world.original(i))) {
                EXPECT_EQ(readText(world.original(i)), world.texts[i]) << i;
            }
        }
        EXPECT_EQ(result->trashInfoLeft.size(), row.counted);
        if (row.check) row.check(world, *result);
        if (row.afterUndo) row.afterUndo(world);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(contentsOf(world.outside), outsideBefore) << "a folder outside the Trash changed";

        // Every label of an item put back is gone from the Trash, or was
        // counted as left; every one counted is there.
        std::set<std::string> counted;
        for (const auto& [path, reason] : result->trashInfoLeft) {
            counted.insert(path);
            EXPECT_TRUE(pathExists(path)) << path << " counted as left, but removed";
        }
        for (int i = 0; i < kItems; ++i) {
            const std::string label = labelOf(world.trashed(i));
            if (restored.count(world.original(i)) && !counted.count(label)) {
                EXPECT_FALSE(pathExists(label)) << label << " stays in the Trash, unreported";
            }
        }

        // What it kept, the next undo puts back.
        EXPECT_EQ(manager.lastAction().has_value(), row.restored + row.missing + row.settledAway < std::size_t(kItems));
        if (manager.lastAction()) {
            const auto again = manager.undoLastTrashRun(roots);
            EXPECT_EQ(again->restored.size(), kItems - row.restored - row.settledAway - row.lost.size());
            EXPECT_EQ(again->missingFromTrash.size(), row.lost.size() - row.missing);
            EXPECT_TRUE(again->failed.empty());
            EXPECT_FALSE(manager.lastAction());
        }
        for (int i = 0; i < kItems; ++i) {
            if (!row.lost.count(i)) {
                EXPECT_EQ(readText(world.original(i)), world.texts[i]) << i;
            }
        }
        // Nothing else is left in the Trash.
        for (const std::string& trashFolder : {world.stickTrash, homeTrash}) {
            EXPECT_TRUE(entriesOf(trashFolder + "/files").empty()) << trashFolder;
            for (const fs::path& label : entriesOf(trashFolder + "/info"))
                EXPECT_TRUE(counted.count(label.string())) << label;
        }
    }
}

}  // namespace
