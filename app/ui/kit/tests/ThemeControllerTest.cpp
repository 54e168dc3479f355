/*
 * Tests the shared ThemeController against the running QApplication: Fusion as the base style, the
 * chosen accent written into the palette's Highlight, and appearance reaching widgets created
 * later. It also checks that unknown stored texts fall back to system and that the portal colour
 * scheme drives dark mode only under system appearance. Every test acts on the one controller from
 * test::theme(), so TearDown restores light appearance and system accent and clears the portal
 * scheme, keeping one test's theme out of the next. One test renders a card and measures the drawn
 * contrast around unchecked controls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "KitColors.h"
#include "ThemeController.h"
#include "ToggleSwitch.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

class ThemeControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Resets through applyStoredTexts, the same path that stored settings take, before
        // dropping any portal scheme a test set.
        theme().applyStoredTexts(QStringLiteral("light"), QStringLiteral("system"));
        theme().clearPortalColorScheme();
    }
    ThemeController& theme() { return test::theme(); }
};

TEST_F(ThemeControllerTest, FusionAndAccentInHighlightAndLink) {
    // The application style must be a QProxyStyle wrapping Fusion; if the cast fails, the test
    // stops here.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    theme().setAccent(AccentColorOption::purple);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), color(AccentColorOption::purple));
    // Only Highlight follows the chosen accent; Link must not equal the captured platform accent.
    EXPECT_NE(QApplication::palette().color(QPalette::Link), theme().systemAccentColor());
    ASSERT_TRUE(theme().accentColorOption().has_value());
    EXPECT_EQ(*theme().accentColorOption(), AccentColorOption::purple);
}

// An unchecked check box, radio button and switch show an edge of at least
// 3:1 on a card, light and dark (Fusion's own outline is about 1.2:1 on a
// dark card).
TEST_F(ThemeControllerTest, UncheckedControlsHaveAVisibleEdgeOnACard) {
    // Both modes run in one test, and each pass builds a fresh card under that mode's palette.
    for (const auto mode : {AppAppearanceMode::light, AppAppearanceMode::dark}) {
        theme().setAppearance(mode);
        QWidget card;
        QPalette p = QApplication::palette();
        // The card's Window colour is the kit card fill, so contrast is measured against what a
        // card paints rather than the plain window.
        p.setColor(QPalette::Window, kit::cardFill(p));
        card.setPalette(p);
        card.setAutoFillBackground(true);
        auto* box = new QCheckBox(QStringLiteral("I understand"), &card);
        auto* radio = new QRadioButton(QStringLiteral("Option"), &card);
        auto* toggle = new ToggleSwitch(&card);
        box->move(10, 10);
        radio->move(10, 40);
        toggle->move(10, 70);
        toggle->resize(toggle->sizeHint());
        card.resize(200, 110);
        card.show();
        // Lets pending layout and palette events land before the grab.
        QApplication::processEvents();
        const QImage image = card.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // Indicator rectangles come from the style in widget coordinates; below they are shifted
        // by each widget's position and grown by 2 pixels a side so the measured area takes in the
        // edge.
        const QRect boxIndicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        option.initFrom(radio);
        const QRect radioIndicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const char* name = mode == AppAppearanceMode::dark ? "dark" : "light";
        EXPECT_GE(test::drawnContrast(image, boxIndicator.translated(box->pos()).adjusted(-2, -2, 2, 2)), 3.0) << name;
        EXPECT_GE(test::drawnContrast(image, radioIndicator.translated(radio->pos()).adjusted(-2, -2, 2, 2)), 3.0)
            << name;
        // The off track's far end, clear of the knob.
        EXPECT_GE(test::drawnContrast(image, QRect(toggle->x() + toggle->width() - 12, toggle->y(), 12, toggle->height())),
                  3.0)
            << name;
    }
}

// While green is the accent, the system colour still comes from the captured platform highlight
// and so differs from the live Highlight. Choosing system writes that colour back, and
// accentColorOption() becomes empty.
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
    // The second call's unknown texts replace the earlier dark and purple instead of leaving them
    // in place.
    theme().applyStoredTexts(QStringLiteral("bogus"), QStringLiteral("bogus"));
    EXPECT_EQ(theme().appearance(), AppAppearanceMode::system);
    EXPECT_EQ(theme().accent(), AccentColorOption::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme().systemAccentColor());
}

TEST_F(ThemeControllerTest, DarkReachesAWindowCreatedLater) {
    theme().setAppearance(AppAppearanceMode::dark);
    QWidget later;
    // A widget created after the switch starts with the dark palette; lightness is on Qt's 0 to
    // 255 scale.
    EXPECT_LT(later.palette().color(QPalette::Window).lightness(), 100);
    theme().setAppearance(AppAppearanceMode::light);
    // Events are processed so the change reaches the widget that already exists.
    QApplication::processEvents();
    EXPECT_GT(later.palette().color(QPalette::Window).lightness(), 180);
}

TEST_F(ThemeControllerTest, SystemAppearanceFollowsThePortalScheme) {
    theme().setAppearance(AppAppearanceMode::system);
    QSignalSpy changed(&theme(), &ThemeController::themeChanged);
    // After scheme 1 the theme is dark and after 2 it is light, each change emitting themeChanged
    // once.
    theme().setPortalColorScheme(1);
    EXPECT_TRUE(theme().isDark());
    theme().setPortalColorScheme(2);
    EXPECT_FALSE(theme().isDark());
    EXPECT_EQ(changed.count(), 2);
    // An explicit appearance ignores the desktop.
    theme().setAppearance(AppAppearanceMode::light);
    // With light chosen, scheme 1 leaves the theme light.
    theme().setPortalColorScheme(1);
    EXPECT_FALSE(theme().isDark());
}

}  // namespace
}  // namespace dorvane
