/*
 * Tests Popover's placement rule and AccentAwareSelector, a control whose button opens a Popover
 * of row buttons, along with kit::popUpMenu. The placement cases are pure geometry through
 * Popover::place. The other tests build and show real widgets, drive them by mouse, keyboard or
 * accessible action, and then read back the optionSelected signals, presented state, focus, sizes
 * and painted pixels. SelectorFixture gives each selector test a window with options One, Two and
 * Three, with Two selected.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "AccentAwareSelector.h"
#include "KitColors.h"
#include "MenuPopup.h"
#include "Popover.h"

namespace dorvane {
namespace {

TEST(Popover, PlacementBelowElseAbove) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case {
        QRect anchor;
        QRect expected;
        bool above;
    };
    // Worked case: an anchor at y 100, 20 tall, ends at 120, so with the gap of 4 the popover
    // starts at 124. It is centred on the anchor's centre x of 450, giving x 350. At y 700 there
    // are not 100 rows below, so it goes above at 700 - 4 - 100 = 596. The left and right cases
    // clamp x to 0 and to 1000 - 200 = 800. Anchors off screen clamp y to 0 or to 800 - 100 = 700.
    const Case cases[] = {
        {{400, 100, 100, 20}, {350, 124, 200, 100}, false},   // room below
        {{400, 700, 100, 20}, {350, 596, 200, 100}, true},    // no room below: above
        {{0, 100, 40, 20}, {0, 124, 200, 100}, false},        // kept on screen at the left
        {{950, 100, 50, 20}, {800, 124, 200, 100}, false},    // and at the right
        {{400, -400, 100, 20}, {350, 0, 200, 100}, false},    // an anchor above the screen
        {{400, 1700, 100, 20}, {350, 700, 200, 100}, true},   // and one below it
    };
    for (const Case& c : cases) {
        const auto placement = Popover::place(c.anchor, size, screen, 4);
        EXPECT_EQ(placement.geometry, c.expected);
        EXPECT_EQ(placement.above, c.above);
    }
    // Fits neither way: stays below, pushed up to be seen.
    const auto tall = Popover::place({400, 300, 100, 20}, {200, 700}, screen, 4);
    EXPECT_FALSE(tall.above);
    // QRect::bottom is top + height - 1, so 799 means the popover ends on the screen's last row,
    // at y 100.
    EXPECT_EQ(tall.geometry.bottom(), 799);
}

// The popup of a control scrolled out of view, pressed through its
// accessible action: the control is scrolled into view first, and its list
// or menu opens inside the screen that holds the window.
TEST(Popover, APopupForAControlOutOfViewOpensOnTheScreen) {
    QWidget window;
    window.resize(400, 300);
    // The content is 4000 tall in a 300 tall area. At scroll 0 the selector at 3900 is out of
    // view, and at the maximum scroll the button at 20 is out of view.
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 400, 300);
    auto* content = new QWidget;
    content->resize(380, 4000);
    auto* actions = new QPushButton(QStringLiteral("Actions"), content);
    actions->setGeometry(20, 20, 120, 30);
    QMenu menu(actions);
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Close"));
    QObject::connect(actions, &QAbstractButton::clicked, actions,
                     [&] { kit::popUpMenu(&menu, actions, QPoint(0, actions->height())); });
    auto* selector = new AccentAwareSelector(content);
    selector->setOptions({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {3, QStringLiteral("Three")}});
    selector->setGeometry(20, 3900, 300, 40);
    area->setWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    // Presses through the accessibility action interface instead of a mouse click. The click then
    // lands on a control that is out of view, and only the control's own handling can bring it
    // into view.
    const auto press = [](QWidget* control) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(node && node->actionInterface());
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // True only when the control's whole rectangle, mapped into the viewport, lies inside it. A
    // partly visible control counts as hidden.
    const auto shows = [&](QWidget* control) {
        return area->viewport()->rect().contains(QRect(control->mapTo(area->viewport(), QPoint()), control->size()));
    };

    area->verticalScrollBar()->setValue(0);  // the list's control far below the view
    ASSERT_FALSE(shows(selector->button()));
    press(selector->button());
    // The list may open only after events are processed, so the test waits for isPresented before
    // it checks scrolling and geometry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->isPresented(); }));
    EXPECT_TRUE(shows(selector->button()));
    // The whole popover must fit the screen's available geometry. The y is printed on failure to
    // show how far off it landed.
    EXPECT_TRUE(screen.contains(selector->popover()->geometry())) << selector->popover()->y();
    // Closed before the menu half, so only one popup is open at a time.
    selector->dismiss();

    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());  // the menu's far above
    ASSERT_FALSE(shows(actions));
    press(actions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    EXPECT_TRUE(shows(actions));
    EXPECT_TRUE(screen.contains(menu.geometry())) << menu.y();
    menu.close();
}

struct SelectorFixture : ::testing::Test {
    SelectorFixture() {
        window.resize(400, 200);
        selector = new AccentAwareSelector(&window);
        selector->setOptions({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {3, QStringLiteral("Three")}});
        selector->setSelected(2);
        window.show();
        // Feeds each pick back into setSelected, so the row check and the value label follow a
        // pick. TheAccessibleActionPicksTheRow relies on this to find row Three checked.
        QObject::connect(selector, &AccentAwareSelector::optionSelected, selector,
                         [this](const QVariant& v) { selector->setSelected(v); });
    }
    QWidget window;
    AccentAwareSelector* selector;
};

TEST_F(SelectorFixture, PickingTheSelectedRowStillReportsItAndCloses) {
    QSignalSpy picked(selector, &AccentAwareSelector::optionSelected);
    QTest::mouseClick(selector->button(), Qt::LeftButton);
    ASSERT_TRUE(selector->isPresented());
    const auto rows = selector->rowButtons();
    ASSERT_EQ(rows.size(), 3);
    // rows[1] is Two, already selected. Picking it must still emit optionSelected once and close
    // the list, not be ignored as a no-op.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toInt(), 2);
    EXPECT_FALSE(selector->isPresented());
    EXPECT_EQ(selector->findChild<QLabel*>(QStringLiteral("selectorValue"))->text(), QStringLiteral("Two"));
}

// The list by keyboard: it opens on the selected option, Tab moves on,
// Return picks the focused option; Escape closes and the focus comes back.
TEST_F(SelectorFixture, TheListWorksWithTheKeyboard) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy picked(selector, &AccentAwareSelector::optionSelected);
    selector->button()->setFocus(Qt::TabFocusReason);
    // Space on the focused button opens the list, and focus must land on the selected row rather
    // than the first.
    QTest::keyClick(selector->button(), Qt::Key_Space);
    ASSERT_TRUE(selector->isPresented());
    const auto rows = selector->rowButtons();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);  // "Two", the selected one
    // Tab moves from row Two to row Three, and then Return picks Three.
    QTest::keyClick(rows[1], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rows[2]);
    QTest::keyClick(rows[2], Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toInt(), 3);
    EXPECT_FALSE(selector->isPresented());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == selector->button(); }));

    QTest::keyClick(selector->button(), Qt::Key_Space);
    ASSERT_TRUE(selector->isPresented());
    // Escape is sent to whichever row holds focus. It closes the list without a pick, so the count
    // stays 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(selector->isPresented());
    EXPECT_EQ(picked.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == selector->button(); }));
}

// A row's accessible action picks it as a click does: the pick reported, the
// list closed, the check on the picked row alone.
TEST_F(SelectorFixture, TheAccessibleActionPicksTheRow) {
    QSignalSpy picked(selector, &AccentAwareSelector::optionSelected);
    selector->present();
    const auto rows = selector->rowButtons();
    ASSERT_EQ(rows.size(), 3);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows[2]);
    ASSERT_TRUE(row && row->actionInterface());
    // Rows present as checkable radio buttons whose first action is press and which offer no
    // toggle action. An assistive tool's default action then picks the row.
    EXPECT_EQ(row->role(), QAccessible::RadioButton);
    EXPECT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    const QStringList actions = row->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(actions.contains(QAccessibleActionInterface::toggleAction()));
    row->actionInterface()->doAction(actions.first());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toInt(), 3);
    EXPECT_FALSE(selector->isPresented());
    EXPECT_TRUE(row->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(rows[1])->state().checked);
}

TEST_F(SelectorFixture, RowFillsHoverWinsAndLateLeaveIsIgnored) {
    const QColor accent = kit::accentColor(selector);
    // The selected row is tinted at 0.12 of the accent, a hovered row at 0.18, and other rows not
    // at all.
    EXPECT_EQ(selector->backgroundColor(2), kit::withOpacity(accent, 0.12));
    EXPECT_EQ(selector->backgroundColor(1).alpha(), 0);
    selector->rowEntered(2);
    EXPECT_EQ(selector->backgroundColor(2), kit::withOpacity(accent, 0.18));
    // Straight into the next row: its enter may come before the old leave.
    selector->rowEntered(3);
    // The leave for 2 arrives after the enter for 3. It must not clear the hover on 3, and 2 falls
    // back to its selected tint.
    selector->rowLeft(2);
    ASSERT_TRUE(selector->hoveredOption().has_value());
    EXPECT_EQ(selector->hoveredOption()->toInt(), 3);
    EXPECT_EQ(selector->backgroundColor(3), kit::withOpacity(accent, 0.18));
    EXPECT_EQ(selector->backgroundColor(2), kit::withOpacity(accent, 0.12));
    // A selection that is no option tints nothing.
    selector->setSelected(99);
    // With no hover left and a selection that matches no option, all three rows end fully
    // transparent.
    selector->rowLeft(3);
    for (int v : {1, 2, 3}) EXPECT_EQ(selector->backgroundColor(v).alpha(), 0);
}

TEST_F(SelectorFixture, PopoverWidthAndHeightBounds) {
    // An empty list still gives the scroll area its smallest width, 220.
    selector->setOptions({});
    selector->present();
    auto* scroll = selector->popover()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->width(), 220);
    selector->dismiss();
    QList<AccentAwareSelector::Option> many;
    for (int i = 0; i < 40; ++i) many.append({i, QStringLiteral("A rather long option text number %1 that goes on").arg(i)});
    selector->setOptions(many);
    selector->present();
    // The scroll area found before is read again after a new present, so the popover keeps that
    // same scroll area. Forty long rows cap it at 340 wide and 280 tall.
    EXPECT_EQ(scroll->width(), 340);
    EXPECT_EQ(scroll->height(), 280);
    EXPECT_GT(scroll->widget()->height(), 280);  // it scrolls
    selector->dismiss();
    EXPECT_FALSE(selector->isPresented());
}

TEST_F(SelectorFixture, StretchedLabelSpansTheRow) {
    selector->setTitle(QStringLiteral("Appearance"));
    selector->setStretchedLabel(true);
    selector->resize(380, selector->sizeHint().height());
    // Processing events lets the layout apply the resize before the button's width is compared.
    QApplication::processEvents();
    EXPECT_EQ(selector->button()->width(), selector->width());
}

TEST_F(SelectorFixture, AnOptionsColourDotComesBeforeItsText) {
    const QColor dot(200, 40, 160);
    selector->setOptions({{1, QStringLiteral("One")}, {2, QStringLiteral("Two"), dot}});
    selector->present();
    const auto rows = selector->rowButtons();
    ASSERT_EQ(rows.size(), 2);
    // The dot (12) and its gap (8) widen the row; a row without one is unchanged.
    EXPECT_EQ(rows[1]->sizeHint().width() - rows[0]->sizeHint().width(),
              12 + 8 + rows[1]->fontMetrics().horizontalAdvance(QStringLiteral("Two")) -
                  rows[0]->fontMetrics().horizontalAdvance(QStringLiteral("One")));
    const QImage image = rows[1]->grab().toImage();
    const QPoint centre(10 + 6, image.height() / 2);  // row padding 10, dot radius 6
    EXPECT_EQ(image.pixelColor(centre).rgb(), dot.rgb());
    const QImage plain = rows[0]->grab().toImage();
    // The same pixel on the row without a dot must not have the dot's colour, so the colour match
    // above comes from the dot.
    EXPECT_NE(plain.pixelColor(QPoint(10 + 6, plain.height() / 2)).rgb(), dot.rgb());
    selector->dismiss();
}

}  // namespace
}  // namespace dorvane
