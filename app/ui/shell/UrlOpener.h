#pragma once
// Opening web pages and folders for the user. Every link of the program goes
// through the current opener, so tests can put a recording one in place.
// The desktop opener hands http and https addresses to the browser and
// local folders to the file manager; it refuses everything else (a file
// given to its default program could run a script).
#include <QUrl>

namespace dorvane {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Main thread. False when the address was refused or could not be opened.
    virtual bool open(const QUrl& url) = 0;

    // The program's opener (the desktop one unless replaced).
    static UrlOpener& current();
    // Replaces it; null puts the desktop opener back. The caller keeps
    // ownership and must reset it before the opener goes away.
    static void setCurrent(UrlOpener* opener);
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    // Whether the desktop opener would hand this address on.
    static bool isAllowed(const QUrl& url);
};

}  // namespace dorvane
