#pragma once

// The host's native plug-ins, registered in their fixed order.

#include "kit/platform_channels.h"

namespace vellutara::host {

// Registers the ten plug-ins, each under its own class name, with the registry's view.
void registerGeneratedPlugins(platform::PluginRegistry& registry);

}  // namespace vellutara::host
