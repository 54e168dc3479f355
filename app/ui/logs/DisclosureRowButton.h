#pragma once
// A full-width text button that opens and closes something, with a chevron:
// the section headers of the logs window ("chevron.right" closed,
// "chevron.down" open, before the title) and the "Read details" rows of the
// changelog and FAQ ("chevron.down" closed, "chevron.up" open, at the
// trailing edge; the text changes to "Hide details" while open).
// Checkable: checked means open. Space and Return toggle it.
#include <QAbstractButton>

#include "TextStyles.h"

namespace dorvane {

class DisclosureRowButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { sectionHeader, readDetails };

    DisclosureRowButton(Kind kind, const QString& title = {}, QWidget* parent = nullptr);

    bool isOpen() const { return isChecked(); }
    // The text shown in the current state.
    QString shownText() const;
    // The chevron's symbol in the current state.
    QString chevronSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateAccessibleName();
    QFont textFont() const;
    int chevronSize() const;

    Kind kind_;
};

}  // namespace dorvane
