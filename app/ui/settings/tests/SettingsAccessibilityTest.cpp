// The settings window as an assistive tool reaches it: every control named,
// the Theme list a window of its own with its options, reached and left with
// the keyboard, and each option list's choice checked.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>

#include "AccessibilityWalk.h"
#include "Popover.h"
#include "SettingsKeys.h"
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

// Every option list's rows offer their accessible action (a press), and
// doing it chooses the option exactly as a click does: the same value
// stored, the list closed, the check moved; Qt's "Toggle" would check the
// row and choose nothing.
TEST_F(Test, TheAccessibleActionChoosesAnOptionAsAClickDoes) {
    open(QSize(560, 4000));
    const std::pair<const char*, const char*> lists[] = {
        {"themeSelector", SettingsKey::appearanceMode},
        {"accentSelector", SettingsKey::accentColor},
        {"keepRuleSelector", SettingsKey::defaultKeepRule},
        {"wakeSelector", SettingsKey::defaultWakeBehavior},
        {"cloudFilesSelector", SettingsKey::defaultCloudFilesHandling},
        {"activityRetentionSelector", SettingsKey::activityLogRetentionDays},
        {"diagnosticRetentionSelector", SettingsKey::diagnosticLogRetentionDays},
    };
    for (const auto& [name, key] : lists) {
        SCOPED_TRACE(name);
        auto* selector = find<SettingsSelector>(name);
        ASSERT_TRUE(selector);
        const QList<AccentAwareSelector::Option> options = selector->options();
        const QVariant before = selector->selected();
        int start = 0;
        while (start < options.size() && options[start].value != before) ++start;
        ASSERT_LT(start, options.size());
        const int other = start == 0 ? 1 : 0;
        ASSERT_LT(other, options.size());
        const QString stringKey = QLatin1String(key);
        const auto stored = [&] {
            return before.typeId() == QMetaType::QString ? QVariant(store->stringValue(stringKey))
                                                         : QVariant(store->intValue(stringKey));
        };

        selector->present();
        ASSERT_TRUE(selector->isPresented());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(selector->rowButtons().at(other));
        ASSERT_TRUE(row && row->actionInterface());
        EXPECT_EQ(row->role(), QAccessible::RadioButton);
        EXPECT_FALSE(row->state().checked);
        EXPECT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(selector->isPresented());
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->selected() == options[other].value; }));
        const QVariant byAction = stored();
        EXPECT_EQ(byAction.toString(), options[other].value.toString());
        EXPECT_EQ(selector->shownValue(), options[other].text);
        selector->present();
        row = QAccessible::queryAccessibleInterface(selector->rowButtons().at(other));
        EXPECT_TRUE(row->state().checked);
        selector->dismiss();

        // The same choice by a click, from the same start.
        pick(selector, start);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->selected() == before; }));
        pick(selector, other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->selected() == options[other].value; }));
        EXPECT_EQ(stored(), byAction);
        pick(selector, start);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->selected() == before; }));
    }
}

}  // namespace
}  // namespace dorvane::test
