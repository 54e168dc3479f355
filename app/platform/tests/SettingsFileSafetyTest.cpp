// The settings store's files when something is wrong with them: a file that
// exists but cannot be read is kept whole, never replaced; and the records
// that grow with the user's files live in a file of their own, so the store
// reads back whatever it writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>
#include <cmath>
#include <fstream>
#include <iostream>

#include "FreedesktopTrash.h"
#include "FullDisk.h"
#include "PlatformTestSupport.h"
#include "SourceBookmarkStore.h"
#include "TrashManager.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// File times come from the coarse clock: a change within its tick would keep
// the change time. Returns once a change to `file` moves it.
void waitForTheChangeTimeToMove(const std::string& file) {
    const auto before = statOf(file);
    const auto changed = std::tie(before.st_ctim.tv_sec, before.st_ctim.tv_nsec);
    for (timespec now{};
         ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && std::tie(now.tv_sec, now.tv_nsec) <= changed;) {
    }
}

// The first bytes of a file (a sparse one is not read whole).
std::string prefixOf(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

QJsonObject settingsDocument(const std::string& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(readText(path).value_or(""))).object();
}

// A file written by an earlier version, with the last Trash action inside
// (and `padding` bytes of another value).
std::string oldFormSettings(const std::string& actionData, std::size_t padding = 0) {
    QJsonObject root;
    root.insert(SettingsKey::lastTrashAction,
                QJsonObject{{"type", "data"},
                            {"value", QString::fromLatin1(QByteArray::fromStdString(actionData).toBase64())}});
    root.insert(SettingsKey::appearanceMode, QJsonObject{{"type", "string"}, {"value", "dark"}});
    std::string text = QJsonDocument(root).toJson().toStdString();
    if (padding) text.insert(1, R"("padding": {"type": "string", "value": ")" + std::string(padding, 'p') + "\"},");
    return text;
}

LastTrashAction actionOf(std::size_t files) {
    LastTrashAction action;
    action.date = Date{std::floor(Date::now().sinceReferenceDate)};
    action.attemptedCount = static_cast<std::int64_t>(files);
    action.movedBytes = static_cast<std::int64_t>(files) * 3'500'000;
    action.movedToTrash.reserve(files);
    for (std::size_t i = 0; i < files; ++i) {
        // Paths of an everyday photo library, about as long as real ones.
        const std::string name = "IMG_" + std::to_string(100000 + i) + ".JPG";
        action.movedToTrash.push_back(
            {FileURL("/home/someone/Pictures/Camera Roll/" + std::to_string(2010 + i % 15) + "/Holiday/" + name),
             FileURL("/home/someone/.local/share/Trash/files/" + name)});
    }
    return action;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    off_t sparseSize = 0;  // grown to this size without writing, when set
};

