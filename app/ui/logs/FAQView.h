#pragma once
// The FAQ: the 22 built-in questions (FAQData), each a card with the
// one-line answer and the longer one behind "Read details"; item 22 also
// links to a web page while open. Items open and close on their own; nothing
// is stored. The same view fills the FAQ window and the onboarding's FAQ
// dialog; with `showsDismissButton` a "Done" button at the top-trailing
// corner closes its window. When shown it keeps its window at least
// 520 × 360 (and at least the content's own minimum).
#include <QWidget>

#include <set>

namespace dorvane {

class FAQView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{520, 360};

    explicit FAQView(bool showsDismissButton = false, QWidget* parent = nullptr);

    const std::set<QString>& expandedFAQIDs() const { return expandedFAQIDs_; }
    // Opens or closes an item, as its button does.
    void toggleItem(const QString& itemID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildItem(int index);

    std::set<QString> expandedFAQIDs_;
};

}  // namespace dorvane
