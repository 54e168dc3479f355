// The ignore rules and ETA learning cards, driven like a user would.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "SettingsKeys.h"
#include "SettingsLogic.h"
#include "SettingsTestSupport.h"

namespace dorvane::test {
namespace {

using IgnoreRulesCard = SettingsWindowTest;
using EtaLearningCard = SettingsWindowTest;

// Return in the field adds, as "Add" does; each keeps the focus where it
// was, so the next extension is typed or added at once.
TEST_F(IgnoreRulesCard, ReturnInTheFieldOrAddAddsAnExtensionAndKeepsTheFocus) {
    // The key is wrapped once from the const char* constant and reused for every store read in
    // this test.
    const QString key = QLatin1String(SettingsKey::ignoredExtensions);
    open();
    // setFocus makes a widget the focus widget only while its window is active, so the hasFocus
    // checks below depend on this wait.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto* field = find<QLineEdit>("extensionField");
    auto* add = find<QAbstractButton>("addExtensionButton");
    EXPECT_EQ(field->accessibleName(), "Add extension");
    field->setFocus();
    // Typed text is trimmed, loses one leading dot and is lower-cased, so " .JPG " is stored as
    // "jpg" and Add is enabled.
    QTest::keyClicks(field, QStringLiteral(" .JPG "));
    EXPECT_TRUE(add->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store->stringValue(key), "jpg");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    // With the field emptied by the add there is nothing addable, so Add turns disabled again.
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(field, QStringLiteral("png"));
    // The keypad Enter key adds just as Return does; entries are joined with a bare comma, giving
    // "jpg,png".
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(store->stringValue(key), "jpg,png");

    // setText fills the field without typing, then Return on the focused Add button presses it.
    field->setText(QStringLiteral("psd"));
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Return);
    EXPECT_EQ(store->stringValue(key), "jpg,png,psd");
    EXPECT_TRUE(field->text().isEmpty());
    // The focus stays on Add after its press; it does not move back to the field.
    EXPECT_TRUE(add->hasFocus());
    // The field is empty after the last add, so this click finds nothing to add and the stored
    // list keeps its three entries.
    QTest::mouseClick(add, Qt::LeftButton);  // nothing to add: nothing changes
    EXPECT_EQ(store->stringValue(key), "jpg,png,psd");
    // The label joins the entries with ", " and is waited for because it may update after the
    // store changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("ignoredExtensionsText")->text() == "jpg, png, psd"; }));
    EXPECT_TRUE(find<QAbstractButton>("clearExtensionsButton")->isVisible());
    EXPECT_FALSE(find<QLabel>("noExtensionsText")->isVisible());

    // Already listed, in any case or with a dot: not addable once the focus
    // has left "Add".
    field->setFocus();
    // With the field focused and still empty, Add stays disabled.
    EXPECT_FALSE(add->isEnabled());
    // "JPG" and ".jpg" normalise to the listed "jpg", while "." and blanks normalise to nothing,
    // so none of these is addable.
    for (const char* text : {"JPG", ".jpg", ".", "   "}) {
        field->setText(QLatin1String(text));
        EXPECT_FALSE(add->isEnabled()) << text;
        // Return with nothing addable must leave the stored list untouched.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(store->stringValue(key), "jpg,png,psd") << text;
    }
    // Clear empties the list and keeps the key.
    QTest::mouseClick(find<QAbstractButton>("clearExtensionsButton"), Qt::LeftButton);
    // Clear writes the empty string instead of removing the key, unlike the ETA reset below.
    EXPECT_TRUE(store->contains(key));
    EXPECT_EQ(store->stringValue(key), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("noExtensionsText")->isVisible(); }));
}

