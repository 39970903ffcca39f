#pragma once

// What this build is: name, package, the project's version and build number.

#include "kit/platform_channels.h"

namespace vellutara::host {

class PackageInfoPlugin final : public platform::PackageInfo {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    QString appName() const override;
    QString packageName() const override;
    QString version() const override;
    QString buildNumber() const override;
};

}  // namespace vellutara::host
