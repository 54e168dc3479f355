// Storage, About & support: the export folder, links, version and onboarding.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include "AppIdentity.h"
#include "AppVersion.h"
#include "AppSettings.h"
#include "SettingsConfirmations.h"
#include "SettingsKeys.h"
#include "SettingsTestSupport.h"

namespace dorvane::test {
namespace {

using StorageCard = SettingsWindowTest;
using AboutCard = SettingsWindowTest;

// The picker's start folder and the visibility of reveal and reset both follow whatever path is
// stored.
TEST_F(StorageCard, ChooseRevealAndResetFollowTheStoredPath) {
    const QString key = QLatin1String(SettingsKey::defaultExportDirectoryPath);
    const QString folder = home.path() + QStringLiteral("/Exports");
    QDir().mkpath(folder);
    open();
    EXPECT_EQ(find<QLabel>("internalStoragePath")->text(), AppSettings::internalStorageDescription());
    auto* reveal = find<QAbstractButton>("revealExportFolderButton");
    auto* reset = find<QAbstractButton>("resetExportFolderButton");
    EXPECT_FALSE(reveal->isVisible());
    EXPECT_FALSE(reset->isVisible());

    // No stored folder: the picker starts at its own default.
    QTest::mouseClick(find<QAbstractButton>("chooseExportFolderButton"), Qt::LeftButton);
    // The fake picker records every request, so each click must add exactly one.
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].confirmButtonTitle, "Choose");
    EXPECT_EQ(picker.requests[0].message, "Choose the default folder used when exporting reports and logs.");
    EXPECT_FALSE(picker.requests[0].startDirectory.has_value());
    EXPECT_FALSE(picker.requests[0].allowsMultipleSelection);
    // Stands for the user choosing the folder in the picker.
    picker.confirm({FileURL(folder.toStdString())});
    EXPECT_EQ(store->stringValue(key), folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reveal->isVisible() && reset->isVisible(); }));
    EXPECT_EQ(find<MiddleElidedLabel>("exportFolderPath")->fullText(), folder);
    EXPECT_FALSE(find<QLabel>("exportFolderNotSet")->isVisible());

    // Next time the picker starts in the stored folder; cancelling changes nothing.
    QTest::mouseClick(find<QAbstractButton>("chooseExportFolderButton"), Qt::LeftButton);
    ASSERT_EQ(picker.requests.size(), 2u);
    ASSERT_TRUE(picker.requests[1].startDirectory.has_value());
    EXPECT_EQ(picker.requests[1].startDirectory->path(), folder.toStdString());
    // The request is dropped without a confirm, and the stored path stays unchanged.
    picker.pending = nullptr;
    EXPECT_EQ(store->stringValue(key), folder);

    QTest::mouseClick(reveal, Qt::LeftButton);
    // Reveal goes through the recording opener and opens the folder as a local-file URL.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(folder));

    QTest::mouseClick(reset, Qt::LeftButton);
    // Reset keeps the key and stores an empty string, after which reveal is hidden and the "not
    // set" text returns.
    EXPECT_TRUE(store->contains(key));
    EXPECT_EQ(store->stringValue(key), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reveal->isVisible() && find<QLabel>("exportFolderNotSet")->isVisible(); }));
}

// Three stored values that are not existing folders: a regular file, a missing path and a relative
// path. Reveal must open none of them, while the label still shows the raw text. Each open()
// replaces the previous window.
TEST_F(StorageCard, RevealOpensOnlyAnExistingFolder) {
    const QString key = QLatin1String(SettingsKey::defaultExportDirectoryPath);
    const QString script = home.path() + QStringLiteral("/run.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    for (const QString& stored : {script, home.path() + QStringLiteral("/Missing"), QStringLiteral("relative/dir")}) {
        store->setString(key, stored);
        open();
        QTest::mouseClick(find<QAbstractButton>("revealExportFolderButton"), Qt::LeftButton);
        EXPECT_TRUE(opener.opened.isEmpty()) << stored.toStdString();
        EXPECT_EQ(find<MiddleElidedLabel>("exportFolderPath")->fullText(), stored);  // shown as stored
    }
}

TEST_F(AboutCard, VersionLinksAndBuildChannel) {
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    open();
    // Restored right after open(), because the version line is built when the window is created.
    QCoreApplication::setApplicationVersion(saved);
    // The build number comes from CMake, which always sets one.
    const QString build = QLatin1String(identity::kBuildNumber);
    ASSERT_FALSE(build.isEmpty());
    // Example: with version 1.2.3 the line reads "Version 1.2.3 (<build>)", with the build number
    // from identity::kBuildNumber.
    EXPECT_EQ(find<QLabel>("versionLine")->text(), QStringLiteral("Version 1.2.3 (%1)").arg(build));
    QTest::mouseClick(find<QAbstractButton>("termsLink"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>("privacyLink"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], AppSettings::termsURL());
    EXPECT_EQ(opener.opened[1], AppSettings::privacyPolicyURL());
    // The link paths are also checked literally, not only against AppSettings, so a change to
    // those URLs shows up here.
    EXPECT_EQ(opener.opened[0].path(), "/terms-files");
    EXPECT_EQ(opener.opened[1].path(), "/privacy-policy-files");
}

// The sheet's cancel leaves the store and the window alone. Its confirm stores false and closes
// the settings window.
TEST_F(AboutCard, ShowOnboardingStoresFalseAndClosesTheWindow) {
    const QString key = QLatin1String(SettingsKey::onboardingComplete);
    store->setBool(key, true);
    open();
    QTest::mouseClick(find<QAbstractButton>("viewOnboardingButton"), Qt::LeftButton);
    auto* sheet = view->findChild<OnboardingSheet*>(QStringLiteral("onboardingSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Cancel changes nothing.
    child<QAbstractButton>(sheet, QStringLiteral("cancelButton"))->click();
    // Cancelling removes the sheet from the view altogether, not just hides it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChild<OnboardingSheet*>() == nullptr; }));
    EXPECT_TRUE(store->boolValue(key));
    EXPECT_TRUE(view->isVisible());

    QTest::mouseClick(find<QAbstractButton>("viewOnboardingButton"), Qt::LeftButton);
    sheet = view->findChild<OnboardingSheet*>(QStringLiteral("onboardingSheet"));
    ASSERT_NE(sheet, nullptr);
    child<QAbstractButton>(sheet, QStringLiteral("showOnboardingButton"))->click();
    // A default of true means this passes only if false was actually stored.
    EXPECT_FALSE(store->boolValue(key, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }));  // closed, and deleted on close
}

}  // namespace
}  // namespace dorvane::test
