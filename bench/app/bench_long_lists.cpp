// The long lists of the whole App over the stand-in service (in a process of its own), each
// page opened from another as a press in the sidebar would: the time until the page settled on
// its list, the longest task the UI thread ran meanwhile and the peak resident memory; then
// leaving the page: the longest UI-thread task until it is gone, and the resident memory kept
// after it, beside the memory before it opened. The pages alone are opened once the start has
// read its own lists and let them go; what the start cost is printed first.
//
// VELLUTARA_LIST_COUNT sets how many records each list holds (10 000 when unset, 2 000 in the
// test run's single pass); the figures of 100 000 come from a run with it set so.

#include "controls/v_button.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "filled_pages.h"
#include "forked_stand_in.h"
#include "kit/background_pool.h"
#include "kit/process_memory.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/stall_watch.h"
#include "routes/fatture_generator.h"
#include "routes/preventivi_generator.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_screen.h"
#include "signed_in_app.h"
#include "stand_in_service.h"
#include "state/fatture_list.h"
#include "state/preventivi_lists.h"
#include "state/shared_state.h"
#include "store.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"
#include "test_control.h"
#include "vellutara_app.h"
#include "widgets/splash_gate.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

using namespace vellutara;
using service::Json;

using bench::listCount;

std::string isoDay(const QDate& day) {
    return day.toString(Qt::ISODate).toStdString();
}

// A day of the current month, so the pages that open on this month list every record.
QDate dayOfThisMonth(int index) {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1 + index % today.daysInMonth());
}

void fillNotifications(service::Store& store, int count) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const char* categories[] = {"gestione", "gestione", "errore", "mail"};
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        const char* category = categories[index % 4];
        Json payload{{"message", "Notifica numero " + std::to_string(index) +
                                     ": un messaggio abbastanza lungo da andare a capo."}};
        if (std::string(category) == "mail") {
            payload["mailId"] = "AAMk-bench-" + std::to_string(index);
            payload["from"] = "fornitore" + std::to_string(index % 97) + "@ditta.it";
            payload["subject"] = "Ordine " + std::to_string(index);
        }
        list.push_back(
            Json{{"id", 1'000'000 + index},
                 {"type", category == std::string("mail") ? "mail_ricevuta" : "fattura_ricevuta"},
                 {"category", category},
                 {"payload", std::move(payload)},
                 {"created_at", now - qint64(index) * 60'000},
                 {"read_at", index % 3 == 0 ? Json(now) : Json()}});
    }
    Json& area = store.area(QStringLiteral("notifications"));
    area["notifications"] = std::move(list);
    area["proposalsMerged"] = true;
}

void fillReceipts(service::Store& store, int count) {
    const char* categorie[] = {"Carburante", "Materiali", "Pasti", "Pedaggi"};
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        list.push_back(Json{{"id", 1'000'000 + index},
                            {"data", isoDay(dayOfThisMonth(index))},
                            {"importo", 10.0 + index % 400},
                            {"categoria", categorie[index % 4]},
                            {"descrizione", "Scontrino numero " + std::to_string(index)},
                            {"rimborsabile", index % 2 == 0},
                            {"clienteId", 1 + index % 3},
                            {"cantiereId", 1 + index % 4},
                            {"origine", "scontrino"}});
    }
    store.area(QStringLiteral("fatture"))["scontrini"] = std::move(list);
}

void fillMovements(service::Store& store, int count) {
    Json& byCompany = store.area(QStringLiteral("banca"))["movimenti"];
    for (auto& [company, movements] : byCompany.items()) {
        Json list = Json::array();
        for (int index = 0; index < count; ++index) {
            list.push_back(Json{{"id", 1'000'000 + index},
                                {"data", isoDay(dayOfThisMonth(index))},
                                {"descrizione", "Bonifico numero " + std::to_string(index)},
                                {"importo", index % 2 ? 120.5 : -80.25},
                                {"origine", "manuale"}});
        }
        movements = std::move(list);
    }
}

