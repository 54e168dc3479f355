#pragma once
// The in-app notifications: named signals of one application-wide object that
// connect the menu commands and the Space key to the views that act on them,
// without either side holding the other. Posting emits at once, on the main
// thread; observers connect to the signals.
#include <QObject>

namespace dorvane {

class AppNotifications : public QObject {
    Q_OBJECT

public:
    // The one instance, created on first use (main thread).
    static AppNotifications& instance();

    void postQuickLookRequested() { emit quickLookRequested(); }
    void postShowScanRequested() { emit showScanRequested(); }
    void postShowReviewRequested() { emit showReviewRequested(); }
    void postShowLogsRequested() { emit showLogsRequested(); }

signals:
    // View > Quick Look and the Space key: the results view previews its
    // selected file, if any.
    void quickLookRequested();
    // Navigate > "Scan & choose": the main window shows the Scan tab.
    void showScanRequested();
    // Navigate > "Final review": the main window shows the review when enabled.
    void showReviewRequested();
    // Opens the logs window through the main window (no menu posts it).
    void showLogsRequested();

private:
    AppNotifications() = default;
};

}  // namespace dorvane
