// The About, changelog and FAQ windows: their fixed tables, items that open
// one at a time, the link of the last FAQ item, the Done and OK buttons and
// the minimum sizes; and the four windows opened through the shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include "AboutView.h"
#include "AccessibilityWalk.h"
#include "AppSettings.h"
#include "AppShell.h"
#include "AppVersion.h"
#include "ChangelogData.h"
#include "ChangelogView.h"
#include "CoverageLogsTabView.h"
#include "DisclosureRowButton.h"
#include "FAQData.h"
#include "FAQView.h"
#include "GlassButton.h"
#include "LogsViewsRegistration.h"
#include "LogsWidgets.h"
#include "ModelTestFixture.h"
#include "RecordingUrlOpener.h"
#include "UiTestSupport.h"
#include "ViewFactories.h"
#include "WindowIds.h"

namespace dorvane {
namespace {

// Visibility is measured against the widget's own top-level window, not the screen, so a closed
// details panel reads as hidden whether or not that window is mapped; a null pointer gives false
// instead of crashing.
bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

TEST(Changelog, TableMatchesTheReleaseNotes) {
    // Expected shape of one changelog item: its release and id, its title and category, how many
    // "what changed" lines it has, whether it has a "where to find it" entry, and how many detail
    // lines it has.
    struct Item {
        const char* release;
        const char* id;
        const char* title;
        ChangelogCategory category;
        int whatChanged;
        bool where;
        int details;
    };
    // Rows follow the order in which the loop below walks the data: the newest release first, then
    // its items in order. Three rows belong to 1.3, two to 1.2 and one to 1.1.
    const Item expected[] = {
        {"1.3", "1.3-responsive-menus", "Improved UI responsiveness during scans", ChangelogCategory::ui, 2, true, 2},
        {"1.3", "1.3-delete-all-group", "Optional delete-all for a duplicate group with safeguards",
         ChangelogCategory::ui, 2, true, 3},
        {"1.3", "1.3-creative-caches", "Expanded app-specific cache exclusions", ChangelogCategory::ui, 3, true, 5},
        {"1.2", "1.2-ignore-rules", "Enhanced ignore rules for developer workflows", ChangelogCategory::developer, 2,
         true, 4},
        {"1.2", "1.2-accent-colors", "Custom accent colors", ChangelogCategory::ui, 2, true, 1},
        {"1.1", "1.1-initial", "Initial release", ChangelogCategory::release, 2, false, 0},
    };
    const auto& releases = changelogReleases();
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0].highlights, (QStringList{"Smoother scanning", "Responsive menus", "Expanded cache exclusions",
                                                   "Advanced delete-all option"}));
    EXPECT_EQ(releases[1].highlights, (QStringList{"Safer scans", "Cleaner results", "Personalized UI"}));
    EXPECT_EQ(releases[2].highlights, (QStringList{"Core scanning", "Review workflow"}));
    // The three date labels, newest release first.
    EXPECT_EQ((QStringList{releases[0].dateLabel, releases[1].dateLabel, releases[2].dateLabel}),
              (QStringList{"Latest", "Previous release", "Initial release"}));
    // The counter runs across all releases, so the flat table is matched position by position; for
    // example, it is 3 when the first 1.2 item is checked, after 1.3's three items.
    std::size_t i = 0;
    for (const auto& release : releases) {
        // A release's id is its version string, such as "1.3".
        EXPECT_EQ(release.id, release.version);
        for (const auto& item : release.items) {
            // The index is checked before the table is read, so an extra item in the data fails
            // here instead of reading past the six rows.
            ASSERT_LT(i, std::size(expected));
            const Item& e = expected[i++];
            // Labels every failure inside this loop with the item's id.
            SCOPED_TRACE(e.id);
            EXPECT_EQ(release.version, e.release);
            EXPECT_EQ(item.id, e.id);
            EXPECT_EQ(item.title, e.title);
            EXPECT_EQ(item.category, e.category);
            EXPECT_EQ(item.whatChanged.size(), e.whatChanged);
            EXPECT_EQ(item.whereToFindIt.has_value(), e.where);
            EXPECT_EQ(item.details.size(), e.details);
            EXPECT_FALSE(item.whyItMatters.isEmpty());
        }
    }
    // Catches data with fewer items than the table, where some expected rows would never be
    // matched.
    EXPECT_EQ(i, std::size(expected));
    // One badge field is checked for each of the three categories.
    EXPECT_EQ(changelogBadge(ChangelogCategory::developer).title, "Developer");
    EXPECT_EQ(changelogBadge(ChangelogCategory::ui).symbolName, "paintpalette");
    EXPECT_EQ(changelogBadge(ChangelogCategory::release).colorName, "green");
}

