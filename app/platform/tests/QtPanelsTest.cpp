/*
 * Drives the blocking save panel and failure alert from inside their own modal loops: each test
 * first queues its checks with a zero-delay timer, then makes the blocking call, and inspects what
 * the queued code saw once that call returns. The queued code must end the dialog by accepting or
 * rejecting it, or the call never returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "FileDialogSavePanel.h"
#include "MessageBoxAlertPresenter.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// Runs `act` on the modal widget once the event loop of exec() is running.
template <class Widget, class Act>
void whenModal(Act act) {
    // A zero timeout fires only once an event loop runs, which here is the loop started by the
    // modal call. A failed ASSERT_NE returns from this lambda only, not from the test.
    QTimer::singleShot(0, [act] {
        auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
        ASSERT_NE(widget, nullptr);
        act(widget);
    });
}

TEST(FileDialogSavePanel, StartsInTheExportFolderWithTheSuggestedName) {
    ScratchFolder scratch;
    const QString folder = QString::fromStdString(scratch.path());
    FileDialogSavePanel panel;
    QString shownFolder;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->nameFilters(), QStringList({"CSV (*.csv)", "JSON (*.json)"}));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The request holds the suggested name, file types as label and extension pairs, and the start
    // folder. Accepting without typing keeps the suggested name, so the result is the folder plus
    // "/report 1.5.csv", with its space and inner dot kept.
    const auto chosen = panel.run({"report 1.5.csv", {{"CSV", "csv"}, {"JSON", "json"}}, folder});
    EXPECT_EQ(shownFolder, folder);
    EXPECT_EQ(chosen, folder + "/report 1.5.csv");

    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    // Rejecting gives an empty result rather than a path.
    EXPECT_FALSE(panel.run({"x.csv", {{"CSV", "csv"}}, folder}));
}

TEST(MessageBoxAlertPresenter, ShowsTheReason) {
    MessageBoxAlertPresenter alert;
    QString shown;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    // Only the reason is checked: it is the box's main text, while the title is not inspected.
    alert.presentFailure("Export Failed", "The file could not be saved: Disk full");
    EXPECT_EQ(shown, "The file could not be saved: Disk full");
}

}  // namespace
