/*
 * Filters URLs by scheme before handing them to the system opener. Web addresses need a host, mail
 * links pass unchanged, file URLs are checked and rebuilt from their local path, and other schemes
 * are refused. Refusal and a failed opening both come back as false.
 */
#include "url_opener_plugin.h"

#include "kit/program_files.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace vellutara::host {

namespace {

// "file://server/share/x" names a file on another machine: the system would reach out to it
// (a network share, with the user's credentials) only to open what that machine serves.
std::optional<QUrl> _localFile(const QUrl& url) {
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Decoding first means the checks and the rebuilt URL use the same real path: "/tmp/a%20b.txt"
    // is tested as "/tmp/a b.txt". Any query or fragment is dropped.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!QDir::isAbsolutePath(path) || platform::opensAsProgram(QFileInfo(path)))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

}  // namespace

void UrlOpenerPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<UrlOpenerPlugin>());
}

UrlOpenerPlugin::UrlOpenerPlugin(SystemOpener systemOpener)
    : systemOpener_(std::move(systemOpener)) {
    // Lets a caller supply its own opener; an empty one falls back to the desktop's.
    if (!systemOpener_)
        systemOpener_ = &QDesktopServices::openUrl;
}

bool UrlOpenerPlugin::openUrl(const QUrl& url) {
    const std::optional<QUrl> handed = accepted(url);
    return handed && systemOpener_(*handed);
}

std::optional<QUrl> UrlOpenerPlugin::accepted(const QUrl& url) {
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A URL such as "https:page" can be valid yet name no host.
        if (url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    if (scheme == QLatin1String("mailto"))
        return url;
    if (scheme == QLatin1String("file"))
        return _localFile(url);
    return std::nullopt;
}

}  // namespace vellutara::host
