/*
 * Builds the two-step strip as a row of StepButtons with one StepConnector between them, centred
 * by stretches on both sides. Every colour is chosen by a free function of a StepStripState and a
 * StepStripColors, so the buttons hold no state: they read the strip's state() and colors() each
 * time they paint. The setters change state_ and then call refresh, which re-applies isEnabled to
 * the buttons and schedules repaints. A pulse is a grow, pause and settle animation group whose
 * values feed pulseScale_. startPulse chooses the step, and a separate end timer clears the active
 * pulse after kPulseEndMs.
 */
#include "StepStripView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>

#include "ColorContrast.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;
using namespace kit::metrics;

// Any step other than scan gets the review title, which covers both members of the enum.
QString stepTitle(AppStep step) {
    return step == AppStep::scan ? QStringLiteral("Scan & choose") : QStringLiteral("Final review");
}

QString stepSymbol(AppStep step) {
    return step == AppStep::scan ? QStringLiteral("magnifyingglass") : QStringLiteral("checkmark.shield");
}

namespace {

// A missing function means every step is enabled.
bool enabled(AppStep step, const StepStripState& state) { return !state.isEnabled || state.isEnabled(step); }
// Order follows the enum values: scan (0) comes before review (1).
bool before(AppStep a, AppStep b) { return static_cast<int>(a) < static_cast<int>(b); }
bool suggestedAndNotCurrent(AppStep step, const StepStripState& state) {
    return state.suggested == step && step != state.current;
}

}  // namespace

// The checks run in precedence order. A suggested step that is not current gets the light accent
// tint even when it lies ahead. For example, with current scan and suggested review, review's
// circle is the 0.28 accent, not the faint ahead fill. Ahead steps are faint primary, fainter when
// disabled; done steps are 0.85 accent; the current step is full accent.
QColor stepCircleFill(AppStep step, const StepStripState& state, const StepStripColors& colors) {
    if (suggestedAndNotCurrent(step, state)) return withOpacity(colors.accent, 0.28);
    if (before(state.current, step)) return withOpacity(colors.primary, enabled(step, state) ? 0.08 : 0.04);
    if (before(step, state.current)) return withOpacity(colors.accent, 0.85);
    return colors.accent;
}

// White suits the filled accent circles of the current and done steps; ahead steps use faded
// primary instead.
QColor stepIconColor(AppStep step, const StepStripState& state, const StepStripColors& colors) {
    if (suggestedAndNotCurrent(step, state)) return colors.accent;
    if (before(state.current, step)) return withOpacity(colors.primary, enabled(step, state) ? 0.5 : 0.2);
    return QColor(Qt::white);
}

// The current step is primary and done steps are 0.7 primary. Ahead steps are secondary, or
// tertiary when disabled.
QColor stepLabelColor(AppStep step, const StepStripState& state, const StepStripColors& colors) {
    if (step == state.current) return colors.primary;
    if (before(step, state.current)) return withOpacity(colors.primary, 0.7);
    return enabled(step, state) ? colors.secondary : colors.tertiary;
}

// Only the step's position relative to the current step matters: with current review, the
// connector after scan is drawn in the done colour.
QColor stepConnectorColor(AppStep step, const StepStripState& state, const StepStripColors& colors) {
    return before(step, state.current) ? withOpacity(colors.accent, kStripConnectorDone)
                                       : withOpacity(colors.primary, kStripConnectorAhead);
}

bool stepShowsNextBadge(AppStep step, const StepStripState& state) { return suggestedAndNotCurrent(step, state); }

QColor stepNextBadgeFill(const StepStripColors& colors) { return withOpacity(colors.accent, kNextBadgeFill); }

// The fill is translucent, so the text is judged against the fill flattened over the surface, the
// colour the eye actually sees.
QColor stepNextBadgeText(const StepStripColors& colors) {
    return legibleOn(colors.accent, flattenOver(stepNextBadgeFill(colors), colors.surface));
}

