#pragma once
// Constants fixed when the application is built.
#include <QString>

#include "EnumText.h"

namespace dorvane {

enum class AppDistributionChannel { direct, appStore };
template <>
struct EnumText<AppDistributionChannel> {
    static constexpr std::array<std::string_view, 2> names{"direct", "appStore"};
};
// "Direct download" or "App Store".
QString displayName(AppDistributionChannel channel);

class AppBuildFeatures {
public:
    AppBuildFeatures() = delete;
    // The channel this build is distributed through (the CMake cache variable
    // DORVANE_DISTRIBUTION_CHANNEL, `direct` unless set otherwise). The agent
    // integration is offered in the `direct` channel only.
    static AppDistributionChannel distributionChannel();
};

}  // namespace dorvane
