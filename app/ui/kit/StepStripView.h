#pragma once
// The strip of the two steps of the user's work ("Scan & choose", "Final
// review") above the main window's content: a round badge and a title per
// step, a connector between them, the current step ringed, the suggested
// next step marked "Next", and a pulse that draws the eye to a step.
//
// The strip owns no model data: its owner sets the current, suggested and
// pulsed steps, whether a step can be chosen and what choosing does.
// Main thread only.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QSequentialAnimationGroup;

namespace dorvane {

enum class AppStep { scan = 0, review = 1 };
inline constexpr AppStep kAppSteps[] = {AppStep::scan, AppStep::review};

QString stepTitle(AppStep step);   // "Scan & choose", "Final review"
QString stepSymbol(AppStep step);  // "magnifyingglass", "checkmark.shield"

// The colours of a step, decided from the strip's state alone.
struct StepStripColors {
    QColor accent;
    QColor primary;
    QColor secondary;
    QColor tertiary;
    QColor surface;  // the opaque colour the strip is painted over
};
struct StepStripState {
    AppStep current = AppStep::scan;
    std::optional<AppStep> suggested;
    std::function<bool(AppStep)> isEnabled;  // absent: every step enabled
};
QColor stepCircleFill(AppStep step, const StepStripState& state, const StepStripColors& colors);
QColor stepIconColor(AppStep step, const StepStripState& state, const StepStripColors& colors);
QColor stepLabelColor(AppStep step, const StepStripState& state, const StepStripColors& colors);
// The connector after `step` (towards the next one).
QColor stepConnectorColor(AppStep step, const StepStripState& state, const StepStripColors& colors);
bool stepShowsNextBadge(AppStep step, const StepStripState& state);
// The "Next" badge: a tint of the accent, and its text in the accent moved
// until it reads at 4.5:1 on that tint over the surface.
QColor stepNextBadgeFill(const StepStripColors& colors);
QColor stepNextBadgeText(const StepStripColors& colors);

class StepStripView : public QWidget {
    Q_OBJECT

public:
    explicit StepStripView(QWidget* parent = nullptr);

    void setCurrentStep(AppStep step);
    void setSuggestedStep(std::optional<AppStep> step);
    void setPulseStep(std::optional<AppStep> step);
    // Any change of the token starts one pulse of the pulse step.
    void setPulseToken(int token);
    void setStepEnabledFunction(std::function<bool(AppStep)> isEnabled);
    // What choosing an enabled step does.
    void setStepTapHandler(std::function<void(AppStep)> onTap);
    // Reads `isEnabled` again (after the owner's state changed).
    void refresh();

    // Starts the timer that ends a pulse: after `ms`, `fire` runs on the main
    // thread. The default is a single-shot QTimer that dies with the strip.
    // Tests set their own to hold the ends and fire them in the order they
    // choose, so no assertion depends on how fast the machine is.
    using PulseEndTimer = std::function<void(int ms, std::function<void()> fire)>;
    void setPulseEndTimer(PulseEndTimer startTimer);

    AppStep currentStep() const { return state_.current; }
    std::optional<AppStep> suggestedStep() const { return state_.suggested; }
    std::optional<AppStep> activePulseStep() const { return activePulse_; }
    double pulseScale() const { return pulseScale_; }
    const StepStripState& state() const { return state_; }
    StepStripColors colors() const;

    QColor circleFill(AppStep step) const { return stepCircleFill(step, state_, colors()); }
    QColor iconColor(AppStep step) const { return stepIconColor(step, state_, colors()); }
    QColor labelColor(AppStep step) const { return stepLabelColor(step, state_, colors()); }

    // The button of a step (objectName "step_scan" / "step_review").
    QAbstractButton* stepButton(AppStep step) const;

signals:
    // Every change of pulseScale(): each frame of the swell and the settle,
    // and the return to 1 when a pulse is cut short by the next or ends.
    void pulseScaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startPulse();
    void setPulseScale(double scale);
    void stepClicked(AppStep step);

    StepStripState state_;
    std::optional<AppStep> pulseStep_;
    int pulseToken_ = 0;
    std::optional<AppStep> activePulse_;
    double pulseScale_ = 1.0;
    std::function<void(AppStep)> onTap_;
    PulseEndTimer startPulseEndTimer_;
    QAbstractButton* buttons_[2] = {nullptr, nullptr};
    QWidget* connector_ = nullptr;
    QSequentialAnimationGroup* pulseAnimation_ = nullptr;
};

}  // namespace dorvane
