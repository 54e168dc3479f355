/*
 * Asks the file manager over D-Bus to show a set of items and, when that cannot happen, opens
 * their distinct parent folders instead. reveal either falls back at once (no bus connection) or
 * sends ShowItems asynchronously and decides in the reply handler; openParents deduplicates the
 * parents through parentFolders and hands each to the opener. Every non-empty reveal ends in
 * exactly one revealed signal, true only when the call came back without error.
 */
#include "DesktopFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include "UrlOpener.h"

namespace dorvane {

namespace {

constexpr int kCallTimeoutMs = 5000;

// Trailing slashes are stripped first, so "/a/b/" gives "/a" rather than "/a/b"; a path with no
// slash, or whose only slash is the leading one, gives the root, so "/file" and "/" both map to
// "/".
FileURL parentOf(const FileURL& url) {
    std::string path = url.path();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return FileURL("/");
    return FileURL(path.substr(0, slash));
}

QUrl toQUrl(const FileURL& url) { return QUrl::fromEncoded(QByteArray::fromStdString(url.absoluteString())); }

}  // namespace

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection bus, UrlOpener* opener, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), opener_(opener) {}

std::vector<FileURL> DesktopFileRevealer::parentFolders(const std::vector<FileURL>& urls) {
    std::vector<FileURL> parents;
    for (const FileURL& url : urls) {
        FileURL parent = parentOf(url);
        // A linear search keeps the order of first appearance: items /a/x, /b/y, /a/z give /a,
        // then /b.
        if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(std::move(parent));
    }
    return parents;
}

void DesktopFileRevealer::openParents(const std::vector<FileURL>& urls) {
    // With no injected opener, the current one is looked up at the moment of the fallback, not at
    // construction.
    UrlOpener& opener = opener_ ? *opener_ : UrlOpener::current();
    for (const FileURL& parent : parentFolders(urls)) opener.open(toQUrl(parent));
    emit revealed(false);
}

void DesktopFileRevealer::reveal(const std::vector<FileURL>& urls) {
    if (urls.empty()) return;
    if (!bus_.isConnected()) {
        openParents(urls);
        return;
    }
    QStringList uris;
    for (const FileURL& url : urls) uris << QString::fromLatin1(url.absoluteString());  // percent-encoded: ASCII
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup identifier, passed empty here.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    // The URLs are captured by value so the fallback still has them when the reply arrives;
    // isError also covers the timeout and a bus with no file manager service, both of which end in
    // the parent folders.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, urls] {
        watcher->deleteLater();
        if (watcher->isError()) {
            openParents(urls);
            return;
        }
        emit revealed(true);
    });
}

}  // namespace dorvane
