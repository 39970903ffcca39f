/*
 * Reads and writes the sidebar's navigation preferences through the API client: a GET hands the
 * reply back as Json, while two POSTs to sub-paths of the same address send one key's visibility
 * or the whole order.
 */
#include "core/preferenze_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

namespace {

const QString kSidebarNavPrefs = QStringLiteral("/api/webchat/sidebar-nav-prefs");

Json _visibilityBody(const QString& key, bool visible) {
    Json body = Json::object();
    body["key"] = key.toStdString();
    body["visible"] = visible;
    return body;
}

Json _orderBody(const QStringList& orderedKeys) {
    // Starts as an array so that an empty list is sent as [] and not null; list order is kept:
    // {"orderedKeys":["a","b"]}.
    Json keys = Json::array();
    for (const QString& key : orderedKeys) keys.push_back(key.toStdString());
    Json body = Json::object();
    body["orderedKeys"] = std::move(keys);
    return body;
}

}  // namespace

QCoro::Task<Json> PreferenzeApi::vociSidebar() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kSidebarNavPrefs);
    co_return co_await std::move(request);
}

QCoro::Task<> PreferenzeApi::impostaVisibilita(QString key, bool visible) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kSidebarNavPrefs + QStringLiteral("/visibility"), _visibilityBody(key, visible));
    // The reply is dropped, but an exception from the request still reaches whoever awaits this
    // task.
    co_await std::move(request);
}

QCoro::Task<> PreferenzeApi::impostaOrdine(QStringList orderedKeys) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kSidebarNavPrefs + QStringLiteral("/order"), _orderBody(orderedKeys));
    co_await std::move(request);
}

// The object gets the Ref, not a client: each call reads apiClientProvider anew.
const kit::Provider<std::shared_ptr<const PreferenzeApi>> preferenzeApiProvider(
    [](kit::Ref ref) { return std::make_shared<const PreferenzeApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