namespace {

// Badge height of a step: room for the pulse ring scaled to its peak.
constexpr int kBadgeBox = 46;

QFont nextBadgeFont() { return systemFont(kNextBadgePoints, QFont::DemiBold); }

// Both sizeHint and the painting use this height, so the layout keeps room for the badge even when
// no badge shows.
int nextBadgeHeight() { return QFontMetrics(nextBadgeFont()).height() + 2 * kNextBadgePaddingY; }

// One step: its badge, title and "Next" badge, drawn from the strip's state.
class StepButton : public QAbstractButton {
public:
    // The button is a child of the strip, so the raw strip_ pointer stays valid for the button's
    // whole life.
    StepButton(StepStripView* strip, AppStep step) : QAbstractButton(strip), strip_(strip), step_(step) {
        setObjectName(step == AppStep::scan ? QStringLiteral("step_scan") : QStringLiteral("step_review"));
        setAccessibleName(stepTitle(step));
        setText(stepTitle(step));
        // Tab focus only, so clicking a step does not pull the keyboard focus onto it.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The height is the same whether or not "Next" shows, so the row does not jump when the
    // suggestion changes.
    QSize sizeHint() const override {
        const int title = QFontMetrics(textFont(TextStyle::caption2, QFont::DemiBold)).height();
        return {kStepWidth, kBadgeBox + kStepLabelSpacing + title + kStepLabelSpacing + nextBadgeHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const StepStripState& state = strip_->state();
        const StepStripColors colors = strip_->colors();
        const bool pulsing = strip_->activePulseStep() == step_;
        const double scale = pulsing ? strip_->pulseScale() : 1.0;
        // The badge is centred horizontally in a box kBadgeBox tall at the top of the button.
        const QPointF centre(width() / 2.0, kBadgeBox / 2.0);

        painter.save();
        painter.translate(centre);
        painter.scale(scale, scale);
        if (pulsing) {
            // The ring is scaled by itself and with the badge.
            const double ringScale = strip_->pulseScale();
            painter.save();
            painter.scale(ringScale, ringScale);
            painter.setOpacity(std::max(0.0, 1.2 - ringScale));
            const double r = kStepPulseRing / 2.0;
            paintInsideBorder(painter, QRectF(-r, -r, 2 * r, 2 * r), r,
                              withOpacity(colors.accent, kStepPulseRingOpacity), kStepPulseRingWidth);
            painter.restore();
        }
        const double c = kStepCircle / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(stepCircleFill(step_, state, colors));
        painter.drawEllipse(QRectF(-c, -c, 2 * c, 2 * c));
        // The current step's ring is drawn in the scaled frame, so it swells along with the badge.
        if (step_ == state.current) {
            const double r = kStepCurrentRing / 2.0;
            paintInsideBorder(painter, QRectF(-r, -r, 2 * r, 2 * r), r,
                              withOpacity(colors.accent, kStepCurrentRingOpacity), kStepCurrentRingWidth);
        }
        // The icon is sized to the symbol font's ascent and centred on the badge's centre.
        const int glyph = QFontMetrics(systemFont(kStepSymbolPoints, QFont::Medium)).ascent();
        const QPixmap symbol =
            IconProvider::pixmap(stepSymbol(step_), stepIconColor(step_, state, colors), glyph, devicePixelRatioF());
        painter.drawPixmap(QPointF(-glyph / 2.0, -glyph / 2.0), symbol);
        // Restoring here keeps the title and the "Next" badge out of the pulse scale.
        painter.restore();

        const QFont titleFont =
            textFont(TextStyle::caption2, step_ == state.current ? QFont::DemiBold : QFont::Normal);
        const int titleHeight = QFontMetrics(titleFont).height();
        const QRect titleRect(0, kBadgeBox + kStepLabelSpacing, width(), titleHeight);
        painter.setFont(titleFont);
        painter.setPen(stepLabelColor(step_, state, colors));
        painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, text());

        if (stepShowsNextBadge(step_, state)) {
            const QFont font = nextBadgeFont();
            const QString next = QStringLiteral("Next");
            const int w = QFontMetrics(font).horizontalAdvance(next) + 2 * kNextBadgePaddingX;
            // The badge sits below the title with the same spacing that sizeHint reserves.
            const QRectF badge((width() - w) / 2.0, titleRect.bottom() + 1 + kStepLabelSpacing, w, nextBadgeHeight());
            painter.setPen(Qt::NoPen);
            painter.setBrush(stepNextBadgeFill(colors));
            painter.drawPath(capsulePath(badge));
            painter.setFont(font);
            painter.setPen(stepNextBadgeText(colors));
            painter.drawText(badge, Qt::AlignCenter, next);
        }
        if (showsFocusRing(this)) {
            painter.setPen(QPen(withOpacity(colors.accent, 0.5), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }

private:
    StepStripView* strip_;
    AppStep step_;
};

// The line between two steps, level with the badges' centres.
class StepConnector : public QWidget {
public:
    explicit StepConnector(StepStripView* strip) : QWidget(strip), strip_(strip) {
        setFixedWidth(kStripConnectorWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bar is centred at kBadgeBox / 2, the height of the badge centres. Its colour is that
        // of the connector after scan, the only connector in the row.
        painter.fillRect(QRectF(0, kBadgeBox / 2.0 - kStripConnectorHeight / 2.0, width(), kStripConnectorHeight),
                         stepConnectorColor(AppStep::scan, strip_->state(), strip_->colors()));
    }

private:
    StepStripView* strip_;
};

}  // namespace

StepStripView::StepStripView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stepStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kStripPaddingX, kStripPaddingY, kStripPaddingX, kStripPaddingY);
    row->setSpacing(kStripSpacing);
    row->addStretch(1);
    for (AppStep step : kAppSteps) {
        auto* button = new StepButton(this, step);
        // buttons_ is indexed by the enum value, which stepButton relies on.
        buttons_[static_cast<int>(step)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, step] { stepClicked(step); });
        row->addWidget(button, 0, Qt::AlignTop);
        // The connector is added only after scan, so it sits between the two buttons.
        if (step == AppStep::scan) {
            connector_ = new StepConnector(this);
            // With AlignTop and the same height as a button, the connector's centred bar lines up
            // with the badge centres.
            connector_->setFixedHeight(button->sizeHint().height());
            row->addWidget(connector_, 0, Qt::AlignTop);
        }
    }
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The pulse: swell to 1.18 (ease-out, 0.14 s), then settle back to 1
    // (ease-in-out, 0.22 s).
    pulseAnimation_ = new QSequentialAnimationGroup(this);
    auto* grow = new QVariantAnimation(pulseAnimation_);
    grow->setStartValue(1.0);
    grow->setEndValue(kPulsePeakScale);
    grow->setDuration(kPulseGrowMs);
    grow->setEasingCurve(QEasingCurve::OutQuad);
    auto* settle = new QVariantAnimation(pulseAnimation_);
    settle->setStartValue(kPulsePeakScale);
    settle->setEndValue(1.0);
    settle->setDuration(kPulseSettleMs);
    settle->setEasingCurve(QEasingCurve::InOutQuad);
    pulseAnimation_->addAnimation(grow);
    // The pause lasts from the end of the grow until kPulseSettleDelayMs after the pulse starts,
    // so the settle begins at that delay.
    pulseAnimation_->addPause(kPulseSettleDelayMs - kPulseGrowMs);
    pulseAnimation_->addAnimation(settle);
    for (QVariantAnimation* animation : {grow, settle})
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            setPulseScale(value.toDouble());
            // Each frame repaints only the button of the active pulse.
            if (activePulse_) stepButton(*activePulse_)->update();
        });
    // The strip is the timer's context, so the default timer does not fire once the strip is gone.
    startPulseEndTimer_ = [this](int ms, std::function<void()> fire) { QTimer::singleShot(ms, this, std::move(fire)); };
    // The initial refresh applies the enabled state before the strip is first shown.
    refresh();
}

