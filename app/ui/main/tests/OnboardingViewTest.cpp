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
#include "ThemeController.h"
#include "UiTestSupport.h"
#include "RecordingUrlOpener.h"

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

TEST_F(OnboardingViewTest, ReturnIsInertUnderTheFAQDialog) {
    showActive();
    QTest::mouseClick(button("onboarding.learnMore"), Qt::LeftButton);
    ASSERT_TRUE(view.isFAQShown());
    EXPECT_EQ(view.faqDialog()->windowModality(), Qt::WindowModal);
    QTRY_VERIFY(QApplication::activeWindow() == view.faqDialog());
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_Return);
    EXPECT_EQ(view.step(), OnboardingView::Step::promise);
    // The FAQ's Done closes the dialog.
    auto* done = view.faqDialog()->findChild<QAbstractButton*>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done);
    QTest::mouseClick(done, Qt::LeftButton);
    QTRY_VERIFY(!view.isFAQShown());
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
