// The window as a whole: defaults on an empty store, outside writes, what
// reopening starts over, the selectors and tie-breakers, and the snapshots.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>

#include "AppSettings.h"
#include "AppVersion.h"
#include "EnumText.h"
#include "GlassCard.h"
#include "InfoButton.h"
#include "KitColors.h"
#include "Popover.h"
#include "SettingsKeys.h"
#include "SettingsTestSupport.h"
#include "ThemeController.h"
#include "ToggleSwitch.h"

namespace dorvane::test {
namespace {

using Test = SettingsWindowTest;

// Object names of all eleven cards in the order they must appear from top to bottom.
// SnapshotOfEveryCard checks that each one lies below the one before it.
const char* const kCards[] = {"appearanceCard", "scanDefaultsCard", "keepRulesCard", "ignoreRulesCard",
                              "safetyPromptsCard", "etaLearningCard", "logsCard", "storageCard",
                              "agentToolsCard", "cleanupCard", "aboutCard"};

// The fixture's HOME is fresh, so the store has never been written. Showing every default must not
// create a single key or the settings file.
TEST_F(Test, EmptyStoreShowsEveryDefaultAndWritesNothing) {
    open();
    // The spy only counts writes made after open(). Writes made during construction are caught by
    // the contains and file checks at the end.
    QSignalSpy changes(store.get(), &SettingsStore::changed);
    // Gives queued connections and zero-delay timers the chance to run before the count is taken.
    QTest::qWait(50);  // let any queued work run: none may write

    EXPECT_EQ(view->minimumSize(), QSize(420, 380));
    const std::pair<const char*, const char*> selectors[] = {
        {"themeSelector", "System"},       {"accentSelector", "Default"},
        {"wakeSelector", "Prompt"},        {"cloudFilesSelector", "Ask when needed"},
        {"keepRuleSelector", "Keep newest modified"}, {"activityRetentionSelector", "Forever"},
        {"diagnosticRetentionSelector", "30 days"}};
    // These compare display texts, such as "Ask when needed", and not the raw values that would be
    // stored.
    for (const auto& [name, shown] : selectors) EXPECT_EQ(find<SettingsSelector>(name)->shownValue(), shown) << name;
    const std::pair<const char*, bool> switches[] = {{"scanRecursiveSwitch", true},
                                                     {"preventSleepSwitch", true},
                                                     {"confirmScanScopeSwitch", true},
                                                     {"allowDeleteAllCopiesSwitch", false}};
    for (const auto& [name, on] : switches) EXPECT_EQ(find<ToggleSwitch>(name)->isChecked(), on) << name;
    for (const char* rule : {"tieBreaker_shortestPath", "tieBreaker_newestModified", "tieBreaker_preferInternalVolume"})
        EXPECT_TRUE(find<QCheckBox>(rule)->isChecked()) << rule;
    // Every ignore rule starts on. That is why "select all" is disabled, with nothing left to
    // select, and "deselect all" is enabled.
    for (QCheckBox* toggle : find<GlassCard>("ignoreRulesCard")->findChildren<QCheckBox*>())
        EXPECT_TRUE(toggle->isChecked()) << toggle->objectName().toStdString();
    EXPECT_FALSE(find<QAbstractButton>("selectAllIgnoreRules")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("deselectAllIgnoreRules")->isEnabled());
    EXPECT_TRUE(find<QWidget>("advancedPatterns")->isVisible());
    // The disclosure row is shown, but the patterns editor stays collapsed until it is clicked.
    EXPECT_FALSE(find<QWidget>("advancedPatternsEditor")->isVisible());
    EXPECT_TRUE(find<QLabel>("noExtensionsText")->isVisible());
    EXPECT_FALSE(find<QAbstractButton>("addExtensionButton")->isEnabled());
    EXPECT_EQ(find<QLabel>("learnedScansCount")->text(), "0");
    EXPECT_FALSE(find<QAbstractButton>("resetEtaButton")->isEnabled());
    EXPECT_TRUE(find<QLabel>("exportFolderNotSet")->isVisible());
    EXPECT_FALSE(find<QAbstractButton>("revealExportFolderButton")->isVisible());
    EXPECT_EQ(view->agentToolsCard()->statusText(), "Launcher not installed yet.");
    EXPECT_FALSE(view->agentToolsCard()->statusIsError());
    EXPECT_EQ(find<QLabel>("buildChannel")->text(), "Build channel: Direct download");

    // Defaults live only in the controls: no change signal, no persisted key and not even an empty
    // settings file.
    EXPECT_EQ(changes.count(), 0);
    for (const SettingDefinition& definition : AppSettings::persistedKeys)
        EXPECT_FALSE(store->contains(QLatin1String(definition.key))) << definition.key;
    EXPECT_FALSE(QFile::exists(store->filePath()));
}

TEST_F(Test, OutsideWritesUpdateTheOpenControls) {
    open();
    // Writes made straight to the store, as another part of the program would make them. The open
    // window must follow them through the store's change signal.
    store->setBool(QLatin1String(SettingsKey::defaultScanRecursive), false);
    store->setString(QLatin1String(SettingsKey::appearanceMode), QStringLiteral("dark"));
    store->setInt(QLatin1String(SettingsKey::activityLogRetentionDays), 90);
    store->setString(QLatin1String(SettingsKey::customIgnorePatterns), QStringLiteral("*/build/*"));
    store->setBool(QLatin1String(SettingsKey::ignoreGamingCaches), false);
    // Polled because changes arrive queued. The checks after it assume the remaining writes were
    // delivered in the same pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find<ToggleSwitch>("scanRecursiveSwitch")->isChecked(); }));
    EXPECT_EQ(find<SettingsSelector>("themeSelector")->shownValue(), "Dark");
    EXPECT_EQ(find<SettingsSelector>("activityRetentionSelector")->shownValue(), "90 days");
    EXPECT_EQ(find<QPlainTextEdit>("customPatternsEdit")->toPlainText(), "*/build/*");
    EXPECT_FALSE(find<QCheckBox>("ignoreToggle_gamingCaches")->isChecked());
    // With one ignore rule now off, "select all" has something to do and becomes enabled.
    EXPECT_TRUE(find<QAbstractButton>("selectAllIgnoreRules")->isEnabled());

    // Typing in the patterns editor writes every edit and keeps the cursor
    // where the user types, also after the store's echo.
    find<QAbstractButton>("advancedPatternsDisclosure")->click();
    auto* editor = find<QPlainTextEdit>("customPatternsEdit");
    editor->setFocus();
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, QStringLiteral("x"));
    // Lets the store's change come back to the editor before the cursor is checked.
    QTest::qWait(20);
    EXPECT_EQ(store->stringValue(QLatin1String(SettingsKey::customIgnorePatterns)), "x*/build/*");
    // Position 1 sits just after the typed "x". If the echo reset the text, the cursor would jump.
    EXPECT_EQ(editor->textCursor().position(), 1);
}

// Disclosure state, typed text and open popovers belong to one window and must not survive a
// reopen. The learned-scans count is read only when the window is built.
TEST_F(Test, ReopeningStartsViewStateOverAndCountsAgain) {
    open();
    find<QAbstractButton>("advancedPatternsDisclosure")->click();
    EXPECT_TRUE(find<QWidget>("advancedPatternsEditor")->isVisible());
    find<QLineEdit>("extensionField")->setText(QStringLiteral("psd"));
    auto* info = find<InfoButton>("tieBreakersInfo");
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_TRUE(info->popover()->isVisible());
    info->popover()->close();

    // Two samples are written while the window is open, yet the label keeps showing 0 until the
    // window is reopened.
    seedSamples(*store, 2);  // a scan finished meanwhile: not counted while open
    EXPECT_EQ(find<QLabel>("learnedScansCount")->text(), "0");

    view->close();  // deletes itself
    // The QPointer turns null once the closed view is deleted, which shows that deletion happened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }));
    open();
    // The new window counts both samples, and with a nonzero count the reset button becomes
    // enabled.
    EXPECT_EQ(find<QLabel>("learnedScansCount")->text(), "2");
    EXPECT_TRUE(find<QAbstractButton>("resetEtaButton")->isEnabled());
    EXPECT_FALSE(find<QWidget>("advancedPatternsEditor")->isVisible());
    EXPECT_TRUE(find<QLineEdit>("extensionField")->text().isEmpty());
    EXPECT_FALSE(find<InfoButton>("tieBreakersInfo")->popover()->isVisible());
}

// Each case stores a value that names no option, for example "Dark" where the raw value is "dark",
// or 45 days where no such choice exists. The selector must show its fallback without touching the
// store, then write the raw value of the picked row.
TEST_F(Test, SelectorsShowFallbacksAndWriteThePick) {
    struct Case {
        const char* selector;
        const char* key;
        QVariant mismatch;  // stored value that names no choice
        const char* fallback;
        int pickIndex;
        QVariant written;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"themeSelector", SettingsKey::appearanceMode, QStringLiteral("Dark"), "System", 2, QStringLiteral("dark"), "Dark"},
        {"accentSelector", SettingsKey::accentColor, QStringLiteral("teal"), "Default", 6, QStringLiteral("green"), "Green"},
        {"wakeSelector", SettingsKey::defaultWakeBehavior, QStringLiteral("auto"), "Prompt", 1,
         QStringLiteral("autoResume"), "Auto-resume"},
        {"cloudFilesSelector", SettingsKey::defaultCloudFilesHandling, QStringLiteral("Skip"), "Ask when needed", 2,
         QStringLiteral("autoDownload"), "Auto-download and continue"},
        {"keepRuleSelector", SettingsKey::defaultKeepRule, QStringLiteral("biggest"), "Keep newest modified", 4,
         QStringLiteral("preferOutsideDownloads"), "Prefer outside Downloads"},
        {"activityRetentionSelector", SettingsKey::activityLogRetentionDays, qint64{45}, "Forever", 1, qint64{30},
         "30 days"},
        {"diagnosticRetentionSelector", SettingsKey::diagnosticLogRetentionDays, qint64{45}, "30 days", 0, qint64{7},
         "7 days"},
    };
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.key);
        // String cases are written with setString and numeric ones with setInt, so the stored type
        // matches what the code under test reads.
        if (c.mismatch.typeId() == QMetaType::QString) {
            store->setString(key, c.mismatch.toString());
        } else {
            store->setInt(key, c.mismatch.toLongLong());
        }
    }
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        auto* selector = find<SettingsSelector>(c.selector);
        EXPECT_EQ(selector->shownValue(), c.fallback);
        // Showing a fallback must never rewrite the mismatched value, so opening the window alone
        // changes nothing.
        EXPECT_EQ(store->value(QLatin1String(c.key)), c.mismatch);  // never rewritten by showing it
        // Example: the diagnostic selector shows "30 days" for a stored 45; picking row 0 writes 7
        // and shows "7 days".
        pick(selector, c.pickIndex);
        EXPECT_FALSE(selector->isPresented());
        EXPECT_EQ(store->value(QLatin1String(c.key)), c.written);
        // The shown text is polled because it may follow only after the store's change has been
        // delivered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return selector->shownValue() == QLatin1String(c.shownAfter); }));
    }
    // The accent capsule's dot follows the stored option; every row has its own.
    auto* accent = find<SettingsSelector>("accentSelector");
    // The capsule's dot shows the stored accent, which is green after the pick above.
    EXPECT_EQ(accent->dot()->color(), color(AccentColorOption::green));
    // Eight accent rows. Row 0 is the system accent and row 2 is purple, each with its own dot
    // colour.
    ASSERT_EQ(accent->options().size(), 8);
    EXPECT_EQ(accent->options()[2].dot, color(AccentColorOption::purple));
    EXPECT_EQ(accent->options()[0].dot, color(AccentColorOption::system));

    // A choice that is none of the options tints no row.
    auto* theme = find<SettingsSelector>("themeSelector");
    // An unknown selection must leave every row's background fully transparent, so that no row
    // looks chosen.
    theme->setSelected(QStringLiteral("sepia"));
    for (const AccentAwareSelector::Option& option : theme->options())
        EXPECT_EQ(theme->backgroundColor(option.value).alpha(), 0) << option.text.toStdString();
}

