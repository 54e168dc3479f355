/*
 * Maps each main tab to its title text and back; the reverse lookup walks kAllMainTabs, so it
 * accepts exactly the titles mainTabTitle gives.
 */
#include "AppViewModelTypes.h"

namespace dorvane {

std::string_view mainTabTitle(MainTab tab) {
    switch (tab) {
        case MainTab::scan: return "Scan";
        case MainTab::results: return "Results";
        case MainTab::review: return "Review";
        case MainTab::coverage: return "Logs";
    }
    return "Scan";
}

std::optional<MainTab> mainTabFromTitle(std::string_view title) {
    for (const MainTab tab : kAllMainTabs)
        if (mainTabTitle(tab) == title) return tab;
    return std::nullopt;
}

}  // namespace dorvane
