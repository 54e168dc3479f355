#pragma once

// The names the desktop program, its data folder and its companion share.
// Every window, path and report takes them from here.

namespace dorvane::identity {

inline constexpr char kDisplayName[] = "dorvane files";      // shown to the user
inline constexpr char kProgramName[] = "dorvane-files";      // executable, window class
inline constexpr char kBundleIdentifier[] = "com.quillmoss.com.dorvane-files";
inline constexpr char kDataFolderName[] = "dorvane-files";   // under $XDG_DATA_HOME and $XDG_CONFIG_HOME

// The companion server and the files installed beside it in
// "<data folder>/mcp".
inline constexpr char kCompanionFolderName[] = "mcp";
inline constexpr char kServerProgramName[] = "dorvane-mcp-server";
inline constexpr char kLauncherName[] = "dorvane-mcp-launcher";
inline constexpr char kLauncherLogName[] = "dorvane-mcp-launcher.log";

// Build facts from CMake; empty when the build did not set them. The version
// and build number are in the generated AppVersion.h.
inline constexpr char kCopyright[] = DORVANE_COPYRIGHT;

}  // namespace dorvane::identity
