// The settings store's problems reach the model's published state: a write
// that a full volume refused (with one diagnostic entry, once however often
// it is tried again, withdrawn by a write that succeeds), and a file the
// system would not let the store read at start. A move's record is judged by
// the record's own file, and the advice a user reads follows the fault.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "FullDisk.h"
#include "ModelTestFixture.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// A reader that plays the system refusing the store's files whose names end
// in one of `names` with `code`.
SettingsStore::FileReader refusing(std::vector<std::string> names, int code) {
    return [names = std::move(names), code](const std::string& path, std::size_t maxBytes) {
        for (const std::string& name : names) {
            if (!path.ends_with("/" + name)) continue;
            RegularFileRead refused;
            refused.failure = RegularFileRead::Failure::system;
            refused.code = code;
            return refused;
        }
        return readRegularFile(path, maxBytes);
    };
}

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// File times come from the coarse clock: a change within its tick would keep
// the change time. Returns once a change to `file` moves it.
void waitForTheChangeTimeToMove(const std::string& file) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const auto changed = std::tie(before.st_ctim.tv_sec, before.st_ctim.tv_nsec);
    for (timespec now{};
         ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && std::tie(now.tv_sec, now.tv_nsec) <= changed;) {
    }
}

// One source "src" of groups "<prefix>a", "<prefix>bb", "<prefix>ccc": the
// shortest path stays, the two others are marked; the real Trash.
class ModelRecordTest : public ::testing::Test {
protected:
    explicit ModelRecordTest(SettingsStore::FileReader reader = readRegularFileAsStored())
        : fixture(ModelTestFixture::Options{true, {}, nullptr}, std::move(reader)) {
        source = fixture.addSourceFolder("src");
        fixture.model().setRules(RulesConfiguration{KeepRule::shortestPath, {}});
    }
    static SettingsStore::FileReader readRegularFileAsStored() {
        return [](const std::string& path, std::size_t maxBytes) { return readRegularFile(path, maxBytes); };
    }

    AppViewModel& model() { return fixture.model(); }
    std::string recordPath() const { return fixture.path(".config/dorvane-files/settings.last-trash-action.json"); }
    // Marks the two longer names of a new group and moves them.
    void moveGroup(const std::string& prefix) {
        fixture.publishGroups({fixture.writeGroup(
            source.id, {"src/" + prefix + "a", "src/" + prefix + "bb", "src/" + prefix + "ccc"}, prefix)});
        moveMarked();
    }
    void moveMarked() {
        model().moveMarkedToTrash();
        ASSERT_TRUE(fixture.waitForTrashJob());
    }
    std::size_t moved() { return model().lastTrashResult() ? model().lastTrashResult()->moved.size() : 0; }

    ModelTestFixture fixture;
    ScanSource source;
};

class ModelRecordWithSettingsKeptBackTest : public ModelRecordTest {
protected:
    ModelRecordWithSettingsKeptBackTest() : ModelRecordTest(refusing({"settings.json"}, EIO)) {}
};

// A settings file kept back unread after EIO at start leaves the moves alone:
// the record's own file is written, so the move goes ahead and is undoable.
TEST_F(ModelRecordWithSettingsKeptBackTest, AKeptBackSettingsFileBlocksNoMove) {
    ASSERT_TRUE(model().settingsStoreProblem());
    EXPECT_EQ(model().settingsStoreProblem()->kind, SettingsStoreProblem::Kind::leftUnread);

    moveGroup("k-");

    ASSERT_TRUE(model().lastTrashResult());
    EXPECT_EQ(model().lastTrashResult()->moved.size(), 2u);
    EXPECT_TRUE(model().lastTrashResult()->failed.empty());
    EXPECT_TRUE(model().lastTrashActionStored());
    ASSERT_TRUE(model().lastTrashAction());
    EXPECT_EQ(readText(recordPath()), encodeLastTrashAction(*model().lastTrashAction()));
}

