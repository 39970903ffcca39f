/*
 * Answers by asking QSysInfo at the time of each call; the plug-in keeps no state of its own.
 */
#include "device_info_plugin.h"

#include <QSysInfo>

namespace vellutara::host {

void DeviceInfoPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<DeviceInfoPlugin>());
}

QString DeviceInfoPlugin::computerName() const {
    return QSysInfo::machineHostName();
}

QString DeviceInfoPlugin::systemName() const {
    return QSysInfo::productType();
}

QString DeviceInfoPlugin::systemVersion() const {
    return QSysInfo::productVersion();
}

// The architecture of the running CPU, which may differ from the one the program was built for.
QString DeviceInfoPlugin::cpuArchitecture() const {
    return QSysInfo::currentCpuArchitecture();
}

}  // namespace vellutara::host
