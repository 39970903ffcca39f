/*
 * Asks a JSON feed whether a newer build exists and turns the answer into an AppRelease.
 * checkForUpdate fetches the feed and hands the body to releaseFromFeed, which reads the object
 * under the platform's key and falls back to the top level for some values. isAllowedUpdateUrl
 * guards the feed address, the archive address and the page opened in the browser. Failures during
 * a check end as an empty result, so callers cannot tell them from having no update.
 */
#include "core/update_check.h"

#include "build_config.h"
#include "core/api_client.h"
#include "core/transfer_deadline.h"
#include "kit/platform_channels.h"
#include "models/rec.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace vellutara {

namespace {

// The platform's value when it has one that is not null, else the top level's.
const Json* _pick(const Json& platform, const Json& top, const char* key) {
    const auto own = platform.find(key);
    if (own != platform.end() && !own->is_null())
        return &*own;
    const auto shared = top.find(key);
    if (shared != top.end() && !shared->is_null())
        return &*shared;
    return nullptr;
}

// Numbers and booleans become their JSON text, so a version given as 12 reads "12"; null, arrays
// and objects give the empty text.
QString _feedText(const Json* value) {
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number() || value->is_boolean())
        return QString::fromStdString(value->dump());
    return {};
}

}  // namespace

UpdateFeedSettings UpdateFeedSettings::fromBuild() {
    UpdateFeedSettings feed;
    feed.url = QUrl(QString::fromUtf8(build::kUpdateFeedUrl));
    feed.platform = QString::fromUtf8(build::kUpdatePlatform);
    feed.runningBuild = build::kBuildNumber;
    return feed;
}

bool isAllowedUpdateUrl(const QUrl& url, bool allowLoopbackHttp) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    return allowLoopbackHttp && url.scheme() == QStringLiteral("http") && isLoopbackUrl(url);
}

std::optional<AppRelease> releaseFromFeed(const QByteArray& body, const UpdateFeedSettings& feed) {
    // A blank body becomes an empty object, which has no platform key and so ends as no update.
    const QByteArray text = body.trimmed().isEmpty() ? QByteArrayLiteral("{}") : body;
    Json top;
    try {
        top = decodeJson(text);
    } catch (const DataError&) {
        return std::nullopt;
    }
    if (!top.is_object())
        return std::nullopt;
    const auto found = top.find(feed.platform.toStdString());
    if (found == top.end() || !found->is_object())
        return std::nullopt;
    const Json& platform = *found;
    // The address must stand in the platform's own object; a top-level "url" is not consulted.
    const auto url = platform.find("url");
    if (url == platform.end() || !url->is_string())
        return std::nullopt;

    const Json* build = _pick(platform, top, "build");
    // A missing or non-numeric build counts as 0. With runningBuild 5, a feed build of 5 gives
    // nothing and 6 goes on.
    const double number = build && build->is_number() ? build->get<double>() : 0;
    if (!(number > feed.runningBuild))
        return std::nullopt;

    AppRelease release;
    release.version = _feedText(_pick(platform, top, "version"));
    release.notes = _feedText(_pick(platform, top, "notes"));
    const Json* mandatory = _pick(platform, top, "mandatory");
    // Only a JSON true counts; the text "true" or the number 1 leaves the update optional.
    release.mandatory = mandatory && mandatory->is_boolean() && mandatory->get<bool>();
    release.url = QString::fromStdString(url->get<std::string>());
    // No top-level fallback here either. Without a digest the release is still offered, but the
    // installer's digest check rejects an empty one.
    const auto sha256 = platform.find("sha256");
    release.sha256 = sha256 != platform.end() ? _feedText(&*sha256) : QString();
    // A build that could be neither downloaded nor opened is no offer at all.
    if (!isAllowedUpdateUrl(QUrl(release.url), feed.allowLoopbackHttp))
        return std::nullopt;
    return release;
}

QCoro::Task<std::optional<AppRelease>> checkForUpdate() {
    return checkForUpdate(UpdateFeedSettings::fromBuild());
}

void prepareSecureTransport() {
    QSslSocket::supportsSsl();
}

// The settings are taken by value so that they live in the coroutine's frame and are still there
// after the wait for the reply.
QCoro::Task<std::optional<AppRelease>> checkForUpdate(UpdateFeedSettings feed) {
    // Informing only: whatever goes wrong, the application starts as if there were no update.
    try {
        if (!isAllowedUpdateUrl(feed.url, feed.allowLoopbackHttp))
            co_return std::nullopt;
        QNetworkAccessManager http;
        // Redirects are followed, but not from https down to http.
        http.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkRequest request(feed.url);
        request.setRawHeader("Cache-Control", "no-cache");
        std::unique_ptr<QNetworkReply, DeleteLater> reply(http.get(request));
        TransferDeadline deadline(reply.get(), feed.connectTimeoutMs, feed.receiveTimeoutMs);
        co_await reply.get();
        deadline.stop();
        const int status = transferStatus(*reply);
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            co_return std::nullopt;
        co_return releaseFromFeed(reply->readAll(), feed);
    } catch (...) {
        co_return std::nullopt;
    }
}

void openDownloadPage(const AppRelease& release) {
    const QUrl url(release.url);
    // Loopback http is not allowed here, even for a release accepted from a feed that permitted
    // it.
    if (!isAllowedUpdateUrl(url))
        return;
    try {
        platform::platformChannel<platform::UrlOpener>().openUrl(url);
    } catch (const platform::PlatformError&) {
        // Without the host's URL service there is nothing to open it with.
    }
}

}  // namespace vellutara