// A mailbox that answers every page of its inbox with all of its messages, whatever the page
// asked for.
void fillMail(service::StandInService& service, int count) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json value = Json::array();
    for (int index = 0; index < count; ++index) {
        value.push_back(
            Json{{"id", "AAMk-bench-" + std::to_string(index)},
                 {"conversationId", "conv-" + std::to_string(index)},
                 {"subject", "Ordine " + std::to_string(index) + " — conferma consegna"},
                 {"from",
                  {{"emailAddress",
                    {{"name", "Fornitore " + std::to_string(index % 97)},
                     {"address", "f" + std::to_string(index % 97) + "@ditta.it"}}}}},
                 {"toRecipients", Json::array()},
                 {"receivedDateTime",
                  now.addSecs(-qint64(index) * 600).toString(Qt::ISODate).toStdString()},
                 {"bodyPreview", "Buongiorno, vi confermiamo la consegna per giovedì."},
                 {"isRead", index % 4 != 0},
                 {"hasAttachments", false}});
    }
    for (const char* account : {"3", "4"}) {
        service.control().addRule(service::ControlRule::fromJson(
            Json{{"method", "GET"},
                 {"path", std::string("/api/webchat/connectors/microsoft365/") + account + "/mail"},
                 {"action", "status"},
                 {"status", 200},
                 {"body", Json{{"value", value}}}}));
    }
}

// Rows of the office's first custom module (a crew's attendance), after the demo's own.
void fillModuleRows(service::Store& store, int count) {
    const char* operai[] = {"Luca Bonetti", "Andrea Pesenti", "Marco Rota", "Giorgio Locatelli"};
    Json& records = store.area(QStringLiteral("custom_modules"))["records"];
    for (int index = 0; index < count; ++index) {
        records.push_back(Json{{"id", 1'000'000 + index},
                               {"instance_id", 11},
                               {"data",
                                {{"operaio", operai[index % 4]},
                                 {"cantiere", "Via Dante 14 – Treviglio"},
                                 {"data", isoDay(dayOfThisMonth(index))},
                                 {"ore", 4 + index % 6},
                                 {"straordinario", index % 5 == 0},
                                 {"note", "Riga di presenza numero " + std::to_string(index)}}}});
    }
}

// A price list spread as a busy firm's is: a third general, a third over forty clients' lists
// and a third over forty sites' lists, each in eight categories; one item in five priced per
// job, with a note instead of a price.
void fillPriceList(service::Store& store, int count) {
    const char* categorie[] = {"Manodopera",  "Trasferta Italia", "Noleggi",       "Materiali",
                               "Smaltimento", "Ponteggi",         "Impiantistica", "Finiture"};
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        const int owner = index / 3 % 40;
        Json voce{{"id", 1'000'000 + index},
                  {"cliente_id", index % 3 == 0 ? Json() : Json(1 + owner)},
                  {"cantiere_id", index % 3 == 2 ? Json(1 + owner) : Json()},
                  {"categoria", categorie[index / 3 % 8]},
                  {"voce", "Voce di listino numero " + std::to_string(index)},
                  {"unita", "€/ora"}};
        if (index % 5 == 0) {
            voce["note"] = "a carico cliente";
        } else {
            voce["prezzo"] = 12.5 + index % 90;
        }
        list.push_back(std::move(voce));
    }
    store.area(QStringLiteral("tariffario"))["voci"] = std::move(list);
}