// A chmod or chown of the record file (a backup or permission tool) moves
// only its change time: the next moves go ahead.
TEST_F(ModelRecordTest, AChmodOfTheRecordFileBlocksNoLaterMove) {
    moveGroup("c-");
    ASSERT_EQ(moved(), 2u);
    waitForTheChangeTimeToMove(recordPath());
    ASSERT_EQ(::chmod(recordPath().c_str(), 0640), 0);

    moveGroup("d-");
    EXPECT_EQ(moved(), 2u);
    EXPECT_TRUE(model().lastTrashResult()->failed.empty());
    EXPECT_TRUE(model().lastTrashActionStored());

    waitForTheChangeTimeToMove(recordPath());
    ASSERT_EQ(::chown(recordPath().c_str(), ::geteuid(), ::getegid()), 0);
    moveGroup("e-");
    EXPECT_EQ(moved(), 2u);
    EXPECT_FALSE(model().settingsStoreProblem());
}

// Another program's record in the file is read again, never written over:
// the move waiting on it is refused, the model shows that record as the last
// move, the user is told what happened and what to do, and moving the files
// again goes ahead.
TEST_F(ModelRecordTest, ARecordAnotherProgramWroteIsReadAgainAndTheUserIsTold) {
    moveGroup("f-");
    ASSERT_EQ(moved(), 2u);
    LastTrashAction theirs = *model().lastTrashAction();
    theirs.id = Uuid::generate();
    theirs.movedToTrash.resize(1);
    const std::string other = recordPath() + ".other";
    std::ofstream(other) << encodeLastTrashAction(theirs);
    ASSERT_EQ(::rename(other.c_str(), recordPath().c_str()), 0);
    std::vector<SettingsStoreProblem> published;
    QObject::connect(&model(), &AppViewModel::settingsStoreProblemChanged, [&] {
        if (model().settingsStoreProblem()) published.push_back(*model().settingsStoreProblem());
    });

    moveGroup("g-");

    EXPECT_EQ(moved(), 0u);
    for (const auto& [url, reason] : model().lastTrashResult()->failed) {
        EXPECT_EQ(reason, trash_reasons::kRecordNotSaved);
        EXPECT_TRUE(std::filesystem::exists(url.path()));
    }
    EXPECT_EQ(model().lastTrashAction(), theirs);
    EXPECT_EQ(readText(recordPath()), encodeLastTrashAction(theirs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !published.empty(); }, 5000));
    const SettingsStoreProblem& told = published.front();
    EXPECT_EQ(told.kind, SettingsStoreProblem::Kind::writeFailed);
    EXPECT_EQ(QFile::encodeName(told.file).toStdString(), recordPath());
    EXPECT_EQ(told.fault, SettingsFileFault::changedElsewhere);
    EXPECT_TRUE(settingsStoreProblemMessage(told).contains("move the files again"))
        << settingsStoreProblemMessage(told).toStdString();

    fixture.publishGroups({fixture.writeGroup(source.id, {"src/g-a", "src/g-bb", "src/g-ccc"}, "g-")});
    moveMarked();
    EXPECT_EQ(moved(), 2u);
    EXPECT_TRUE(model().lastTrashActionStored());
    ASSERT_TRUE(model().lastTrashAction());
    EXPECT_EQ(readText(recordPath()), encodeLastTrashAction(*model().lastTrashAction()));
}

class ModelRecordFileKeptBackTest : public ModelRecordTest {
protected:
    ModelRecordFileKeptBackTest()
        : ModelRecordTest(refusing({"settings.json", "settings.last-trash-action.json"}, EIO)) {}
};

