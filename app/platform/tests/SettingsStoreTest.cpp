#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <QDir>

#include <limits>
#include <memory>
#include <thread>

#include "SettingsStore.h"

using dorvane::SettingsStore;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("settings.json")) const { return dir.filePath(name); }
    // Opens a copy of the file: the copy has never been read in this process,
    // so its values come from the bytes on disk.
    std::unique_ptr<SettingsStore> reopenedCopy(const QString& name) {
        const QString copy = path(name);
        EXPECT_TRUE(QFile::copy(path(), copy));
        return std::make_unique<SettingsStore>(copy);
    }

    QTemporaryDir dir;
};

TEST_F(SettingsStoreTest, TypedValuesSurviveReopeningTheFile) {
    SettingsStore store(path());
    const QByteArray bytes("\x00\xff\x10 raw", 7);
    store.setBool("flag", false);
    store.setInt("number", 7);
    store.setString("text", "7");
    store.setInt("big", std::numeric_limits<qint64>::max());
    store.setInt("small", std::numeric_limits<qint64>::min());
    store.setDouble("fraction", 7.25);
    store.setData("bytes", bytes);
    store.setString("unicode", QStringLiteral("Straße ✓"));
    ASSERT_TRUE(store.sync());

    auto reopened = reopenedCopy("copy.json");
    EXPECT_EQ(reopened->value("flag").typeId(), QMetaType::Bool);
    EXPECT_FALSE(reopened->boolValue("flag", true));
    EXPECT_EQ(reopened->value("number").typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened->value("number").toLongLong(), 7);
    EXPECT_EQ(reopened->value("text").typeId(), QMetaType::QString);
    EXPECT_EQ(reopened->value("text").toString(), "7");
    EXPECT_EQ(reopened->intValue("big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reopened->intValue("small"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reopened->value("fraction").typeId(), QMetaType::Double);
    EXPECT_EQ(reopened->value("fraction").toDouble(), 7.25);
    EXPECT_EQ(reopened->dataValue("bytes"), bytes);
    EXPECT_EQ(reopened->stringValue("unicode"), QStringLiteral("Straße ✓"));
    EXPECT_FALSE(reopened->contains("missing"));
}

TEST_F(SettingsStoreTest, RemovedKeyIsGoneAfterReopening) {
    SettingsStore store(path());
    store.setString("a", "x");
    store.setString("b", "y");
    store.remove("a");
    auto reopened = reopenedCopy("copy.json");
    EXPECT_FALSE(reopened->contains("a"));
    EXPECT_EQ(reopened->stringValue("b"), "y");
}

TEST_F(SettingsStoreTest, ReadersConvertOtherTypes) {
    SettingsStore store(path());
    store.setString("text7", " 7 ");
    store.setString("yes", "YES");
    store.setString("word", "abc");
    store.setDouble("real", -2.9);
    store.setData("data", "1");
    store.setBool("true", true);
    struct Case {
        const char* key;
        bool asBool;
        qint64 asInt;
    };
    const Case cases[] = {
        {"text7", true, 7}, {"yes", true, 0},  {"word", false, 0},
        {"real", true, -2}, {"data", false, 0}, {"true", true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.boolValue(c.key), c.asBool) << c.key;
        EXPECT_EQ(store.intValue(c.key), c.asInt) << c.key;
    }
    EXPECT_EQ(store.intValue("absent", 42), 42);
    EXPECT_TRUE(store.boolValue("absent", true));
    EXPECT_EQ(store.stringValue("data", "fallback"), "fallback");
    EXPECT_FALSE(store.dataValue("word").has_value());
}

TEST_F(SettingsStoreTest, ChangedFiresOncePerRealChange) {
    SettingsStore store(path());
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setBool("k", true);
    store.setBool("k", true);     // equal: nothing
    store.setInt("k", 1);         // same number, other type: a change
    store.setInt("k", 1);         // equal: nothing
    store.setString("s", "");     // absent -> empty text: a change
    store.remove("k");
    store.remove("k");            // already absent: nothing
    store.remove("never-set");    // nothing
    store.setData("d", QByteArray());
    store.setData("d", QByteArray());
    EXPECT_EQ(spy.count(), 0) << "delivery is queued";
    QCoreApplication::processEvents();
    QStringList keys;
    for (const auto& args : spy) keys << args.at(0).toString();
    EXPECT_EQ(keys, (QStringList{"k", "k", "s", "k", "d"}));
}

TEST_F(SettingsStoreTest, ChangedIsDeliveredOnTheMainThread) {
    SettingsStore store(path());
    QThread* deliveredOn = nullptr;
    QObject::connect(&store, &SettingsStore::changed, &store, [&] { deliveredOn = QThread::currentThread(); });
    std::thread writer([&] { store.setString("k", "v"); });
    writer.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(store.stringValue("k"), "v");
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptAsideAndReplacedByTheNextWrite) {
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    SettingsStore store(path());
    EXPECT_FALSE(store.contains("anything"));
    store.setBool("flag", true);
    EXPECT_TRUE(store.sync());
    EXPECT_TRUE(QFile::exists(path() + ".damaged"));
    auto reopened = reopenedCopy("copy.json");
    EXPECT_TRUE(reopened->boolValue("flag"));
}

TEST_F(SettingsStoreTest, UnwritableLocationMakesSyncFailUntilItIsFixed) {
    // A file where the folder should be: no write can succeed, even as root.
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore store(path("blocked/settings.json"));
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setBool("flag", true);
    EXPECT_FALSE(store.sync());
    EXPECT_TRUE(store.boolValue("flag")) << "the value stays in memory";
    ASSERT_TRUE(QFile::remove(path("blocked")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    EXPECT_TRUE(store.sync());
    EXPECT_TRUE(QFile::exists(path("blocked/settings.json")));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
