#pragma once
namespace dorvane {

// The user's answer to the question about cloud files whose content is not
// on this computer: go on without them, download them and walk again, or end
// the scan.
enum class CloudFilesPromptAction { skip, download, cancel };

}  // namespace dorvane