// A settings file that is known bad (over the bound, not JSON, not the
// store's form) is renamed to ".damaged" with every byte (an older
// ".damaged" stays too), said on standard error and in the diagnostic log;
// the store starts empty and the next write makes a new file.
TEST(SettingsFileSafety, AFileThatCannotBeReadIsKeptWholeAndSaidSo) {
    const ReadCase cases[] = {
        {"over the bound", R"({"k": {"type": "bool", "value": true}})",
         static_cast<off_t>(SettingsStore::kMaxFileBytes) + 1},
        {"not JSON", "{ not json", 0},
        {"not the store's form", R"([{"k": {"type": "bool", "value": true}}])", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        const std::string path = folder.path("settings.json");
        writeText(path, row.bytes);
        if (row.sparseSize) {
            ASSERT_EQ(::truncate(path.c_str(), row.sparseSize), 0);
        }
        writeText(path + ".damaged", "from an earlier start");
        const auto before = statOf(path);

        ::testing::internal::CaptureStderr();
        auto store = std::make_unique<SettingsStore>(QString::fromStdString(path));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(store->contains("k"));
        ASSERT_EQ(store->setAsideNotices().size(), 1);
        const std::string notice = store->setAsideNotices().front().toStdString();
        EXPECT_NE(said.find(notice), std::string::npos) << said;
        EXPECT_NE(notice.find("kept as " + path + ".damaged.2"), std::string::npos) << notice;

        // Kept whole: the very file, under its new name.
        const auto aside = statOf(path + ".damaged.2");
        EXPECT_EQ(aside.st_ino, before.st_ino);
        EXPECT_EQ(aside.st_size, before.st_size);
        EXPECT_EQ(prefixOf(path + ".damaged.2", row.bytes.size()), row.bytes);
        EXPECT_EQ(readText(path + ".damaged"), "from an earlier start");

        // The diagnostic log of the new file says so.
        SourceBookmarkStore records(*store);
        records.logSetAsideSettingsFiles();
        const auto logged = records.loadDiagnosticLogs();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].level, DiagnosticLogLevel::warning);
        EXPECT_EQ(logged[0].category, "settings");
        EXPECT_EQ(logged[0].message, notice);

        store->setBool("new", true);
        EXPECT_TRUE(store->sync());
        store.reset();
        EXPECT_TRUE(settingsDocument(path).contains("new"));
        EXPECT_EQ(statOf(path + ".damaged.2").st_size, before.st_size);
    }
}

// The last Trash action lives in a file of its own: the settings file never
// holds it, a change of another setting does not write it again, and its
// removal removes the file.
TEST(SettingsFileSafety, TheLastTrashActionHasAFileOfItsOwn) {
    ScratchFolder folder;
    const std::string path = folder.path("settings.json");
    const std::string data = encodeLastTrashAction(actionOf(3));
    SettingsStore store(QString::fromStdString(path));
    const std::string recordPath = local(*store.recordFilePath(SettingsKey::lastTrashAction));
    EXPECT_EQ(recordPath, folder.path("settings.last-trash-action.json"));
    EXPECT_FALSE(store.recordFilePath(SettingsKey::scanLogs));

    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(data));
    store.setString(SettingsKey::appearanceMode, "dark");
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(readText(recordPath), data);
    EXPECT_EQ(statOf(recordPath).st_mode & 07777, 0600u);
    EXPECT_FALSE(settingsDocument(path).contains(SettingsKey::lastTrashAction));
    EXPECT_TRUE(settingsDocument(path).contains(SettingsKey::appearanceMode));

    const auto written = statOf(recordPath);
    store.setString(SettingsKey::appearanceMode, "light");
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(statOf(recordPath).st_ino, written.st_ino) << "written again for a change of another key";

    store.remove(SettingsKey::lastTrashAction);
    ASSERT_TRUE(store.sync());
    EXPECT_FALSE(pathExists(recordPath));
    EXPECT_TRUE(pathExists(path));

    // Only data has a file of its own; another type keeps its type.
    store.setString(SettingsKey::lastTrashAction, "x");
    ASSERT_TRUE(store.sync());
    EXPECT_FALSE(pathExists(recordPath));
    EXPECT_EQ(settingsDocument(path).value(SettingsKey::lastTrashAction).toObject().value("type").toString(), "string");
}

