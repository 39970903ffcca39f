#pragma once

// What the machine is, as Qt knows it.

#include "kit/platform_channels.h"

namespace vellutara::host {

class DeviceInfoPlugin final : public platform::DeviceInfo {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    QString computerName() const override;
    QString systemName() const override;
    QString systemVersion() const override;
    QString cpuArchitecture() const override;
};

}  // namespace vellutara::host
