/*
 * Fixes the build's distribution channel at compile time and gives each channel its text for
 * display.
 */
#include "AppBuildFeatures.h"

#ifndef DORVANE_DISTRIBUTION_CHANNEL
#define DORVANE_DISTRIBUTION_CHANNEL "direct"
#endif

namespace dorvane {

namespace {

// An unrecognized macro value gives an empty optional, which the assertion below turns into a
// build error, so distributionChannel() can dereference it without a check.
constexpr auto kChannel = fromRawValue<AppDistributionChannel>(DORVANE_DISTRIBUTION_CHANNEL);
static_assert(kChannel.has_value(), "DORVANE_DISTRIBUTION_CHANNEL must be direct or appStore");

}  // namespace

QString displayName(AppDistributionChannel channel) {
    switch (channel) {
        case AppDistributionChannel::direct: return QStringLiteral("Direct download");
        case AppDistributionChannel::appStore: return QStringLiteral("App Store");
    }
    return {};
}

AppDistributionChannel AppBuildFeatures::distributionChannel() { return *kChannel; }

}  // namespace dorvane