TEST(Changelog, ItemsOpenOneAtATime) {
    // With false the view builds no Done button, as the next check confirms.
    ChangelogView view(false);
    view.resize(820, 700);
    view.show();
    EXPECT_EQ(view.findChild<GlassButton*>("doneButton"), nullptr);
    // The initial release item has no "where to find it" entry and no details, so neither that
    // section nor its read-details button is built; a null lookup shows they are absent, not
    // merely hidden.
    EXPECT_EQ(view.findChild<QWidget*>("changelogItem-1.1-initial")->findChild<QWidget*>("whereToFindIt"), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("readDetails-1.1-initial"), nullptr);

    // Buttons and panels are looked up by object names made of a prefix and the item id.
    auto* button = view.findChild<DisclosureRowButton*>("readDetails-1.3-delete-all-group");
    auto* details = view.findChild<QWidget*>("details-1.3-delete-all-group");
    EXPECT_EQ(button->shownText(), "Read details");
    EXPECT_EQ(button->chevronSymbol(), "chevron.down");
    // The first click opens the item: the panel shows, and the label and chevron flip.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown(details));
    EXPECT_EQ(button->shownText(), "Hide details");
    EXPECT_EQ(button->chevronSymbol(), "chevron.up");
    // Opening one item leaves the others closed, and only this id is held as expanded.
    EXPECT_FALSE(shown(view.findChild<QWidget*>("details-1.3-responsive-menus")));
    EXPECT_EQ(view.expandedItemIDs(), std::set<QString>{"1.3-delete-all-group"});
    // A second click on the same button closes the item, and a third reopens it, so the toggle
    // works more than once.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(shown(details));
    EXPECT_EQ(button->chevronSymbol(), "chevron.down");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown(details));
    // The minimum size has a floor of 620 by 460, independent of the 820 by 700 set above.
    EXPECT_GE(view.minimumSize().width(), 620);
    EXPECT_GE(view.minimumSize().height(), 460);
}

TEST(FAQ, ListHasTwentyTwoItemsInOrderAndOneLink) {
    // Expected ids in display order; index 21, "similar-photos", is the one item that must carry a
    // link.
    const QStringList ids{"scan-scope",   "duplicate-definition", "one-file-row",  "safe-delete",
                          "scan-controls", "long-scan",           "ui-responsive-during-scan",
                          "logs",          "skip-reasons",        "keep-rules",    "risk-eta",
                          "eta-change",    "treemap",             "find-hotspots", "undo-trash",
                          "ignore-rules",  "accent-colors",       "ignore-depth",  "quick-look",
                          "nas-support",   "network-drop",        "similar-photos"};
    const auto& items = faqItems();
    ASSERT_EQ(items.size(), 22u);
    // The set collapses repeated ids, so its size stays 22 only if every id is distinct.
    std::set<QString> unique;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The expected list is a QStringList indexed by int, hence the cast.
        EXPECT_EQ(items[i].id, ids[static_cast<int>(i)]);
        unique.insert(items[i].id);
        EXPECT_FALSE(items[i].summary.isEmpty());
        EXPECT_FALSE(items[i].details.isEmpty());
        // has_value() must be true at index 21 and false at every other index; the id printed with
        // a failure shows which item broke the rule.
        EXPECT_EQ(items[i].link.has_value(), i == 21) << items[i].id.toStdString();
        // Our Linux wording: no Finder, no Mac.
        EXPECT_FALSE(items[i].details.contains("Finder")) << items[i].id.toStdString();
        EXPECT_FALSE(items[i].details.contains("Mac")) << items[i].id.toStdString();
    }
    EXPECT_EQ(unique.size(), 22u);
    // The titles use typographic quotes and apostrophes, so straight ASCII quotes would not match.
    EXPECT_EQ(items[2].title, QString::fromUtf8("Why do I sometimes see \u201c1 file\u201d in a duplicate row?"));
    EXPECT_EQ(items[4].title, QString::fromUtf8("Can I control what\u2019s included?"));
    EXPECT_EQ(items[9].title, "How does dorvane files decide which copies to keep?");
    // The link shares its host with the app's terms URL and must use https.
    EXPECT_EQ(items[21].link->url.host(), AppSettings::termsURL().host());
    EXPECT_EQ(items[21].link->url.scheme(), "https");
}