// A last action that an earlier version kept in the settings file loads as
// before, also from a file larger than the 64 MiB those versions would read
// (as a move of 210,000 files made), moves to its own file at the next
// write, and loads from there.
TEST(SettingsFileSafety, ALastActionInTheSettingsFileStillLoadsAndMoves) {
    ScratchFolder folder;
    const std::string path = folder.path("settings.json");
    const LastTrashAction action = actionOf(5);
    writeText(path, oldFormSettings(encodeLastTrashAction(action), std::size_t(65) << 20));
    const FreedesktopTrash trash(folder.path("Trash"));
    {
        SettingsStore store(QString::fromStdString(path));
        EXPECT_TRUE(store.setAsideNotices().isEmpty());
        TrashManager manager(store, trash);
        EXPECT_EQ(manager.lastAction(), action);
        store.remove("padding");
        store.setBool(SettingsKey::onboardingComplete, true);
        ASSERT_TRUE(store.sync());
        EXPECT_FALSE(settingsDocument(path).contains(SettingsKey::lastTrashAction));
        const QJsonObject appearance = settingsDocument(path).value(SettingsKey::appearanceMode).toObject();
        EXPECT_EQ(appearance.value("value").toString(), "dark");
        EXPECT_EQ(readText(folder.path("settings.last-trash-action.json")), encodeLastTrashAction(action));
    }
    SettingsStore reopened(QString::fromStdString(path));
    EXPECT_EQ(TrashManager(reopened, trash).lastAction(), action);
    EXPECT_TRUE(reopened.setAsideNotices().isEmpty());
}

// What the program writes it reads back: the last action of a 500,000-file
// move is stored and loads again in a new store; the settings file stays
// small. The byte figures are recorded with the test's result.
TEST(SettingsFileSafety, AFiveHundredThousandFileMoveIsReadBack) {
    constexpr std::size_t kFiles = 500'000;
    ScratchFolder folder;
    const std::string path = folder.path("settings.json");
    const FreedesktopTrash trash(folder.path("Trash"));
    const LastTrashAction action = actionOf(kFiles);
    TrashMoveWork work;
    work.attemptedCount = action.attemptedCount;
    work.movedBytes = *action.movedBytes;
    work.records = action.movedToTrash;
    {
        SettingsStore store(QString::fromStdString(path));
        TrashManager manager(store, trash);
        manager.recordMove(work);
        ASSERT_TRUE(store.sync());
    }
    const auto settingsBytes = statOf(path).st_size;
    const std::string recordPath = folder.path("settings.last-trash-action.json");
    const auto recordBytes = pathExists(recordPath) ? statOf(recordPath).st_size : 0;
    // The same record in the settings file, as earlier versions kept it.
    const std::size_t earlierBytes = oldFormSettings(encodeLastTrashAction(action)).size();
    ::testing::Test::RecordProperty("settingsFileBytes", std::to_string(settingsBytes));
    ::testing::Test::RecordProperty("recordFileBytes", std::to_string(recordBytes));
    ::testing::Test::RecordProperty("earlierSettingsFileBytes", std::to_string(earlierBytes));
    std::cout << "500,000-file move: settings file " << settingsBytes << " bytes, record file " << recordBytes
              << " bytes; kept in the settings file as before: " << earlierBytes << " bytes\n";
    EXPECT_LT(settingsBytes, 4096);

    SettingsStore reopened(QString::fromStdString(path));
    EXPECT_TRUE(reopened.setAsideNotices().isEmpty());
    const TrashManager manager(reopened, trash);
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), kFiles);
    EXPECT_EQ(manager.lastAction()->movedToTrash, action.movedToTrash);
    EXPECT_EQ(manager.lastAction()->movedBytes, action.movedBytes);
}

// A reader that plays the system refusing the given files with `code`.
SettingsStore::FileReader refusing(std::vector<std::string> files, int code) {
    return [files = std::move(files), code](const std::string& file, std::size_t maxBytes) {
        if (std::find(files.begin(), files.end(), file) == files.end()) return readRegularFile(file, maxBytes);
        RegularFileRead refused;
        refused.failure = RegularFileRead::Failure::system;
        refused.code = code;
        return refused;
    };
}

