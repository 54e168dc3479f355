// The inline preview of the selected file (over a decoder held at a gate per
// file), the access held to the previewed file's source, the preview panel
// and the Space key, on the results view over the real model.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <set>

#include "AppNotifications.h"
#include "DeleteAllGroupDialog.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "InlinePreviewDecoder.h"
#include "PreviewColumn.h"
#include "PreviewImageCache.h"
#include "PreviewPanel.h"
#include "QuickLookController.h"
#include "ResultsViewHarness.h"
#include "SettingsKeys.h"
#include "SpaceKeyFilter.h"
#include "Eventually.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;
using Part = FileRowGeometry::Part;

namespace {

// Answers every thumbnail request with a 200 x 100 image of a colour of
// its own, after the file's gate opens (files not held pass at once).
class GatedDecoder final : public InlinePreviewDecoder {
public:
    // Appends the path and the side under the lock and wakes any waiter before blocking, so the
    // test thread can watch the request arrive while the decode is still held. The wait releases
    // the lock and rechecks only this path, so other files' requests and the readers keep running.
    QImage thumbnail(const FileURL& url, int maxPixelSide) override {
        std::unique_lock lock(mutex_);
        requests_.push_back(url.path());
        sides_.push_back(maxPixelSide);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_.count(url.path()); });
        return imageFor(url.path());
    }
    QImage imagePreview(const FileURL&) override { return {}; }

    // The same path always gives the same image, so a test can tell which file's result reached
    // the view by comparing the shown image with imageFor(path). Masking the hash to its low 24
    // bits keeps it an RGB value.
    static QImage imageFor(const std::string& path) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(static_cast<QRgb>(std::hash<std::string>{}(path) & 0xffffff)));
        return image;
    }
    // A path must be held before its request arrives; a decode that has already passed the wait is
    // not stopped.
    void hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    // notify_all wakes every blocked decode, but each rechecks its own path, so only the released
    // one returns.
    void release(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.erase(path);
        changed_.notify_all();
    }
    // Turns the event loop meanwhile: the request starts from a timer.
    bool waitForRequests(std::size_t count) {
        // Counts every request since the decoder was made, not only new ones, and gives false
        // after ten seconds.
        return QTest::qWaitFor([&] { return requests().size() >= count; }, 10000);
    }
    // Both readers return copies taken under the lock, so the test can read while decode threads
    // append.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<int> sides() const {
        std::lock_guard lock(mutex_);
        return sides_;
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    std::vector<std::string> requests_;
    std::vector<int> sides_;
};

// Null both when the shared controller has made no panel yet and when its panel is hidden, so
// tests treat the two alike.
PreviewPanel* openPanel() {
    PreviewPanel* panel = QuickLookController::shared().panel();
    return panel && panel->isVisible() ? panel : nullptr;
}

// The panel belongs to a shared controller and outlives each test, so it is closed and awaited
// here; otherwise openPanel would find it still open in the next test.
void closePanel() {
    if (PreviewPanel* panel = QuickLookController::shared().panel()) panel->close();
    EXPECT_EVENTUALLY(!openPanel());
}

struct InlinePreview : ::testing::Test {
    // The image cache is shared by every test in the process; clearing it keeps an earlier test's
    // images from letting a selection skip the decode.
    InlinePreview() { PreviewImageCache::shared().clear(); }
    // The view is destroyed first, then the shared panel is closed so the next test starts without
    // one.
    ~InlinePreview() override {
        h.view.reset();
        closePanel();
    }

    ResultsTabView& show() {
        ResultsViewServices services;
        // The gated decoder replaces the program's own, so every decode can be counted and held.
        services.previewDecoder = decoder;
        services.screenPixelRatio = [] { return std::optional<double>(); };  // no screen
        return h.show(ResultsTabView::LayoutMode::embedded, QSize(1240, 1100), std::move(services));
    }
    bool waitForPreview() {
        // The spy exists only from this call, so it counts loads after it; the load starts from a
        // delay timer, so it cannot fire before the spy is made. Gives false after five seconds.
        QSignalSpy loaded(h.view.get(), &ResultsTabView::inlinePreviewLoaded);
        return loaded.wait(5000);
    }
    QImage shown() const { return h.view->inlinePreviewImage(); }

    // Shared with the view through its services, so the test still reads the decoder after the
    // view is gone.
    std::shared_ptr<GatedDecoder> decoder = std::make_shared<GatedDecoder>();
    ResultsViewHarness h;
};