// The stored list keeps the order in which rules were switched on. From
// "newestModified,shortestPath", switching internal on appends it; switching newest off and on
// again moves it to the end, giving "shortestPath,preferInternalVolume,newestModified".
TEST_F(Test, TieBreakerTogglesKeepTheOrderOfSwitchingOn) {
    const QString key = QLatin1String(SettingsKey::defaultTieBreakers);
    store->setString(key, QStringLiteral("newestModified,shortestPath"));
    open();
    auto* shortest = find<QCheckBox>("tieBreaker_shortestPath");
    auto* newest = find<QCheckBox>("tieBreaker_newestModified");
    auto* internal = find<QCheckBox>("tieBreaker_preferInternalVolume");
    EXPECT_FALSE(internal->isChecked());
    clickBox(internal);
    EXPECT_EQ(store->stringValue(key), "newestModified,shortestPath,preferInternalVolume");
    clickBox(newest);
    clickBox(newest);
    EXPECT_EQ(store->stringValue(key), "shortestPath,preferInternalVolume,newestModified");
    for (QCheckBox* box : {shortest, newest, internal}) clickBox(box);
    // With all three off, the key stays stored as an empty string instead of being removed. Since
    // the default is all on (see the empty-store test), removing it would bring every rule back.
    EXPECT_TRUE(store->contains(key));
    EXPECT_EQ(store->stringValue(key), "");
    // The check states follow the store's change, so they are polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shortest->isChecked() && !newest->isChecked() && !internal->isChecked(); }));
}

