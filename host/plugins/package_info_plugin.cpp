/*
 * Answers with texts fixed at build time; the version and build number macros must be string
 * literals for QStringLiteral to take them.
 */
#include "package_info_plugin.h"

namespace vellutara::host {

void PackageInfoPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PackageInfoPlugin>());
}

QString PackageInfoPlugin::appName() const {
    return QStringLiteral("Vellutara");
}

// The same identifier configureApplication sets as the desktop file name.
QString PackageInfoPlugin::packageName() const {
    return QStringLiteral("it.vellutara.desktop");
}

QString PackageInfoPlugin::version() const {
    return QStringLiteral(VELLUTARA_VERSION);
}

QString PackageInfoPlugin::buildNumber() const {
    return QStringLiteral(VELLUTARA_BUILD_NUMBER);
}

}  // namespace vellutara::host
