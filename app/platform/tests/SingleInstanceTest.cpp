// One program per user: a second guard on the same folder is refused and
// reaches the first, which is asked to bring its window forward; once the
// first is gone (also killed, leaving its socket file) the next one starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

#include "SingleInstance.h"

using dorvane::SingleInstance;

namespace {

TEST(SingleInstance, ASecondStartIsRefusedAndRaisesTheFirst) {
    QTemporaryDir runtime;
    const QString folder = runtime.filePath(QStringLiteral("dorvane-files"));
    auto first = std::make_unique<SingleInstance>(folder);
    ASSERT_TRUE(first->isFirst());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QSignalSpy raised(first.get(), &SingleInstance::raiseRequested);

    {
        const SingleInstance second(folder);
        EXPECT_FALSE(second.isFirst());
        EXPECT_TRUE(second.askFirstToRaise());
    }
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);

    // The first gone, the next start is the one.
    first.reset();
    const SingleInstance next(folder);
    EXPECT_TRUE(next.isFirst());
}

// A socket file left behind by a killed instance does not hold the lock:
// the next start takes over, and a later one reaches it.
TEST(SingleInstance, AStaleSocketFileIsReplaced) {
    QTemporaryDir runtime;
    const QString folder = runtime.filePath(QStringLiteral("dorvane-files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile stale(folder + QStringLiteral("/instance.socket"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    const SingleInstance first(folder);
    ASSERT_TRUE(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    const SingleInstance second(folder);
    EXPECT_FALSE(second.isFirst());
    EXPECT_TRUE(second.askFirstToRaise());
    EXPECT_TRUE(raised.wait(5000));
}

}  // namespace
