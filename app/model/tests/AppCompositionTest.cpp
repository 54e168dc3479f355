#include <gtest/gtest.h>

#include "AppComposition.h"
#include "ModelTestFixture.h"
#include "SettingsKeys.h"

using namespace dorvane;

// The program's composition over the standard settings store, here inside a
// temporary home.
TEST(AppComposition, BuildsTheModelOverTheStandardStore) {
    test::TemporaryHome home;
    // The standard store writes later, on its own thread: its changes go to
    // disk before the home is removed, or they would bring the folder back.
    struct Synced {
        ~Synced() { SettingsStore::standard().sync(); }
    } synced;
    test::FakeFileRevealer revealer;
    SettingsStore::standard().setString(SettingsKey::defaultWakeBehavior, "autoResume");
    AppComposition composition(revealer);
    EXPECT_EQ(&composition.settings(), &SettingsStore::standard());
    EXPECT_EQ(composition.model().scanOptions().wakeResumeBehavior, WakeResumeBehavior::autoResume);
    EXPECT_TRUE(composition.model().sources().empty());
    EXPECT_FALSE(composition.model().lastTrashAction());
    SettingsStore::standard().remove(SettingsKey::defaultWakeBehavior);
}
