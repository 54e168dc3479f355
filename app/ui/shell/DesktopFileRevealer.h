#pragma once
// Shows files in the user's file manager: org.freedesktop.FileManager1
// ShowItems on the session bus; when there is no bus, no file manager that
// answers, or the call fails, the parent folders are opened instead through
// the URL opener. Never opens the items themselves. The call is
// asynchronous: the main thread never waits for the bus.
#include <QDBusConnection>
#include <QObject>

#include "FileRevealer.h"

namespace dorvane {

class UrlOpener;

class DesktopFileRevealer : public QObject, public FileRevealer {
    Q_OBJECT

public:
    // `bus` is the session bus unless a test passes another connection;
    // `opener` null means UrlOpener::current() at the time of the fallback.
    explicit DesktopFileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), UrlOpener* opener = nullptr,
                                 QObject* parent = nullptr);

    using FileRevealer::reveal;
    void reveal(const std::vector<FileURL>& urls) override;

    // The distinct parent folders of the items, in order of first appearance.
    static std::vector<FileURL> parentFolders(const std::vector<FileURL>& urls);

signals:
    // After each reveal: whether the file manager took it (false: the parent
    // folders were opened instead).
    void revealed(bool byFileManager);

private:
    void openParents(const std::vector<FileURL>& urls);

    QDBusConnection bus_;
    UrlOpener* opener_;
};

}  // namespace dorvane