// A move refused because the record's file was left unread names that file,
// not the settings file named at start.
TEST_F(ModelRecordFileKeptBackTest, ARefusedMoveNamesTheRecordFile) {
    ASSERT_TRUE(model().settingsStoreProblem());
    EXPECT_TRUE(model().settingsStoreProblem()->file.endsWith("/settings.json"));

    moveGroup("r-");

    EXPECT_EQ(moved(), 0u);
    ASSERT_TRUE(model().settingsStoreProblem());
    EXPECT_EQ(model().settingsStoreProblem()->kind, SettingsStoreProblem::Kind::leftUnread);
    EXPECT_EQ(QFile::encodeName(model().settingsStoreProblem()->file).toStdString(), recordPath());
    EXPECT_EQ(model().settingsStoreProblem()->reason.toStdString(), strerrordesc_np(EIO));
}

// A write that fails after one succeeded is published again: the success
// withdrew the problem (a volume filled, freed, filled again).
TEST(ModelSettingsStore, AFailureAfterASuccessIsPublishedAgain) {
    ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    ASSERT_TRUE(fixture.settings.sync());
    const std::string folder = fixture.path(".config/dorvane-files");
    // A file where the settings folder is fails every write, even as root.
    std::filesystem::create_directories(fixture.path(".config"));
    const auto block = [&](bool blocked) {
        std::filesystem::remove_all(folder);
        if (blocked) std::ofstream(folder) << "in the way";
    };
    int changes = 0;
    std::vector<std::optional<SettingsStoreProblem>> published;
    QObject::connect(&model, &AppViewModel::settingsStoreProblemChanged,
                     [&] { published.push_back(model.settingsStoreProblem()); });

    block(true);
    fixture.settings.setInt("probe", ++changes);
    EXPECT_FALSE(fixture.settings.sync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 1; }, 5000));
    block(false);
    fixture.settings.setInt("probe", ++changes);
    EXPECT_TRUE(fixture.settings.sync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 2; }, 5000));
    block(true);
    fixture.settings.setInt("probe", ++changes);
    EXPECT_FALSE(fixture.settings.sync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 3; }, 5000));

    ASSERT_TRUE(published[0]);
    EXPECT_EQ(published[0]->kind, SettingsStoreProblem::Kind::writeFailed);
    EXPECT_FALSE(published[1]);
    EXPECT_EQ(published[2], published[0]);
    block(false);
}

// The advice follows the fault alone: what is in the way and what to do.
TEST(ModelSettingsStore, TheAdviceFollowsTheFault) {
    using Kind = SettingsStoreProblem::Kind;
    using Fault = SettingsFileFault;
    struct Case {
        Kind kind;
        Fault fault;
        const char* inTheWay;
        const char* advice;
    };
    const Case cases[] = {
        {Kind::leftUnread, Fault::notRegular, "a folder",
         "There is a folder at that name, not a settings file, and it could not be set aside: move it elsewhere or "
         "remove it, then start dorvane files again."},
        {Kind::leftUnread, Fault::readOnly, "",
         "The volume or the folder is read-only, so the file could not be set aside: make it writable, or move the "
         "file elsewhere, then start dorvane files again."},
        {Kind::leftUnread, Fault::access, "",
         "Check that you own the file and may read it (a run with sudo can leave it owned by root), then start "
         "dorvane files again."},
        {Kind::leftUnread, Fault::device, "",
         "The disk or the network volume that holds it reported an error: check that it is connected and working, "
         "then start dorvane files again."},
        {Kind::leftUnread, Fault::noSpace, "", "Free some space on the volume, then start dorvane files again."},
        {Kind::leftUnread, Fault::other, "",
         "Check that you own the file and may read it (a run with sudo can leave it owned by root), then start "
         "dorvane files again."},
        {Kind::writeFailed, Fault::notRegular, "a named pipe (FIFO)",
         "There is a named pipe (FIFO) at that name, not a settings file: move it elsewhere or remove it; the "
         "program tries again at the next change."},
        {Kind::writeFailed, Fault::readOnly, "",
         "The volume or the folder is read-only: make it writable; the program tries again at the next change."},
        {Kind::writeFailed, Fault::access, "",
         "Check that you own the folder and its files (a run with sudo can leave them owned by root); the program "
         "tries again at the next change."},
        {Kind::writeFailed, Fault::noSpace, "",
         "Free some space on the volume (or in your disk quota); the program tries again at the next change."},
        {Kind::writeFailed, Fault::device, "",
         "The disk or the network volume that holds it reported an error: check that it is connected and working; "
         "the program tries again at the next change."},
        {Kind::writeFailed, Fault::changedElsewhere, "",
         "dorvane files read it again and kept it as the other program left it, with its record of the last move "
         "to the Trash. If a move to the Trash was refused, move the files again."},
        {Kind::writeFailed, Fault::other, "",
         "Check that the volume has free space and that you own the folder and its files; the program tries again "
         "at the next change."},
    };
    for (const Case& c : cases) {
        const SettingsStoreProblem problem{c.kind, "/home/u/.config/dorvane-files/settings.json", "Some reason",
                                           c.fault, QString::fromUtf8(c.inTheWay)};
        SCOPED_TRACE(settingsStoreProblemTitle(problem).toStdString() + " / " + std::to_string(int(c.fault)));
        EXPECT_EQ(settingsStoreProblemAdvice(problem).toStdString(), c.advice);
        EXPECT_TRUE(settingsStoreProblemMessage(problem).endsWith(QString::fromUtf8(c.advice)));
    }
}

