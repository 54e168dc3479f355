#pragma once
#include "AlertPresenter.h"

class QWidget;

namespace dorvane {

// The system alert sound and a modal warning box: the sound alone is often
// silent, and a failure must never pass for success.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}
    void presentFailure(const QString& title, const QString& message) override;

private:
    QWidget* parent_;
};

}  // namespace dorvane
