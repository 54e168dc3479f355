/*
 * Turns the settings enumerations into the titles the settings window shows and the accent options
 * into colours, and maps stored day counts back to retention cases. One function-local colour
 * holds the desktop accent: setSystemAccentColor fills it, and color(system) reads it before any
 * other source. Both retention lookups use one search over each enumeration's case array.
 */
#include "SettingsEnumerations.h"

#include <QGuiApplication>
#include <QPalette>

namespace dorvane {

namespace {

// Searches the case array in order for the first case whose rawValue equals days. For example, 90
// gives days90, while 45 or -1 gives none. The int raw value is widened to long long for the
// comparison, so a large stored number is never narrowed into a false match.
template <class Retention, std::size_t N>
std::optional<Retention> retentionWithDays(const std::array<Retention, N>& cases, long long days) {
    for (const auto retention : cases)
        if (rawValue(retention) == days) return retention;
    return std::nullopt;
}

}  // namespace

QString title(AppAppearanceMode mode) {
    switch (mode) {
        case AppAppearanceMode::system: return QStringLiteral("System");
        case AppAppearanceMode::light: return QStringLiteral("Light");
        case AppAppearanceMode::dark: return QStringLiteral("Dark");
    }
    // Reached only when mode holds a value that is none of the listed cases, such as one cast from
    // an integer; the title is then empty.
    return {};
}

QString title(AccentColorOption option) {
    switch (option) {
        case AccentColorOption::system: return QStringLiteral("Default");
        case AccentColorOption::blue: return QStringLiteral("Blue");
        case AccentColorOption::purple: return QStringLiteral("Purple");
        case AccentColorOption::red: return QStringLiteral("Red");
        case AccentColorOption::orange: return QStringLiteral("Orange");
        case AccentColorOption::yellow: return QStringLiteral("Yellow");
        case AccentColorOption::green: return QStringLiteral("Green");
        case AccentColorOption::graphite: return QStringLiteral("Graphite");
    }
    return {};
}

namespace {
QColor& registeredSystemAccent() {
    // A default QColor is invalid, which color(system) reads as nothing registered yet.
    static QColor accent;
    return accent;
}
}  // namespace

void setSystemAccentColor(const QColor& color) { registeredSystemAccent() = color; }

QColor color(AccentColorOption option) {
    switch (option) {
        case AccentColorOption::system:
            // The fallbacks run in order: first the registered colour, then the live palette's
            // highlight, then the fixed blue. The qobject_cast makes sure the palette is asked
            // only when the running application is a QGuiApplication. With a plain
            // QCoreApplication or no application, the fixed blue is used.
            if (registeredSystemAccent().isValid()) return registeredSystemAccent();
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return QGuiApplication::palette().color(QPalette::Highlight);
            return QColor(0, 122, 255);
        case AccentColorOption::blue: return QColor(0, 122, 255);
        case AccentColorOption::purple: return QColor(175, 82, 222);
        case AccentColorOption::red: return QColor(255, 59, 48);
        case AccentColorOption::orange: return QColor(255, 149, 0);
        case AccentColorOption::yellow: return QColor(255, 204, 0);
        case AccentColorOption::green: return QColor(40, 205, 65);
        case AccentColorOption::graphite: return QColor(142, 142, 147);
    }
    return {};
}

std::optional<ActivityLogRetention> activityLogRetentionFromRawValue(long long days) {
    return retentionWithDays(kActivityLogRetentionCases, days);
}

QString title(ActivityLogRetention retention) {
    switch (retention) {
        case ActivityLogRetention::forever: return QStringLiteral("Forever");
        case ActivityLogRetention::days30: return QStringLiteral("30 days");
        case ActivityLogRetention::days90: return QStringLiteral("90 days");
        case ActivityLogRetention::days180: return QStringLiteral("180 days");
    }
    return {};
}

std::optional<DiagnosticLogRetention> diagnosticLogRetentionFromRawValue(long long days) {
    return retentionWithDays(kDiagnosticLogRetentionCases, days);
}

QString title(DiagnosticLogRetention retention) {
    switch (retention) {
        case DiagnosticLogRetention::days7: return QStringLiteral("7 days");
        case DiagnosticLogRetention::days30: return QStringLiteral("30 days");
        case DiagnosticLogRetention::days90: return QStringLiteral("90 days");
        case DiagnosticLogRetention::days180: return QStringLiteral("180 days");
    }
    return {};
}

}  // namespace dorvane
