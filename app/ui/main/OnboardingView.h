#pragma once
// The first-run screen: two steps, a promise of what the program does and an
// invitation to add the first locations. It owns only its step and its FAQ
// popover; adding a location, finishing and skipping are signals the root
// view acts on. Return on the first step continues (not under the FAQ
// popover). Main thread only.
#include <QColor>
#include <QPointer>
#include <QWidget>

#include "Popover.h"

class QLabel;
class QShortcut;
class QStackedWidget;

namespace dorvane {

class OnboardingView : public QWidget {
    Q_OBJECT

public:
    enum class Step { promise, addLocations };
    static constexpr int kStepCount = 2;

    explicit OnboardingView(QWidget* parent = nullptr);

    Step step() const { return step_; }
    int stepIndex() const { return static_cast<int>(step_); }
    void setStep(Step step);

    // The colour of a progress dot (0-based): the accent for a reached step,
    // else the primary colour at 0.15.
    QColor dotColor(int index) const;
    QString stepText() const;

    // The FAQ with Done, in a framed popover at "Learn more…" (kit Popover:
    // a click outside, Escape or Done closes it).
    void showFAQ();
    bool isFAQShown() const;
    Popover* faqPopover() const { return faq_; }

signals:
    void addSourceRequested();
    void continueRequested();
    void skipRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPromiseStep();
    // The step's main control takes the focus: "Continue" (the default
    // action) on the first, "Choose Locations…" on the second.
    void focusStep();
    QWidget* buildAddLocationsStep();

    Step step_ = Step::promise;
    QStackedWidget* steps_ = nullptr;
    QWidget* dots_[kStepCount] = {nullptr, nullptr};
    QLabel* stepLabel_ = nullptr;
    QShortcut* returnShortcut_ = nullptr;
    QShortcut* enterShortcut_ = nullptr;
    QWidget* learnMore_ = nullptr;
    QWidget* continue_ = nullptr;
    QWidget* chooseLocations_ = nullptr;
    QPointer<Popover> faq_;
};

}  // namespace dorvane