TEST_F(Test, SnapshotOfEveryCard) {
    store->setString(QLatin1String(SettingsKey::ignoredExtensions), QStringLiteral("tmp,bak,log"));
    store->setString(QLatin1String(SettingsKey::defaultExportDirectoryPath), home.path() + QStringLiteral("/Exports"));
    store->setString(QLatin1String(SettingsKey::accentColor), QStringLiteral("purple"));
    seedSamples(*store, 3);
    // The version is set only around open(), as it is read while the About card is built, and then
    // cleared so other tests do not see it.
    QCoreApplication::setApplicationVersion(QLatin1String(identity::kVersion));  // as the program sets it
    open(QSize(560, 600));
    QCoreApplication::setApplicationVersion(QString());
    find<QAbstractButton>("advancedPatternsDisclosure")->click();  // every part of every card
    // Written after opening, so the patterns reach the editor through the change path, and the
    // wait below confirms they arrived.
    store->setString(QLatin1String(SettingsKey::customIgnorePatterns), QStringLiteral("my-custom-build\n*/build/*"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QAbstractButton>("clearPatternsButton")->isVisible(); }));
    auto* content = find<QWidget>("settingsContent");
    // heightForWidth returns a value at or below zero when the layout does not support it, so the
    // size hint's height is used instead. The snapshot renders the whole content at this height,
    // with nothing cut off.
    const int fullHeight = content->heightForWidth(560) > 0 ? content->heightForWidth(560) : content->sizeHint().height();
    const Snapshot shot = snapshot(view, QStringLiteral("settings"), QSize(560, fullHeight));

    // Layout facts: all eleven cards, in order, one below the other, equally
    // wide, each given at least the height it asks for; nothing scrolls.
    int lastBottom = -1;
    int width = -1;
    for (const char* name : kCards) {
        auto* card = find<GlassCard>(name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(card->isVisible());
        // lastBottom starts at -1, so the first card only needs a y of 0 or more. Each later card
        // must start below the bottom of the one before it.
        EXPECT_GT(card->y(), lastBottom);
        EXPECT_GE(card->height(), card->minimumSizeHint().height());
        // The first card sets the width that every other card must match.
        if (width < 0) width = card->width();
        EXPECT_EQ(card->width(), width);
        lastBottom = card->geometry().bottom();
    }
    // The last card ends inside the content, so no card is clipped.
    EXPECT_LE(lastBottom, content->height());
    // Every label inside its card, every text fully shown.
    for (QLabel* label : content->findChildren<QLabel*>()) {
        // Skipped here: hidden and empty labels, wrapping labels (which may be narrower than their
        // one-line hint), and the export path, which is a middle-elided label that may be narrower
        // than its full text.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || label->objectName() == "exportFolderPath")
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    EXPECT_FALSE(shot.light.isNull());

    // The accent list with its colour dots, in the stored accent as the
    // program's shell applies it to the theme.
    const auto stored = fromRawValue<AccentColorOption>(store->stringValue(QLatin1String(SettingsKey::accentColor)).toStdString());
    ASSERT_TRUE(stored.has_value());
    // The destructor puts back the system accent even when an ASSERT returns early, because the
    // theme is shared by the whole process.
    struct AccentReset {
        ~AccentReset() { theme().setAccent(AccentColorOption::system); }
    } reset;
    theme().setAccent(*stored);
    QApplication::processEvents();  // the palette reaches windows not yet shown through posted events
    auto* accent = find<SettingsSelector>("accentSelector");
    accent->present();
    ASSERT_TRUE(accent->isPresented());
    // The popover uses the stored accent, not the default one.
    EXPECT_EQ(kit::accentColor(accent->popover()), color(AccentColorOption::purple));
    snapshot(accent->popover(), QStringLiteral("settings-accent-list"));
    accent->dismiss();
}

}  // namespace
}  // namespace dorvane::test