// A settings file that is no regular file, in a folder it cannot be renamed
// in, is told as what is there, with the advice to move it.
TEST(ModelSettingsStore, ASettingsFileThatIsAFolderIsToldAsAFolder) {
    TemporaryHome home;
    std::filesystem::create_directories(home.path(".config/dorvane-files/settings.json"));
    // Every ".damaged" name taken: the folder cannot be set aside.
    for (int n = 1; n <= 100; ++n) {
        std::string name = home.path(".config/dorvane-files/settings.json.damaged");
        if (n > 1) name.append(1, '.').append(std::to_string(n));
        std::ofstream{name};
    }
    ::testing::internal::CaptureStderr();
    SettingsStore store(QString::fromStdString(home.path(".config/dorvane-files/settings.json")));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(store.unreadFiles().size(), 1u);
    const SettingsStore::UnreadFile unread = store.unreadFiles().front();
    EXPECT_EQ(unread.fault, SettingsFileFault::notRegular);
    EXPECT_EQ(unread.inTheWay, QStringLiteral("a folder"));
    const SettingsStoreProblem problem{SettingsStoreProblem::Kind::leftUnread, unread.path, unread.reason,
                                       unread.fault, unread.inTheWay};
    EXPECT_TRUE(settingsStoreProblemMessage(problem).contains("There is a folder at that name"));
}

TEST(ModelSettingsStore, AFullVolumeIsPublishedOnceWithADiagnosticEntry) {
    const dorvane::testing::FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    ModelTestFixture fixture;
    // The settings folder lives on the full volume.
    std::filesystem::create_directories(fixture.path(".config"));
    ASSERT_EQ(::symlink(disk.folder().c_str(), fixture.path(".config/dorvane-files").c_str()), 0);
    ASSERT_TRUE(disk.fill());
    AppViewModel& model = fixture.model();
    EXPECT_FALSE(model.settingsStoreProblem());
    QSignalSpy published(&model, &AppViewModel::settingsStoreProblemChanged);

    fixture.settings.setString(SettingsKey::appearanceMode, "dark");
    EXPECT_FALSE(fixture.settings.sync());
    ASSERT_TRUE(published.wait(5000));
    const auto& problem = model.settingsStoreProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, SettingsStoreProblem::Kind::writeFailed);
    EXPECT_EQ(QFile::encodeName(problem->file).toStdString(), fixture.path(".config/dorvane-files/settings.json"));
    EXPECT_EQ(problem->reason.toStdString(), strerrordesc_np(ENOSPC));
    const QString message = settingsStoreProblemMessage(*problem);
    EXPECT_TRUE(message.contains(QFileInfo(problem->file).absolutePath())) << message.toStdString();
    EXPECT_TRUE(message.contains(problem->reason)) << message.toStdString();

    const auto entries = model.diagnosticLogs();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "settings");
    EXPECT_NE(entries[0].message.find(strerrordesc_np(ENOSPC)), std::string::npos) << entries[0].message;

    // Tried again, and failing the same way: said no more.
    fixture.settings.setString(SettingsKey::appearanceMode, "light");
    EXPECT_FALSE(fixture.settings.sync());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(model.diagnosticLogs().size(), 1u);
}