TEST(FAQ, LinkShowsOnlyWhileOpenAndOpensThroughTheShell) {
    // Declared first so it is alive for the whole test; it records the URLs handed to it, which
    // lets the click below be checked without launching anything.
    test::RecordingUrlOpener opener;
    FAQView view(false);
    view.resize(680, 600);
    view.show();
    EXPECT_EQ(view.findChild<GlassButton*>("doneButton"), nullptr);
    auto* link = view.findChild<QAbstractButton*>("link-similar-photos");
    ASSERT_NE(link, nullptr);
    // Across all FAQ items, exactly one button has an object name starting with "link-".
    EXPECT_EQ(view.findChildren<QAbstractButton*>(QRegularExpression("^link-")).size(), 1);
    // The link is built from the start but stays hidden until its item opens.
    EXPECT_FALSE(shown(link));
    // toggleItem opens the item the same way a click on its row does.
    view.toggleItem("similar-photos");
    EXPECT_TRUE(shown(link));
    link->click();
    ASSERT_EQ(opener.opened.size(), 1);
    // The recorded URL must be the last FAQ item's link.
    EXPECT_EQ(opener.opened[0], faqItems().back().link->url);
    view.toggleItem("similar-photos");
    EXPECT_FALSE(shown(link));
}

TEST(FAQ, OneItemOpensAloneAndASecondPressClosesIt) {
    FAQView view(false);
    view.resize(680, 600);
    view.show();
    auto* logs = view.findChild<DisclosureRowButton*>("readDetails-logs");
    QTest::mouseClick(logs, Qt::LeftButton);
    EXPECT_TRUE(shown(view.findChild<QWidget*>("details-logs")));
    // Opening "logs" leaves "skip-reasons" closed.
    EXPECT_FALSE(shown(view.findChild<QWidget*>("details-skip-reasons")));
    EXPECT_EQ(logs->shownText(), "Hide details");
    QTest::mouseClick(logs, Qt::LeftButton);
    EXPECT_FALSE(shown(view.findChild<QWidget*>("details-logs")));
    // After the second press closes "logs", no FAQ item is expanded.
    EXPECT_TRUE(view.expandedFAQIDs().empty());
    // Bullet lines and paragraph breaks stay as written.
    EXPECT_TRUE(view.findChild<QLabel*>("details-scan-controls")->text().contains("\n\u2022 Rules"));
}

TEST(FAQ, DoneOnlyWithTheFlagAndItClosesTheDialog) {
    // The dialog hosts a FAQView built with true, which adds the Done button.
    QDialog dialog;
    // This minimum is larger than the view's own; a later check shows the view does not lower it.
    dialog.setMinimumSize(640, 480);
    auto* layout = new QVBoxLayout(&dialog);
    // With zero margins, Done's position inside the view equals its offset in the dialog, which
    // the 12 and 16 checks rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FAQView(true, &dialog));
    dialog.show();
    // Lets the layout run so geometries are final before they are measured.
    QCoreApplication::processEvents();
    auto* done = dialog.findChild<GlassButton*>("doneButton");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(shown(done));
    // Top-trailing: 12 from the top, 16 from the trailing edge.
    EXPECT_EQ(done->geometry().top(), 12);
    // right() is the last pixel column, inclusive, hence the minus 1; for example, a width of 640
    // and a right edge of 623 give a gap of 16.
    EXPECT_EQ(dialog.width() - done->geometry().right() - 1, 16);
    EXPECT_EQ(dialog.minimumSize(), QSize(640, 480));  // a larger minimum stays
    // Nothing lies or scrolls under Done: the cards' scroll area starts below it.
    auto* scroll = dialog.findChild<QWidget*>("faqScrollArea");
    ASSERT_NE(scroll, nullptr);
    // mapTo gives the scroll area's top edge in dialog coordinates, and that edge must lie below
    // Done's bottom edge.
    EXPECT_GT(scroll->mapTo(&dialog, QPoint(0, 0)).y(), done->geometry().bottom());
    // The view paints its own background.
    EXPECT_TRUE(dialog.findChild<FAQView*>()->autoFillBackground());
    // Clicking Done hides the dialog.
    done->click();
    EXPECT_FALSE(dialog.isVisible());
}

// The program's version is the changelog's latest release, and a build
// always carries a build number, so About shows no dash.
TEST(About, VersionIsTheLatestReleaseWithABuildNumber) {
    // The changelog lists its newest release first, so the program's version must equal the first
    // release's version.
    EXPECT_EQ(QLatin1String(identity::kVersion), changelogReleases().front().version);
    EXPECT_NE(QLatin1String(identity::kBuildNumber), QString());
}

