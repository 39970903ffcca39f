#include "url_opener_plugin.h"

#include <QDesktopServices>

namespace vellutara::host {

void UrlOpenerPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<UrlOpenerPlugin>());
}

UrlOpenerPlugin::UrlOpenerPlugin(SystemOpener systemOpener)
    : systemOpener_(std::move(systemOpener)) {
    if (!systemOpener_)
        systemOpener_ = &QDesktopServices::openUrl;
}

bool UrlOpenerPlugin::openUrl(const QUrl& url) {
    if (!isAllowed(url))
        return false;
    return systemOpener_(url);
}

bool UrlOpenerPlugin::isAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

}  // namespace vellutara::host
