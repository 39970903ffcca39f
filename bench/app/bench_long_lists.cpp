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
#include <QPointer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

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
        state.SkipWithError("the lists read at the start did not answer");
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
BENCHMARK_CAPTURE(BM_OpenAndLeaveAtRest, notifiche, "/notifications")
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