TEST_F(InlinePreview, ThreeSelectionsWithinTheDelayDecodeOnlyTheLast) {
    const auto g = h.group({h.record("A/1.png", 10, h.a), h.record("A/2.png", 10, h.a), h.record("B/3.png", 10, h.b),
                            h.record("C/4.png", 10, h.c)});
    h.publish({g});
    auto& view = show();
    h.select(g);  // selects the first file
    // The three changes run back to back with no turn of the event loop, so all fall within the
    // delay and only the last file reaches the decoder.
    view.setSelectedFileID(g.files[1].id);
    view.setSelectedFileID(g.files[2].id);
    view.setSelectedFileID(g.files[3].id);
    EXPECT_TRUE(view.inlinePreviewIsPlaceholder());  // the type's icon at once
    EXPECT_FALSE(shown().isNull());
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(decoder->requests(), std::vector<std::string>{g.files[3].url.path()});
    EXPECT_EQ(decoder->sides(), std::vector<int>{840});  // 420 points at the ratio 2 without a screen
    EXPECT_FALSE(view.inlinePreviewIsPlaceholder());
    // The 200 x 100 decoded image at ratio 2 shows as 100 x 50 points.
    EXPECT_EQ(shown().devicePixelRatio(), 2.0);
    EXPECT_EQ(shown().deviceIndependentSize(), QSizeF(100, 50));
    EXPECT_EQ(view.previewColumn()->image(), shown());
}

TEST_F(InlinePreview, ACachedPreviewShowsAtOnceUntilAScanStarts) {
    const auto g = h.group({h.record("A/x.jpg", 10, h.a), h.record("B/y.jpg", 10, h.b)});
    h.publish({g});
    auto& view = show();
    h.select(g);
    ASSERT_TRUE(waitForPreview());
    view.setSelectedFileID(g.files[1].id);
    ASSERT_TRUE(waitForPreview());
    ASSERT_EQ(decoder->requests().size(), 2u);

    // Both files were decoded above, so both are cached; going back to the first is served at
    // once, with nothing pending and no fourth request.
    view.setSelectedFileID(g.files[0].id);  // cached: no icon, no request
    EXPECT_FALSE(view.inlinePreviewIsPlaceholder());
    EXPECT_FALSE(view.isInlinePreviewPending());
    EXPECT_EQ(shown(), GatedDecoder::imageFor(g.files[0].url.path()));
    // Twice the delay gives any timer that was started time to fire before the request count is
    // checked.
    QTest::qWait(ResultsTabView::kInlinePreviewDelayMs * 2);
    EXPECT_EQ(decoder->requests().size(), 2u);

    // A scanning state published through the test seam clears the selection, the shown image and
    // the shared cache, so the later selection must decode again; publishing the empty state ends
    // the scan.
    AppViewModelTestSeam::ScanState scanning;
    scanning.isScanning = true;
    AppViewModelTestSeam::publishScanState(h.model(), scanning);
    EXPECT_EQ(view.selectedFileID(), std::nullopt);
    EXPECT_TRUE(shown().isNull());
    EXPECT_EQ(PreviewImageCache::shared().count(), 0);
    AppViewModelTestSeam::publishScanState(h.model(), {});

    view.setSelectedFileID(g.files[0].id);  // the icon first again, then the preview
    EXPECT_TRUE(view.inlinePreviewIsPlaceholder());
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(decoder->requests().size(), 3u);
    EXPECT_EQ(shown(), GatedDecoder::imageFor(g.files[0].url.path()));
}

TEST_F(InlinePreview, LeavingDuringTheDelayLoadsAgainOnReturn) {
    const auto g = h.group({h.record("A/a.png", 10, h.a), h.record("B/b.png", 10, h.b)});
    h.publish({g});
    auto& view = show();
    h.select(g);
    // Hiding within the delay cancels the pending load, so no request is made; showing again
    // starts the load for the file still selected, one request in all.
    view.hide();  // within the delay: cancelled
    EXPECT_FALSE(view.isInlinePreviewPending());
    QTest::qWait(ResultsTabView::kInlinePreviewDelayMs * 2);
    EXPECT_TRUE(decoder->requests().empty());
    view.show();
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(decoder->requests(), std::vector<std::string>{g.files[0].url.path()});
}

TEST_F(InlinePreview, ALateResultForAnEarlierFileIsNeitherShownNorCached) {
    const auto g = h.group({h.record("A/a.png", 10, h.a), h.record("B/b.png", 10, h.b)});
    const std::string a = g.files[0].url.path(), b = g.files[1].url.path();
    // A is held, so its decode stays blocked while B is selected and loads.
    decoder->hold(a);
    h.publish({g});
    auto& view = show();
    h.select(g);
    ASSERT_TRUE(decoder->waitForRequests(1));  // A is being decoded
    view.setSelectedFileID(g.files[1].id);
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(shown(), GatedDecoder::imageFor(b));
    decoder->release(a);
    // Waits until the late result for A has been handled; the view keeps B's image and caches only
    // B.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInlinePreviewPending(); }, 5000));
    EXPECT_EQ(shown(), GatedDecoder::imageFor(b));
    EXPECT_FALSE(PreviewImageCache::shared().contains(a));
    EXPECT_TRUE(PreviewImageCache::shared().contains(b));
}

