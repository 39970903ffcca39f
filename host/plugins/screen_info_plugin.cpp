/*
 * Takes a fresh snapshot of Qt's screens on each call, copying geometry, usable area and pixel
 * ratio into plain values that hold no pointer to a QScreen.
 */
#include "screen_info_plugin.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellutara::host {

namespace {

platform::ScreenInfo::Display _display(const QScreen& screen) {
    return {screen.geometry(), screen.availableGeometry(), screen.devicePixelRatio()};
}

}  // namespace

void ScreenInfoPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<ScreenInfoPlugin>());
}

ScreenInfoPlugin::Display ScreenInfoPlugin::primaryDisplay() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw platform::PlatformError("Nessuno schermo disponibile");
    return _display(*screen);
}

std::vector<ScreenInfoPlugin::Display> ScreenInfoPlugin::displays() const {
    std::vector<Display> result;
    // With no screens the loop adds nothing and the list is empty, whereas primaryDisplay throws
    // in that case.
    for (const QScreen* screen : QGuiApplication::screens()) result.push_back(_display(*screen));
    return result;
}

}  // namespace vellutara::host