// A read that fails for a reason of the moment or of access (a network
// home's EIO or ESTALE at login, a file left owned by root) says nothing of
// the content: the settings file and the record file stay where they are,
// whole, and are written to no more this session (sync() says so), while
// the store says which and why. Nothing is set aside.
TEST(SettingsFileSafety, AFileTheSystemRefusedIsLeftInPlaceAndUnwritten) {
    for (const int code : {EIO, ESTALE, EACCES}) {
        SCOPED_TRACE(std::strerror(code));
        ScratchFolder folder;
        const std::string path = folder.path("settings.json");
        const std::string recordPath = folder.path("settings.last-trash-action.json");
        const std::string settingsBytes = R"({"k": {"type": "bool", "value": true}})";
        const std::string recordBytes = encodeLastTrashAction(actionOf(2));
        writeText(path, settingsBytes);
        writeText(recordPath, recordBytes);
        const auto settingsBefore = statOf(path);
        const auto recordBefore = statOf(recordPath);

        ::testing::internal::CaptureStderr();
        auto store = std::make_unique<SettingsStore>(QString::fromStdString(path), refusing({path, recordPath}, code));
        const std::string said = ::testing::internal::GetCapturedStderr();
        QSignalSpy failed(store.get(), &SettingsStore::writeFailed);
        EXPECT_FALSE(store->contains("k"));
        EXPECT_FALSE(store->contains(SettingsKey::lastTrashAction));
        const auto unread = store->unreadFiles();
        ASSERT_EQ(unread.size(), 2u);
        EXPECT_EQ(local(unread[0].path), path);
        EXPECT_EQ(local(unread[1].path), recordPath);
        EXPECT_EQ(unread[0].reason.toStdString(), strerrordesc_np(code));
        ASSERT_EQ(store->setAsideNotices().size(), 2);
        for (const QString& notice : store->setAsideNotices()) {
            EXPECT_NE(said.find(notice.toStdString()), std::string::npos) << said;
            EXPECT_TRUE(notice.contains("left as it is")) << notice.toStdString();
        }

        store->setBool("new", true);
        store->setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(1))));
        EXPECT_FALSE(store->sync());
        EXPECT_FALSE(store->sync());
        QCoreApplication::processEvents();
        EXPECT_EQ(failed.count(), 0) << "said once, when the store opened";
        store.reset();  // the last write

        for (const auto& [file, bytes, before] : {std::tuple(path, settingsBytes, settingsBefore),
                                                   std::tuple(recordPath, recordBytes, recordBefore)}) {
            const auto after = statOf(file);
            EXPECT_EQ(after.st_ino, before.st_ino) << file;
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << file;
            EXPECT_EQ(readText(file), bytes) << file;
            EXPECT_FALSE(pathExists(file + ".damaged")) << file;
        }
    }
}

// Bytes in the record file that are no last trash action are kept as
// ".damaged" (the file itself, or, for a record an earlier version kept in
// the settings file, its bytes), said on standard error and in the
// diagnostic log, and the next move's record does not replace them.
TEST(SettingsFileSafety, ADamagedRecordIsKeptAsideNotOverwritten) {
    const std::string damaged = "{\"date\": \"yesterday\", truncated";
    const std::string next = encodeLastTrashAction(actionOf(1));
    for (const bool inSettingsFile : {false, true}) {
        SCOPED_TRACE(inSettingsFile ? "in the settings file" : "in its own file");
        ScratchFolder folder;
        const std::string path = folder.path("settings.json");
        const std::string recordPath = folder.path("settings.last-trash-action.json");
        if (inSettingsFile)
            writeText(path, oldFormSettings(damaged));
        else
            writeText(recordPath, damaged);
        struct stat recordBefore {};
        if (!inSettingsFile) recordBefore = statOf(recordPath);
        const FreedesktopTrash trash(folder.path("Trash"));
        {
            SettingsStore store(QString::fromStdString(path));
            ::testing::internal::CaptureStderr();
            TrashManager manager(store, trash);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(manager.lastAction());
            EXPECT_FALSE(store.contains(SettingsKey::lastTrashAction));
            ASSERT_EQ(store.setAsideNotices().size(), 1);
            const std::string notice = store.setAsideNotices().front().toStdString();
            EXPECT_NE(said.find(notice), std::string::npos) << said;
            EXPECT_NE(notice.find("kept as " + recordPath + ".damaged"), std::string::npos) << notice;
            EXPECT_EQ(readText(recordPath + ".damaged"), damaged);
            if (!inSettingsFile) {
                EXPECT_EQ(statOf(recordPath + ".damaged").st_ino, recordBefore.st_ino);
            }

            SourceBookmarkStore records(store);
            records.logSetAsideSettingsFiles();
            const auto logged = records.loadDiagnosticLogs();
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].category, "settings");
            EXPECT_EQ(logged[0].message, notice);

            // The next move's record goes to a new file.
            store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(next));
            EXPECT_TRUE(store.sync());
        }
        EXPECT_EQ(readText(recordPath + ".damaged"), damaged);
        EXPECT_EQ(readText(recordPath), next);
        EXPECT_FALSE(settingsDocument(path).contains(SettingsKey::lastTrashAction));
    }
}

