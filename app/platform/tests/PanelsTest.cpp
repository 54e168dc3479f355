// The real folder picker and notices, driven offscreen: they must open
// without blocking, carry the given texts and report only confirmed choices.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "FileDialogFolderPicker.h"
#include "MessageBoxNoticePresenter.h"
#include "SettingsEnumerations.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

using namespace dorvane;

template <class W>
static W* openTopLevel() {
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<W*>(widget); w && w->isVisible()) return w;
    return nullptr;
}

TEST(FileDialogFolderPickerTest, OpensWithTheTextsAndReturnsEveryChosenFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("a") && QDir(dir.path()).mkdir("b"));
    SettingsStore settings(dir.path() + "/settings.json");
    settings.setString(SettingsKey::accentColor, "red");
    FileDialogFolderPicker picker(settings);
    FolderPickerRequest request{"Choose one or more folders or mounted volumes to allow scanning.", "Add Source",
                                FileURL(QFile::encodeName(dir.path()).toStdString()), true, false};
    std::vector<std::vector<FileURL>> confirmed;
    picker.pickFolders(request, [&](std::vector<FileURL> urls) { confirmed.push_back(std::move(urls)); });

    auto* dialog = openTopLevel<QFileDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add Source");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    auto* message = dialog->findChild<QLabel*>("folderPickerMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), request.message);
    EXPECT_EQ(dialog->findChild<QAbstractItemView*>("listView")->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(dialog->palette().color(QPalette::Highlight), color(AccentColorOption::red));
    EXPECT_TRUE(confirmed.empty());

    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"a\" \"b\"");
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_EQ(confirmed.size(), 1u);
    const std::string base = QFile::encodeName(QDir(dialog->directory()).absolutePath()).toStdString();
    EXPECT_EQ(confirmed[0], (std::vector<FileURL>{FileURL(base + "/a"), FileURL(base + "/b")}));
}

TEST(FileDialogFolderPickerTest, CancelReportsNothingAndAnUnknownAccentGivesTheSystemOne) {
    QTemporaryDir dir;
    SettingsStore settings(dir.path() + "/settings.json");
    settings.setString(SettingsKey::accentColor, "chartreuse");
    FileDialogFolderPicker picker(settings);
    bool called = false;
    picker.pickFolders({"Select the same location again to refresh permission.", "Re-authorize", std::nullopt, false, std::nullopt},
                       [&](std::vector<FileURL>) { called = true; });
    auto* dialog = openTopLevel<QFileDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->palette().color(QPalette::Highlight), color(AccentColorOption::system));
    dialog->reject();
    EXPECT_FALSE(called);
}

TEST(MessageBoxNoticePresenterTest, OpensWithoutBlockingWithItsTextsAndOneButton) {
    MessageBoxNoticePresenter notices;
    notices.present({"Source already in the list", "Skipped 1 duplicate source: Photos.", "OK"});
    auto* box = openTopLevel<QMessageBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Source already in the list");
    EXPECT_EQ(box->informativeText(), "Skipped 1 duplicate source: Photos.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "OK");
    box->buttons().front()->click();
    EXPECT_FALSE(box->isVisible());
}
