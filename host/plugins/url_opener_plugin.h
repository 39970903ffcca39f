#pragma once

// Opens web pages, mail addresses and local files with the system's default application.
// Any other scheme (a handler named in service data, say) is refused.

#include "kit/platform_channels.h"

#include <functional>

namespace vellutara::host {

class UrlOpenerPlugin final : public platform::UrlOpener {
    Q_OBJECT
public:
    using SystemOpener = std::function<bool(const QUrl&)>;

    static void registerWith(platform::PluginRegistrar& registrar);

    // `systemOpener` hands an accepted address to the system: QDesktopServices::openUrl.
    explicit UrlOpenerPlugin(SystemOpener systemOpener = {});

    bool openUrl(const QUrl& url) override;

    static bool isAllowed(const QUrl& url);

private:
    SystemOpener systemOpener_;
};

}  // namespace vellutara::host