// The record file is replaced or removed only while it still holds what
// this store last read or wrote there. Another writer's record (another copy
// of the program) is left as it is and read again: it becomes the store's
// value, the write fails once with the reason, and later writes go on (the
// next write of the record replaces it). A file whose change time alone
// moved (a chmod, a chown) still holds what was written and is replaced; a
// record file that another writer removed is written again.
TEST(SettingsFileSafety, ARecordFileAnotherWriterChangedIsReadAgainNotOverwritten) {
    enum class Before { readAtOpen, writtenHere, none };
    struct Case {
        const char* name;
        Before before;
        std::function<void(const std::string& file)> otherWriter;
        bool remove;  // the store removes its record, else writes a new one
        bool keptAsTheOtherLeftIt;
    };
    const std::string theirs = encodeLastTrashAction(actionOf(4));
    const auto replaceIt = [&](const std::string& file) {
        writeText(file + ".theirs", theirs);
        ASSERT_EQ(::rename((file + ".theirs").c_str(), file.c_str()), 0);
    };
    // Same size, same modification time: only the change time tells.
    const auto rewriteInPlace = [](const std::string& file) {
        const auto before = statOf(file);
        waitForTheChangeTimeToMove(file);
        std::string bytes = readText(file).value();
        bytes[bytes.size() / 2] ^= 1;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    const auto removeIt = [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); };
    // What a backup or permission tool does: the change time moves, nothing else.
    const auto chmodIt = [](const std::string& file) {
        waitForTheChangeTimeToMove(file);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    };
    const auto chownIt = [](const std::string& file) {
        waitForTheChangeTimeToMove(file);
        const auto st = statOf(file);
        ASSERT_EQ(::chown(file.c_str(), st.st_uid, st.st_gid), 0);
    };
    // A backup's second name keeps the record it linked.
    const auto linkIt = [](const std::string& file) {
        waitForTheChangeTimeToMove(file);
        ASSERT_EQ(::link(file.c_str(), (file + ".backup").c_str()), 0);
    };
    const Case cases[] = {
        {"replaced after it was read", Before::readAtOpen, replaceIt, false, true},
        {"replaced after it was written, then a removal", Before::writtenHere, replaceIt, true, true},
        {"rewritten in place with its date set back", Before::writtenHere, rewriteInPlace, false, true},
        {"made where there was none", Before::none, replaceIt, false, true},
        {"removed after it was written", Before::writtenHere, removeIt, false, false},
        {"its mode changed after it was written", Before::writtenHere, chmodIt, false, false},
        {"its mode changed after it was read", Before::readAtOpen, chmodIt, false, false},
        {"its owner set again after it was written", Before::writtenHere, chownIt, true, false},
        {"a second name made after it was written", Before::writtenHere, linkIt, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        const std::string path = folder.path("settings.json");
        const std::string recordPath = folder.path("settings.last-trash-action.json");
        if (row.before == Before::readAtOpen) writeText(recordPath, encodeLastTrashAction(actionOf(2)));
        SettingsStore store(QString::fromStdString(path));
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        if (row.before == Before::writtenHere) {
            store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(2))));
            ASSERT_TRUE(store.sync());
        }
        row.otherWriter(recordPath);
        const std::optional<std::string> leftByOther = readText(recordPath);

        const std::string ours = encodeLastTrashAction(actionOf(3));
        if (row.remove)
            store.remove(SettingsKey::lastTrashAction);
        else
            store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(ours));
        QSignalSpy changed(&store, &SettingsStore::changed);
        ::testing::internal::CaptureStderr();
        const bool synced = store.sync();
        const bool recordSynced = store.syncRecord(SettingsKey::lastTrashAction);
        store.setBool("another change", true);
        const bool laterSynced = store.sync();
        ::testing::internal::GetCapturedStderr();
        QCoreApplication::processEvents();
        // Later writes go on either way.
        EXPECT_TRUE(laterSynced);
        if (row.keptAsTheOtherLeftIt) {
            EXPECT_FALSE(synced);
            EXPECT_EQ(readText(recordPath), leftByOther);
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(local(failed.at(0).at(0).toString()), recordPath);
            EXPECT_TRUE(failed.at(0).at(1).toString().contains("another program changed it"))
                << failed.at(0).at(1).toString().toStdString();
            EXPECT_EQ(failed.at(0).at(2).value<SettingsFileFault>(), SettingsFileFault::changedElsewhere);
            // Read again: the other writer's record is the store's now, and
            // is never taken for one this store wrote.
            EXPECT_EQ(store.dataValue(SettingsKey::lastTrashAction), QByteArray::fromStdString(*leftByOther));
            EXPECT_FALSE(recordSynced);
            EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const QList<QVariant>& args) {
                return args.at(0).toString() == QLatin1String(SettingsKey::lastTrashAction);
            }));
            // The next write of the record replaces it.
            store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(ours));
            EXPECT_TRUE(store.syncRecord(SettingsKey::lastTrashAction));
            EXPECT_TRUE(store.sync());
            EXPECT_EQ(readText(recordPath), ours);
        } else {
            EXPECT_TRUE(synced);
            EXPECT_TRUE(recordSynced);
            EXPECT_EQ(readText(recordPath), row.remove ? std::nullopt : std::optional<std::string>(ours));
            EXPECT_EQ(failed.count(), 0);
            if (const auto backup = readText(recordPath + ".backup")) {
                EXPECT_EQ(backup, leftByOther);
            }
        }
    }
}