// Documents with a due date (insurance policies, certificates) for every company, a day of this
// month each.
void fillDocumentDeadlines(service::Store& store, int count) {
    const char* categorie[] = {"assicurazione", "certificazione", "contratto", "altro"};
    Json& byCompany = store.area(QStringLiteral("scadenze"))["documenti"];
    for (auto& [company, documents] : byCompany.items()) {
        Json list = Json::array();
        for (int index = 0; index < count; ++index) {
            list.push_back(Json{{"id", 1'000'000 + index},
                                {"titolo", "Polizza numero " + std::to_string(index)},
                                {"categoria", categorie[index % 4]},
                                {"intestatario", "Edil Ferri S.r.l."},
                                {"data_scadenza", isoDay(dayOfThisMonth(index))},
                                {"stato", "attivo"},
                                {"fonte_scadenza", "documento"},
                                {"note", "Agenzia di Treviglio"}});
        }
        documents = std::move(list);
    }
}

// Work entries for every company, a day of this month each, over the clients and sites of the
// demo; their pay and totals as the service computes them.
void fillWorkEntries(service::Store& store, int count) {
    Json& area = store.area(QStringLiteral("registro"));
    const Json modelli = area.value("modelli", Json::object());
    for (const auto& [company, ignored] : modelli.items()) {
        Json list = Json::array();
        for (int index = 0; index < count; ++index) {
            const double ore = 4 + index % 5;
            list.push_back(Json{{"id", 1'000'000 + index},
                                {"data", isoDay(dayOfThisMonth(index))},
                                {"cliente_id", 6},
                                {"cantiere_id", 9},
                                {"ore_lavoro", ore},
                                {"tariffa_lavoro", 27.5},
                                {"ore_viaggio", 0.5},
                                {"tariffa_viaggio", 25},
                                {"km", 12},
                                {"rimborso_km_unitario", 0.5},
                                {"compenso_lavoro", ore * 27.5},
                                {"compenso_viaggio", 12.5},
                                {"rimborso_km_totale", 6},
                                {"totale_giornata", ore * 27.5 + 18.5},
                                {"tipo_luogo", "cantiere"},
                                {"stato_fatturazione", "Da fatturare"},
                                {"pagato", false},
                                {"note", "Giornata numero " + std::to_string(index)}});
        }
        area["voci"][company] = std::move(list);
    }
}

// Every long list but the notifications, which the bells of every page read again every 15 s.
void fillEveryPageList(service::StandInService& service) {
    const int count = listCount();
    service::Store& store = service.store();
    fillReceipts(store, count);
    service::fillPreventivi(store, count);
    service::fillFatture(store, count);
    fillMovements(store, count);
    fillMail(service, count);
    fillModuleRows(store, count);
    fillPriceList(store, count);
    fillDocumentDeadlines(store, count);
    fillWorkEntries(store, count);
}

void fillEveryList(service::StandInService& service) {
    fillEveryPageList(service);
    fillNotifications(service.store(), listCount());
}

QUrl gService;
// A stand-in whose notifications are the demo's few: a page's figures are its own list's alone,
// with no re-read of the bells' hundred thousand under way meanwhile.
QUrl gPagesService;
// A stand-in whose one long list is the rows of the office's first custom module.
QUrl gModuleRowsService;

void fillModuleRowsAlone(service::Store& store) {
    fillModuleRows(store, listCount());
}