// The window closes while "Add" holds the focus: the focus leaving "Add" as
// the window is torn down, and every focus change after, reaches nothing of
// the destroyed window (a sanitizer build halts on any such access).
TEST_F(IgnoreRulesCard, DestroyingTheWindowWhileAddHasTheFocusTouchesNothingOfIt) {
    // The window is opened and activated so that Add can really hold the focus when the window is
    // deleted.
    open();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    find<QLineEdit>("extensionField")->setText(QStringLiteral("psd"));
    auto* add = find<QAbstractButton>("addExtensionButton");
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(add->hasFocus());

    // Deleting the window outright, not closing it, makes Add lose the focus during destruction;
    // view is a guarded pointer, so it reads null afterwards.
    delete view.data();
    EXPECT_TRUE(view.isNull());
    // A second window takes activation and then the focus, so further focus changes happen after
    // the settings window is gone.
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Queued events are flushed so any late delivery that could still reach the deleted window
    // runs inside the test.
    QCoreApplication::processEvents();
}

TEST_F(IgnoreRulesCard, AStoredListOfSeparatorsShowsNoneAndStaysAsItIs) {
    const QString key = QLatin1String(SettingsKey::ignoredExtensions);
    // ", ;" holds separators only, so it reads as an empty extension list.
    store->setString(key, QStringLiteral(", ;"));
    open();
    EXPECT_TRUE(find<QLabel>("noExtensionsText")->isVisible());
    EXPECT_EQ(find<QLabel>("noExtensionsText")->text(), "No custom extensions. Examples: tmp, bak, log");
    EXPECT_FALSE(find<QAbstractButton>("clearExtensionsButton")->isVisible());
    EXPECT_FALSE(find<QLabel>("ignoredExtensionsText")->isVisible());
    // A short wait gives any deferred write a chance to run; opening the window must not rewrite
    // the stored text.
    QTest::qWait(20);
    EXPECT_EQ(store->stringValue(key), ", ;");

    // Any stored form is rewritten in the card's form by the next add.
    store->setString(key, QStringLiteral("TMP; bak\nlog"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("ignoredExtensionsText")->text() == "tmp, bak, log"; }));
    find<QLineEdit>("extensionField")->setText(QStringLiteral("psd"));
    QTest::mouseClick(find<QAbstractButton>("addExtensionButton"), Qt::LeftButton);
    // Adding rewrites the whole list lower-cased and comma-joined, dropping the old separators.
    EXPECT_EQ(store->stringValue(key), "tmp,bak,log,psd");
}

TEST_F(IgnoreRulesCard, SelectAndDeselectAll) {
    struct Case {
        const char* name;
        // One stored flag per key of ignoreToggleKeys(), in the same order.
        std::array<bool, 8> stored;
        bool selectEnabled;
        bool deselectEnabled;
    };
    const Case cases[] = {
        {"all on", {true, true, true, true, true, true, true, true}, false, true},
        {"all off", {false, false, false, false, false, false, false, false}, true, false},
        {"mixed", {true, false, true, true, true, true, true, true}, true, true},
    };
    const auto& keys = SettingsLogic::ignoreToggleKeys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags are written before open() so the window reads them when it is built.
        for (std::size_t i = 0; i < keys.size(); ++i) store->setBool(QLatin1String(keys[i]), c.stored[i]);
        open();
        auto* select = find<QAbstractButton>("selectAllIgnoreRules");
        auto* deselect = find<QAbstractButton>("deselectAllIgnoreRules");
        EXPECT_EQ(select->isEnabled(), c.selectEnabled);
        EXPECT_EQ(deselect->isEnabled(), c.deselectEnabled);
        // Whichever button is enabled is pressed; in "mixed" both are enabled and Select all is
        // chosen.
        QAbstractButton* press = c.selectEnabled ? select : deselect;
        QTest::mouseClick(press, Qt::LeftButton);
        for (const char* key : keys) EXPECT_EQ(store->boolValue(QLatin1String(key)), press == select) << key;
        // After Select all every flag is on, so Select all turns disabled; after Deselect all it
        // turns enabled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return select->isEnabled() != (press == select); }));
        for (QCheckBox* toggle : find<QWidget>("ignoreRulesCard")->findChildren<QCheckBox*>())
            EXPECT_EQ(toggle->isChecked(), press == select) << toggle->objectName().toStdString();
    }
}

