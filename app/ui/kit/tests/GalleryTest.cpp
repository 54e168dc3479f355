// The kit's components side by side, light and dark, for a look at the whole
// set; also the behaviour the windows rely on.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include "AccentAwareSelector.h"
#include "ColorContrast.h"
#include "EmptyStateView.h"
#include "EnumText.h"
#include "GlassButton.h"
#include "GlassCapsule.h"
#include "GlassCard.h"
#include "InfoButton.h"
#include "KitColors.h"
#include "LinkButton.h"
#include "StepStripView.h"
#include "TextStyles.h"
#include "ThemeController.h"
#include "ToggleSwitch.h"
#include "UiTestSupport.h"
#include "Eventually.h"

namespace dorvane {
namespace {

// A disabled control fades as a whole, while filled buttons keep full opacity and thin their fill
// instead.
TEST(GlassButton, DisabledLooks) {
    GlassButton control(QStringLiteral("Back"), GlassButton::Style::control);
    GlassButton primary(QStringLiteral("Continue"), GlassButton::Style::primary);
    GlassButton danger(QStringLiteral("Exclude nested"), GlassButton::Style::danger);
    for (GlassButton* b : {&control, &primary, &danger}) b->setEnabled(false);
    EXPECT_DOUBLE_EQ(control.controlOpacity(), 0.55);
    EXPECT_DOUBLE_EQ(primary.controlOpacity(), 1.0);
    EXPECT_NEAR(primary.fillColor().alphaF(), 0.42, 0.005);
    EXPECT_NEAR(danger.fillColor().alphaF(), 0.44, 0.005);
    // One faint white label on every filled button, whatever the accent.
    for (const auto accent : {AccentColorOption::system, AccentColorOption::yellow, AccentColorOption::purple}) {
        test::theme().setAccent(accent);
        for (GlassButton* b : {&primary, &danger}) {
            EXPECT_EQ(b->labelColor().rgb(), QColor(Qt::white).rgb());
            EXPECT_NEAR(b->labelColor().alphaF(), 0.65, 0.005);
        }
    }
    // Puts the shared theme back to the system accent so later tests start from it.
    test::theme().setAccent(AccentColorOption::system);
}

TEST(GlassButton, ControlLabelTakesATintAndGivesItBack) {
    GlassButton control(QStringLiteral("Apply"), GlassButton::Style::control);
    const QColor primary = control.labelColor();
    const QColor darkGreen(0, 100, 0);  // reads on the control as it is
    control.setLabelTint(darkGreen);
    EXPECT_EQ(control.labelColor(), darkGreen);
    // An invalid QColor clears the tint and restores the label's untinted colour.
    control.setLabelTint(QColor());
    EXPECT_EQ(control.labelColor(), primary);
}

TEST(GlassButton, PressShrinksAndReleaseRestores) {
    GlassButton button(QStringLiteral("Start Scan"), GlassButton::Style::primary);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    // The press animates over time, so the test waits for pressProgress to reach its end before
    // reading scale and fill.
    EXPECT_EVENTUALLY_EQ(button.pressProgress(), 1.0);
    // A full press scales to 0.985 and deepens the fill's alpha to 0.84.
    EXPECT_NEAR(button.scale(), 0.985, 1e-9);
    EXPECT_NEAR(button.fillColor().alphaF(), 0.84, 0.005);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EVENTUALLY_EQ(button.pressProgress(), 0.0);
    EXPECT_DOUBLE_EQ(button.scale(), 1.0);
}

// A filled button's label keeps its colour through the press, whose fill
// animates: the danger label on the light card would turn from white to
// black near the pressed fill.
TEST(GlassButton, LabelKeepsItsColourWhilePressed) {
    for (const auto style : {GlassButton::Style::primary, GlassButton::Style::danger}) {
        GlassButton button(QStringLiteral("Move to Trash"), style);
        button.show();
        const QColor atRest = button.labelColor();
        QTest::mousePress(&button, Qt::LeftButton);
        EXPECT_EVENTUALLY_EQ(button.pressProgress(), 1.0);
        EXPECT_EQ(button.labelColor(), atRest);
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_EVENTUALLY_EQ(button.pressProgress(), 0.0);
    }
}

TEST(GlassCard, TitleLineOnlyWhenTitled) {
    GlassCard untitled;
    auto* content = new QLabel(QStringLiteral("content"));
    untitled.addWidget(content);
    untitled.resize(300, 120);
    untitled.show();
    GlassCard titled(QStringLiteral("Title"));
    auto* content2 = new QLabel(QStringLiteral("content"));
    titled.addWidget(content2);
    titled.resize(300, 160);
    titled.show();
    // Processing events lets the shown cards lay out before any geometry is read.
    QApplication::processEvents();
    EXPECT_FALSE(untitled.titleLabel()->isVisible());
    const int top = untitled.layout()->contentsMargins().top();
    // Without a title, the hidden title takes no room, so the content starts at the top margin.
    EXPECT_EQ(content->y(), top);
    // QRect::bottom is inclusive, so bottom() + 1 is the first row under the title; the content
    // sits 12 pixels below that.
    EXPECT_EQ(content2->y(), titled.titleLabel()->geometry().bottom() + 1 + 12);
}

// Lays out one of each component and passes the page to test::snapshot at 640 by 560. The layouts
// and the gallery own every widget created here.
TEST(KitGallery, Snapshot) {
    QWidget gallery;
    gallery.setObjectName(QStringLiteral("kitGallery"));
    auto* column = new QVBoxLayout(&gallery);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* strip = new StepStripView;
    strip->setCurrentStep(AppStep::scan);
    strip->setSuggestedStep(AppStep::review);
    column->addWidget(strip);

    auto* card = new GlassCard(QStringLiteral("Buttons and controls"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control));
    buttons->addWidget(new GlassButton(QStringLiteral("Start Scan"), GlassButton::Style::primary));
    buttons->addWidget(new GlassButton(QStringLiteral("Exclude nested"), GlassButton::Style::danger));
    auto* disabled = new GlassButton(QStringLiteral("Disabled"), GlassButton::Style::primary);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    card->addLayout(buttons);
    auto* controls = new QHBoxLayout;
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(true);
    controls->addWidget(toggle);
    controls->addWidget(new ToggleSwitch);
    controls->addWidget(new InfoButton(QStringLiteral("Explains the setting.")));
    controls->addWidget(new LinkButton(QStringLiteral("Privacy Policy")));
    auto* selector = new AccentAwareSelector;
    selector->setOptions({{0, QStringLiteral("Ask")}, {1, QStringLiteral("Resume automatically")}});
    selector->setSelected(1);
    selector->setCapsule(true);
    controls->addWidget(selector);
    controls->addWidget(glassControlCapsule(kit::makeLabel(QStringLiteral("Capsule"), kit::TextStyle::callout)));
    controls->addStretch(1);
    card->addLayout(controls);
    auto* stretched = new AccentAwareSelector;
    stretched->setTitle(QStringLiteral("Appearance"));
    stretched->setOptions({{0, QStringLiteral("System")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}});
    stretched->setSelected(0);
    stretched->setStretchedLabel(true);
    card->addWidget(stretched);
    card->addWidget(kit::makeLabel(QStringLiteral("Secondary text in the callout style"), kit::TextStyle::callout,
                                   kit::LabelTone::secondary));
    column->addWidget(card);

    // Stretch 1 gives the empty state whatever height is left over.
    column->addWidget(new EmptyStateView(QStringLiteral("No duplicates yet"),
                                         QStringLiteral("Run a scan to find files that are byte-for-byte identical."),
                                         QStringLiteral("doc.on.doc"), QStringLiteral("Add a folder to begin.")),
                      1);
    test::snapshot(&gallery, QStringLiteral("kit-gallery"), QSize(640, 560));
}

// Drawn, on each of the eight accents and in both themes: a link on a card,
// the "Next" badge and selected text in a field and in a list read at 4.5:1.
TEST(KitGallery, TextOnAndInTheAccentReadsOnEveryAccent) {
    // One panel holds the four places where text meets the accent, and it is captured once per
    // accent.
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    auto* strip = new StepStripView;
    strip->setCurrentStep(AppStep::scan);
    strip->setSuggestedStep(AppStep::review);
    column->addWidget(strip);
    auto* card = new GlassCard(QStringLiteral("Links"));
    auto* link = new LinkButton(QStringLiteral("Privacy policy"));
    card->addWidget(link);
    column->addWidget(card);
    auto* field = new QLineEdit(QStringLiteral("Selected words"));
    column->addWidget(field);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("First row"), QStringLiteral("Chosen row")});
    // Row 1 is made current so it draws in the selection colours.
    list->setCurrentRow(1);
    list->setFixedHeight(60);
    column->addWidget(list);
    panel.resize(360, 330);
    panel.show();
    // Focusing the field and selecting all makes its text draw as a selection.
    field->setFocus();
    field->selectAll();
    // Restores the system accent when the test leaves, even after failed expectations.
    struct AccentReset {
        ~AccentReset() { test::theme().setAccent(AccentColorOption::system); }
    } reset;
    // Casting the index to AccentColorOption relies on the cases running from 0 in the order of
    // EnumText's names.
    for (std::size_t i = 0; i < EnumText<AccentColorOption>::names.size(); ++i) {
        const auto option = static_cast<AccentColorOption>(i);
        const std::string name(EnumText<AccentColorOption>::names[i]);
        test::theme().setAccent(option);
        // Each snapshot gives a light and a dark image of the panel, and both are checked below.
        const test::Snapshot shot = test::snapshot(&panel, QStringLiteral("kit-accent-") + QString::fromStdString(name));
        QAbstractButton* review = strip->stepButton(AppStep::review);
        // The middle of the badge, under the title: mostly its fill.
        const QRect badge(review->width() / 2 - 10, review->height() - 13, 20, 11);
        // Inset by 2 on each side so the row's edges stay out of the measured area.
        const QRect selectedRow = list->visualItemRect(list->item(1)).adjusted(2, 2, -2, -2);
        // Every area is mapped into panel coordinates, because the images show the whole panel.
        const std::pair<const char*, QRect> areas[] = {
            {"link", test::rectIn(&panel, link)},
            {"Next badge", badge.translated(review->mapTo(&panel, QPoint(0, 0)))},
            {"selected text in a field", QRect(field->mapTo(&panel, QPoint(4, 4)), QSize(60, field->height() - 8))},
            {"selected row", selectedRow.translated(list->viewport()->mapTo(&panel, QPoint(0, 0)))},
        };
        // Each area must measure at least kTextContrast in both themes; a failure message names
        // the accent, the theme and the area.
        for (const auto& [what, area] : areas) {
            EXPECT_GE(test::drawnContrast(shot.light, area), kit::kTextContrast) << name << " light " << what;
            EXPECT_GE(test::drawnContrast(shot.dark, area), kit::kTextContrast) << name << " dark " << what;
        }
    }
}

}  // namespace
}  // namespace dorvane
