#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "KitColors.h"
#include "StepStripView.h"
#include "Eventually.h"

namespace dorvane {
namespace {

const StepStripColors kColors{QColor(0, 0, 255), QColor(0, 0, 0), QColor(1, 1, 1, 128), QColor(2, 2, 2, 70),
                               QColor(255, 255, 255)};

QColor accentAt(double opacity) { return kit::withOpacity(kColors.accent, opacity); }
QColor primaryAt(double opacity) { return kit::withOpacity(kColors.primary, opacity); }

TEST(StepStripColors, TheThreeSituationsOfThePart) {
    struct Case {
        const char* what;
        AppStep current;
        std::optional<AppStep> suggested;
        bool reviewEnabled;
        AppStep step;
        QColor fill, icon, label;
        bool next;
    };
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
        const StepStripState state{c.current, c.suggested, [on](AppStep s) { return s == AppStep::scan || on; }};
        EXPECT_EQ(stepCircleFill(c.step, state, kColors), c.fill) << c.what;
        EXPECT_EQ(stepIconColor(c.step, state, kColors), c.icon) << c.what;
        EXPECT_EQ(stepLabelColor(c.step, state, kColors), c.label) << c.what;
        EXPECT_EQ(stepShowsNextBadge(c.step, state), c.next) << c.what;
    }
    EXPECT_EQ(stepConnectorColor(AppStep::scan, {AppStep::scan, {}, {}}, kColors), primaryAt(0.12));
    EXPECT_EQ(stepConnectorColor(AppStep::scan, {AppStep::review, {}, {}}, kColors), accentAt(0.55));
}

TEST(StepStripView, ClickingADisabledStepDoesNothing) {
    StepStripView strip;
    bool reviewEnabled = false;
    std::vector<AppStep> taps;
    strip.setStepEnabledFunction([&](AppStep s) { return s == AppStep::scan || reviewEnabled; });
    strip.setStepTapHandler([&](AppStep s) { taps.push_back(s); });
    strip.show();
    QTest::mouseClick(strip.stepButton(AppStep::review), Qt::LeftButton);
    EXPECT_TRUE(taps.empty());
    reviewEnabled = true;
    strip.refresh();
    QTest::mouseClick(strip.stepButton(AppStep::review), Qt::LeftButton);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], AppStep::review);
}

TEST(StepStripView, PulseTokenWithoutAPulseStepChangesNothing) {
    StepStripView strip;
    strip.setPulseToken(1);
    EXPECT_FALSE(strip.activePulseStep().has_value());
    EXPECT_EQ(strip.pulseScale(), 1.0);
}

TEST(StepStripView, ASecondPulseEndsWithTheFirstTimer) {
    StepStripView strip;
    strip.show();
    strip.setPulseStep(AppStep::review);
    QElapsedTimer clock;
    clock.start();
    strip.setPulseToken(1);
    EXPECT_EQ(strip.activePulseStep(), AppStep::review);
    EXPECT_EVENTUALLY_WITH_TIMEOUT(strip.pulseScale() > 1.05, 400);  // swelling
    QTest::qWait(120);
    strip.setPulseToken(2);  // second pulse well within 0.42 s of the first
    const qint64 secondStart = clock.elapsed();
    EXPECT_EVENTUALLY_WITH_TIMEOUT(!strip.activePulseStep().has_value(), 2000);
    const qint64 ended = clock.elapsed();
    // Ended by the first pulse's timer: before the second one's would fire.
    EXPECT_LT(ended, secondStart + 420);
    EXPECT_GE(ended, 400);
    EXPECT_EQ(strip.pulseScale(), 1.0);
}

}  // namespace
}  // namespace dorvane