// A record file that cannot be read (its mode 000, or given to another
// user, between two moves) is not taken for another program's change: the
// write fails with the system's reason and the advice for access, nothing is
// read in place of the record, and once access is given back the record is
// written. A touch (the same bytes, a new date, as a backup or sync tool
// leaves it) is no change at all. Root reads any file: for root, a seam in
// the store's reader refuses the file as the system refuses its user.
TEST(SettingsFileSafety, ARecordFileThatCannotBeReadOrWasTouchedIsToldForWhatItIs) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<bool(const std::string& file)> change;  // false: needs root
        std::function<void(const std::string& file)> mend;
        bool unreadable;
    } rows[] = {
        {"its mode 000", [](const std::string& file) { return ::chmod(file.c_str(), 0) == 0; },
         [](const std::string& file) { ::chmod(file.c_str(), 0600); }, true},
        {"touched",
         [](const std::string& file) { return ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) == 0; },
         [](const std::string&) {}, false},
        {"given to another user",
         [](const std::string& file) {
             const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
             return ::chown(file.c_str(), other, other) == 0;
         },
         [](const std::string& file) { ::chown(file.c_str(), ::geteuid(), ::getegid()); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        const std::string path = folder.path("settings.json");
        const std::string recordPath = folder.path("settings.last-trash-action.json");
        std::atomic<bool> refused = false;
        SettingsStore store(QString::fromStdString(path), [&](const std::string& file, std::size_t maxBytes) {
            return refused && file == recordPath ? refusing({file}, EACCES)(file, maxBytes)
                                                 : readRegularFile(file, maxBytes);
        });
        const std::string first = encodeLastTrashAction(actionOf(2));
        store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(first));
        ASSERT_TRUE(store.sync());
        const auto before = statOf(recordPath);
        waitForTheChangeTimeToMove(recordPath);
        if (!row.change(recordPath)) GTEST_SKIP() << "giving a file to another user needs root";
        refused = root && row.unreadable;

        const std::string next = encodeLastTrashAction(actionOf(3));
        store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(next));
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        ::testing::internal::CaptureStderr();
        const bool synced = store.sync();
        const bool recordSynced = store.syncRecord(SettingsKey::lastTrashAction);
        const std::string said = ::testing::internal::GetCapturedStderr();
        QCoreApplication::processEvents();

        EXPECT_EQ(synced, !row.unreadable);
        EXPECT_EQ(recordSynced, !row.unreadable);
        EXPECT_EQ(store.dataValue(SettingsKey::lastTrashAction), QByteArray::fromStdString(next));
        EXPECT_EQ(said.find("read again"), std::string::npos) << said;
        EXPECT_EQ(failed.count(), row.unreadable ? 1 : 0);
        if (row.unreadable && !failed.isEmpty()) {
            EXPECT_EQ(local(failed.at(0).at(0).toString()), recordPath);
            EXPECT_EQ(failed.at(0).at(1).toString().toStdString(), strerrordesc_np(EACCES));
            EXPECT_EQ(failed.at(0).at(2).value<SettingsFileFault>(), SettingsFileFault::access);
        }
        if (row.unreadable) {
            EXPECT_EQ(statOf(recordPath).st_ino, before.st_ino);
            row.mend(recordPath);
            refused = false;
            EXPECT_EQ(readText(recordPath), first);
            EXPECT_TRUE(store.sync());
        }
        EXPECT_EQ(readText(recordPath), next);
    }
}

