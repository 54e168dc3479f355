#include "AppNotifications.h"

namespace dorvane {

AppNotifications& AppNotifications::instance() {
    static AppNotifications* notifications = new AppNotifications;  // lives for the process
    return *notifications;
}

}  // namespace dorvane
