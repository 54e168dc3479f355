/*
 * Checks the application-wide Space key filter against a small window. The window holds a check
 * box, a line edit and a two-item list. A spy counts quickLookRequested on AppNotifications. Space
 * must keep its normal meaning in check boxes and text fields. It must post once per press from a
 * focused list, and nothing for auto-repeat, Shift or Control, or while a modal dialog is open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "AppNotifications.h"
#include "SpaceKeyFilter.h"
#include "Eventually.h"

namespace dorvane {
namespace {

class SpaceKeyFilterTest : public ::testing::Test {
protected:
    // Installs the filter before building the window, then waits until the window is active so
    // that key clicks reach the focused widget.
    SpaceKeyFilterTest() {
        SpaceKeyFilter::install();
        auto* column = new QVBoxLayout(&window);
        check = new QCheckBox(QStringLiteral("Option"));
        edit = new QLineEdit;
        list = new QListWidget;
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        // The widgets get no explicit parent; adding them to a layout on the window reparents
        // them, so they are deleted with the window.
        for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(edit), static_cast<QWidget*>(list)})
            column->addWidget(w);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focus(QWidget* w) {
        w->setFocus();
        // Focus can arrive after setFocus returns, so this polls instead of checking once.
        EXPECT_EVENTUALLY(w->hasFocus());
    }

    QWidget window;
    QCheckBox* check;
    QLineEdit* edit;
    QListWidget* list;
    // Created with the fixture, so each test counts only its own posts.
    QSignalSpy posted{&AppNotifications::instance(), &AppNotifications::quickLookRequested};
};

TEST_F(SpaceKeyFilterTest, ACheckBoxTogglesAndNothingIsPosted) {
    focus(check);
    QTest::keyClick(check, Qt::Key_Space);
    // The filter lets the check box toggle on Space instead of taking the key.
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(posted.count(), 0);
}

TEST_F(SpaceKeyFilterTest, ALineEditTypesIt) {
    focus(edit);
    QTest::keyClicks(edit, QStringLiteral("a b"));
    EXPECT_EQ(edit->text(), QStringLiteral("a b"));
    EXPECT_EQ(posted.count(), 0);
}

TEST_F(SpaceKeyFilterTest, AFocusedListPostsOncePerPress) {
    focus(list);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(posted.count(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(posted.count(), 2);
}

TEST_F(SpaceKeyFilterTest, AutoRepeatModifiersAndModalsPostNothing) {
    focus(list);
    // The last argument marks the event as auto-repeat, which must not post even though it is a
    // plain Space.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(list, &repeat);
    QTest::keyClick(list, Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(posted.count(), 0);
    auto* dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // Waits until the dialog is the active modal widget, so the next press is tested under the
    // modal state.
    EXPECT_EVENTUALLY(QApplication::activeModalWidget() == dialog);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(posted.count(), 0);
    // The dialog is parented to the window, so closing it here leaves its deletion to the window.
    dialog->close();
}

}  // namespace
}  // namespace dorvane
