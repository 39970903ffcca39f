/*
 * Vets an address before the system sees it: openUrl parses the text, _openable judges its host
 * and scheme, and only an accepted URL goes on to the platform's opener.
 */
#include "screens/connettori/open_url.h"

#include "core/api_client.h"
#include "kit/platform_channels.h"

#include <QUrl>

namespace vellutara {

namespace {

bool _openable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopbackUrl(url);
}

}  // namespace

bool openUrl(const QString& address) {
    // Strict parsing rejects malformed text, which Qt's default mode would try to repair.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!_openable(url))
        return false;
    try {
        return platform::platformChannel<platform::UrlOpener>().openUrl(url);
    } catch (const platform::PlatformError&) {
        // Without the host's service for addresses nothing can be opened.
        return false;
    }
}

}  // namespace vellutara