// A move refused on a full volume is refused by its record's write: the
// alert names the record file, also while the settings file fails too (when
// the run puts the record back, and already before the move).
TEST(ModelSettingsStore, AMoveRefusedOnAFullVolumeNamesTheRecordFile) {
    for (const bool settingsFailedBefore : {false, true}) {
        SCOPED_TRACE(settingsFailedBefore ? "the settings file failed before" : "the move is the first write");
        const dorvane::testing::FullDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
        ModelTestFixture fixture;
        std::filesystem::create_directories(fixture.path(".config"));
        ASSERT_EQ(::symlink(disk.folder().c_str(), fixture.path(".config/dorvane-files").c_str()), 0);
        const ScanSource source = fixture.addSourceFolder("src");
        AppViewModel& model = fixture.model();
        model.setRules(RulesConfiguration{KeepRule::shortestPath, {}});
        ASSERT_TRUE(fixture.settings.sync());
        ASSERT_TRUE(disk.fill());
        if (settingsFailedBefore) {
            fixture.settings.setString(SettingsKey::appearanceMode, "dark");
            EXPECT_FALSE(fixture.settings.sync());
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.settingsStoreProblem().has_value(); }, 5000));
            EXPECT_TRUE(model.settingsStoreProblem()->file.endsWith("/settings.json"));
        }

        fixture.publishGroups({fixture.writeGroup(source.id, {"src/a", "src/bb", "src/ccc"}, "full")});
        model.moveMarkedToTrash();
        ASSERT_TRUE(fixture.waitForTrashJob());
        QCoreApplication::processEvents();

        ASSERT_TRUE(model.lastTrashResult());
        EXPECT_TRUE(model.lastTrashResult()->moved.empty());
        ASSERT_EQ(model.lastTrashResult()->failed.size(), 2u);
        EXPECT_EQ(model.lastTrashResult()->failed[0].second, trash_reasons::kRecordNotSaved);
        const auto& problem = model.settingsStoreProblem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(QFile::encodeName(problem->file).toStdString(),
                  fixture.path(".config/dorvane-files/settings.last-trash-action.json"));
        EXPECT_EQ(problem->reason.toStdString(), strerrordesc_np(ENOSPC));
        EXPECT_EQ(problem->fault, SettingsFileFault::noSpace);
    }
}

TEST(ModelSettingsStore, AFileTheSystemRefusedAtStartIsPublished) {
    const auto refusing = [](const std::string& path, std::size_t maxBytes) {
        if (!path.ends_with("/settings.json")) return readRegularFile(path, maxBytes);
        RegularFileRead refused;
        refused.failure = RegularFileRead::Failure::system;
        refused.code = EIO;
        return refused;
    };
    ::testing::internal::CaptureStderr();
    ModelTestFixture fixture(ModelTestFixture::Options{}, refusing);
    ::testing::internal::GetCapturedStderr();
    const auto& problem = fixture.model().settingsStoreProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, SettingsStoreProblem::Kind::leftUnread);
    EXPECT_EQ(QFile::encodeName(problem->file).toStdString(), fixture.path(".config/dorvane-files/settings.json"));
    EXPECT_EQ(problem->reason.toStdString(), strerrordesc_np(EIO));
    EXPECT_EQ(settingsStoreProblemTitle(*problem), QStringLiteral("Settings could not be read"));
}

}  // namespace
