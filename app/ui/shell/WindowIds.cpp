/*
 * Maps window identifiers to a title, a default size and whether the window follows its content
 * size. Any identifier not listed, the main window's included, falls through to no title, an
 * invalid size and false.
 */
#include "WindowIds.h"

#include "AppIdentity.h"

namespace dorvane::windows {

std::optional<QString> titleForWindow(const QString& id) {
    if (id == QLatin1String(kSettings)) return QStringLiteral("Settings");
    // Only About's title varies; it is built from the program's display name.
    if (id == QLatin1String(kAbout)) return QStringLiteral("About %1").arg(QLatin1String(identity::kDisplayName));
    if (id == QLatin1String(kFaq)) return QStringLiteral("FAQ");
    if (id == QLatin1String(kChangelog)) return QStringLiteral("Changelog");
    if (id == QLatin1String(kLogs)) return QStringLiteral("Logs");
    return std::nullopt;
}

QSize defaultSizeForWindow(const QString& id) {
    if (id == QLatin1String(kSettings) || id == QLatin1String(kLogs)) return {720, 520};
    if (id == QLatin1String(kAbout)) return {480, 340};
    if (id == QLatin1String(kFaq)) return {680, 500};
    if (id == QLatin1String(kChangelog)) return {800, 600};
    // A default-constructed QSize is invalid (-1 by -1), the value that stands for the platform's
    // size.
    return {};
}

bool windowFollowsContentSize(const QString& id) { return id == QLatin1String(kAbout); }

}  // namespace dorvane::windows
