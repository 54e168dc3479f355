/*
 * Tests AppUpdater against a fake update framework and a fake notice sink. The updater reads a
 * feed URL and a signing key from a build information hash; configureIfNeeded starts the
 * framework's controller once when both are usable texts, and otherwise records one notice that
 * updates are disabled. checkForUpdates forwards to the started controller, is dropped without a
 * word before configuration, and prints a notice on every call while disabled.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "AppBuildFeatures.h"
#include "AppUpdater.h"

using namespace dorvane;

namespace {

// Records each start as "feed | key" and hands out controllers that all bump the framework's own
// checks counter, so checks can be counted after the updater owns the framework.
struct FakeFramework final : UpdateFramework {
    struct Controller final : UpdaterController {
        explicit Controller(int& checks) : checks(checks) {}
        void checkForUpdates() override { ++checks; }
        int& checks;
    };
    std::unique_ptr<UpdaterController> makeStartedController(const QString& feedURL,
                                                             const QString& signingKey) override {
        started << feedURL + " | " + signingKey;
        return std::make_unique<Controller>(checks);
    }
    QStringList started;
    int checks = 0;
};

struct FakeNotices final : UpdateNotices {
    void notice(const QString& line) override { lines << line; }
    QStringList lines;
};

// framework keeps a raw pointer taken before ownership moves into the updater; notices is declared
// first, so it is built before the updater and destroyed after it.
struct Harness {
    explicit Harness(QVariantHash information) {
        auto owned = std::make_unique<FakeFramework>();
        framework = owned.get();
        updater = std::make_unique<AppUpdater>(std::move(information), std::move(owned), notices);
    }
    FakeNotices notices;
    FakeFramework* framework;
    std::unique_ptr<AppUpdater> updater;
};

const QString kFeed = "https://updates.example.com/appcast.xml";
const QString kKey = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";

// An invalid QVariant leaves its key out of the hash, which models a missing setting.
QVariantHash info(QVariant feed, QVariant key) {
    QVariantHash result;
    if (feed.isValid()) result.insert(AppUpdater::feedURLKey, feed);
    if (key.isValid()) result.insert(AppUpdater::signingKeyKey, key);
    return result;
}

// Seven unusable settings: missing, blank, not a string, or still holding an unexpanded
// placeholder in either value. Three configure calls give one notice; two later checks add one
// notice each, three lines in all, and no check reaches the framework.
TEST(AppUpdater, UnusableSettingsLeaveUpdatesOffWithOneNotice) {
    struct Case {
        const char* name;
        QVariantHash information;
    };
    const Case cases[] = {
        {"both missing", {}},
        {"key missing", info(kFeed, {})},
        {"feed blank", info(" \t\n ", kKey)},
        {"feed not a text", info(42, kKey)},
        {"unexpanded $(...)", info("https://x/$(FEED_URL)", kKey)},
        {"unexpanded ${...}", info(kFeed, "${UPDATE_KEY}")},
        {"unconfigured @...@", info("@DORVANE_UPDATE_FEED_URL@", kKey)},
    };
    for (const auto& c : cases) {
        Harness h(c.information);
        h.updater->configureIfNeeded();
        h.updater->configureIfNeeded();
        h.updater->configureIfNeeded();
        EXPECT_TRUE(h.framework->started.isEmpty()) << c.name;
        ASSERT_EQ(h.notices.lines.size(), 1) << c.name;
        EXPECT_TRUE(h.notices.lines[0].contains("disabled")) << c.name;
        h.updater->checkForUpdates();
        h.updater->checkForUpdates();
        EXPECT_EQ(h.notices.lines.size(), 3) << c.name << ": every check prints";
        EXPECT_EQ(h.framework->checks, 0) << c.name;
    }
}

TEST(AppUpdater, UsableSettingsStartTheFrameworkOnce) {
    // White space around the feed is trimmed before the feed reaches the framework.
    Harness h(info("  " + kFeed + "\n", kKey));
    // Before configureIfNeeded a check is dropped: no framework call and no notice.
    h.updater->checkForUpdates();
    EXPECT_EQ(h.framework->checks, 0) << "not started yet";
    EXPECT_TRUE(h.notices.lines.isEmpty());

    h.updater->configureIfNeeded();
    h.updater->configureIfNeeded();
    EXPECT_EQ(h.framework->started, QStringList{kFeed + " | " + kKey}) << "trimmed, created once";
    h.updater->checkForUpdates();
    EXPECT_EQ(h.framework->checks, 1);
    EXPECT_TRUE(h.notices.lines.isEmpty());
}

// The build information carries both update values as strings, whatever they hold.
TEST(AppBuildFeatures, DirectChannelAndTextUpdateSettings) {
    EXPECT_EQ(AppBuildFeatures::distributionChannel(), AppDistributionChannel::direct);
    EXPECT_EQ(displayName(AppDistributionChannel::direct), "Direct download");
    EXPECT_EQ(rawValue(AppDistributionChannel::appStore), "appStore");
    const QVariantHash build = AppUpdater::buildInformation();
    EXPECT_EQ(build.value(AppUpdater::feedURLKey).typeId(), QMetaType::QString);
    EXPECT_EQ(build.value(AppUpdater::signingKeyKey).typeId(), QMetaType::QString);
}

}  // namespace
