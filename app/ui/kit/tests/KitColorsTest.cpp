#include <gtest/gtest.h>

#include "ColorContrast.h"
#include "EnumText.h"
#include "FormatFileSize.h"
#include "GlassButton.h"
#include "KitColors.h"
#include "KitMetrics.h"
#include "StepStripView.h"
#include "ThemeController.h"

namespace dorvane {
namespace {

// Secondary and tertiary labels read at 4.5:1 and control edges at 3:1 on
// every surface they sit on, in both themes.
TEST(KitColors, LabelsAndControlEdgesContrastWithEverySurface) {
    for (const bool dark : {false, true}) {
        const QPalette p = dark ? ThemeController::darkPalette(QColor(0, 122, 255))
                                : ThemeController::lightPalette(QColor(0, 122, 255));
        const QColor window = p.color(QPalette::Window);
        const QColor base = p.color(QPalette::Base);
        const std::pair<const char*, QColor> surfaces[] = {
            {"window", window},
            {"base", base},
            {"alternate base", p.color(QPalette::AlternateBase)},
            {"card", kit::cardFill(p)},
            {"thin material", kit::flattenOver(kit::thinMaterial(p), window)},
            {"thin material on a card", kit::flattenOver(kit::thinMaterial(p), kit::cardFill(p))},
            {"popover", dark ? window.lighter(118) : base},  // as Popover paints itself
            // A selected row: the neutral selection (text at 0.09) over the base.
            {"selected row", kit::flattenOver(kit::withOpacity(kit::primaryColor(p), 0.09), base)},
        };
        for (const auto& [name, surface] : surfaces) {
            const std::string where = std::string(dark ? "dark " : "light ") + name;
            EXPECT_GE(kit::contrastRatio(kit::secondaryColor(p), surface), kit::kTextContrast) << where;
            EXPECT_GE(kit::contrastRatio(kit::tertiaryColor(p), surface), kit::kTextContrast) << where;
            EXPECT_GE(kit::contrastRatio(kit::controlEdgeColor(p), surface), kit::kEdgeContrast) << where;
        }
        // The hierarchy stays: primary, then secondary, then tertiary.
        EXPECT_GT(kit::primaryColor(p).alphaF(), kit::secondaryColor(p).alphaF());
        EXPECT_GT(kit::secondaryColor(p).alphaF(), kit::tertiaryColor(p).alphaF());
    }
}

// Text drawn with or on the accent reads at 4.5:1 in both themes on each of
// the eight accents: selected text on the accent (text fields, lists,
// menus), links on every surface and the step strip's "Next" badge.
TEST(KitColors, TextOnAndInTheAccentReadsOnEveryAccent) {
    for (const bool dark : {false, true}) {
        for (std::size_t i = 0; i < EnumText<AccentColorOption>::names.size(); ++i) {
            const auto option = static_cast<AccentColorOption>(i);
            const QColor accent = color(option);
            const QPalette p = dark ? ThemeController::darkPalette(accent) : ThemeController::lightPalette(accent);
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::string(EnumText<AccentColorOption>::names[i]));
            EXPECT_GE(kit::contrastRatio(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)),
                      kit::kTextContrast)
                << "selected text";
            for (const QColor& surface : kit::textSurfaces(p))
                EXPECT_GE(kit::contrastRatio(p.color(QPalette::Link), surface), kit::kTextContrast)
                    << "link on " << surface.name().toStdString();
            const StepStripColors strip{accent, kit::primaryColor(p), kit::secondaryColor(p), kit::tertiaryColor(p),
                                        p.color(QPalette::Window)};
            EXPECT_GE(kit::contrastRatio(stepNextBadgeText(strip),
                                         kit::flattenOver(stepNextBadgeFill(strip), strip.surface)),
                      kit::kTextContrast)
                << "Next badge";
        }
    }
}

// Every filled button draws one label colour, white, on every accent and in
// both themes: the primary button's accent fill and the danger button's red
// are darkened where white would read below 4.5:1 at rest, on every surface
// a button sits on.
TEST(KitColors, FilledButtonsShareOneWhiteLabelThatReadsOnEveryAccent) {
    for (const bool dark : {false, true}) {
        for (std::size_t i = 0; i < EnumText<AccentColorOption>::names.size(); ++i) {
            const auto option = static_cast<AccentColorOption>(i);
            const QPalette p = dark ? ThemeController::darkPalette(color(option))
                                    : ThemeController::lightPalette(color(option));
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::string(EnumText<AccentColorOption>::names[i]));
            GlassButton primary(QStringLiteral("Undo last trash run"), GlassButton::Style::primary);
            GlassButton danger(QStringLiteral("Move to Trash"), GlassButton::Style::danger);
            primary.setPalette(p);
            danger.setPalette(p);
            EXPECT_EQ(primary.labelColor(), danger.labelColor());
            EXPECT_EQ(primary.labelColor().rgb(), QColor(Qt::white).rgb());
            for (const GlassButton* button : {&primary, &danger}) {
                ASSERT_EQ(button->pressProgress(), 0.0);  // at rest
                for (const QColor& surface : kit::textSurfaces(p))
                    EXPECT_GE(kit::contrastRatio(button->labelColor(), kit::flattenOver(button->fillColor(), surface)),
                              kit::kTextContrast)
                        << button->text().toStdString() << " on " << surface.name().toStdString();
            }
        }
    }
}

// A control button's tinted label (the AI card's green "Choose Codex config
// file…" and "Apply config automatically") reads at 4.5:1 on the button's
// fill over every surface, in both themes and for every accent colour as the
// tint; a green stays green.
TEST(KitColors, TintedControlLabelsReadOnTheControlsFill) {
    for (const bool dark : {false, true}) {
        const QPalette p = dark ? ThemeController::darkPalette(QColor(0, 122, 255))
                                : ThemeController::lightPalette(QColor(0, 122, 255));
        for (std::size_t i = 0; i < EnumText<AccentColorOption>::names.size(); ++i) {
            const QColor tint = color(static_cast<AccentColorOption>(i));
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::string(EnumText<AccentColorOption>::names[i]));
            GlassButton button(QStringLiteral("Apply config automatically"), GlassButton::Style::control);
            button.setPalette(p);
            button.setLabelTint(tint);
            for (const QColor& surface : kit::textSurfaces(p))
                EXPECT_GE(kit::contrastRatio(button.labelColor(), kit::flattenOver(button.fillColor(), surface)),
                          kit::kTextContrast)
                    << "on " << surface.name().toStdString();
            const QColor label = button.labelColor();
            if (static_cast<AccentColorOption>(i) == AccentColorOption::green) {
                EXPECT_GT(label.green(), std::max(label.red(), label.blue())) << "still a green";
            }
        }
    }
}

TEST(KitColors, WithOpacityMultipliesAlpha) {
    QColor half(10, 20, 30);
    half.setAlphaF(0.5f);
    EXPECT_NEAR(kit::withOpacity(half, 0.5).alphaF(), 0.25, 0.005);
    EXPECT_EQ(kit::withOpacity(half, 0.5).rgb(), QColor(10, 20, 30).rgb());
}

TEST(FormatFileSize, FileStyleTable) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'500'000, "1.5 MB"},
        {12'345'678, "12.3 MB"},
        {999'960'000, "1 GB"},
        {2'000'000'000, "2 GB"},
        {1'234'567'890, "1.23 GB"},
        {5'100'000'000'000, "5.1 TB"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
        {std::numeric_limits<qint64>::min(), "-9.22 EB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatFileSize(bytes).toStdString(), text) << bytes;
}

}  // namespace
}  // namespace dorvane
