#pragma once
// The built-in release notes of the changelog window, newest release first.
// Constant data; QtCore only.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dorvane {

enum class ChangelogCategory { developer, ui, release };

// The badge of a category: its title, symbol and colour name.
struct ChangelogBadge {
    QString title;       // "Developer", "UI", "Release"
    QString symbolName;  // "hammer", "paintpalette", "sparkles"
    QString colorName;   // "orange", "blue", "green"
};
ChangelogBadge changelogBadge(ChangelogCategory category);

struct ChangelogItem {
    QString id;  // unique across all releases
    QString title;
    ChangelogCategory category = ChangelogCategory::ui;
    QStringList whatChanged;  // one line each
    QString whyItMatters;
    std::optional<QString> whereToFindIt;
    QStringList details;  // may be empty
};

struct ReleaseNotes {
    QString id;  // the version
    QString version;
    QString dateLabel;
    QStringList highlights;
    std::vector<ChangelogItem> items;
};

// The fixed table, built once.
const std::vector<ReleaseNotes>& changelogReleases();

}  // namespace dorvane
