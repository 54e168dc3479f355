#pragma once
// What the settings window's tests share: a fresh HOME and settings store per
// test, a recording URL opener, the fake folder picker, a scripted companion,
// and helpers that find controls by object name and drive selectors and
// alerts the way a user does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

#include "AgentToolsCard.h"
#include "FakePanels.h"
#include "LogRecords.h"
#include "RecordingUrlOpener.h"
#include "SettingsStore.h"
#include "SettingsView.h"
#include "SettingsWidgets.h"
#include "SourceBookmarkStore.h"
#include "UiTestSupport.h"

namespace dorvane::test {

// A companion whose uninstall answers as scripted and counts its calls.
class FakeCompanionFiles final : public CompanionFiles {
public:
    UninstallOutcome uninstallLauncher() override {
        ++uninstallCalls;
        return outcome;
    }
    std::optional<std::string> launcherFolder() override { return folder; }

    UninstallOutcome outcome;
    std::optional<std::string> folder;
    std::atomic<int> uninstallCalls{0};
};

template <class W>
W* child(const QObject* root, const QString& name) {
    W* found = root->findChild<W*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// Adds `count` estimate samples captured now.
inline void seedSamples(SettingsStore& store, int count) {
    SourceBookmarkStore records(store);
    for (int i = 0; i < count; ++i) {
        ETACalibrationSample sample;
        sample.capturedAt = Date::now();
        sample.fileCount = 100 + i;
        sample.durationSeconds = 2;
        records.appendETACalibrationSample(sample);
    }
}

// Clicks a check box on its box (a full-width check box does not answer a
// click on the empty space right of its text).
inline void clickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Opens the selector's list and clicks the row at `index`.
inline void pick(AccentAwareSelector* selector, int index) {
    QTest::mouseClick(selector->button(), Qt::LeftButton);
    ASSERT_TRUE(selector->isPresented());
    const QList<QAbstractButton*> rows = selector->rowButtons();
    ASSERT_LT(index, rows.size());
    QTest::mouseClick(rows[index], Qt::LeftButton);
}

// The window-modal alert of that name, once it is open.
inline QMessageBox* openAlert(QWidget* view, const QString& name) {
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (box = view->window()->findChild<QMessageBox*>(name)) && box->isVisible(); }))
        << "no alert " << name.toStdString();
    return box;
}

// Presses one of the alert's buttons ("confirmButton" or "cancelButton").
inline void answer(QMessageBox* box, const char* button) {
    ASSERT_NE(box, nullptr);
    QPointer<QMessageBox> guard(box);
    child<QPushButton>(box, QLatin1String(button))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
}

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest()
        : store(std::make_unique<SettingsStore>(home.configHome() + QStringLiteral("/dorvane-files/settings.json"))) {}
    ~SettingsWindowTest() override {
        delete view.data();
        QCoreApplication::processEvents();
    }

    SettingsView* open(QSize size = {560, 720}) {
        delete view.data();
        view = new SettingsView({*store, picker, *companionFiles, cardFactory});
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        return view;
    }
    template <class W>
    W* find(const char* name) const {
        return child<W>(view.data(), QLatin1String(name));
    }

    TemporaryUiHome home;
    std::unique_ptr<SettingsStore> store;
    FakeFolderPicker picker;
    FakeCompanionFiles companion;
    // What open() builds the window with: the scripted companion and the
    // stand-in card unless a test puts others in place.
    CompanionFiles* companionFiles = &companion;
    AgentToolsCardFactory cardFactory;
    RecordingUrlOpener opener;
    QPointer<SettingsView> view;
};

}  // namespace dorvane::test
