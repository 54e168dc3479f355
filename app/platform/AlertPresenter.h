#pragma once
// Telling the user that something failed. The real presenter is
// MessageBoxAlertPresenter; tests use a fake that records what was shown.
#include <QString>

namespace dorvane {

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Plays the alert sound and shows the message; returns when it is dismissed.
    virtual void presentFailure(const QString& title, const QString& message) = 0;
};

}  // namespace dorvane
