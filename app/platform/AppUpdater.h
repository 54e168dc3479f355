#pragma once
// The wrapper around the automatic software-update framework. It starts the
// framework once, when the main window is first shown, and passes the "Check
// for Updates…" command on to it. The framework needs an update-feed address
// and an update-signing key from the build configuration; while either is
// missing or unusable, updates stay off and a notice says so.
//
// Main thread only.
#include <QString>
#include <QVariantHash>

#include <memory>
#include <optional>

namespace dorvane {

// The framework's updater controller.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void checkForUpdates() = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // The framework's standard controller with its updater started at once.
    virtual std::unique_ptr<UpdaterController> makeStartedController(const QString& feedURL,
                                                                     const QString& signingKey) = 0;
};

// No update framework ships with this build: its controller does nothing.
class NullUpdateFramework final : public UpdateFramework {
public:
    std::unique_ptr<UpdaterController> makeStartedController(const QString& feedURL,
                                                             const QString& signingKey) override;
};

// Where the wrapper's notices go.
class UpdateNotices {
public:
    virtual ~UpdateNotices() = default;
    virtual void notice(const QString& line) = 0;
};

// One line per notice on standard output.
class StandardOutputNotices final : public UpdateNotices {
public:
    void notice(const QString& line) override;
};

class AppUpdater {
public:
    // Keys of the two build settings in the information dictionary.
    static constexpr const char* feedURLKey = "UpdateFeedURL";
    static constexpr const char* signingKeyKey = "UpdatePublicKey";

    // The one instance: the build's information, the null framework and
    // standard output. Created on first use, never destroyed.
    static AppUpdater& shared();
    // The two values from the build configuration (the CMake cache variables
    // DORVANE_UPDATE_FEED_URL and DORVANE_UPDATE_SIGNING_KEY).
    static QVariantHash buildInformation();

    // `notices` must outlive the updater.
    AppUpdater(QVariantHash information, std::unique_ptr<UpdateFramework> framework, UpdateNotices& notices);
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    // Tried once per updater: starts the framework when both settings are
    // usable, otherwise prints the missing-settings notice (once).
    void configureIfNeeded();
    // Asks the framework to check now; before configureIfNeeded() has started
    // it, does nothing. Without usable settings, prints a notice every time.
    void checkForUpdates();

private:
    // The value trimmed of white space; none when it is absent, not a text,
    // empty, or still holds an unexpanded build-setting reference.
    std::optional<QString> nonEmptyInfoValue(const char* key) const;

    const QVariantHash information_;
    const std::unique_ptr<UpdateFramework> framework_;
    UpdateNotices& notices_;
    std::unique_ptr<UpdaterController> updaterController_;
    bool didConfigure_ = false;
    bool didLogMissingConfig_ = false;
};

}  // namespace dorvane