TEST_F(InlinePreview, AViewDestroyedDuringADecodeGetsNoResult) {
    const auto g = h.group({h.record("A/a.png", 10, h.a), h.record("B/b.png", 10, h.b)});
    const std::string a = g.files[0].url.path();
    decoder->hold(a);
    h.publish({g});
    show();
    h.select(g);
    ASSERT_TRUE(decoder->waitForRequests(1));
    // The view is destroyed while A's decode is blocked. Releasing it, waiting for the global pool
    // and then processing events lets any queued result arrive; the cache must still not hold A.
    h.view.reset();
    decoder->release(a);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(PreviewImageCache::shared().contains(a));
}

TEST_F(InlinePreview, ANameThatIsNotUtf8PreviewsWithTheRealDecoder) {
    // The name holds a byte that is not valid UTF-8 on its own, and is passed to fopen as raw
    // bytes.
    const QByteArray path = QByteArray::fromStdString(h.fx.path("A/caf\xe9.png"));
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    FILE* raw = std::fopen(path.constData(), "wb");  // the name's bytes as they are
    ASSERT_TRUE(raw);
    std::fwrite(png.constData(), 1, static_cast<std::size_t>(png.size()), raw);
    std::fclose(raw);
    auto record = [&](const std::string& p, const ScanSource& s) {
        return test::ModelTestFixture::recordOf(FileURL(p), s.id);
    };
    const auto g = h.group({record(path.toStdString(), h.a), record(h.fx.writeFile("B/other.png", "x").path(), h.b)});
    h.publish({g});
    // No services are given, so the view uses the program's own decoder on the real file.
    auto& view = h.show();  // the program's own decoder
    h.select(g);
    ASSERT_TRUE(waitForPreview());
    EXPECT_FALSE(view.inlinePreviewIsPlaceholder());
    // The 300 x 150 image is below the requested side, so it keeps its size.
    EXPECT_EQ(shown().size(), QSize(300, 150));  // not enlarged
}

// ---- Access and the panel --------------------------------------------------

struct PreviewAccess : InlinePreview {
    ResultsTabView& show() {
        ResultsViewServices services;
        services.previewDecoder = decoder;
        // Logs each begin; a denied source yields no URL, any other yields the root, and the log
        // records the order of begins and ends.
        services.beginAccess = [this](const Uuid& id) -> std::optional<FileURL> {
            log.push_back("begin" + number(id));
            if (denied.count(id)) return std::nullopt;
            return FileURL("/");
        };
        services.endAccess = [this](const Uuid& id) { log.push_back("end" + number(id)); };
        return h.show(ResultsTabView::LayoutMode::embedded, QSize(1240, 1100), std::move(services));
    }
    // Maps the harness's sources a and b to "1" and "2"; any other id, c included, gives "3".
    std::string number(const Uuid& id) const { return id == h.a.id ? "1" : id == h.b.id ? "2" : "3"; }

    std::vector<std::string> log;
    std::set<Uuid> denied;
};

using Log = std::vector<std::string>;

TEST_F(PreviewAccess, FollowsThePreviewedSourceAndQuickLookOpensThePanel) {
    const auto g = h.group({h.record("A/a.txt", 10, h.a), h.record("B/b.txt", 10, h.b)});
    h.publish({g});
    auto& view = show();
    h.select(g);  // A
    view.setSelectedFileID(g.files[1].id);
    view.setSelectedFileID(g.files[0].id);
    // Only one source is held at a time: each change ends the old source's access before beginning
    // the new one's.
    EXPECT_EQ(log, (Log{"begin1", "end1", "begin2", "end2", "begin1"}));
    EXPECT_EQ(view.quickLookAccessSourceID(), h.a.id);
    EXPECT_EQ(QuickLookController::shared().items(), std::vector<FileURL>{g.files[0].url});

    // The row's "Quick Look" on the held source: the panel with that file alone.
    ResultsViewHarness::clickRow(h.files(), 0, Part::quickLook);
    ASSERT_TRUE(QTest::qWaitFor([] { return openPanel() != nullptr; }));
    EXPECT_EQ(openPanel()->items(), std::vector<FileURL>{g.files[0].url});
    // Quick Look on the source already held begins no new access, so the log stays at five
    // entries.
    EXPECT_EQ(log.size(), 5u);

    view.hide();
    // The second hide ends nothing more, so access is ended once.
    view.hide();
    EXPECT_EQ(log, (Log{"begin1", "end1", "begin2", "end2", "begin1", "end1"}));
    EXPECT_EQ(view.quickLookAccessSourceID(), std::nullopt);
}

