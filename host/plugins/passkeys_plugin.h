#pragma once

// Passkeys, which this platform does not offer.

#include "kit/platform_channels.h"

namespace vellutara::host {

class PasskeysPlugin final : public platform::Passkeys {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    bool isAvailable() const override { return false; }
};

}  // namespace vellutara::host