TEST(About, MissingValuesShowDashesAndNoCopyrightLine) {
    EXPECT_EQ(aboutVersionLine({}), "Version \u2014 (\u2014)");
    EXPECT_EQ(aboutVersionLine({"1.3", "", ""}), "Version 1.3 (\u2014)");
    AboutView bare(AboutInfo{});
    EXPECT_EQ(bare.findChild<QLabel*>("aboutVersion")->text(), "Version \u2014 (\u2014)");
    EXPECT_EQ(bare.findChild<QLabel*>("aboutCopyright"), nullptr);
    AboutView full(AboutInfo{"1.3", "42", "\u00a9 2026 Quillmoss"});
    EXPECT_EQ(full.findChild<QLabel*>("aboutCopyright")->text(), "\u00a9 2026 Quillmoss");
    // The gap of a missing line is gone too.
    EXPECT_LT(bare.sizeHint().height(), full.sizeHint().height());
    EXPECT_EQ(bare.findChild<QLabel*>("aboutDescription")->text(),
              "A Linux desktop duplicate file cleaner that only flags byte-for-byte identical files and always moves "
              "them to the system Trash.");
    // The About view has a floor of 460 by 320.
    EXPECT_GE(bare.minimumSize().width(), 460);
    EXPECT_GE(bare.minimumSize().height(), 320);
    // Without an application icon the symbol stands in at 64, not 80.
    ASSERT_TRUE(QGuiApplication::windowIcon().isNull());
    // qobject_cast returns null if the icon view is anything other than a SymbolView.
    const auto* symbol = qobject_cast<SymbolView*>(bare.iconView());
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->symbolName(), "doc.on.doc.fill");
    EXPECT_EQ(symbol->size(), QSize(64, 64));
}

TEST(About, ReturnPressesOKAndClosesTheWindow) {
    QMainWindow window;
    window.setCentralWidget(new AboutView(AboutInfo{"1.3", "42", ""}));
    window.show();
    // The test waits for activation so the key event reaches an active window; Return presses OK,
    // which closes the window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
}

// Each window opens with the focus on its first control, names every stop
// of its Tab ring (the scroll area around the cards is none), and closes
// with Escape or Ctrl+W from that control.
TEST(Registration, EachWindowFocusesItsFirstControlNamesEveryStopAndClosesByKey) {
    // registerLogsViews installs the factories the shell uses to build these windows, and
    // resetViewFactories at the end removes them so later tests start without them.
    test::ModelTestFixture fixture;
    registerLogsViews();
    {
        AppShell shell{fixture.model(), fixture.settings, test::theme()};
        // Each window is opened once per key, so Escape and Ctrl+W are both tried on all four
        // windows.
        for (const char* id : {windows::kLogs, windows::kAbout, windows::kChangelog, windows::kFaq}) {
            for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
                SCOPED_TRACE(id);
                // QPointer becomes null if closing deletes the window, and the later wait accepts
                // that as closed, just like hidden.
                QPointer<QMainWindow> window = shell.openWindowInActiveSpace(QLatin1String(id));
                ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                QWidget* first = test::firstTabStop(window);
                ASSERT_NE(first, nullptr);
                // Focus may arrive only after the event loop turns, so the check polls. On
                // failure, the message names the class of whichever widget holds focus, or "none".
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }))
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
                // An empty list means every tab stop has an accessible name.
                EXPECT_EQ(test::unnamedTabStops(window), QStringList());
                QTest::keyClick(first, key.key(), key.keyboardModifiers());
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }));
            }
        }
        // quit runs while the shell is still in scope, before it is destroyed.
        shell.quit();
    }
    resetViewFactories();
}

TEST(Registration, TheShellOpensTheFourWindowsWithOurViews) {
    test::ModelTestFixture fixture;
    registerLogsViews();
    {
        AppShell shell{fixture.model(), fixture.settings, test::theme()};
        QMainWindow* logs = shell.openWindowInActiveSpace(QLatin1String(windows::kLogs));
        // Each window id must yield a window whose central widget is the matching view type.
        EXPECT_NE(qobject_cast<CoverageLogsTabView*>(logs->centralWidget()), nullptr);
        QMainWindow* about = shell.openWindowInActiveSpace(QLatin1String(windows::kAbout));
        EXPECT_NE(qobject_cast<AboutView*>(about->centralWidget()), nullptr);
        QMainWindow* changelog = shell.openWindowInActiveSpace(QLatin1String(windows::kChangelog));
        EXPECT_NE(qobject_cast<ChangelogView*>(changelog->centralWidget()), nullptr);
        // The changelog window opened through the shell has no Done button.
        EXPECT_EQ(changelog->findChild<GlassButton*>("doneButton"), nullptr);
        QMainWindow* faq = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
        EXPECT_NE(qobject_cast<FAQView*>(faq->centralWidget()), nullptr);
        // Lets the FAQ window apply its minimum size before it is measured.
        QCoreApplication::processEvents();
        // The FAQ window cannot be made smaller than 520 × 360, and can grow.
        EXPECT_GE(faq->minimumWidth(), 520);
        EXPECT_GE(faq->minimumHeight(), 360);
        // A resize below the minimum is clamped up to the minimum.
        faq->resize(200, 150);
        EXPECT_GE(faq->width(), 520);
        EXPECT_GE(faq->height(), 360);
        // A larger size is accepted exactly.
        faq->resize(900, 700);
        EXPECT_EQ(faq->size(), QSize(900, 700));
        shell.quit();
    }
    resetViewFactories();
}

}  // namespace
}  // namespace dorvane
