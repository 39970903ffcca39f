/*
 * Publishes the passkeys channel, whose answer is that none are available.
 */
#include "passkeys_plugin.h"

namespace vellutara::host {

void PasskeysPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PasskeysPlugin>());
}

}  // namespace vellutara::host
