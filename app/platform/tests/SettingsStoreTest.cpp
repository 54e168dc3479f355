/*
 * Exercises SettingsStore through its public calls: typed setters and readers, the queued changed
 * signal, sync, and failure reporting through writeFailed and writesResumed. Most tests write
 * through one store, then judge the result by opening a copy of the file, or by reading the JSON
 * bytes directly. That way they see what reached the disk, not values held in memory. Tests that
 * depend on process state or file kind run in a forked child: the FIFO and oversized cases, and
 * the write of the standard store at exit. Signal tests must call processEvents before counting,
 * because delivery is queued.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "ChildProcess.h"
#include "ReplaceFile.h"
#include "SettingsStore.h"

using dorvane::SettingsStore;

namespace {

// Each test gets a fresh fixture, so every test starts in an empty temporary directory that is
// removed when the test ends.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Resolves a name inside the temporary directory; with no argument it gives the file the
    // tests' main store uses.
    QString path(const QString& name = QStringLiteral("settings.json")) const { return dir.filePath(name); }
    // Opens a copy of the file: the copy has never been read in this process,
    // so its values come from the bytes on disk.
    std::unique_ptr<SettingsStore> reopenedCopy(const QString& name) {
        const QString copy = path(name);
        // QFile::copy does not overwrite, so calling this twice with one name in a single test
        // would fail here.
        EXPECT_TRUE(QFile::copy(path(), copy));
        return std::make_unique<SettingsStore>(copy);
    }

    QTemporaryDir dir;
};

TEST_F(SettingsStoreTest, TypedValuesSurviveReopeningTheFile) {
    SettingsStore store(path());
    // The explicit length of 7 keeps the leading zero byte and the bytes after it; without the
    // size, the array would end at the first zero.
    const QByteArray bytes("\x00\xff\x10 raw", 7);
    store.setBool("flag", false);
    store.setInt("number", 7);
    store.setString("text", "7");
    // The qint64 extremes cannot pass exactly through a double, so these keys show that integers
    // keep full precision on disk.
    store.setInt("big", std::numeric_limits<qint64>::max());
    store.setInt("small", std::numeric_limits<qint64>::min());
    store.setDouble("fraction", 7.25);
    store.setData("bytes", bytes);
    store.setString("unicode", QStringLiteral("Straße ✓"));
    ASSERT_TRUE(store.sync());

    auto reopened = reopenedCopy("copy.json");
    // Checking typeId shows that the file records each value's type, so the int 7 and the text "7"
    // stay distinct after reopening.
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
    ASSERT_TRUE(store.sync());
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
    // Text is trimmed before it becomes a number (" 7 " gives 7). "YES" counts as true but not as
    // a number. -2.9 truncates toward zero to -2 and reads as true. Data bytes convert to neither
    // type.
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
    // A string read of a data value returns the fallback, and a data read of a string returns an
    // empty optional, so these two kinds never convert into each other.
    EXPECT_EQ(store.stringValue("data", "fallback"), "fallback");
    EXPECT_FALSE(store.dataValue("word").has_value());
}

TEST_F(SettingsStoreTest, ChangedFiresOncePerRealChange) {
    SettingsStore store(path());
    QSignalSpy spy(&store, &SettingsStore::changed);
    // Trace of the changes that count: true, then int 1, then "s", then the first remove, then the
    // first empty data. That gives k, k, s, k, d, five in all.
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
    // Nothing arrives until events are processed, so signals are never emitted synchronously from
    // the setter.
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
    // join finishes before processEvents, so the queued delivery has been posted by the time the
    // main thread drains it.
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
    // The store opens the invalid JSON as an empty store.
    SettingsStore store(path());
    EXPECT_FALSE(store.contains("anything"));
    store.setBool("flag", true);
    EXPECT_TRUE(store.sync());
    // The invalid file is moved aside as settings.json.damaged instead of being lost, and a fresh
    // file takes its place.
    EXPECT_TRUE(QFile::exists(path() + ".damaged"));
    auto reopened = reopenedCopy("copy.json");
    EXPECT_TRUE(reopened->boolValue("flag"));
}

TEST_F(SettingsStoreTest, UnwritableLocationMakesSyncFailUntilItIsFixed) {
    // A file where the folder should be: no write can succeed, even as root.
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is a regular file, so creating the settings file fails with any
    // permissions.
    SettingsStore store(path("blocked/settings.json"));
    QSignalSpy spy(&store, &SettingsStore::changed);
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    store.setBool("flag", true);
    EXPECT_FALSE(store.sync());
    QCoreApplication::processEvents();
    ASSERT_GE(failed.count(), 1);
    // The failure message names the full file path.
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(path("blocked/settings.json"))) << failed.at(0).at(0).toString().toStdString();
    EXPECT_TRUE(store.boolValue("flag")) << "the value stays in memory";
    ASSERT_TRUE(QFile::remove(path("blocked")));
    // Once the blocker is replaced by a real directory, a sync with no new set succeeds, because
    // the unsaved value is still pending.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    EXPECT_TRUE(store.sync());
    EXPECT_TRUE(QFile::exists(path("blocked/settings.json")));
    QCoreApplication::processEvents();
    // One setBool gives one change, even though one sync failed and one succeeded.
    EXPECT_EQ(spy.count(), 1);
}

// A success ends a failure: writesResumed says so, and the same failure
// after it is reported again (a volume filled, freed, filled again).
TEST_F(SettingsStoreTest, AFailureAfterASuccessIsReportedAgain) {
    // A file where the folder should be fails every write, even as root.
    const auto block = [&](bool blocked) {
        // removeRecursively clears a directory left by an earlier unblocked step, and
        // QFile::remove clears a blocking file, so either state can switch to the other.
        QDir(path("blocked")).removeRecursively();
        QFile::remove(path("blocked"));
        if (!blocked) return;
        QFile blocker(path("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    block(true);
    SettingsStore store(path("blocked/settings.json"));
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    QSignalSpy resumed(&store, &SettingsStore::writesResumed);
    store.setString("theme", "dark");
    EXPECT_FALSE(store.sync());
    block(false);
    store.setString("theme", "light");
    EXPECT_TRUE(store.sync());
    block(true);
    store.setString("theme", "dark");
    EXPECT_FALSE(store.sync());
    store.setString("theme", "light");
    EXPECT_FALSE(store.sync());  // the same failure again: said once
    QCoreApplication::processEvents();
    // Trace: the first failure is reported, the success emits writesResumed once, the next failure
    // is reported again, and the repeat after it is suppressed. That makes two failures with equal
    // arguments.
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(0), failed.at(1));
    EXPECT_EQ(resumed.count(), 1);
    block(false);
}

// The fault of an error decides the advice a user reads.
TEST(SettingsFileFault, FollowsTheError) {
    using dorvane::SettingsFileFault;
    // A refused named pipe counts as notRegular, like a directory, and EINVAL stands for a code
    // with no specific fault.
    const std::pair<int, SettingsFileFault> cases[] = {
        {EISDIR, SettingsFileFault::notRegular},   {dorvane::kRefusedNamedPipe, SettingsFileFault::notRegular},
        {EROFS, SettingsFileFault::readOnly},      {EACCES, SettingsFileFault::access},
        {EPERM, SettingsFileFault::access},        {ENOSPC, SettingsFileFault::noSpace},
        {EDQUOT, SettingsFileFault::noSpace},      {EIO, SettingsFileFault::device},
        {ESTALE, SettingsFileFault::device},       {EINVAL, SettingsFileFault::other},
    };
    for (const auto& [code, fault] : cases) EXPECT_EQ(dorvane::settingsFileFaultOf(code), fault) << code;
}

TEST_F(SettingsStoreTest, WritesReachTheFileWithoutSyncAndWhenTheLastStoreCloses) {
    {
        SettingsStore store(path());
        store.setInt("soon", 1);
        // The writer thread writes it on its own (within a second; allowed more here).
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(path()).size() > 0; }, 10000));
        store.setInt("late", 2);
    }  // the last store of the file writes what is left
    // "late" was never synced, so finding it here shows that destroying the store flushed it.
    auto reopened = reopenedCopy("copy.json");
    EXPECT_EQ(reopened->intValue("soon"), 1);
    EXPECT_EQ(reopened->intValue("late"), 2);
}

TEST_F(SettingsStoreTest, StoresOnOneFileShareTheirValues) {
    SettingsStore first(path());
    SettingsStore second(path());
    QSignalSpy secondChanged(&second, &SettingsStore::changed);
    first.setString("shared", "yes");
    // The second store sees the write at once, with no sync or event processing, so both stores on
    // one path read the same values.
    EXPECT_EQ(second.stringValue("shared"), "yes");
    QCoreApplication::processEvents();
    EXPECT_EQ(secondChanged.count(), 0) << "only the writing store signals";
}

TEST_F(SettingsStoreTest, DecodedValuesAreKeptUntilTheKeyChanges) {
    SettingsStore store(path());
    int decodes = 0;
    const std::function<int(const QVariant&)> decode = [&](const QVariant& value) {
        ++decodes;
        return value.toString().size();
    };
    store.setString("k", "abc");
    // The second call returns the cached result without decoding again; a new value for the key
    // discards the cached result.
    EXPECT_EQ(*store.decoded<int>("k", decode), 3);
    EXPECT_EQ(*store.decoded<int>("k", decode), 3);
    EXPECT_EQ(decodes, 1);
    store.setString("k", "abcd");
    EXPECT_EQ(*store.decoded<int>("k", decode), 4);
    EXPECT_EQ(decodes, 2);

    // Encoded later: the data is made when first read (or written), and the
    // decoded value is the one given.
    QCoreApplication::processEvents();
    // The spy is created after processEvents, so the earlier changes to "k" are not counted.
    QSignalSpy changed(&store, &SettingsStore::changed);
    int encodes = 0;
    const std::function<QByteArray(const QString&)> encode = [&encodes](const QString& text) {
        ++encodes;
        return text.toUtf8();
    };
    store.setEncodedLater<QString>("later", std::make_shared<const QString>("list"), encode);
    store.setEncodedLater<QString>("later", std::make_shared<const QString>("list"), encode);  // equal: nothing
    // The value given to setEncodedLater is returned as it is, and this decode function is never
    // called.
    EXPECT_EQ(*store.decoded<QString>("later", [](const QVariant&) { return QString("decoded"); }), "list");
    EXPECT_EQ(store.dataValue("later"), QByteArray("list"));
    EXPECT_EQ(store.dataValue("later"), QByteArray("list"));
    // Encoding happens once, on the first data read, and sync then reuses those bytes.
    EXPECT_EQ(encodes, 1);
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(reopenedCopy("copy.json")->dataValue("later"), QByteArray("list"));
    store.remove("later");
    EXPECT_FALSE(store.contains("later"));
    QCoreApplication::processEvents();
    // The two changes are the first setEncodedLater and the remove; the equal second set adds
    // none.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SettingsStoreTest, AFifoOrAnOversizedFileIsSetAsideAtOnce) {
    for (const char* kind : {"fifo", "oversized"}) {
        const QString file = path(QStringLiteral("%1.json").arg(kind));
        const std::string name = QFile::encodeName(file).toStdString();
        if (kind == std::string("fifo")) {
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        } else {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            // ftruncate makes the file one byte larger than kMaxFileBytes without writing any
            // data.
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(SettingsStore::kMaxFileBytes) + 1), 0);  // sparse
            ::close(fd);
        }
        // In a child, so that a wait for a FIFO writer fails the test instead of hanging it.
        const std::string outcome = dorvane::testing::inChildProcess(
            [&] {
                // Expected outcome: the store opens empty, the first sync reports false, and after
                // a set the sync succeeds.
                SettingsStore store(file);
                std::string text = store.contains("k") ? "found " : "empty ";
                text += store.sync() ? "synced " : "unsynced ";
                store.setBool("k", true);
                text += store.sync() ? "written" : "not written";
                return text;
            },
            10);
        EXPECT_EQ(outcome, "empty unsynced written") << kind;
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << kind;
        // The new file is a small regular file written in place of the FIFO or the oversized file.
        EXPECT_LT(st.st_size, 1000) << kind;
        // The file that was there is kept whole beside it.
        ASSERT_EQ(::lstat((name + ".damaged").c_str(), &st), 0) << kind;
        // lstat does not follow links and does not open the file, so the FIFO kept aside is
        // checked as a FIFO without blocking.
        if (kind == std::string("fifo"))
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        else
            EXPECT_EQ(st.st_size, static_cast<off_t>(SettingsStore::kMaxFileBytes) + 1);
    }
}

TEST_F(SettingsStoreTest, TheStandardStoreIsWrittenAtExit) {
    // A child changes the standard store and exits normally, without a sync;
    // the file must hold the change afterwards.
    const QByteArray token = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        ::close(channel[0]);
        SettingsStore& standard = SettingsStore::standard();
        standard.setString("exit test", QString::fromLatin1(token));
        const QByteArray file = QFile::encodeName(standard.filePath());
        // The child sends its file path through the pipe, because only the child knows where its
        // standard store lives.
        [[maybe_unused]] const auto written = ::write(channel[1], file.constData(), static_cast<std::size_t>(file.size()));
        ::close(channel[1]);
        // std::exit runs static destructors and atexit handlers, where the final write is expected
        // to happen; _exit would skip them.
        std::exit(0);
    }
    ::close(channel[1]);
    QByteArray file;
    char buffer[512];
    // The parent closed its own write end beforehand, so read returns 0 once the child closes its
    // end or exits.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) file.append(buffer, n);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    // Read from the disk itself: a store opened here could share this process's values.
    QFile written(QFile::decodeName(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(written.readAll()).object();
    // On disk, each key maps to an object whose "value" field holds the stored value.
    EXPECT_EQ(root.value("exit test").toObject().value("value").toString(), QString::fromLatin1(token));
}

}  // namespace