struct ListsApp : bench::FilledPagesApp {
    // Once the reads the sign-in started have answered (the bells' notifications among them),
    // with what they freed handed back to the system: what is resident is what is in use.
    bool atRest() {
        kit::ProviderContainer& container = kit::ProviderScope::of(&view);
        const bool answered = bench::until(
            [&] {
                return !container.read(mailNotificationsProvider).isLoading() &&
                       !container.read(systemNotificationsProvider).isLoading();
            },
            kOpenLimitMs);
        bench::settle(600);
        kit::releaseFreedMemory();
        return answered;
    }
};
// The App over the stand-in of one long module.
struct ModuleRowsApp : bench::FilledPagesApp {};
// The App over the stand-in whose notifications are few.
struct PagesApp : bench::FilledPagesApp {
    // Once the lists the splash reads at the start (the quotes and both kinds of invoice, as
    // long here as every page's list) have answered and the splash has let them go, with what
    // they freed handed back: a page opened before would share its peak, its time and what it
    // keeps with them.
    bool atRest() {
        if (rested_)
            return true;
        QElapsedTimer clock;
        clock.start();
        kit::ProviderContainer& container = kit::ProviderScope::of(&view);
        std::vector<kit::SubscriptionBase> read;
        const auto follow = [&](const auto& provider) {
            read.push_back(container.watch(provider, [] {}));
            return [&container, provider] {
                return !container.read(provider).isLoading();
            };
        };
        const std::function<bool()> answered[] = {
            follow(preventiviProvider), follow(lavoroInCorsoProvider),
            follow(fattureListProvider(QStringLiteral("vendita"))),
            follow(fattureListProvider(QStringLiteral("acquisto")))};
        rested_ = bench::until(
            [&] {
                return std::all_of(std::begin(answered), std::end(answered),
                                   [](const auto& done) { return done(); });
            },
            kOpenLimitMs);
        const qint64 answeredMs = clock.elapsed();
        read.clear();
        const double held = bench::statusMegabytes("VmRSS:");
        // The splash holds what it read for a while after the start; the test run's single pass
        // only checks that the case still starts.
        if (!bench::runOnce()) {
            bench::settle(
                std::max<qint64>(0, SplashGate::kSubscriptionMs + 1000 - clock.elapsed()));
        }
        // Then on the settings page with the splash gone, no read under way and the pool idle.
        app->router()->go(QStringLiteral("/settings"));
        rested_ = bench::until(
                      [&] {
                          const QList<QNetworkReply*> replies =
                              client->http().findChildren<QNetworkReply*>();
                          const SplashGate* splash = view.findChild<SplashGate*>();
                          return (!splash || splash->isGone()) &&
                                 kit::backgroundPool().activeThreadCount() == 0 &&
                                 std::none_of(
                                     replies.begin(), replies.end(),
                                     [](const QNetworkReply* reply) { return reply->isRunning(); });
                      },
                      kOpenLimitMs) &&
                  rested_;
        bench::settle(600);
        kit::releaseFreedMemory();
        // What the start itself costs with every list this long.
        std::printf(
            "start × %d: the lists it reads answered in %.0f ms, peak resident memory "
            "%.0f MB, %.0f MB while the splash holds them, %.0f MB once let go\n",
            listCount(), double(answeredMs), bench::statusMegabytes("VmHWM:"), held,
            bench::statusMegabytes("VmRSS:"));
        return rested_;
    }

private:
    bool rested_ = false;
};

// Opens the page at `route` from the settings page, then leaves it again.
void openAndLeave(benchmark::State& state, bench::FilledPagesApp* app, const char* route) {
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    const QString target = QString::fromLatin1(route);
    for (auto _ : state) {
        double before = 0;
        QList<StatusViewBase*> settings;
        if (!app->openFromSettings(state, target, settings, &before).settled)
            break;
        // Left once none of the page's status views is on show any more.
        QList<QPointer<StatusViewBase>> page;
        for (StatusViewBase* view : app->shownViews()) page << view;
        const bench::OpeningFigures left = bench::watchOpening(
            [&] { app->app->router()->go(QStringLiteral("/settings")); },
            [&] {
                return std::none_of(page.begin(), page.end(),
                                    [](const auto& view) { return view && view->isVisible(); });
            },
            ListsApp::kOpenLimitMs);
        bench::settle(600);
        const double after = bench::statusMegabytes("VmRSS:");
        state.counters["leave_ms"] = left.settledMs;
        state.counters["leave_longest_ui_ms"] = left.longestUiMs;
        state.counters["rss_kept_mb"] = after - before;
        std::printf(
            "  left in %.0f ms, longest UI-thread task %.1f ms (%s); resident %.0f MB "
            "before opening, %.0f MB after leaving\n",
            left.settledMs, left.longestUiMs, qPrintable(left.longestUiTask), before, after);
    }
}

