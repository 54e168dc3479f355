#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QWidget>

#include "ThemeController.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

class ThemeControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        theme().applyStoredTexts(QStringLiteral("light"), QStringLiteral("system"));
        theme().clearPortalColorScheme();
    }
    ThemeController& theme() { return test::theme(); }
};

TEST_F(ThemeControllerTest, FusionAndAccentInHighlightAndLink) {
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    theme().setAccent(AccentColorOption::purple);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), color(AccentColorOption::purple));
    EXPECT_NE(QApplication::palette().color(QPalette::Link), theme().systemAccentColor());
    ASSERT_TRUE(theme().accentColorOption().has_value());
    EXPECT_EQ(*theme().accentColorOption(), AccentColorOption::purple);
}

TEST_F(ThemeControllerTest, SystemAccentIsTheCapturedPlatformHighlightNotTheLivePalette) {
    theme().setAccent(AccentColorOption::green);
    const QColor system = theme().colorFor(AccentColorOption::system);
    EXPECT_EQ(system, theme().systemAccentColor());
    EXPECT_EQ(color(AccentColorOption::system), system);  // what every other component reads
    EXPECT_NE(system, QApplication::palette().color(QPalette::Highlight));
    theme().setAccent(AccentColorOption::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), system);
    EXPECT_FALSE(theme().accentColorOption().has_value());
}

TEST_F(ThemeControllerTest, StoredTextsThatNameNoCaseMeanSystem) {
    theme().applyStoredTexts(QStringLiteral("dark"), QStringLiteral("purple"));
    theme().applyStoredTexts(QStringLiteral("bogus"), QStringLiteral("bogus"));
    EXPECT_EQ(theme().appearance(), AppAppearanceMode::system);
    EXPECT_EQ(theme().accent(), AccentColorOption::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme().systemAccentColor());
}

TEST_F(ThemeControllerTest, DarkReachesAWindowCreatedLater) {
    theme().setAppearance(AppAppearanceMode::dark);
    QWidget later;
    EXPECT_LT(later.palette().color(QPalette::Window).lightness(), 100);
    theme().setAppearance(AppAppearanceMode::light);
    QApplication::processEvents();
    EXPECT_GT(later.palette().color(QPalette::Window).lightness(), 180);
}

TEST_F(ThemeControllerTest, SystemAppearanceFollowsThePortalScheme) {
    theme().setAppearance(AppAppearanceMode::system);
    QSignalSpy changed(&theme(), &ThemeController::themeChanged);
    theme().setPortalColorScheme(1);
    EXPECT_TRUE(theme().isDark());
    theme().setPortalColorScheme(2);
    EXPECT_FALSE(theme().isDark());
    EXPECT_EQ(changed.count(), 2);
    // An explicit appearance ignores the desktop.
    theme().setAppearance(AppAppearanceMode::light);
    theme().setPortalColorScheme(1);
    EXPECT_FALSE(theme().isDark());
}

}  // namespace
}  // namespace dorvane
