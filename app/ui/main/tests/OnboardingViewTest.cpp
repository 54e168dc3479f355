#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "AccessibilityWalk.h"
#include "ColorContrast.h"
#include "KitColors.h"
#include "OnboardingView.h"
#include "Popover.h"
#include "ThemeController.h"
#include "UiTestSupport.h"
#include "RecordingUrlOpener.h"
#include "Eventually.h"

namespace dorvane {
namespace {

class OnboardingViewTest : public ::testing::Test {
protected:
    ~OnboardingViewTest() override {
        test::theme().setAccent(AccentColorOption::system);
    }
    void showActive() {
        view.resize(760, 480);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    QAbstractButton* button(const char* name) { return view.findChild<QAbstractButton*>(QLatin1String(name)); }

    test::RecordingUrlOpener opener;
    OnboardingView view;
};

TEST_F(OnboardingViewTest, ReturnMovesOnOnceAndNotFurther) {
    showActive();
    EXPECT_EQ(view.stepText(), QStringLiteral("Step 1 of 2"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.step(), OnboardingView::Step::addLocations);
    EXPECT_EQ(view.stepText(), QStringLiteral("Step 2 of 2"));
    QSignalSpy finished(&view, &OnboardingView::continueRequested);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.step(), OnboardingView::Step::addLocations);
    EXPECT_EQ(finished.count(), 0);
}

// Each step opens with the focus on its main control, "Continue" on the
// first (the default action) and "Choose Locations…" on the second, so
// Return where the focus is goes on.
TEST_F(OnboardingViewTest, EachStepFocusesItsMainControl) {
    showActive();
    EXPECT_EVENTUALLY(QApplication::focusWidget() == button("onboarding.continue"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view.step(), OnboardingView::Step::addLocations);
    EXPECT_EVENTUALLY(QApplication::focusWidget() == button("onboarding.addSource"));
    button("onboarding.back")->click();
    EXPECT_EVENTUALLY(QApplication::focusWidget() == button("onboarding.continue"));
}

// The step not shown is not showing to an assistive tool either: its
// "Continue" is not read out beside the one of the step in view.
TEST_F(OnboardingViewTest, TheHiddenStepIsNotShowingToAssistiveTools) {
    showActive();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(button("onboarding.continue"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->state().invisible);
    view.setStep(OnboardingView::Step::addLocations);
    QApplication::processEvents();
    EXPECT_TRUE(first->state().invisible);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&view);
    EXPECT_EQ(test::accessibilityFaults(window), QStringList());
}

// "Learn more…" opens the FAQ in a framed popover, an accessible window
// named "FAQ" of at least 640 × 480; Return under it does not continue the
// onboarding, and Done closes it and gives the focus back.
TEST_F(OnboardingViewTest, TheFAQIsAFramedPopoverAndReturnDoesNotContinueUnderIt) {
    showActive();
    auto* learnMore = button("onboarding.learnMore");
    learnMore->setFocus(Qt::TabFocusReason);
    QTest::keyClick(learnMore, Qt::Key_Return);
    ASSERT_TRUE(view.isFAQShown());
    Popover* faq = view.faqPopover();
    EXPECT_GE(faq->width(), 640);
    EXPECT_GE(faq->height(), 480);
    QAccessibleInterface* window = test::applicationWindow(faq);
    ASSERT_TRUE(window) << "the FAQ is missing from the accessibility tree";
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("FAQ"));
    // The frame: a line of one colour all round, apart from the content.
    const QImage image = faq->grab().toImage();
    const QRgb edge = image.pixel(0, image.height() / 2);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() / 2), edge);
    EXPECT_EQ(image.pixel(image.width() / 2, 0), edge);
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() - 1), edge);
    EXPECT_NE(image.pixel(2, image.height() / 2), edge);
    test::snapshot(faq, QStringLiteral("onboarding-faq"));

    // The focus is inside, on Done (the stand-in FAQ's one control), which
    // Return presses; the onboarding does not go on.
    auto* done = faq->findChild<QAbstractButton*>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done);
    EXPECT_EVENTUALLY(done->hasFocus());
    QTest::keyClick(done, Qt::Key_Return);
    EXPECT_EVENTUALLY(!view.isFAQShown());
    EXPECT_EQ(view.step(), OnboardingView::Step::promise);
    EXPECT_EVENTUALLY(learnMore->hasFocus());
}

TEST_F(OnboardingViewTest, DotsFollowTheAccent) {
    test::theme().setAccent(AccentColorOption::purple);
    QApplication::processEvents();
    const QColor purple = color(AccentColorOption::purple);
    EXPECT_EQ(view.dotColor(0), purple);
    EXPECT_EQ(view.dotColor(1), kit::withOpacity(kit::primaryColor(view.palette()), 0.15));
    view.setStep(OnboardingView::Step::addLocations);
    EXPECT_EQ(view.dotColor(0), purple);
    EXPECT_EQ(view.dotColor(1), purple);
    test::theme().setAccent(AccentColorOption::system);
    QApplication::processEvents();
    EXPECT_EQ(view.dotColor(0), test::theme().systemAccentColor());
}

TEST_F(OnboardingViewTest, ButtonsSignalAndLinksOpenThroughTheOpener) {
    view.setStep(OnboardingView::Step::addLocations);
    showActive();
    QSignalSpy add(&view, &OnboardingView::addSourceRequested);
    QSignalSpy finish(&view, &OnboardingView::continueRequested);
    QSignalSpy skip(&view, &OnboardingView::skipRequested);
    QTest::mouseClick(button("onboarding.addSource"), Qt::LeftButton);
    QTest::mouseClick(button("onboarding.addAnother"), Qt::LeftButton);
    QTest::mouseClick(button("onboarding.finish"), Qt::LeftButton);
    QTest::mouseClick(button("onboarding.skip"), Qt::LeftButton);
    EXPECT_EQ(add.count(), 2);
    EXPECT_EQ(finish.count(), 1);
    EXPECT_EQ(skip.count(), 1);
    QTest::mouseClick(button("onboarding.terms"), Qt::LeftButton);
    QTest::mouseClick(button("onboarding.privacy"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(opener.opened[0].path().endsWith(QStringLiteral("/terms-files")));
    QTest::mouseClick(button("onboarding.back"), Qt::LeftButton);
    EXPECT_EQ(view.step(), OnboardingView::Step::promise);
    EXPECT_EQ(view.minimumSize(), QSize(700, 420));
}

TEST_F(OnboardingViewTest, Snapshots) {
    view.resize(760, 480);
    test::snapshot(&view, QStringLiteral("onboarding-promise"));
    view.setStep(OnboardingView::Step::addLocations);
    const test::Snapshot shot = test::snapshot(&view, QStringLiteral("onboarding-add-locations"));
    // "Step 2 of 2" and "Skip for now" read at 4.5:1 in both themes.
    for (const char* name : {"onboardingStepLabel", "onboarding.skip"}) {
        auto* widget = view.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        const QRect area = test::rectIn(&view, widget);
        EXPECT_GE(test::drawnContrast(shot.light, area), kit::kTextContrast) << name;
        EXPECT_GE(test::drawnContrast(shot.dark, area), kit::kTextContrast) << name;
    }
}

}  // namespace
}  // namespace dorvane
