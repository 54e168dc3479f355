/*
 * Drives the presenter that owns the window-modal message boxes for the wake-resume prompt, the
 * cloud-files prompt and the path alert. Each test records which of the five callbacks fired and
 * asserts on that record. The model drives each prompt through a shown flag. Raising the flag
 * again reuses the open box. A user's answer calls exactly one callback and drops the box at once.
 * Clearing the flag afterwards, or before any answer, closes the box without calling anything.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "PromptPresenter.h"

using namespace dorvane;

namespace {

class PromptPresenterTest : public ::testing::Test {
protected:
    // The window is shown before the presenter exists so the boxes have a visible parent to be
    // modal to. The five lambdas, in order, are resume, dismiss, download, skip and cancel; each
    // appends its name to calls.
    void SetUp() override {
        window.resize(600, 400);
        window.show();
        presenter = new PromptPresenter(&window, {[this] { calls << "resume"; }, [this] { calls << "dismiss"; },
                                                  [this] { calls << "download"; }, [this] { calls << "skip"; },
                                                  [this] { calls << "cancel"; }});
    }

    static QString informative(QMessageBox* box) { return box->informativeText(); }

    QWidget window;
    PromptPresenter* presenter = nullptr;
    QStringList calls;
};

TEST_F(PromptPresenterTest, WakePromptAnswersOnceAndEscapeDismisses) {
    presenter->setWakeResumePromptShown(true);
    QPointer<QMessageBox> box = presenter->wakeResumePrompt();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Resume scan after wake?");
    EXPECT_EQ(box->informativeText(), "The previous scan was interrupted because your computer went to sleep.");
    ASSERT_TRUE(box->findChild<QPushButton*>("wakeResumePrompt.resume"));
    EXPECT_EQ(box->findChild<QPushButton*>("wakeResumePrompt.resume")->text(), "Resume Scan");
    EXPECT_EQ(box->findChild<QPushButton*>("wakeResumePrompt.stayPaused")->text(), "Stay Paused");

    // A second rise while open opens nothing more.
    presenter->setWakeResumePromptShown(true);
    // The same pointer comes back, so no second box was created.
    EXPECT_EQ(presenter->wakeResumePrompt(), box.data());

    // Escape counts as "Stay Paused" and calls dismiss. The presenter forgets the box at once,
    // even though the box object is destroyed later.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(calls, QStringList{"dismiss"});
    EXPECT_EQ(presenter->wakeResumePrompt(), nullptr);
    // The model clears its flag afterwards: nothing more is called.
    presenter->setWakeResumePromptShown(false);
    // Destruction is deferred, so the event loop is spun until the QPointer goes null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
    EXPECT_EQ(calls, QStringList{"dismiss"});
}

// Both prompts are open together. Clearing their flags is the model's own doing, not an answer, so
// no callback may run.
TEST_F(PromptPresenterTest, ModelClearingTheFlagClosesTheBoxSilently) {
    presenter->setWakeResumePromptShown(true);
    QPointer<QMessageBox> wake = presenter->wakeResumePrompt();
    presenter->setCloudFilesPromptShown(true, 2, {});
    QPointer<QMessageBox> cloud = presenter->cloudFilesPrompt();
    ASSERT_TRUE(wake && cloud);

    presenter->setWakeResumePromptShown(false);
    presenter->setCloudFilesPromptShown(false, 0, {});
    // The wake box has either been destroyed already or is at least hidden by now.
    EXPECT_FALSE(wake && wake->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wake.isNull() && cloud.isNull(); }));
    EXPECT_TRUE(calls.isEmpty());
}

// Each answer maps to one callback. Closing the window without pressing a button counts as cancel.
TEST_F(PromptPresenterTest, CloudPromptButtonsAndCloseButton) {
    struct Case {
        const char* button;  // empty: closed by the window's close button
        const char* expected;
    };
    const Case cases[] = {{"cloudFilesPrompt.download", "download"},
                          {"cloudFilesPrompt.skip", "skip"},
                          {"cloudFilesPrompt.cancel", "cancel"},
                          {"", "cancel"}};
    for (const auto& c : cases) {
        calls.clear();
        // The example path carries markup to prove the informative label renders it literally.
        presenter->setCloudFilesPromptShown(true, 3, {"/home/me/<b>x</b>.txt"});
        QMessageBox* box = presenter->cloudFilesPrompt();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "iCloud files not downloaded");
        auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains("/home/me/<b>x</b>.txt"));
        // An empty button name selects the close-button row.
        if (*c.button) {
            box->findChild<QPushButton*>(c.button)->click();
        } else {
            box->close();
        }
        EXPECT_EQ(calls, QStringList{c.expected}) << c.button;
        // Clearing the flag after an answer must not add a second call.
        presenter->setCloudFilesPromptShown(false, 0, {});
        EXPECT_EQ(calls, QStringList{c.expected}) << c.button;
    }
}

// A new count while the prompt is open rewrites the same box's text instead of opening another.
TEST_F(PromptPresenterTest, CloudPromptUpdatesItsMessageWhileOpen) {
    presenter->setCloudFilesPromptShown(true, 3, {});
    QMessageBox* box = presenter->cloudFilesPrompt();
    presenter->setCloudFilesPromptShown(true, 4, {"/a"});
    EXPECT_EQ(presenter->cloudFilesPrompt(), box);
    EXPECT_TRUE(box->informativeText().startsWith("Found 4 iCloud files"));
}

// Both the title and the path contain markup. Both labels must be plain text, and OK must call
// none of the callbacks.
TEST_F(PromptPresenterTest, PathAlertShowsPlainText) {
    presenter->showPathAlert("<i>Photos</i>", "/home/me/<b>Photos</b>");
    QPointer<QMessageBox> box = presenter->pathAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<i>Photos</i>");
    EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat(), Qt::PlainText);
    box->findChild<QPushButton*>("pathAlert.ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
