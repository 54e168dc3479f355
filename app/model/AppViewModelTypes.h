#pragma once
// Small value types of the application model that the views name: the main
// window's tabs and the answers to the cloud-file question. Plain C++.
#include <array>
#include <optional>
#include <string_view>

namespace dorvane {

// The main window's tabs, in their order; the value's text is the tab title.
enum class MainTab { scan, results, review, coverage };

inline constexpr std::array<MainTab, 4> kAllMainTabs{MainTab::scan, MainTab::results, MainTab::review,
                                                     MainTab::coverage};

// "Scan", "Results", "Review", "Logs".
std::string_view mainTabTitle(MainTab tab);
// Exactly one of the four titles (case-sensitive); anything else gives none.
std::optional<MainTab> mainTabFromTitle(std::string_view title);

// The user's answer to the question about cloud files that are not downloaded.
enum class CloudFilesPromptAction { skip, download, cancel };

}  // namespace dorvane
