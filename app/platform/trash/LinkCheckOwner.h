#pragma once
// The names under which a check that a Trash folder's file system keeps
// links (FreedesktopTrash) makes its file and that file's second name, in
// the folder's "info", and who made one.
//
// Each name is a run's own: a random part no one can guess keeps another
// run, or another user of a folder others may write in, from taking or
// blocking it. It also tells who made it (this machine, its boot, the pid
// namespace and the pid), so that a name a killed run left can be told from
// one a running check still uses, across the machines and users that share
// a disk: only a name of this machine's of an earlier boot, or of this boot,
// this pid namespace and a pid that no longer runs, is a leftover. Where
// any of these cannot be read here, none is judged by it.
//
// "<prefix><machine>-<boot>-<pid namespace>-<pid>-<random>", with 16 hex
// digits each for the machine and the boot (of a hash: a machine's id is
// not to be shown as it is), the namespace's number in hex, the pid in
// decimal and 16 hex digits of random bytes: under 100 bytes, so short
// whatever NAME_MAX a file system has, and ending in no ".trashinfo".
// Plain C++ and POSIX.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace dorvane {

struct LinkCheckOwner {
    // What begins every such name, which a listing of an "info" skips
    // others by; the names older versions used begin so too, and labels
    // of items so named, none of which has the form of a name here.
    static constexpr std::string_view kPrefix = ".link-check.";
    // A part that could not be read.
    static constexpr std::string_view kUnknown = "0";

    std::string machine;    // hash of /etc/machine-id (where missing: of the boot's id)
    std::string boot;       // hash of the kernel's boot_id
    std::string pidSpace;   // the pid namespace's inode number, hex
    pid_t pid = 0;

    // This process as it is now (its pid read at each call, so that a
    // forked child is told apart from its parent).
    static LinkCheckOwner thisProcess();

    // A name of this owner's with the random part `random`.
    std::string name(std::string_view random) const;
    // Whether the name `name` of an "info" is one of a check that no longer
    // runs, as told by this owner (this process): this machine's, and of an
    // earlier boot, or of this boot and pid namespace and a pid that no
    // process has (kill answers ESRCH). Never this process's own, another
    // machine's, a running process's, nor a name of another form.
    bool leftover(std::string_view name) const;
};

// A fresh name of this process's (its random part from getrandom, which
// never waits): 0, or the errno value that kept it from being made.
int freshLinkCheckName(std::string& name);

}  // namespace dorvane