TEST_F(IgnoreRulesCard, CachePresetsOffHideThePatternsAndKeepThem) {
    const QString patterns = QLatin1String(SettingsKey::customIgnorePatterns);
    // Three spaces are stored as the custom patterns.
    store->setString(patterns, QStringLiteral("   "));
    store->setBool(QLatin1String(SettingsKey::ignoreSystemLibraries), true);
    open();
    find<QAbstractButton>("advancedPatternsDisclosure")->click();
    EXPECT_TRUE(find<QWidget>("advancedPatternsEditor")->isVisible());
    // White space counts as patterns: the clear button shows.
    EXPECT_TRUE(find<QAbstractButton>("clearPatternsButton")->isVisible());

    // Clicking these six cache presets leaves no cache preset on, which hides the whole advanced
    // patterns section.
    for (const char* name : {"commonCaches", "creativeCaches", "gamingCaches", "vfxCaches", "dataMlCaches",
                             "engineeringCaches"})
        clickBox(find<QCheckBox>((QStringLiteral("ignoreToggle_") + QLatin1String(name)).toLatin1().constData()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find<QWidget>("advancedPatterns")->isVisible(); }));
    // Hiding the section keeps the stored patterns; the three spaces are still there.
    EXPECT_EQ(store->stringValue(patterns), "   ");

    // One preset on again: the disclosure comes back as it was left.
    clickBox(find<QCheckBox>("ignoreToggle_gamingCaches"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("advancedPatterns")->isVisible(); }));
    EXPECT_TRUE(find<QWidget>("advancedPatternsEditor")->isVisible());

    // Clearing writes the empty string, keeps the key, hides the clear button and empties the
    // editor.
    QTest::mouseClick(find<QAbstractButton>("clearPatternsButton"), Qt::LeftButton);
    EXPECT_TRUE(store->contains(patterns));
    EXPECT_EQ(store->stringValue(patterns), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find<QAbstractButton>("clearPatternsButton")->isVisible(); }));
    EXPECT_EQ(find<QPlainTextEdit>("customPatternsEdit")->toPlainText(), "");
}

TEST_F(EtaLearningCard, ResetRemovesOnlyTheSamples) {
    // Three samples are seeded, so the learned count reads "3".
    seedSamples(*store, 3);
    // An unrelated setting is stored to show that the reset leaves it alone.
    store->setString(QLatin1String(SettingsKey::ignoredExtensions), QStringLiteral("tmp"));
    open();
    auto* count = find<QLabel>("learnedScansCount");
    auto* reset = find<QAbstractButton>("resetEtaButton");
    EXPECT_EQ(count->text(), "3");

    // Cancel changes nothing.
    QTest::mouseClick(reset, Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("resetEtaAlert")), "cancelButton");
    EXPECT_EQ(count->text(), "3");
    EXPECT_TRUE(store->contains(QLatin1String(SettingsKey::etaCalibrationSamples)));

    QTest::mouseClick(reset, Qt::LeftButton);
    QMessageBox* alert = openAlert(view, QStringLiteral("resetEtaAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Reset ETA learning?");
    EXPECT_EQ(alert->informativeText(), "This removes learned ETA history from previous scans. New estimates will use "
                                        "heuristics until more scans complete.");
    // The alert is window-modal, so it blocks only the settings window.
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    answer(alert, "confirmButton");
    EXPECT_EQ(count->text(), "0");
    EXPECT_FALSE(reset->isEnabled());
    // Confirming removes the samples key itself, then shows a count of zero and disables Reset.
    EXPECT_FALSE(store->contains(QLatin1String(SettingsKey::etaCalibrationSamples)));
    EXPECT_EQ(store->stringValue(QLatin1String(SettingsKey::ignoredExtensions)), "tmp");
}

}  // namespace
}  // namespace dorvane::test
