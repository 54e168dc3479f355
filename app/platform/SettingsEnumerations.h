#pragma once
// The enumerations stored by the appearance, accent and log-retention
// settings, with the titles the settings window shows.
#include <QColor>
#include <QString>

#include <array>
#include <optional>

#include "EnumText.h"

// Qt's keyword macro `forever` (a loop) would swallow the case name below; a
// self-referring definition keeps the name usable whichever header comes first.
#undef forever
#define forever forever

namespace dorvane {

// Stored as the case name. A stored text that is no case acts as `system`.
enum class AppAppearanceMode { system, light, dark };
template <>
struct EnumText<AppAppearanceMode> {
    static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};
QString title(AppAppearanceMode mode);

// Stored as the case name. A stored text that is no case acts as `system`.
enum class AccentColorOption { system, blue, purple, red, orange, yellow, green, graphite };
template <>
struct EnumText<AccentColorOption> {
    static constexpr std::array<std::string_view, 8> names{"system", "blue",   "purple", "red",
                                                           "orange", "yellow", "green",  "graphite"};
};
QString title(AccentColorOption option);
// The colour of the accent-aware controls: `system` is the desktop's own
// highlight colour as registered by setSystemAccentColor (else the live
// palette's highlight in a GUI application, else a fixed blue); the others
// are fixed system-style colours.
QColor color(AccentColorOption option);
// Registers the desktop's highlight colour, captured before the program puts
// its accent into the application palette. Main thread.
void setSystemAccentColor(const QColor& color);

// Stored as the number of days; 0 means no limit.
enum class ActivityLogRetention { forever = 0, days30 = 30, days90 = 90, days180 = 180 };
inline constexpr std::array<ActivityLogRetention, 4> kActivityLogRetentionCases{
    ActivityLogRetention::forever, ActivityLogRetention::days30, ActivityLogRetention::days90,
    ActivityLogRetention::days180};
constexpr int rawValue(ActivityLogRetention retention) { return static_cast<int>(retention); }
// Exactly 0, 30, 90 or 180; anything else gives no case.
std::optional<ActivityLogRetention> activityLogRetentionFromRawValue(long long days);
QString title(ActivityLogRetention retention);

// Stored as the number of days; there is no unlimited case.
enum class DiagnosticLogRetention { days7 = 7, days30 = 30, days90 = 90, days180 = 180 };
inline constexpr std::array<DiagnosticLogRetention, 4> kDiagnosticLogRetentionCases{
    DiagnosticLogRetention::days7, DiagnosticLogRetention::days30, DiagnosticLogRetention::days90,
    DiagnosticLogRetention::days180};
constexpr int rawValue(DiagnosticLogRetention retention) { return static_cast<int>(retention); }
// Exactly 7, 30, 90 or 180; anything else gives no case.
std::optional<DiagnosticLogRetention> diagnosticLogRetentionFromRawValue(long long days);
QString title(DiagnosticLogRetention retention);

}  // namespace dorvane