// Every list long at once: the bells' hundred thousand notifications are read again every 15 s
// while the page opens.
void BM_OpenAndLeave(benchmark::State& state, const char* route) {
    openAndLeave(state, bench::filledPagesApp<ListsApp>(gService), route);
}

// The page's own list long, the bells' notifications few.
void BM_PageAlone(benchmark::State& state, const char* route) {
    PagesApp* app = bench::filledPagesApp<PagesApp>(gPagesService);
    if (app && !app->atRest()) {
        state.SkipWithError("the start's reads did not answer");
        return;
    }
    openAndLeave(state, app, route);
}

// As BM_OpenAndLeave, from an App at rest: the bells' own hundred thousand notifications read
// and what reading them freed given back, so the opening's peak and what leaving keeps are the
// page's own, not the bells' reads of the same moment.
void BM_OpenAndLeaveAtRest(benchmark::State& state, const char* route) {
    ListsApp* app = bench::filledPagesApp<ListsApp>(gService);
    if (app && !app->atRest()) {
        state.SkipWithError("the bells did not read their notifications");
        return;
    }
    BM_OpenAndLeave(state, route);
}

// A module of a hundred thousand rows in a company with no other long list: the page's own
// figures, with nothing else reading meanwhile (the bells above re-read a hundred thousand
// notifications every 15 s).
void BM_ModuleRowsAlone(benchmark::State& state) {
    ModuleRowsApp* app = bench::filledPagesApp<ModuleRowsApp>(gModuleRowsService);
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    for (auto _ : state) {
        bench::settle(600);
        kit::releaseFreedMemory();
        double before = 0;
        QList<StatusViewBase*> settings;
        if (!app->openFromSettings(state, QStringLiteral("/moduli/11"), settings, &before).settled)
            break;
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(1000);
        const double after = bench::statusMegabytes("VmRSS:");
        state.counters["rss_kept_mb"] = after - before;
        std::printf("  resident %.0f MB before opening, %.0f MB a second after leaving\n", before,
                    after);
    }
}

BENCHMARK(BM_ModuleRowsAlone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
// Before any case of the App whose bells read a hundred thousand: that App, once started,
// goes on reading them every 15 s.
BENCHMARK_CAPTURE(BM_PageAlone, scontrini, "/scontrini")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, preventivi, "/preventivi")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, fatture, "/fatture")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, conto, "/conto-bancario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, tariffario, "/tariffario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, scadenzario, "/scadenzario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_PageAlone, registro, "/registro-lavori")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeaveAtRest, notifiche, "/notifications")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

