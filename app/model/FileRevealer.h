#pragma once
// Showing files and folders in the user's file manager. Every reveal in the
// program goes through the one implementation the program entry injects
// (the file manager's ShowItems over the session bus, else the parent folder
// opened); tests use a fake that records the request. Never opens the item
// itself: a script or program would run.
#include <vector>

#include "FileURL.h"

namespace dorvane {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Main thread; returns at once. Nothing happens for an empty list.
    virtual void reveal(const std::vector<FileURL>& urls) = 0;
    void reveal(const FileURL& url) { reveal(std::vector<FileURL>{url}); }
};

}  // namespace dorvane
