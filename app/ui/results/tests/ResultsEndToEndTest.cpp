// From a real scan to the Trash and back: the real model over a temporary
// home, settings and Trash, the real file enumerator and duplicate pipeline,
// the results view and the final review driven by their controls, and the
// real Trash manager moving and restoring the files.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "FileListModel.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "ModelTestFixture.h"
#include "ResultsTabView.h"
#include "ResultsViewHarness.h"
#include "ReviewRulesTabView.h"

using namespace dorvane;
using Part = FileRowGeometry::Part;

namespace {

// Reads in binary so that restored contents compare byte for byte.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ResultsEndToEnd : ::testing::Test {
    // The views hold a reference to the model, so they are destroyed before destroyModel runs,
    // review first.
    ~ResultsEndToEnd() override {
        review.reset();
        results.reset();
        fixture.destroyModel();
    }

    test::ModelTestFixture fixture;
    std::unique_ptr<ResultsTabView> results;
    std::unique_ptr<ReviewRulesTabView> review;
};

TEST_F(ResultsEndToEnd, ScanKeepOneMoreMoveToTrashAndUndo) {
    AppViewModel& model = fixture.model();
    // The triple content is written to three files and the pair content to two, while unique has
    // no copy. The two empty files make a third group.
    const std::string triple(4096, 't'), pair(2500, 'p');
    const std::map<std::string, std::string> files = {
        {"One/t-first", triple}, {"One/deeper/t-second", triple}, {"Two/t-third", triple},
        {"One/p-first", pair},   {"Two/p-second", pair},          {"One/unique", std::string(3000, 'u')},
        {"One/empty-one", ""},   {"Two/empty-two", ""},
    };
    for (const auto& [name, content] : files) fixture.writeFile(name, content);
    fixture.addSourceFolder("One", "One");
    fixture.addSourceFolder("Two", "Two");
    ASSERT_EQ(model.sources().size(), 2u);

    model.startScan();
    // Waiting first for the scan to start keeps the second wait from passing before the scan has
    // begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isScanning(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isScanning(); }, 20000));
    ASSERT_TRUE(model.hasCompletedScan());
    ASSERT_EQ(model.duplicateGroups().size(), 3u);  // three, two and the two empty files

    results = std::make_unique<ResultsTabView>(model, ResultsTabView::LayoutMode::embedded, nullptr,
                                               ResultsViewServices(&fixture.settings));
    results->resize(1240, 1100);
    results->show();
    QApplication::processEvents();

    // The three-file group, chosen in the group list.
    GroupListModel* groups = results->groupColumn()->model();
    int tripleRow = -1;
    for (int row = 0; row < groups->rowCount(); ++row) {
        // Group list rows follow the filtered and sorted order, so each row is mapped through
        // cachedFilteredGroups to a model index, and the triple group is found by its file count.
        const int g = results->cachedFilteredGroups()[static_cast<std::size_t>(row)];
        if (model.duplicateGroups()[static_cast<std::size_t>(g)].files.size() == 3) tripleRow = row;
    }
    ASSERT_GE(tripleRow, 0);
    QListView* list = results->groupColumn()->list();
    // A real click selects the group; by default the rules keep one of its three files.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(groups->index(tripleRow)).center());
    ASSERT_TRUE(model.selectedGroup());
    ASSERT_EQ(model.selectedGroup()->files.size(), 3u);
    EXPECT_EQ(results->filesColumn()->keepingLabel()->text(), "Keeping 1 of 3 files");

    // "Keep this too" on a file marked "To be deleted".
    FileListView& rows = *results->filesColumn()->list();
    int marked = -1;
    for (std::size_t row = 0; row < rows.fileModel()->rows().size(); ++row)
        if (rows.fileModel()->rows()[row].controls.toBeDeleted && marked < 0) marked = static_cast<int>(row);
    ASSERT_GE(marked, 0);
    // Clicks where the row's button part is painted, the way a user presses "Keep this too".
    dorvane::testing::ResultsViewHarness::clickRow(rows, marked, Part::button);
    EXPECT_EQ(results->filesColumn()->keepingLabel()->text(), "Keeping 2 of 3 files");

    // The final review and its confirmation.
    review = std::make_unique<ReviewRulesTabView>(model, &fixture.settings);
    review->resize(900, 800);
    review->show();
    QApplication::processEvents();
    // One file comes from the triple group, now keeping two, and one from each two-file group.
    // After the move only the triple group remains, with its two kept files.
    EXPECT_EQ(review->findChild<QLabel*>("filesToMoveChip")->text(), "Files to move: 3");
    // Copied before the move, since the model's marked list changes once the files are gone.
    const std::vector<FileURL> moving = model.markedForTrash();
    ASSERT_EQ(moving.size(), 3u);
    review->findChild<QPushButton*>("moveToTrashButton")->click();
    // The first move asks for confirmation in a prompt, which must be visible before its move
    // button is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->firstTrashPrompt() && review->firstTrashPrompt()->isVisible(); }));
    review->firstTrashPrompt()->findChild<QPushButton*>("firstTrashPromptMoveButton")->click();
    // Either condition counts, because a short job may finish before the first check sees it
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isTrashJobRunning() || model.lastTrashAction(); }, 5000));
    ASSERT_TRUE(fixture.waitForTrashJob());

    const std::string trash = fixture.trashFolder();
    for (const FileURL& url : moving) {
        const std::string name = url.lastPathComponent();
        EXPECT_FALSE(std::filesystem::exists(url.path())) << name;
        // Each file lands under files/ with a matching .trashinfo under info/, as the
        // freedesktop.org Trash layout requires.
        EXPECT_TRUE(std::filesystem::exists(trash + "/files/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash + "/info/" + name + ".trashinfo")) << name;
    }
    ASSERT_EQ(model.duplicateGroups().size(), 1u);
    EXPECT_EQ(model.duplicateGroups()[0].files.size(), 2u);

    // Undo puts every file back as it was.
    review->findChild<QPushButton*>("undoLastTrashRunButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isTrashJobRunning() || model.lastTrashRestoreResult(); }, 5000));
    ASSERT_TRUE(fixture.waitForTrashJob());
    // Every file is compared, including those never moved, so a restore that overwrote a kept file
    // would also be caught.
    for (const auto& [name, content] : files) EXPECT_EQ(readAll(fixture.path(name)), content) << name;
    for (const FileURL& url : moving) EXPECT_FALSE(std::filesystem::exists(trash + "/files/" + url.lastPathComponent()));
    // The restored count label appears only once the restore result reaches the review view, so it
    // is awaited before being read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->findChild<QLabel*>("restoredCountLabel") != nullptr; }));
    EXPECT_EQ(review->findChild<QLabel*>("restoredCountLabel")->text(), "Restored: 3");
}

}  // namespace