// The time the process has run on a core, every thread's, in milliseconds: /proc/self/stat's
// utime and stime; -1 when it cannot be read.
double processCpuMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis begin with the third, the state.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The App at rest on the settings page while the bells read their hundred thousand
// notifications again every 15 s, as they do whatever page is on show: over four re-reads
// (one in the test run's pass), the core time the whole process spent, its resident memory at
// the end beside the start, its peak and the longest UI-thread task.
void BM_BellsAtRest(benchmark::State& state) {
    ListsApp* app = bench::filledPagesApp<ListsApp>(gService);
    if (!app || !app->atRest()) {
        state.SkipWithError("the bells did not read their notifications");
        return;
    }
    kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
    const int rereads = bench::runOnce() ? 1 : 4;
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(600);
        kit::releaseFreedMemory();
        // A re-read ends as the system list leaves its loading, the same answer or not.
        int ended = 0;
        auto watch = container.listen(
            systemNotificationsProvider,
            [&ended](const auto& previous, const kit::AsyncValue<NotificationList>& next) {
                if (previous && previous->isLoading() && !next.isLoading())
                    ++ended;
            });
        bench::resetPeakMemory();
        kit::StallWatch::takeLongest();
        const double residentBefore = bench::statusMegabytes("VmRSS:");
        const double cpuBefore = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        // Waited for asleep: turning the loop without pause would be the busy core measured.
        const qint64 limitMs = qint64(rereads) * 15'000 + ListsApp::kOpenLimitMs;
        QTimer look;
        look.start(100);
        while (ended < rereads && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool done = ended >= rereads;
        const double wallMs = double(clock.elapsed());
        const double cpuMs = processCpuMs() - cpuBefore;
        const double residentAfter = bench::statusMegabytes("VmRSS:");
        const double peak = bench::statusMegabytes("VmHWM:");
        const auto longest = kit::StallWatch::takeLongest();
        state.SetIterationTime(wallMs / 1e3);
        state.counters["rereads"] = ended;
        state.counters["cpu_ms"] = cpuMs;
        state.counters["cpu_share_pct"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0;
        state.counters["rss_before_mb"] = residentBefore;
        state.counters["rss_after_mb"] = residentAfter;
        state.counters["peak_rss_mb"] = peak;
        state.counters["longest_ui_ms"] = longest ? longest->ms : 0;
        std::printf(
            "Bells at rest, %d notifications: %d re-reads in %.0f ms, %.0f ms on a core "
            "(%.1f %%), resident %.0f MB before, %.0f MB after, peak %.0f MB, longest "
            "UI-thread task %.1f ms (%s)\n",
            listCount(), ended, wallMs, cpuMs, wallMs > 0 ? 100.0 * cpuMs / wallMs : 0,
            residentBefore, residentAfter, peak, longest ? longest->ms : 0.0,
            longest ? qPrintable(longest->what) : "");
        if (!done) {
            state.SkipWithError("the bells did not read again");
            break;
        }
    }
}

BENCHMARK(BM_BellsAtRest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

// A new mail written from the mail page, whose "Allega documento" offers every quote and every
// invoice: from the window's opening until both lists have come, then the press that opens
// the menu.
void BM_ComposeDocuments(benchmark::State& state) {
    ListsApp* app = bench::filledPagesApp<ListsApp>(gService);
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    for (auto _ : state) {
        QList<StatusViewBase*> settings;
        if (!app->openFromSettings(state, QStringLiteral("/mail"), settings).settled)
            break;
        // The bench's company has no mailbox of its own: the window is opened over the mail
        // page as "Nuovo messaggio" opens it, for the office's mailbox.
        auto* mail = app->app->router()->findChild<MailScreen*>();
        if (!mail) {
            state.SkipWithError("no mail page");
            break;
        }
        QPointer<Compose> compose;
        const bench::OpeningFigures arrived = bench::watchOpening(
            [&] {
                compose = new Compose({.accountId = 3}, mail);
                compose->setGeometry(mail->rect());
                compose->show();
            },
            [&] {
                return compose && !compose->preventivi().empty() && !compose->fatture().empty();
            },
            ListsApp::kOpenLimitMs);
        arrived.report(state, 0,
                       QStringLiteral("Nuovo messaggio, documenti × %1 + %1").arg(listCount()));
        if (!arrived.settled || !compose) {
            state.SkipWithError("the documents did not come");
            break;
        }
        VPopoverState& menu = compose->documentMenu()->state();
        const bench::OpeningFigures opened = bench::watchOpening(
            [&] { menu.open(); }, [&] { return menu.surface() && menu.surface()->isVisible(); },
            ListsApp::kOpenLimitMs);
        state.counters["menu_ms"] = opened.settledMs;
        state.counters["menu_longest_ui_ms"] = opened.longestUiMs;
        state.counters["menu_peak_rss_mb"] = opened.peakMb;
        std::printf(
            "  \"Allega documento\" open in %.0f ms, longest UI-thread task %.1f ms "
            "(%s), peak resident memory %.0f MB\n",
            opened.settledMs, opened.longestUiMs, qPrintable(opened.longestUiTask), opened.peakMb);
        menu.close();
        bench::settle(400);
        delete compose;
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(600);
    }
}

BENCHMARK_CAPTURE(BM_OpenAndLeave, notifiche, "/notifications")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, scontrini, "/scontrini")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, preventivi, "/preventivi")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, fatture, "/fatture")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, conto, "/conto-bancario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, mail, "/mail")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, moduli, "/moduli/11")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, tariffario, "/tariffario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenAndLeave, scadenzario, "/scadenzario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK(BM_ComposeDocuments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