TEST_F(PreviewAccess, ARefusedAccessLeavesThePanelClosed) {
    const auto g = h.group({h.record("A/a.txt", 10, h.a), h.record("B/b.txt", 10, h.b)});
    // Access to B is refused, so neither the selection nor the panel gets it, and neither begin is
    // followed by an end.
    denied.insert(h.b.id);
    h.publish({g});
    show();
    h.select(g);
    ResultsViewHarness::clickRow(h.files(), 1, Part::quickLook);
    EXPECT_EQ(h.view->selectedFileID(), g.files[1].id);
    EXPECT_EQ(log, (Log{"begin1", "end1", "begin2", "begin2"}));  // the selection's, then the panel's
    // A short wait lets a panel that opened late show before the check.
    QTest::qWait(50);
    EXPECT_EQ(openPanel(), nullptr);
    // The inline preview still ran.
    ASSERT_TRUE(waitForPreview());
    // The decoder still receives B's path after both refusals.
    EXPECT_EQ(decoder->requests().back(), g.files[1].url.path());
}

// ---- The Space key ----------------------------------------------------------

// Each test has a filter of its own, gone with the test: the program's one
// filter (SpaceKeyFilter::install) would stay for the later tests of this
// process and take their Space presses.
struct SpaceKey : InlinePreview {
    // Installed on the application, so it sees key presses sent to every widget in the test.
    SpaceKey() { qApp->installEventFilter(&filter); }
    SpaceKeyFilter filter;
    ResultsTabView& showActive() {
        // Key presses need the window active, so the view is activated and the test waits for it.
        auto& view = show();
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        return view;
    }
    // A pair of files named `name` in sources A and B, shown and selected.
    DuplicateGroup selectPair(const std::string& name, bool active = true) {
        const auto g = h.group({h.record("A/" + name, 10, h.a), h.record("B/" + name, 10, h.b)});
        h.publish({g});
        if (active) showActive();
        else show();
        h.select(g);
        return g;
    }
    // Made with the fixture, so it counts every Quick Look request posted during the test.
    QSignalSpy posted{&AppNotifications::instance(), &AppNotifications::quickLookRequested};
};

TEST_F(SpaceKey, OnTheGroupListItPreviewsTheSelectedFileOnce) {
    const auto g = selectPair("a.txt");
    auto& view = *h.view;
    view.setSelectedFileID(g.files[1].id);
    QListView* list = view.groupColumn()->list();
    list->setFocus();
    EXPECT_EVENTUALLY(list->hasFocus());
    // The selection was moved to the second file first, so the panel must show that file rather
    // than the group's first.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(posted.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return openPanel() != nullptr; }));
    EXPECT_EQ(openPanel()->items(), std::vector<FileURL>{g.files[1].url});
}

TEST_F(SpaceKey, TheSearchFieldTypesIt) {
    selectPair("a b.txt");
    auto& view = *h.view;
    view.toggleSearch();
    QLineEdit* field = view.groupColumn()->searchField();
    EXPECT_EVENTUALLY(field->hasFocus());
    // The space inside the typed text stays in the field: no request is posted and no panel opens.
    QTest::keyClicks(field, QStringLiteral("a b"));
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    EXPECT_EQ(posted.count(), 0);
    EXPECT_EQ(openPanel(), nullptr);
}

TEST_F(SpaceKey, TheDeleteAllTickBoxTogglesAndNothingOpens) {
    h.fx.settings.setBool(SettingsKey::allowDeleteAllCopiesInGroup, true);
    selectPair("a.txt");
    auto& view = *h.view;
    QAction* deleteAll = view.filesColumn()->actionsMenu()->findChild<QAction*>(QStringLiteral("deleteAllAction"));
    ASSERT_NE(deleteAll, nullptr);
    deleteAll->trigger();
    DeleteAllGroupDialog* dialog = view.deleteAllDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QCheckBox* tick = dialog->confirmCheck();
    tick->setFocus();
    EXPECT_EVENTUALLY(tick->hasFocus());
    // Space toggles the focused tick box in the dialog without posting a request.
    QTest::keyClick(tick, Qt::Key_Space);
    EXPECT_TRUE(tick->isChecked());
    EXPECT_EQ(posted.count(), 0);
    EXPECT_EQ(openPanel(), nullptr);
    // Rejected so the dialog does not outlive the test.
    dialog->reject();
}

TEST_F(SpaceKey, ARequestWhileHiddenPreviewsNothing) {
    selectPair("a.txt", false);
    auto& view = *h.view;
    view.hide();
    // Posted directly rather than through a key press; while the view is hidden, no panel opens.
    AppNotifications::instance().postQuickLookRequested();
    QTest::qWait(50);
    EXPECT_EQ(openPanel(), nullptr);
    view.show();
    AppNotifications::instance().postQuickLookRequested();
    ASSERT_TRUE(QTest::qWaitFor([] { return openPanel() != nullptr; }));
}

}  // namespace
