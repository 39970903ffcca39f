#pragma once

// Opens web pages, mail addresses and local files with the system's default application.
// Any other scheme (a handler named in service data, say), a file on another machine and a
// file that would run as a program are refused.

#include "kit/platform_channels.h"

#include <functional>
#include <optional>

namespace vellutara::host {

class UrlOpenerPlugin final : public platform::UrlOpener {
    Q_OBJECT
public:
    using SystemOpener = std::function<bool(const QUrl&)>;

    static void registerWith(platform::PluginRegistrar& registrar);

    // `systemOpener` hands an accepted address to the system: QDesktopServices::openUrl.
    explicit UrlOpenerPlugin(SystemOpener systemOpener = {});

    bool openUrl(const QUrl& url) override;

    // The address handed to the system for `url`, nothing when it is refused. A local file
    // goes as a plain local path ("file://localhost/x" as "file:///x").
    static std::optional<QUrl> accepted(const QUrl& url);

private:
    SystemOpener systemOpener_;
};

}  // namespace vellutara::host