// The invoices page, settled on its list: each other order chosen in turn, then a search and
// its clearing; each figure is the longest UI-thread task until the table shows the new order
// or the matches.
void BM_FattureReorderedAndSearched(benchmark::State& state) {
    ListsApp* app = bench::filledPagesApp<ListsApp>(gService);
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    for (auto _ : state) {
        QList<StatusViewBase*> settings;
        if (!app->openFromSettings(state, QStringLiteral("/fatture"), settings).settled)
            break;
        auto* screen = app->app->router()->findChild<FattureScreen*>();
        if (!screen || !screen->listBody()->params().data) {
            state.SkipWithError("no invoices page");
            break;
        }
        const std::shared_ptr<const std::vector<Fattura>> all =
            screen->listBody()->params().data->fatture;
        // The first invoice the table lists, and how many it lists.
        const auto first = [&]() -> qint64 {
            for (const VoceElenco& voce : screen->voci()) {
                if (!voce.band)
                    return (*all)[std::size_t(voce.fattura)].id;
            }
            return -1;
        };
        const auto listed = [&] {
            return std::count_if(screen->voci().begin(), screen->voci().end(),
                                 [](const VoceElenco& voce) { return !voce.band; });
        };
        double longest = 0;
        for (const SortMode mode :
             {SortMode::numero, SortMode::emissione, SortMode::scadenza, SortMode::periodo}) {
            const qint64 expected = FattureScreen::ordinaLista(*all, mode).front().id;
            const bench::OpeningFigures sorted = bench::watchOpening(
                [&] { screen->setSort(mode); },
                [&] { return screen->sortMode() == mode && first() == expected; },
                ListsApp::kOpenLimitMs);
            std::printf("  ordered by mode %d in %.0f ms, longest UI-thread task %.1f ms (%s)\n",
                        int(mode), sorted.settledMs, sorted.longestUiMs,
                        qPrintable(sorted.longestUiTask));
            longest = std::max(longest, sorted.longestUiMs);
        }
        const QString term = QStringLiteral("rossi");
        const auto matches = std::count_if(all->begin(), all->end(), [&](const Fattura& f) {
            return FattureScreen::corrisponde(f, term);
        });
        const bench::OpeningFigures searched =
            bench::watchOpening([&] { screen->setQuery(term); },
                                [&] { return listed() == matches; }, ListsApp::kOpenLimitMs);
        const bench::OpeningFigures cleared = bench::watchOpening(
            [&] { screen->setQuery(QString()); },
            [&] { return listed() == std::ptrdiff_t(all->size()); }, ListsApp::kOpenLimitMs);
        std::printf(
            "  searched (%td matches) in %.0f ms, longest UI-thread task %.1f ms (%s); "
            "cleared in %.0f ms, longest %.1f ms (%s)\n",
            std::ptrdiff_t(matches), searched.settledMs, searched.longestUiMs,
            qPrintable(searched.longestUiTask), cleared.settledMs, cleared.longestUiMs,
            qPrintable(cleared.longestUiTask));
        longest = std::max({longest, searched.longestUiMs, cleared.longestUiMs});
        state.counters["reorder_search_longest_ui_ms"] = longest;
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(600);
    }
}

BENCHMARK(BM_FattureReorderedAndSearched)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

}  // namespace

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench-long-lists-service", fillEveryList);
    gPagesService = bench::forkStandIn("bench-long-lists-pages", fillEveryPageList);
    gModuleRowsService = bench::forkStandIn("bench-long-lists-module", fillModuleRowsAlone);
    return bench::runBenchmarks(
        argc, argv, {.application = bench::Application::Watched, .fonts = true, .stallMs = 50.0});
}
