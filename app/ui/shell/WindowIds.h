#pragma once
// The application's windows: their identifiers, titles and default sizes.
#include <QSize>
#include <QString>

#include <optional>

namespace dorvane::windows {

inline constexpr char kMain[] = "app-main";
inline constexpr char kSettings[] = "app-settings";
inline constexpr char kAbout[] = "app-about";
inline constexpr char kFaq[] = "app-faq";
inline constexpr char kChangelog[] = "app-changelog";
inline constexpr char kLogs[] = "app-logs";

// The five secondary windows have titles; every other identifier, the main
// window's included, has none.
std::optional<QString> titleForWindow(const QString& id);
// The default size of a window (an invalid size: the platform's).
QSize defaultSizeForWindow(const QString& id);
// Whether the window takes the size of its content and cannot be resized.
bool windowFollowsContentSize(const QString& id);

}  // namespace dorvane::windows
