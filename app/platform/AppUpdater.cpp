/*
 * Implements the updater wrapper together with a framework whose controller does nothing and
 * notices written to standard output. The shared instance reads the feed address and signing key
 * compiled in as macros. When the build leaves them undefined they are empty strings, so
 * configureIfNeeded() reports the missing settings instead of starting a controller.
 */
#include "AppUpdater.h"

#include <QRegularExpression>

#include <cstdio>

#ifndef DORVANE_UPDATE_FEED_URL
#define DORVANE_UPDATE_FEED_URL ""
#endif
#ifndef DORVANE_UPDATE_SIGNING_KEY
#define DORVANE_UPDATE_SIGNING_KEY ""
#endif

namespace dorvane {

namespace {

class NullUpdaterController final : public UpdaterController {
public:
    void checkForUpdates() override {}
};

}  // namespace

std::unique_ptr<UpdaterController> NullUpdateFramework::makeStartedController(const QString&, const QString&) {
    return std::make_unique<NullUpdaterController>();
}

void StandardOutputNotices::notice(const QString& line) {
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

AppUpdater& AppUpdater::shared() {
    static StandardOutputNotices notices;
    // Allocated on the heap and never deleted, so it stays usable during static destruction;
    // notices is a function-local static that it refers to.
    static AppUpdater* const updater =
        new AppUpdater(buildInformation(), std::make_unique<NullUpdateFramework>(), notices);
    return *updater;
}

QVariantHash AppUpdater::buildInformation() {
    return {{feedURLKey, QString::fromUtf8(DORVANE_UPDATE_FEED_URL)},
            {signingKeyKey, QString::fromUtf8(DORVANE_UPDATE_SIGNING_KEY)}};
}

AppUpdater::AppUpdater(QVariantHash information, std::unique_ptr<UpdateFramework> framework, UpdateNotices& notices)
    : information_(std::move(information)), framework_(std::move(framework)), notices_(notices) {}

std::optional<QString> AppUpdater::nonEmptyInfoValue(const char* key) const {
    const QVariant value = information_.value(QString::fromLatin1(key));
    // A value of any other type, such as a number, counts as absent.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    // A build-setting reference that was never expanded: $(NAME), ${NAME}, @NAME@.
    static const QRegularExpression unexpanded(QStringLiteral(R"(\$\(|\$\{|@[A-Za-z_][A-Za-z0-9_]*@)"));
    // For example, "${FEED}" is rejected, while a dollar sign followed by anything other than a
    // parenthesis or brace is kept.
    if (text.contains(unexpanded)) return std::nullopt;
    return text;
}

void AppUpdater::configureIfNeeded() {
    if (didConfigure_) return;
    // The flag is set before the checks, so a later call never retries, even when nothing was
    // started.
    didConfigure_ = true;
    const auto feedURL = nonEmptyInfoValue(feedURLKey);
    const auto signingKey = nonEmptyInfoValue(signingKeyKey);
    if (feedURL && signingKey) {
        updaterController_ = framework_->makeStartedController(*feedURL, *signingKey);
        return;
    }
    if (!didLogMissingConfig_) {
        notices_.notice(QStringLiteral("Automatic updates are disabled until the update feed address and the update "
                                       "signing key are configured in the build configuration."));
        didLogMissingConfig_ = true;
    }
}

void AppUpdater::checkForUpdates() {
    // The settings are checked again on every call instead of relying on whether a controller
    // exists.
    if (nonEmptyInfoValue(feedURLKey) && nonEmptyInfoValue(signingKeyKey)) {
        if (updaterController_) updaterController_->checkForUpdates();
        return;
    }
    notices_.notice(QStringLiteral("A check for updates was requested, but updates are not configured: the update "
                                   "feed address or the update signing key is missing."));
}

}  // namespace dorvane
