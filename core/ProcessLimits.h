#pragma once
// Limits of the running process that both programs set once at start.

namespace dorvane {

// Raises the soft limit on open descriptors (RLIMIT_NOFILE) to the hard
// limit, so that reading many files side by side is bounded by what the
// system allows rather than by a low default. Returns the soft limit now in
// force (0 when it cannot be read). Never fails: a refusal leaves the limit
// as it was.
unsigned long raiseOpenFileLimit();

}  // namespace dorvane
