/*
 * Gives each plug-in class a registrar obtained from the registry under that class's name, and
 * lets the class publish itself through it.
 */
#include "generated_plugin_registrant.h"

#include "plugins/device_info_plugin.h"
#include "plugins/file_panels_plugin.h"
#include "plugins/package_info_plugin.h"
#include "plugins/passkeys_plugin.h"
#include "plugins/preferences_plugin.h"
#include "plugins/printing_plugin.h"
#include "plugins/screen_info_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/url_opener_plugin.h"
#include "plugins/window_control_plugin.h"

namespace vellutara::host {

namespace {

// The name is passed beside the type because the language has no portable way to derive it; the
// compiler does not check that the two agree.
template <class Plugin>
void _register(platform::PluginRegistry& registry, const char* pluginName) {
    Plugin::registerWith(registry.registrarFor(QString::fromLatin1(pluginName)));
}

}  // namespace

// Has to finish before control returns to the event loop: AppView has already queued the App's
// entry point, and the App expects its channels to be there.
void registerGeneratedPlugins(platform::PluginRegistry& registry) {
    _register<DeviceInfoPlugin>(registry, "DeviceInfoPlugin");
    _register<FilePanelsPlugin>(registry, "FilePanelsPlugin");
    _register<SecureStoragePlugin>(registry, "SecureStoragePlugin");
    _register<PackageInfoPlugin>(registry, "PackageInfoPlugin");
    _register<PasskeysPlugin>(registry, "PasskeysPlugin");
    _register<PrintingPlugin>(registry, "PrintingPlugin");
    _register<ScreenInfoPlugin>(registry, "ScreenInfoPlugin");
    _register<PreferencesPlugin>(registry, "PreferencesPlugin");
    _register<UrlOpenerPlugin>(registry, "UrlOpenerPlugin");
    _register<WindowControlPlugin>(registry, "WindowControlPlugin");
}

}  // namespace vellutara::host
