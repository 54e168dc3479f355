// The settings window as an assistive tool reaches it: every control named,
// the Theme list a window of its own with its options, reached and left with
// the keyboard, and each option list's choice checked.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>

#include "AccessibilityWalk.h"
#include "Popover.h"
#include "SettingsTestSupport.h"

namespace dorvane::test {
namespace {

using Test = SettingsWindowTest;

TEST_F(Test, EveryControlIsNamedAndTheThemeListIsAWindow) {
    open(QSize(560, 4000));  // tall enough that every card shows
    QAccessibleInterface* window = applicationWindow(view->window());
    ASSERT_TRUE(window) << "the settings window is missing from the accessibility tree";
    EXPECT_EQ(accessibilityFaults(window), QStringList());
    // Read as written, ampersand and all.
    QAccessibleInterface* terms = QAccessible::queryAccessibleInterface(find<QAbstractButton>("termsLink"));
    EXPECT_EQ(terms->text(QAccessible::Name), QStringLiteral("Terms & conditions"));

    auto* theme = find<SettingsSelector>("themeSelector");
    theme->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(theme->button(), Qt::Key_Space);
    ASSERT_TRUE(theme->isPresented());
    QAccessibleInterface* list = applicationWindow(theme->popover());
    ASSERT_TRUE(list) << "the Theme list is missing from the accessibility tree";
    EXPECT_EQ(list->role(), QAccessible::Window);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(accessibilityFaults(list), QStringList());
    const auto rows = theme->rowButtons();
    ASSERT_FALSE(rows.isEmpty());
    for (QAbstractButton* row : rows)
        EXPECT_TRUE(findAccessible(list, row->text(), QAccessible::RadioButton)) << row->text().toStdString();
    // The keyboard starts inside the list and comes back to the selector.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(theme->popover()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(theme->isPresented());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == theme->button(); }));
    EXPECT_EQ(applicationWindow(theme->popover()), nullptr);
}

// Opening the window puts the focus on its first control, and every stop of
// its Tab ring, the patterns editor and the extension field among them, has
// a name (the scroll area around the cards is none of them).
TEST_F(Test, TheFocusStartsOnTheFirstControlAndEveryTabStopIsNamed) {
    open(QSize(560, 4000));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QWidget* first = firstTabStop(view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));
    EXPECT_EQ(first, find<SettingsSelector>("themeSelector")->button());

    find<QAbstractButton>("advancedPatternsDisclosure")->click();
    ASSERT_TRUE(find<QWidget>("customPatternsEdit")->isVisible());
    EXPECT_EQ(unnamedTabStops(view), QStringList());
}

// Every option list of the window (Theme, Accent color, Primary keep rule and
// the others) says which option is chosen: its rows are radio buttons, the
// chosen one alone checked, and the check follows a new choice.
TEST_F(Test, EveryOptionListChecksItsChoice) {
    open(QSize(560, 4000));
    const QList<SettingsSelector*> selectors = view->findChildren<SettingsSelector*>();
    ASSERT_GE(selectors.size(), 5);
    const auto checkedRows = [](SettingsSelector* selector) {
        QStringList checked;
        QAccessibleInterface* list = applicationWindow(selector->popover());
        for (QAccessibleInterface* node : accessibleTree(list))
            if (node->role() == QAccessible::RadioButton && node->state().checked) checked << node->text(QAccessible::Name);
        return checked;
    };
    for (SettingsSelector* selector : selectors) {
        SCOPED_TRACE(selector->rowTitle().toStdString());
        selector->present();
        ASSERT_TRUE(selector->isPresented());
        ASSERT_TRUE(applicationWindow(selector->popover()));
        EXPECT_EQ(checkedRows(selector), QStringList{selector->shownValue()});
        selector->dismiss();
    }
    // A pick moves the check.
    auto* theme = find<SettingsSelector>("themeSelector");
    const int other = theme->options().first().value == theme->selected() ? 1 : 0;
    pick(theme, other);
    const QString picked = theme->options().at(other).text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme->shownValue() == picked; }));
    theme->present();
    EXPECT_EQ(checkedRows(theme), QStringList{picked});
    theme->dismiss();
}

}  // namespace
}  // namespace dorvane::test
