#pragma once
// The detail of the Logs tab: the logs live in a window of their own, and
// this says so with a button that opens it.
#include <functional>

#include <QWidget>

namespace dorvane {

class OpenLogsPlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit OpenLogsPlaceholder(std::function<void()> onOpen, QWidget* parent = nullptr);
};

}  // namespace dorvane
