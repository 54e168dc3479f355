#pragma once
// The changelog window's content: the built-in release notes (ChangelogData),
// newest release first, each item with its category badge, what changed, why
// it matters, where to find it and, on request, its details. Each item opens
// and closes on its own; nothing is stored. With `showsDismissButton` a
// "Done" button at the top-trailing corner closes the window.
#include <QWidget>

#include <set>

namespace dorvane {

class DisclosureRowButton;

class ChangelogView : public QWidget {
    Q_OBJECT

public:
    explicit ChangelogView(bool showsDismissButton = false, QWidget* parent = nullptr);

    // The ids of the items whose details are open.
    const std::set<QString>& expandedItemIDs() const { return expandedItemIDs_; }
    // Opens or closes an item's details, as its button does.
    void toggleItem(const QString& itemID);

private:
    QWidget* buildRelease(int index);
    QWidget* buildItem(int release, int item);

    std::set<QString> expandedItemIDs_;
};

}  // namespace dorvane
