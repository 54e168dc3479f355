/*
 * Tests the step strip's colour rules and its widget. A table of strip situations checks each
 * step's circle fill, icon colour, label colour and Next badge, and two more cases check the
 * connector after scan. The widget tests check that a click on a disabled review step reaches no
 * tap handler until refresh() follows a change in the enabled function. They also check that pulse
 * tokens swell the pulsed step. Pulse ends are captured through setPulseEndTimer so the test
 * decides when each one fires, and a QSignalSpy on pulseScaleChanged records every animated frame.
 */
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

#include "KitColors.h"
#include "KitMetrics.h"
#include "StepStripView.h"
#include "Eventually.h"

namespace dorvane {
namespace {

// Each field gets a different colour, so an expectation can only match the field it names.
const StepStripColors kColors{QColor(0, 0, 255), QColor(0, 0, 0), QColor(1, 1, 1, 128), QColor(2, 2, 2, 70),
                               QColor(255, 255, 255)};

// Expected tints come from kit::withOpacity, so the tests compare exact QColor values rather than
// re-deriving a blend.
QColor accentAt(double opacity) { return kit::withOpacity(kColors.accent, opacity); }
QColor primaryAt(double opacity) { return kit::withOpacity(kColors.primary, opacity); }

TEST(StepStripColors, TheThreeSituationsOfTheStrip) {
    // One row holds the current step, the suggested step, whether review is enabled and the step
    // being drawn, followed by that step's expected fill, icon colour, label colour and Next
    // badge.
    struct Case {
        const char* what;
        AppStep current;
        std::optional<AppStep> suggested;
        bool reviewEnabled;
        AppStep step;
        QColor fill, icon, label;
        bool next;
    };
    // Worked row: on scan with review suggested and enabled, the review circle is accent at 0.28
    // with an accent icon and the Next badge; once review is both current and suggested, the badge
    // is gone.
    const std::vector<Case> cases = {
        {"after a scan: scan", AppStep::scan, AppStep::review, true, AppStep::scan,
         kColors.accent, Qt::white, kColors.primary, false},
        {"after a scan: review suggested", AppStep::scan, AppStep::review, true, AppStep::review,
         accentAt(0.28), kColors.accent, kColors.secondary, true},
        {"review tab: scan behind", AppStep::review, std::nullopt, true, AppStep::scan,
         accentAt(0.85), Qt::white, primaryAt(0.7), false},
        {"review tab: review current", AppStep::review, std::nullopt, true, AppStep::review,
         kColors.accent, Qt::white, kColors.primary, false},
        {"review current and suggested: no Next", AppStep::review, AppStep::review, true,
         AppStep::review, kColors.accent, Qt::white, kColors.primary, false},
        {"before a scan: review disabled", AppStep::scan, std::nullopt, false, AppStep::review,
         primaryAt(0.04), primaryAt(0.2), kColors.tertiary, false},
        {"ahead and enabled", AppStep::scan, std::nullopt, true, AppStep::review, primaryAt(0.08),
         primaryAt(0.5), kColors.secondary, false},
    };
    for (const Case& c : cases) {
        const bool on = c.reviewEnabled;
        // The enabled function always allows scan and allows review only when the row's flag is
        // set.
        const StepStripState state{c.current, c.suggested, [on](AppStep s) { return s == AppStep::scan || on; }};
        EXPECT_EQ(stepCircleFill(c.step, state, kColors), c.fill) << c.what;
        EXPECT_EQ(stepIconColor(c.step, state, kColors), c.icon) << c.what;
        EXPECT_EQ(stepLabelColor(c.step, state, kColors), c.label) << c.what;
        EXPECT_EQ(stepShowsNextBadge(c.step, state), c.next) << c.what;
    }
    // The connector after scan is faint primary while scan is current and accent at 0.55 once
    // review is current; the other state fields stay empty.
    EXPECT_EQ(stepConnectorColor(AppStep::scan, {AppStep::scan, {}, {}}, kColors), primaryAt(0.12));
    EXPECT_EQ(stepConnectorColor(AppStep::scan, {AppStep::review, {}, {}}, kColors), accentAt(0.55));
}

TEST(StepStripView, ClickingADisabledStepDoesNothing) {
    StepStripView strip;
    bool reviewEnabled = false;
    std::vector<AppStep> taps;
    // The lambda reads reviewEnabled by reference, so flipping the flag later changes what the
    // strip is told.
    strip.setStepEnabledFunction([&](AppStep s) { return s == AppStep::scan || reviewEnabled; });
    strip.setStepTapHandler([&](AppStep s) { taps.push_back(s); });
    strip.show();
    QTest::mouseClick(strip.stepButton(AppStep::review), Qt::LeftButton);
    EXPECT_TRUE(taps.empty());
    reviewEnabled = true;
    // refresh() is called after the flag flips so the strip can re-read the enabled function
    // before the second click.
    strip.refresh();
    QTest::mouseClick(strip.stepButton(AppStep::review), Qt::LeftButton);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], AppStep::review);
}

