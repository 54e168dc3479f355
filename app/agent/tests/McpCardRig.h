#pragma once
// One AI tools card controller over scripted fakes, a temporary settings
// store, a scratch folder and a fixed clock, with helpers to wait until
// everything queued has been applied.
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "McpCardController.h"
#include "McpCardFakes.h"
#include "McpCardWorker.h"
#include "SettingsStore.h"

namespace dorvane::test {

inline QDateTime fixedNow() { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); }

inline McpRuntimeFacts fixedFacts() {
    McpRuntimeFacts facts;
    facts.bundleIdentifier = QStringLiteral("com.example.files");
    facts.version = QStringLiteral("1.2.0");
    facts.buildNumber = QStringLiteral("42");
    facts.channelLabel = QStringLiteral("Direct download");
    facts.pid = 4711;
    facts.homeFolder = QStringLiteral("/home/ann");
    facts.currentFolder = QStringLiteral("/work");
    facts.bundlePath = QStringLiteral("/opt/df/bin");
    facts.executablePath = QStringLiteral("/opt/df/bin/dorvane-files");
    return facts;
}

struct McpCardRig {
    McpCardRig() : store(dir.filePath(QStringLiteral("settings.json"))) {
        tooling.folder = path("mcp");
        controller = std::make_unique<McpCardController>(tooling, codex, worker, store, fixedFacts(), &fixedNow);
    }
    ~McpCardRig() {
        tooling.gate.open();
        codex.gate.open();
        controller.reset();
    }

    std::string path(const std::string& relative) const {
        return QFile::encodeName(dir.path()).toStdString() + "/" + relative;
    }
    // A file with `text` and `mode`, folders made as needed.
    std::string write(const std::string& relative, const std::string& text, mode_t mode = 0644) const {
        const std::string file = path(relative);
        QDir().mkpath(QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))).path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
    McpCardController& card() { return *controller; }
    // Everything queued has been applied.
    [[nodiscard]] bool settle() const {
        return QTest::qWaitFor([this] { return controller->isSettled(); }, 10000);
    }
    // Runs one action and waits for it.
    [[nodiscard]] bool run(void (McpCardController::*action)()) {
        (controller.get()->*action)();
        return settle();
    }

    QTemporaryDir dir;
    SettingsStore store;
    FakeTooling tooling;
    FakeCodex codex;
    McpCardWorker worker;  // after the fakes: stops before they go
    std::unique_ptr<McpCardController> controller;
};

}  // namespace dorvane::test
