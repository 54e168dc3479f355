#pragma once
// The first-run screen: two steps, a promise of what the program does and an
// invitation to add the first locations. It owns only its step and its FAQ
// dialog; adding a location, finishing and skipping are signals the root
// view acts on. Return on the first step continues (not under the FAQ
// dialog). Main thread only.
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>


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

    // The FAQ in a window-modal dialog with Done.
    void showFAQ();
    bool isFAQShown() const;
    QDialog* faqDialog() const { return faq_; }

signals:
    void addSourceRequested();
    void continueRequested();
    void skipRequested();

private:
    QWidget* buildPromiseStep();
    QWidget* buildAddLocationsStep();

    Step step_ = Step::promise;
    QStackedWidget* steps_ = nullptr;
    QWidget* dots_[kStepCount] = {nullptr, nullptr};
    QLabel* stepLabel_ = nullptr;
    QShortcut* returnShortcut_ = nullptr;
    QShortcut* enterShortcut_ = nullptr;
    QPointer<QDialog> faq_;
};

}  // namespace dorvane
