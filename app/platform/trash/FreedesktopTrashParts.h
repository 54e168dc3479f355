#pragma once
// The helpers that FreedesktopTrash's files share (its moves, looks, way
// back and putting back): paths as bytes, the sentence of an errno value,
// and the Trash folder's own "info" reached without a link or a mount on
// the way. Internal to the Trash; each says its contract where
// FreedesktopTrash.cpp defines it.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "FreedesktopTrash.h"

namespace dorvane::trash_parts {

std::string errorText(int error);
std::string join(const std::string& folder, std::string_view name);
std::string parentOf(const std::string& path);
std::string lastComponent(const std::string& path);
std::string infoPathOf(const std::string& trashedPath);
bool refusesNoReplace(int error);
int mountCrossed(int outer, int inner);
int statxPath(const std::string& path, int flags, struct statx& out);
std::string numberedName(const std::string& name, int number);
bool sharedTrashUsable(const struct stat& st);
bool ownTrashUsable(const struct stat& st);
std::string infoNameOf(const std::string& trashedPath);
int openInfo(const UniqueFd& folder);

}  // namespace dorvane::trash_parts
