#pragma once

// The screens Qt knows, in logical pixels.

#include "kit/platform_channels.h"

namespace vellutara::host {

class ScreenInfoPlugin final : public platform::ScreenInfo {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    // Throws PlatformError when there is no screen at all.
    Display primaryDisplay() const override;
    std::vector<Display> displays() const override;
};

}  // namespace vellutara::host