// With no pulse step set, a token starts no pulse and leaves the scale at its resting 1.0.
TEST(StepStripView, PulseTokenWithoutAPulseStepChangesNothing) {
    StepStripView strip;
    strip.setPulseToken(1);
    EXPECT_FALSE(strip.activePulseStep().has_value());
    EXPECT_EQ(strip.pulseScale(), 1.0);
}

// The ends of the pulses, held until the test fires them: what ends a pulse
// is then the test's choice, never a race with the machine's load.
struct HeldPulseEnds {
    // The duration of each requested end timer, in request order.
    std::vector<int> durations;
    // The callbacks that end a pulse, kept so the test can fire them in any order.
    std::vector<std::function<void()>> ends;

    explicit HeldPulseEnds(StepStripView& strip) {
        // Replacing the strip's end timer means no real timer runs; a pulse ends only when the
        // test calls a stored callback.
        strip.setPulseEndTimer([this](int ms, std::function<void()> fire) {
            durations.push_back(ms);
            ends.push_back(std::move(fire));
        });
    }
};

// A frame of the swell was drawn since the spy was last cleared. The spy
// keeps every frame, so a slow poll misses none.
bool swelled(const QSignalSpy& scale) {
    // Each spy entry holds one emission's arguments; the first is the scale, and any frame above
    // 1.05 counts as a swell.
    for (const QList<QVariant>& frame : scale)
        if (frame.at(0).toDouble() > 1.05) return true;
    return false;
}

// Two tokens arrive before any end, and both request a timer of kPulseEndMs. Firing the first
// timer ends the pulse outright, and firing the second afterwards emits no scale change.
TEST(StepStripView, ASecondPulseEndsWithTheFirstTimer) {
    StepStripView strip;
    HeldPulseEnds held(strip);
    strip.show();
    strip.setPulseStep(AppStep::review);
    QSignalSpy scale(&strip, &StepStripView::pulseScaleChanged);
    strip.setPulseToken(1);
    EXPECT_EQ(strip.activePulseStep(), AppStep::review);
    EXPECT_EVENTUALLY(swelled(scale));  // the limit bounds a hang, not the swell
    // Clearing here means the next swell check sees only frames from the second token.
    scale.clear();
    strip.setPulseToken(2);  // before the first pulse's end: swells again
    EXPECT_EVENTUALLY(swelled(scale));
    ASSERT_EQ(held.ends.size(), 2u);
    EXPECT_EQ(held.durations, (std::vector<int>{kit::metrics::kPulseEndMs, kit::metrics::kPulseEndMs}));
    EXPECT_EQ(strip.activePulseStep(), AppStep::review);

    held.ends[0]();  // the first pulse's timer ends the second pulse too
    EXPECT_FALSE(strip.activePulseStep().has_value());
    EXPECT_EQ(strip.pulseScale(), 1.0);
    // Finds the pulse animation as a direct child of the strip, whatever its object name.
    const auto* animation = strip.findChild<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);

    // Cleared so the count below covers only what the stale timer causes.
    scale.clear();
    held.ends[1]();  // the second's timer finds nothing left to end
    EXPECT_FALSE(strip.activePulseStep().has_value());
    EXPECT_EQ(strip.pulseScale(), 1.0);
    EXPECT_EQ(scale.count(), 0);
}

}  // namespace
}  // namespace dorvane
