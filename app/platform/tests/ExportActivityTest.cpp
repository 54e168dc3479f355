// Background exports: the panel is asked on the calling thread, the file is
// built and written on a worker from the exporter's own copy, and the end
// (with a failure's alert) comes back to the main thread.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ExportActivity.h"
#include "ExportTestSupport.h"
#include "LogExporter.h"
#include "PlatformTestSupport.h"
#include "ReportExporter.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

class ExportActivityTest : public ::testing::Test {
protected:
    ExportActivityTest() { ExportActivity::instance().setRunsInBackground(true); }
    ~ExportActivityTest() override { ExportActivity::instance().setRunsInBackground(false); }

    ScratchFolder scratch;
    FakeSavePanel panel;
    FakeAlertPresenter alert;
    ScratchSettings settings;
};

TEST_F(ExportActivityTest, WritesOnAWorkerFromItsOwnCopy) {
    ExportActivity& activity = ExportActivity::instance();
    QSignalSpy busy(&activity, &ExportActivity::busyChanged);
    QSignalSpy finished(&activity, &ExportActivity::finished);
    const LogExporter exporter(ExportSaver(panel, alert, settings.store));
    panel.answer = QString::fromStdString(scratch.path("out.csv"));
    {
        std::vector<ScanRunLog> logs(1);
        logs[0].sourceNames = {"Photos"};
        exporter.exportActivityLogs(logs, LogExporter::Format::csv, false, {}, "activity");
        logs.clear();  // the caller's list may change at once
    }
    EXPECT_TRUE(activity.isBusy());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(activity.isBusy());
    ASSERT_EQ(busy.size(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_NE(readText(scratch.path("out.csv")).value_or("").find("\"Photos\""), std::string::npos);
}

TEST_F(ExportActivityTest, FailureIsShownOnTheMainThreadAndCancelStartsNothing) {
    ExportActivity& activity = ExportActivity::instance();
    QSignalSpy finished(&activity, &ExportActivity::finished);
    const ReportExporter exporter(ExportSaver(panel, alert, settings.store));
    exporter.exportReport({}, {});  // cancelled
    EXPECT_FALSE(activity.isBusy());

    writeText(scratch.path("file"), "not a folder");
    panel.answer = QString::fromStdString(scratch.path("file/report.csv"));
    exporter.exportReport({}, {});
    EXPECT_TRUE(alert.messages.empty());  // not before the worker is done
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_EQ(alert.messages.size(), 1u);
    EXPECT_TRUE(alert.messages[0].startsWith("The file could not be saved: "));
}

}  // namespace