// A record file that became a named pipe between two moves is told as what
// stands there, not as another program's record: the write fails at once
// (no open waits for a writer of the pipe) with what is in the way, the pipe
// stays, and once it is gone the record is written.
TEST(SettingsFileSafety, ARecordFileThatBecameAPipeIsToldAsOne) {
    ScratchFolder folder;
    const std::string path = folder.path("settings.json");
    const std::string recordPath = folder.path("settings.last-trash-action.json");
    SettingsStore store(QString::fromStdString(path));
    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(2))));
    ASSERT_TRUE(store.sync());
    ASSERT_EQ(::unlink(recordPath.c_str()), 0);
    ASSERT_EQ(::mkfifo(recordPath.c_str(), 0600), 0);

    const std::string next = encodeLastTrashAction(actionOf(3));
    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(next));
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.syncRecord(SettingsKey::lastTrashAction));
    const std::string said = ::testing::internal::GetCapturedStderr();
    QCoreApplication::processEvents();

    EXPECT_EQ(said.find("read again"), std::string::npos) << said;
    EXPECT_EQ(store.dataValue(SettingsKey::lastTrashAction), QByteArray::fromStdString(next));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(local(failed.at(0).at(0).toString()), recordPath);
    EXPECT_EQ(failed.at(0).at(2).value<SettingsFileFault>(), SettingsFileFault::notRegular);
    EXPECT_EQ(failed.at(0).at(3).toString(), QStringLiteral("a named pipe (FIFO)"));
    EXPECT_TRUE(S_ISFIFO(statOf(recordPath).st_mode));

    ASSERT_EQ(::unlink(recordPath.c_str()), 0);
    EXPECT_TRUE(store.syncRecord(SettingsKey::lastTrashAction));
    EXPECT_EQ(readText(recordPath), next);
}

