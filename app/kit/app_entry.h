#pragma once

// The one call between the host program and the App library. The host loads the library at
// run time, looks up kVellutaraAppEntry and calls it once, after every plug-in has registered.

class QWidget;

namespace vellutara::platform {
class PluginRegistry;
}

struct VellutaraHostContext {
    int abiVersion;                                 // kVellutaraHostAbi of the host
    QWidget* view;                                  // the App builds its whole UI inside it
    vellutara::platform::PluginRegistry* plugins;   // the host's channels, already registered
};

inline constexpr int kVellutaraHostAbi = 1;
inline constexpr char kVellutaraAppEntry[] = "vellutara_app_main";

// Returns 0 when the App has started.
using VellutaraAppMain = int (*)(VellutaraHostContext* context);
