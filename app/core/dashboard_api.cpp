/*
 * Fetches and changes what the home page shows. The reading methods check the shape of an answer
 * before handing it out as records, so a malformed one fails here and not while drawing. Three
 * providers wrap those methods and are tagged as belonging to the session, while the API object
 * itself is kept alive. The writing methods do not refresh these providers, so a caller that wants
 * the new state has to ask for it again.
 */
#include "core/dashboard_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using detail::_expectTotals;
using detail::_object;
using detail::_under;

const QString kSummary = QStringLiteral("/api/webchat/dashboard-summary");
const QString kSectionPrefs = QStringLiteral("/api/webchat/dashboard-section-prefs");
const QString kWidgets = QStringLiteral("/api/webchat/dashboard-widgets");

// The nested records' counters are checked one call each: an initializer list handed to a
// pair's constructor lives only to the end of that statement, so a table of such pairs would
// be read after its lists were gone.
void expectSummaryTypes(const Rec& summary) {
    // The first list is for counters, and the top level names none; the second names the nested
    // records whose own counters are checked below.
    summary.expect({}, {"fatturato", "preventivi", "commesse", "commercialista", "salvadanaio",
                        "pendingForMe"});
    // When the summary gives no record under the key, its check is skipped.
    const auto counters = [&summary](const char* key, std::initializer_list<const char*> wholes) {
        if (const std::optional<Rec> nested = summary.o(key))
            nested->expect(wholes);
    };
    // The counters the page draws from its nested records.
    counters("fatturato", {"anno"});
    counters("preventivi", {"count", "bozza"});
    counters("commesse", {"count", "aperte"});
    counters("commercialista", {"comunicazioniRecenti"});
    counters("salvadanaio", {"movimenti"});
    counters("pendingForMe", {"notificationsUnread", "drafts", "activeLocks"});
    // The amounts the cards print.
    _expectTotals(summary);
}

}  // namespace

QCoro::Task<Rec> DashboardApi::riepilogo() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kSummary);
    Json answer = co_await std::move(request);
    // The outer shape is checked first, since the field checks below read the answer as a record.
    _object(answer, "dashboardSummary");
    Rec summary = Rec::of(std::move(answer));
    expectSummaryTypes(summary);
    co_return summary;
}

// Only the outer object is checked here; what lies under its keys is left to the reader.
QCoro::Task<Rec> DashboardApi::preferenzeSezioni() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kSectionPrefs);
    Json answer = co_await std::move(request);
    _object(answer, "dashboardSectionPrefs");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<> DashboardApi::salvaSezione(QString section, Json extra) const {
    Json body = Json::object();
    body["section"] = section.toStdString();
    // An `extra` that is not an object is ignored, and the section alone is sent. Otherwise
    // ("fatturato", {"visible": false}) posts {"section": "fatturato", "visible": false}. The
    // entries are added last, so one named "section" would replace the argument.
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = *it;
    }
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kSectionPrefs, std::move(body));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> DashboardApi::widgets() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kWidgets);
    Json answer = co_await std::move(request);
    Json list = _under(std::move(answer), "widgets", "dashboardWidgets");
    // Null passes this test and goes on to Rec::list as it is; a string, number or object there
    // raises the error.
    if (!list.is_null() && !list.is_array())
        throw DataError(QStringLiteral("dashboardWidgets: \"widgets\" non è un elenco"));
    co_return Rec::list(std::move(list));
}

QCoro::Task<> DashboardApi::riordinaWidgets(std::vector<qint64> orderedIds) const {
    // Starts as an explicit array, so an empty order is sent as [] and not as null. The ids keep
    // the caller's order: 7, 3, 5 becomes {"orderedIds": [7, 3, 5]}.
    Json ids = Json::array();
    for (const qint64 id : orderedIds) ids.push_back(id);
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->patch(kWidgets + QStringLiteral("/reorder"), Json{{"orderedIds", std::move(ids)}});
    co_await std::move(request);
}

QCoro::Task<> DashboardApi::rimuoviWidget(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(kWidgets + QLatin1Char('/') + QString::number(id));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const DashboardApi>> dashboardApiProvider(
    [](kit::Ref ref) { return std::make_shared<const DashboardApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<Rec> dashboardSummaryProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        // The shared pointer stays in this coroutine's frame, so the object that riepilogo() runs
        // on outlives the request. It is read and not watched because the API object is the same
        // for the whole process; a new fetch comes from the session tag.
        const auto api = ref.read(dashboardApiProvider);
        QCoro::Task<Rec> task = api->riepilogo();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<Rec> dashboardSectionPrefsProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(dashboardApiProvider);
        QCoro::Task<Rec> task = api->preferenzeSezioni();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

// The list is held as fetched: after riordinaWidgets() or rimuoviWidget() it keeps the old cards
// until it is read afresh.
const kit::FutureProvider<std::vector<Rec>> dashboardWidgetsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(dashboardApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->widgets();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
