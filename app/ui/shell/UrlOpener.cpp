/*
 * Picks the program's opener: the one set by setCurrent, or else a static desktop one. It also
 * filters what the desktop opener passes to QDesktopServices: web addresses that have a host, and
 * local paths that exist as directories.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <sys/stat.h>

namespace dorvane {

namespace {
UrlOpener* gCurrent = nullptr;
}

UrlOpener& UrlOpener::current() {
    static DesktopUrlOpener desktop;
    return gCurrent ? *gCurrent : desktop;
}

void UrlOpener::setCurrent(UrlOpener* opener) { gCurrent = opener; }

bool DesktopUrlOpener::isAllowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // An http address without a host, such as "http:foo", is refused.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return !url.host().isEmpty();
    if (url.isLocalFile()) {
        // The path as bytes, so names that are not UTF-8 are tested as they are.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is accepted; a missing path or a
        // regular file is refused.
        return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

bool DesktopUrlOpener::open(const QUrl& url) {
    if (!isAllowed(url)) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace dorvane
