// Return on a focused button, in each place a button can sit: a plain window
// (with and without a Return shortcut of its own), a dialog with a default
// button, a popover with one. One press clicks the focused button once and
// nothing else; a switch is not toggled by it. A destructive button (a
// danger GlassButton, a button box's destructive button) is pressed by
// nothing on Return, neither itself nor a default nor a shortcut, and by
// Space once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "GlassButton.h"
#include "LinkButton.h"
#include "Popover.h"
#include "ReturnKeyFilter.h"
#include "ToggleSwitch.h"

namespace dorvane {
namespace {

// Where the focused button sits: a plain window, one with a QShortcut on Return, a separate
// QDialog whose other button is the default, or a Popover whose default button is set.
enum class Host { window, windowWithShortcut, dialog, popover };
enum class Kind { push, defaultPush, pushWithoutAutoDefault, glass, link, toggle, danger, boxDestructive };

// Makes one button of the kind, parented to the panel. For boxDestructive the button's parent is a
// new QDialogButtonBox, which the caller adds to the layout in its place. The final nullptr is
// reached only with a value outside the enum.
QAbstractButton* makeButton(Kind kind, QWidget* parent) {
    switch (kind) {
    case Kind::push: return new QPushButton(QStringLiteral("Push"), parent);
    case Kind::defaultPush: {
        auto* button = new QPushButton(QStringLiteral("Default"), parent);
        button->setDefault(true);
        return button;
    }
    case Kind::pushWithoutAutoDefault: {
        auto* button = new QPushButton(QStringLiteral("Plain"), parent);
        button->setAutoDefault(false);
        return button;
    }
    case Kind::glass: return new GlassButton(QStringLiteral("Glass"), GlassButton::Style::control, parent);
    case Kind::link: return new LinkButton(QStringLiteral("Link"), parent);
    case Kind::toggle: return new ToggleSwitch(parent);
    case Kind::danger: return new GlassButton(QStringLiteral("Move to Trash"), GlassButton::Style::danger, parent);
    case Kind::boxDestructive:
        return (new QDialogButtonBox(parent))->addButton(QStringLiteral("Delete"), QDialogButtonBox::DestructiveRole);
    }
    return nullptr;
}

TEST(ReturnKeyFilter, ReturnClicksTheFocusedButtonOnceAndNothingElse) {
    // Installed once, before any widget is made, and it stays in force for all 32 host and kind
    // pairs.
    kit::ReturnKeyFilter::install();
    for (Host host : {Host::window, Host::windowWithShortcut, Host::dialog, Host::popover}) {
        for (Kind kind : {Kind::push, Kind::defaultPush, Kind::pushWithoutAutoDefault, Kind::glass, Kind::link,
                          Kind::toggle, Kind::danger, Kind::boxDestructive}) {
            SCOPED_TRACE(::testing::Message() << "host " << int(host) << ", button " << int(kind));
            QWidget window;
            auto* anchor = new QPushButton(QStringLiteral("Anchor"), &window);
            std::unique_ptr<QDialog> dialog;
            Popover* popover = nullptr;
            // The widget that holds the buttons. It is the window itself unless a dialog or
            // popover is built below.
            QWidget* panel = &window;
            if (host == Host::dialog) {
                // The dialog has no parent and is its own top-level window. The unique_ptr deletes
                // it when the iteration ends.
                dialog = std::make_unique<QDialog>();
                panel = dialog.get();
            } else if (host == Host::popover) {
                popover = new Popover(&window);
                panel = new QWidget;
                popover->setContent(panel);
            }
            auto* column = new QVBoxLayout(panel);
            auto* other = new QPushButton(QStringLiteral("Other default"), panel);
            QAbstractButton* focused = makeButton(kind, panel);
            column->addWidget(other);
            // A destructive button box is added as the whole box, which is the button's parent.
            column->addWidget(kind == Kind::boxDestructive ? focused->parentWidget() : focused);
            if (host == Host::dialog) other->setDefault(true);
            if (popover) popover->setDefaultButton(other);
            // Counts Return shortcut firings. It stays 0 in every host but windowWithShortcut.
            int shortcutHits = 0;
            if (host == Host::windowWithShortcut) {
                auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), &window);
                QObject::connect(shortcut, &QShortcut::activated, &window, [&] { ++shortcutHits; });
            }
            window.resize(300, 200);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            if (dialog) {
                dialog->show();
                dialog->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            }
            if (popover) {
                popover->showFor(anchor);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
            }
            focused->setFocus(Qt::TabFocusReason);
            // Focus can arrive only after event processing, so the test waits for it before it
            // sends any key.
            ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }));

            QSignalSpy focusedClicks(focused, &QAbstractButton::clicked);
            QSignalSpy otherClicks(other, &QAbstractButton::clicked);
            // Saved so the test can show that Return never flips a checkable button, the switch
            // above all.
            const bool wasChecked = focused->isChecked();
            QTest::keyClick(focused, Qt::Key_Return);
            const bool destructive = kind == Kind::danger || kind == Kind::boxDestructive;
            // One click for each kind except the switch and the two destructive kinds, which take
            // none.
            EXPECT_EQ(focusedClicks.count(), kind == Kind::toggle || destructive ? 0 : 1);
            EXPECT_EQ(focused->isChecked(), wasChecked);
            // A switch leaves Return to the dialog's or popover's default.
            const bool defaultTakesIt = kind == Kind::toggle && (host == Host::dialog || host == Host::popover);
            EXPECT_EQ(otherClicks.count(), defaultTakesIt ? 1 : 0);
            // In the window with a shortcut, Return on the switch reaches that shortcut once. For
            // every other kind the shortcut sees nothing.
            EXPECT_EQ(shortcutHits, kind == Kind::toggle && host == Host::windowWithShortcut ? 1 : 0);
            if (destructive) {
                // Space still presses a destructive button exactly once and does not reach the
                // other button.
                QTest::keyClick(focused, Qt::Key_Space);
                EXPECT_EQ(focusedClicks.count(), 1);
                EXPECT_EQ(otherClicks.count(), 0);
            }
            // The popover is closed before the window that owns it is destroyed at the end of the
            // iteration.
            if (popover) popover->close();
        }
    }
}

}  // namespace
}  // namespace dorvane
