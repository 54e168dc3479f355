/*
 * Tests the helpers that reveal files in the desktop's file manager and open links. parentFolders
 * reduces a selection to distinct parent folders. A revealer given a bus connection that does not
 * exist must fall back to opening the parent folder through the recording opener, never the file
 * itself. DesktopUrlOpener::isAllowed admits only web pages and local folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "DesktopFileRevealer.h"
#include "RecordingUrlOpener.h"

namespace dorvane {
namespace {

TEST(DesktopFileRevealer, ParentFolders) {
    const auto parents = DesktopFileRevealer::parentFolders(
        {FileURL("/home/u/a.txt"), FileURL("/home/u/b.txt"), FileURL("/home/u/sub/"), FileURL("/top"), FileURL("/")});
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[0].path(), "/home/u");
    EXPECT_EQ(parents[1].path(), "/");
}

TEST(DesktopFileRevealer, WithoutABusTheParentFolderOpensNeverTheFile) {
    test::RecordingUrlOpener opener;
    DesktopFileRevealer revealer(QDBusConnection(QStringLiteral("no-such-connection")), &opener);
    QSignalSpy revealed(&revealer, &DesktopFileRevealer::revealed);
    revealer.reveal(std::vector<FileURL>{FileURL("/srv/data/caf\xe9 1.sh"), FileURL("/srv/data/b.sh")});
    ASSERT_EQ(revealed.count(), 1);
    // The signal argument false marks that the bus path was not used.
    EXPECT_FALSE(revealed[0][0].toBool());
    ASSERT_EQ(opener.opened.size(), 1);
    // Two files in one folder open that folder once, even with a name that is not UTF-8.
    EXPECT_EQ(opener.opened[0].toEncoded(), QByteArray("file:///srv/data"));
    revealer.reveal(std::vector<FileURL>{});
    // An empty selection emits nothing and opens nothing.
    EXPECT_EQ(revealed.count(), 1);
}

TEST(DesktopUrlOpener, OnlyWebPagesAndFolders) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("run.sh")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // http and https with a host, and local folders, are allowed. A local file, a javascript: URL,
    // ftp, https without a host and an empty URL are refused.
    const std::pair<QUrl, bool> cases[] = {
        {QUrl(QStringLiteral("https://example.com/terms-files")), true},
        {QUrl(QStringLiteral("http://example.com/")), true},
        {QUrl::fromLocalFile(dir.path()), true},
        {QUrl::fromLocalFile(file.fileName()), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("ftp://example.com/x")), false},
        {QUrl(QStringLiteral("https://")), false},
        {QUrl(), false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(DesktopUrlOpener::isAllowed(url), allowed) << url.toString().toStdString();
}

}  // namespace
}  // namespace dorvane