// A settings file kept back unread (an error of the moment at start) blocks
// no move: a move's record is judged by the record's own file, which is
// written, while the settings file stays as it was.
TEST(SettingsFileSafety, AKeptBackSettingsFileBlocksNoMove) {
    ScratchFolder folder;
    const std::string path = folder.path("settings.json");
    const std::string recordPath = folder.path("settings.last-trash-action.json");
    const std::string settingsBytes = R"({"k": {"type": "bool", "value": true}})";
    writeText(path, settingsBytes);
    const std::string files = folder.path("files");
    std::filesystem::create_directories(files);
    writeText(files + "/a", "a copy");
    ::testing::internal::CaptureStderr();
    SettingsStore store(QString::fromStdString(path), refusing({path}, EIO));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(store.unreadFiles().size(), 1u);
    TrashManager manager(store, FreedesktopTrash(folder.path("Trash")));

    const TrashMoveWork work = manager.performMove({FileURL(files + "/a")}, {FileURL(files)});
    manager.recordMove(work);

    EXPECT_EQ(work.result.moved, std::vector<FileURL>{FileURL(files + "/a")});
    EXPECT_TRUE(work.result.failed.empty());
    EXPECT_TRUE(work.recordStored);
    EXPECT_TRUE(manager.lastActionStored());
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(readText(recordPath), encodeLastTrashAction(*manager.lastAction()));
    EXPECT_FALSE(store.sync());
    EXPECT_EQ(readText(path), settingsBytes);
}

// A full volume fails the write once for as long as it lasts, naming the
// file and the system's reason; the old file stays whole.
TEST(SettingsFileSafety, AFullVolumeIsReportedOnceWithTheFileAndTheReason) {
    const FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string path = disk.path("settings.json");
    {
        SettingsStore store(QString::fromStdString(path));
        store.setString(SettingsKey::appearanceMode, "dark");
        ASSERT_TRUE(store.sync());
    }
    const std::optional<std::string> before = readText(path);
    ASSERT_TRUE(disk.fill());
    SettingsStore store(QString::fromStdString(path));
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    ::testing::internal::CaptureStderr();
    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(20))));
    EXPECT_FALSE(store.sync());
    store.setBool("later", true);
    EXPECT_FALSE(store.sync());
    const std::string said = ::testing::internal::GetCapturedStderr();
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(local(failed.at(0).at(0).toString()), disk.path("settings.last-trash-action.json"));
    EXPECT_EQ(failed.at(0).at(1).toString().toStdString(), strerrordesc_np(ENOSPC));
    EXPECT_NE(said.find("could not write settings file"), std::string::npos) << said;
    EXPECT_EQ(readText(path), before);
}

// Another program changed the record file, then the volume filled: the
// record is read again, and the settings file's failure that follows is told
// as the settings file's, not dropped as a repeat of the record's.
TEST(SettingsFileSafety, AFullVolumeAfterAnotherProgramsRecordIsToldForTheSettingsFile) {
    const FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string path = disk.path("settings.json"), record = disk.path("settings.last-trash-action.json");
    SettingsStore store(QString::fromStdString(path));
    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(2))));
    ASSERT_TRUE(store.sync());
    writeText(record + ".theirs", encodeLastTrashAction(actionOf(3)));
    ASSERT_EQ(::rename((record + ".theirs").c_str(), record.c_str()), 0);
    ASSERT_TRUE(disk.fill());
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    ::testing::internal::CaptureStderr();
    store.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encodeLastTrashAction(actionOf(4))));
    EXPECT_FALSE(store.sync());
    store.setBool("later", true);
    EXPECT_FALSE(store.sync());
    ::testing::internal::GetCapturedStderr();
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(local(failed.at(0).at(0).toString()), record);
    EXPECT_EQ(local(failed.at(1).at(0).toString()), path);
    EXPECT_EQ(failed.at(1).at(1).toString().toStdString(), strerrordesc_np(ENOSPC));
}

}  // namespace
