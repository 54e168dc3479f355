#pragma once
// Informational alerts with a single button.
#include <QString>

namespace dorvane {

struct Notice {
    QString messageText;
    QString informativeText;
    QString buttonTitle = QStringLiteral("OK");

    friend bool operator==(const Notice&, const Notice&) = default;
};

// Called on the main thread; returns at once and never runs a nested event
// loop. Nothing happens when the notice closes.
class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;
    virtual void present(const Notice& notice) = 0;
};

}  // namespace dorvane
