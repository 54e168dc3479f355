#pragma once
// The generation a file system keeps with an inode: a number it gives the
// inode each time it hands the inode to a new item (ext2/3/4 and XFS do), so
// that an inode number freed and taken again comes with another one. Where
// a file system keeps no birth time (ext4 with 128-byte inodes, ext2, ext3,
// XFS before version 5), the inode number and its generation tell an item
// from a later one at the same number.
//
// It is read from the item's file handle (name_to_handle_at), which opens
// nothing, reads nothing and follows no link: a link, a FIFO or a device is
// asked like any other item, and nothing about the item changes. Only a
// handle of a layout that carries an inode number and its generation, and
// whose number is the one asked for, gives one; any other answer (another
// layout, a file system that gives no handles, an item swapped for another
// meanwhile) is none, never a guess.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// The generation that a file handle of type `type` holding `bytes` gives
// for the inode `inode`; none when its layout is not one that carries an
// inode number with its generation, or names another inode.
std::optional<std::uint32_t> generationFromHandle(int type, std::string_view bytes, std::uint64_t inode);

// The generation of the item `name` in the folder `dirFd` (the last
// component is not followed), which must be the inode `inode`; none when it
// cannot be told.
std::optional<std::uint32_t> itemGeneration(int dirFd, const char* name, std::uint64_t inode);
// The same for the item held open as `item` (O_PATH will do).
std::optional<std::uint32_t> itemGeneration(int item, std::uint64_t inode);
// The same for a path of any length.
std::optional<std::uint32_t> itemGeneration(const std::string& path, std::uint64_t inode);

}  // namespace dorvane