StepStripColors StepStripView::colors() const {
    return {accentColor(this), primaryColor(palette()), secondaryColor(palette()), tertiaryColor(palette()),
            palette().color(QPalette::Window)};
}

QAbstractButton* StepStripView::stepButton(AppStep step) const { return buttons_[static_cast<int>(step)]; }

void StepStripView::setCurrentStep(AppStep step) {
    state_.current = step;
    refresh();
}

void StepStripView::setSuggestedStep(std::optional<AppStep> step) {
    state_.suggested = step;
    refresh();
}

// Setting the step starts nothing; the next change of token pulses it.
void StepStripView::setPulseStep(std::optional<AppStep> step) { pulseStep_ = step; }

void StepStripView::setPulseToken(int token) {
    // Setting an unchanged token again does not start another pulse.
    if (token == pulseToken_) return;
    pulseToken_ = token;
    startPulse();
}

void StepStripView::setStepEnabledFunction(std::function<bool(AppStep)> isEnabled) {
    state_.isEnabled = std::move(isEnabled);
    refresh();
}

void StepStripView::setStepTapHandler(std::function<void(AppStep)> onTap) { onTap_ = std::move(onTap); }

void StepStripView::setPulseEndTimer(PulseEndTimer startTimer) { startPulseEndTimer_ = std::move(startTimer); }

void StepStripView::setPulseScale(double scale) {
    // Equal values are skipped, so pulseScaleChanged fires only on a real change.
    if (scale == pulseScale_) return;
    pulseScale_ = scale;
    emit pulseScaleChanged(scale);
}

void StepStripView::refresh() {
    for (AppStep step : kAppSteps) {
        QAbstractButton* button = stepButton(step);
        // A disabled button emits no clicked, so a disabled step cannot be tapped.
        button->setEnabled(enabled(step, state_));
        button->update();
    }
    if (connector_) connector_->update();
}

void StepStripView::stepClicked(AppStep step) {
    // Checked again at click time, because the enabled function can change before the next
    // refresh.
    if (enabled(step, state_) && onTap_) onTap_(step);
}

void StepStripView::startPulse() {
    // Without a pulse step, the new token is recorded but nothing pulses.
    if (!pulseStep_) return;
    const AppStep step = *pulseStep_;
    // Repaint the step that was pulsing, so it returns to rest when the pulse moves to another
    // step.
    if (activePulse_ && activePulse_ != step) stepButton(*activePulse_)->update();
    activePulse_ = step;
    // Resetting to 1 before the restart emits the change when a pulse is cut short in the middle.
    setPulseScale(1.0);
    pulseAnimation_->stop();
    pulseAnimation_->start();
    // Each pulse ends its own way: a later pulse of the same step started
    // before this timer fires ends with it.
    startPulseEndTimer_(kPulseEndMs, [this, step] {
        // If a pulse of another step has started since, this timer leaves that pulse alone.
        if (activePulse_ != step) return;
        activePulse_.reset();
        pulseAnimation_->stop();
        setPulseScale(1.0);
        stepButton(step)->update();
    });
    // Repaint the new step at once, so the pulse begins without waiting for the first animation
    // frame.
    stepButton(step)->update();
}

// The strip paints nothing of its own; its buttons and connector draw everything.
void StepStripView::paintEvent(QPaintEvent*) {}

}  // namespace dorvane
