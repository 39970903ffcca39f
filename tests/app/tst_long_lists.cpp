// Lists of a hundred thousand records through the whole App over the stand-in: what the
// window builds for them stays bounded by what it shows, and they are read the way the
// clients are, never as a tree on the window's thread.

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/stepped_rows.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_popover.h"
#include "controls/v_table.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/background_pool.h"
#include "kit/lazy_list.h"
#include "layout/app_shell.h"
#include "layout/notif_row.h"
#include "layout/notification_bells.h"
#include "layout/side_menu_button.h"
#include "layout/top_bar.h"
#include "routes/fatture_generator.h"
#include "routes/preventivi_generator.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/mail/mail_screen.h"
#include "screens/moduli/modulo_screen.h"
#include "screens/notifiche/notifiche_category_card.h"
#include "screens/notifiche/notifiche_provider.h"
#include "screens/notifiche/notifiche_screen.h"
#include "screens/preventivi/preventivi_screen.h"
#include "screens/scadenze/conto_screen.h"
#include "screens/scadenze/scadenzario_screen.h"
#include "screens/scontrini/scontrini_mese.h"
#include "screens/scontrini/scontrini_screen.h"
#include "screens/scontrini/scontrino_row.h"
#include "shots.h"
#include "state/fatture_list.h"
#include "state/preventivi_lists.h"
#include "state/ui_state.h"
#include "store.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <malloc.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace vellutara;

namespace {

using service::Json;

constexpr int kMany = 100'000;
// Reading and serving a hundred thousand records in a Debug build takes a while.
constexpr int kLongWaitMs = 240'000;
// What a month of a hundred thousand receipts may hold of the heap, its rows on show included:
// compact records take about a fifth of this, a JSON tree per receipt three times it.
constexpr qint64 kReceiptsMonthBytes = 40'000'000;
// A month with a client per receipt.
constexpr int kManyClients = 10'000;
// Enough invoices for the page to order them on the pool.
constexpr int kManyInvoices = 5'000;
// How long the pool gets to let go of what it read the month with.
constexpr int kFreedWithinMs = 20'000;

}  // namespace

// One notification in four is a mail and none is read: the service sends the newest first.
struct NotificationCounts {
    int mail = 0;
    int gestione = 0;
    int errore = 0;
};

// The rows of the office's attendance module and the length of their text.
struct ModuleRows {
    int count = 0;
    qint64 textBytes = 0;
};

namespace {

NotificationCounts fillNotifications(service::Store& store, int count) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    NotificationCounts counts;
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        Json payload{{"message", "Notifica numero " + std::to_string(index)}};
        std::string category;
        switch (index % 4) {
            case 0:
                category = "mail";
                payload["mailId"] = "AAMk-long-" + std::to_string(index);
                payload["from"] = "fornitore@ditta.it";
                ++counts.mail;
                break;
            case 3:
                category = "errore";
                ++counts.errore;
                break;
            default:
                category = "gestione";
                ++counts.gestione;
        }
        list.push_back(Json{{"id", 1'000'000 + index},
                            {"type", category == "mail" ? "mail_ricevuta" : "fattura_ricevuta"},
                            {"category", category},
                            {"payload", std::move(payload)},
                            {"created_at", now - qint64(index) * 1000},
                            {"read_at", Json()}});
    }
    Json& area = store.area(QStringLiteral("notifications"));
    area["notifications"] = std::move(list);
    area["proposalsMerged"] = true;
    return counts;
}

// `count` receipts of this month for client 3, the first half on its site 4, the rest on 5.
void fillReceipts(service::Store& store, int count) {
    const QDate today = QDate::currentDate();
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        const QDate day(today.year(), today.month(), 1 + index % today.daysInMonth());
        list.push_back(Json{{"id", 1'000'000 + index},
                            {"data", day.toString(Qt::ISODate).toStdString()},
                            {"importo", 12.5},
                            {"categoria", "Materiali"},
                            {"descrizione", "Scontrino numero " + std::to_string(index)},
                            {"rimborsabile", true},
                            {"clienteId", 3},
                            {"cantiereId", index < count / 2 ? 4 : 5},
                            {"origine", "scontrino"}});
    }
    Json& area = store.area(QStringLiteral("fatture"));
    area["scontrini"] = std::move(list);
    // The demo's own receipts stay out of the month.
    store.area(QStringLiteral("scontrini"))["inCollezione"] = true;
}

// `count` movements of this month for every company's account.
void fillMovements(service::Store& store, int count) {
    const QDate today = QDate::currentDate();
    Json& byCompany = store.area(QStringLiteral("banca"))["movimenti"];
    for (auto& [company, movements] : byCompany.items()) {
        Json list = Json::array();
        for (int index = 0; index < count; ++index) {
            const QDate day(today.year(), today.month(), 1 + index % today.daysInMonth());
            list.push_back(Json{{"id", 1'000'000 + index},
                                {"data", day.toString(Qt::ISODate).toStdString()},
                                {"descrizione", "Bonifico numero " + std::to_string(index)},
                                {"importo", 120.5},
                                {"origine", "manuale"}});
        }
        movements = std::move(list);
    }
}

// A month of `count` movements as the service's text, with its balances after them.
QByteArray bankMonthText(int count) {
    const QDate today = QDate::currentDate();
    Json movimenti = Json::array();
    for (int index = 0; index < count; ++index) {
        const QDate day(today.year(), today.month(), 1 + index % today.daysInMonth());
        movimenti.push_back(Json{{"id", 1'000'000 + index},
                                 {"data", day.toString(Qt::ISODate).toStdString()},
                                 {"descrizione", "Bonifico numero " + std::to_string(index)},
                                 {"importo", index % 2 ? 120.5 : -80.25},
                                 {"origine", "manuale"},
                                 {"saldoProgressivo", 1000 + index}});
    }
    const Json month{{"movimenti", std::move(movimenti)},
                     {"saldoApertura", 1000},
                     {"saldoFinale", 2000},
                     {"totaleEntrate", 1000},
                     {"totaleUscite", 0}};
    return QByteArray::fromStdString(month.dump());
}

// `count` documents with a due date for every company, a fourth of them in each of four
// categories; returns the length of one company's list as the service's text.
qint64 fillDocumentDeadlines(service::Store& store, int count) {
    const char* categorie[] = {"assicurazione", "certificazione", "corso", "altro"};
    const QDate today = QDate::currentDate();
    qint64 textBytes = 0;
    Json& byCompany = store.area(QStringLiteral("scadenze"))["documenti"];
    for (auto& [company, documents] : byCompany.items()) {
        Json list = Json::array();
        for (int index = 0; index < count; ++index) {
            const QDate day(today.year(), today.month(), 1 + index % today.daysInMonth());
            list.push_back(Json{{"id", 1'000'000 + index},
                                {"titolo", "Polizza numero " + std::to_string(index)},
                                {"categoria", categorie[index % 4]},
                                {"intestatario", "Edil Ferri S.r.l."},
                                {"data_scadenza", day.toString(Qt::ISODate).toStdString()},
                                {"stato", "attivo"},
                                {"fonte_scadenza", "documento"},
                                {"note", "Agenzia di Treviglio"}});
        }
        textBytes = qint64(list.dump().size());
        documents = std::move(list);
    }
    return textBytes;
}

// An inbox page of `count` messages, whatever the page asked for.
Json inboxOf(int count) {
    Json value = Json::array();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < count; ++index) {
        value.push_back(
            Json{{"id", "AAMk-long-" + std::to_string(index)},
                 {"subject", "Ordine " + std::to_string(index)},
                 {"from", {{"emailAddress", {{"name", "Fornitore"}, {"address", "f@ditta.it"}}}}},
                 {"receivedDateTime",
                  now.addSecs(-qint64(index) * 60).toString(Qt::ISODate).toStdString()},
                 {"bodyPreview", "Buongiorno."},
                 {"isRead", true},
                 {"hasAttachments", false}});
    }
    return Json{{"value", std::move(value)}};
}

// `count` rows of the office's attendance module after the demo's own.
ModuleRows fillModuleRows(service::Store& store, int count) {
    Json& records = store.area(QStringLiteral("custom_modules"))["records"];
    for (int index = 0; index < count; ++index) {
        records.push_back(Json{{"id", 1'000'000 + index},
                               {"instance_id", 11},
                               {"data",
                                {{"operaio", "Giorgio Locatelli"},
                                 {"cantiere", "Via Dante 14 – Treviglio"},
                                 {"data", "2026-03-02"},
                                 {"ore", 4 + index % 6},
                                 {"straordinario", index % 5 == 0},
                                 {"note", "Riga di presenza numero " + std::to_string(index)}}}});
    }
    ModuleRows rows;
    for (const Json& record : records) {
        if (record.value("instance_id", 0) == 11) {
            ++rows.count;
            rows.textBytes += qint64(record.dump().size());
        }
    }
    return rows;
}

// `count` quotes in place of the demo's; the length of their text.
qint64 fillQuotes(service::Store& store, int count) {
    service::fillPreventivi(store, count);
    qint64 textBytes = 0;
    for (const Json& quote : store.area(QStringLiteral("preventivi"))["preventivi"])
        textBytes += qint64(quote.dump().size());
    return textBytes;
}

// The bytes the heap has handed out and not had back, wherever the C library placed them.
qint64 heapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#else
    return -1;
#endif
}

// The most of the heap in use while the background pool works, looked at from a thread of its
// own every couple of milliseconds: what a read on the pool takes at its height, beside what
// the window's thread and the in-process stand-in take when the pool is idle.
class PoolHeapPeak {
public:
    PoolHeapPeak() : watcher_([this] { watch(); }) {}
    ~PoolHeapPeak() { stop(); }

    // The peak seen; the watch ends.
    qint64 stop() {
        {
            const std::lock_guard<std::mutex> locked(mutex_);
            stopping_ = true;
        }
        woken_.notify_all();
        if (watcher_.joinable())
            watcher_.join();
        return peak_;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> locked(mutex_);
        while (!stopping_) {
            if (kit::backgroundPool().activeThreadCount() > 0)
                peak_ = std::max(peak_, heapInUse());
            woken_.wait_for(locked, std::chrono::milliseconds(2), [this] { return stopping_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    qint64 peak_ = 0;
    std::thread watcher_;
};

QList<NotifRow*> shownRows(BellBase* bell) {
    QWidget* surface = bell->popover().surface();
    QList<NotifRow*> rows;
    if (!surface)
        return rows;
    for (NotifRow* row : surface->findChildren<NotifRow*>()) {
        if (row->isVisibleTo(surface))
            rows << row;
    }
    return rows;
}

QWidget* shownText(QWidget* in, const QString& text) {
    if (!in)
        return nullptr;
    for (QWidget* widget : in->findChildren<QWidget*>()) {
        if (widget->accessibleName() == text && widget->isVisibleTo(in))
            return widget;
    }
    return nullptr;
}

bool showsText(QWidget* in, const QString& text) {
    return shownText(in, text) != nullptr;
}

VButton* buttonIn(QWidget* in, const QString& label) {
    for (VButton* button : in->findChildren<VButton*>()) {
        if (button->options().label == label && button->isVisibleTo(in))
            return button;
    }
    return nullptr;
}

}  // namespace

class LongListsApp : public test::WholeApp {
public:
    explicit LongListsApp(QSize size = QSize(1440, 900)) : WholeApp(size) {}

    template <class Condition>
    bool passLong(Condition condition) {
        return test::waitUntil(
            [&] {
                pass(50);
                return bool(condition());
            },
            kLongWaitMs);
    }

    void openFromSidebar(const QString& label) {
        for (SideMenuButton* button : shell()->findChildren<SideMenuButton*>()) {
            if (button->label() == label && button->isVisible()) {
                button->activate();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no sidebar entry ") + label));
    }

    // The page of the sidebar entry `label` once it is on show with a table of `rows` rows.
    template <class Page>
    Page* tableOpened(const QString& label, int rows) {
        openFromSidebar(label);
        Page* page = nullptr;
        passLong([&] {
            page = this->page<Page>();
            return page && page->isVisible() && page->table() && page->table()->rowCount() == rows;
        });
        return page && page->table() && page->table()->rowCount() == rows ? page : nullptr;
    }

    // The heap in use comes within `bound` bytes of `before` while the App runs on (what the
    // pool frees is handed back as it goes); the excess in MB when it does not.
    std::optional<qint64> heapOver(qint64 before, qint64 bound) {
        const bool within = test::waitUntil(
            [&] {
                pass(50);
                return heapInUse() - before < bound;
            },
            kFreedWithinMs);
        return within ? std::nullopt : std::optional<qint64>((heapInUse() - before) >> 20);
    }

    template <class Bell>
    Bell* bell() {
        if (!shell())
            return nullptr;
        for (Bell* found : shell()->findChildren<Bell*>()) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }
};

class TestLongLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { kit::AnimationDriver::instance().setManualClock(true); }
    void cleanup() { kit::AnimationDriver::instance().setManualClock(false); }

    // A hundred thousand unread notifications: each bell lists the newest hundred of a kind and
    // counts the rest, and "Vedi tutte" opens the page, which lists every one while building
    // rows only for those on show.
    void notificationsByTheHundredThousand() {
        LongListsApp app;
        const NotificationCounts counts = fillNotifications(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));

        auto* mailBell = app.bell<MailNotifications>();
        QVERIFY(mailBell);
        QVERIFY(app.passLong([&] { return int(mailBell->entries().size()) == counts.mail; }));
        mailBell->bell()->activate();
        QVERIFY(app.passLong([&] { return mailBell->popover().isOpen(); }));
        QCOMPARE(shownRows(mailBell).size(), 100);
        QVERIFY(
            showsText(mailBell->popover().surface(),
                      QStringLiteral("Altre %1 mail nuove nella posta.").arg(counts.mail - 100)));
        mailBell->popover().close();
        app.pass(400);

        auto* systemBell = app.bell<SystemNotifications>();
        QVERIFY(systemBell);
        systemBell->bell()->activate();
        QVERIFY(app.passLong(
            [&] { return systemBell->popover().isOpen() && shownRows(systemBell).size() == 200; }));
        QWidget* surface = systemBell->popover().surface();
        for (const int count : {counts.gestione, counts.errore}) {
            const QString more =
                QStringLiteral("Altre %1 notifiche nella pagina Notifiche.").arg(count - 100);
            QVERIFY2(showsText(surface, more), qPrintable(more));
        }

        VButton* seeAll = buttonIn(surface, QStringLiteral("Vedi tutte"));
        QVERIFY(seeAll);
        QTest::mouseClick(seeAll, Qt::LeftButton);
        NotificheCategoryCard* card = nullptr;
        QVERIFY(app.passLong([&] {
            auto* page = app.page<NotificheScreen>();
            card = page && page->isVisible() ? page->card(QStringLiteral("gestione")) : nullptr;
            return card && card->list()->rowCount() == counts.gestione;
        }));
        app.pass(400);
        int built = 0;
        for (int row = 0; row < card->list()->rowCount(); ++row)
            built += card->list()->rowWidget(row) ? 1 : 0;
        QVERIFY2(built > 0 && built < 100, qPrintable(QString::number(built)));
    }

    // The notifications a provider read are held once: the mail bell's rows and a card of the
    // page are the provider's own notifications, not copies, and choosing a row draws the card
    // from the same list again (a hundred thousand copied at each of them held the window for
    // seconds and took hundreds of megabytes).
    void notificationsHeldOnce() {
        LongListsApp app;
        const NotificationCounts counts = fillNotifications(app.service.service().store(), 400);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        // The address of the provider's own notification of `id`, or null.
        const auto heldBy = [&app](const auto& provider, qint64 id) -> const AppNotification* {
            const auto value = app.container().read(provider);
            if (!value.value())
                return nullptr;
            for (const AppNotification& notification : *value.value()) {
                if (notification.id == id)
                    return &notification;
            }
            return nullptr;
        };

        auto* mailBell = app.bell<MailNotifications>();
        QVERIFY(mailBell);
        QVERIFY(app.passLong([&] { return int(mailBell->entries().size()) == counts.mail; }));
        const AppNotification& newestMail = mailBell->entries()[0];
        QCOMPARE(&newestMail, heldBy(mailNotificationsProvider, newestMail.id));

        app.app->router()->go(QStringLiteral("/notifications"));
        NotificheCategoryCard* card = nullptr;
        QVERIFY(app.passLong([&] {
            auto* page = app.page<NotificheScreen>();
            card = page && page->isVisible() ? page->card(QStringLiteral("gestione")) : nullptr;
            return card && int(card->notifications().size()) == counts.gestione &&
                   !card->rows().isEmpty();
        }));
        const AppNotification* first = &card->notifications()[0];
        QCOMPARE(first, heldBy(allNotificationsProvider, first->id));

        NotificaRow* row = card->rows().front();
        QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        QVERIFY(app.passLong([&] { return card->selectionBar()->isVisible(); }));
        QCOMPARE(&card->notifications()[0], first);
    }

    // A month of a hundred thousand receipts on two sites of one client: each site shows its
    // first fifty and a button that adds the next fifty, saying how many are left; the page's
    // counts are those of the whole month.
    // No turn of the event loop makes more than a few rows, so the window answers while the
    // steps fill in.
    void receiptsByTheHundredThousand() {
        LongListsApp app;
        fillReceipts(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        // Counted once a turn: the most rows one turn added.
        qsizetype counted = 0;
        qsizetype mostInATurn = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qsizetype now = app.app->router()->findChildren<ScontrinoRow*>().size();
            mostInATurn = std::max(mostInATurn, now - counted);
            counted = now;
        });
        turns.start();
        app.openFromSidebar(QStringLiteral("Spese e Scontrini"));
        ScontriniScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<ScontriniScreen>();
            return screen && screen->isVisible() && screen->scontrini().size() == size_t(kMany) &&
                   !screen->rows().isEmpty();
        }));
        // Each site's first step is made a few rows a turn.
        QVERIFY(app.passLong([&] { return screen->rows().size() >= 100; }));
        app.pass(400);
        QCOMPARE(screen->rows().size(), 100);
        QCOMPARE(screen->cards().size(), 1);
        QWidget* site = screen->findChild<QWidget*>(QStringLiteral("cantiere-4"));
        QVERIFY(site);
        QCOMPARE(site->findChildren<ScontrinoRow*>().size(), 50);
        VButton* more = nullptr;
        QVERIFY(app.passLong([&] {
            more = buttonIn(site, QStringLiteral("Mostra altri 50 scontrini (ne restano "
                                                 "49950)"));
            return more != nullptr;
        }));
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(app.passLong([&] { return site->findChildren<ScontrinoRow*>().size() >= 100; }));
        app.pass(200);
        QCOMPARE(site->findChildren<ScontrinoRow*>().size(), 100);
        QCOMPARE(more->options().label,
                 QStringLiteral("Mostra altri 50 scontrini (ne restano 49900)"));
        // The newest rows join the end of the site's list, in the month's order.
        const QList<ScontrinoRow*> rows = site->findChildren<ScontrinoRow*>();
        QCOMPARE(rows.back()->scontrino().id(),
                 screen->gruppi().front().cantieri.front().scontrini[99].id());
        // A few rows a turn, whatever the sites; a press adds its own few beside a turn's.
        QVERIFY2(mostInATurn <= 2 * kRowsAtOnce, qPrintable(QString::number(mostInATurn)));
    }

    // A month whose every receipt names a client of its own, as a hostile service may send:
    // the client cards come fifty at a press, as the rows do.
    void receiptsOfAClientEach() {
        LongListsApp app;
        fillReceipts(app.service.service().store(), kManyClients);
        for (Json& receipt :
             app.service.service().store().area(QStringLiteral("fatture"))["scontrini"])
            receipt["clienteId"] = receipt["id"];
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.openFromSidebar(QStringLiteral("Spese e Scontrini"));
        ScontriniScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<ScontriniScreen>();
            return screen && screen->isVisible() && !screen->cards().isEmpty();
        }));
        QCOMPARE(int(screen->gruppi().size()), kManyClients);
        // The first step's cards are made a few a turn, and the button shows with them.
        VButton* more = nullptr;
        QVERIFY(app.passLong([&] {
            more = buttonIn(
                screen,
                QStringLiteral("Mostra altri 50 clienti (ne restano %1)").arg(kManyClients - 50));
            return more && screen->cards().size() >= 50;
        }));
        app.pass(400);
        QCOMPARE(screen->cards().size(), 50);
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(app.passLong([&] { return screen->cards().size() >= 100; }));
        app.pass(400);
        QCOMPARE(screen->cards().size(), 100);
    }

    // The same month held while its page shows it, and kept (a month seen before opens again
    // at once) once the page is left: a bounded part of the heap, not a tree per receipt.
    void receiptsMonthHeldCompactly() {
        LongListsApp app;
        fillReceipts(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.pass(400);
        const qint64 before = heapInUse();
        app.openFromSidebar(QStringLiteral("Spese e Scontrini"));
        QVERIFY(app.passLong([&] {
            auto* screen = app.page<ScontriniScreen>();
            return screen && screen->isVisible() && screen->scontrini().size() == size_t(kMany) &&
                   !screen->rows().isEmpty();
        }));
        const auto heldWithin = [&](qint64 bound) {
            return test::waitUntil(
                [&] {
                    app.pass(50);
                    return heapInUse() - before < bound;
                },
                kFreedWithinMs);
        };
        QVERIFY2(
            heldWithin(kReceiptsMonthBytes),
            qPrintable(
                QStringLiteral("%1 MB held while shown").arg((heapInUse() - before) / 1'000'000)));
        app.app->router()->go(QStringLiteral("/settings"));
        QVERIFY(app.passLong([&] { return !app.page<ScontriniScreen>(); }));
        QVERIFY2(heldWithin(kReceiptsMonthBytes),
                 qPrintable(QStringLiteral("%1 MB kept after leaving")
                                .arg((heapInUse() - before) / 1'000'000)));
    }

    // Thousands of invoices are ordered away from the window and held once: the page shows the
    // provider's own list in its sort's order, by period with a band per month, and in another
    // order once chosen.
    void invoicesOrderedAway() {
        LongListsApp app;
        service::fillFatture(app.service.service().store(), kManyInvoices);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/fatture"));
        FattureScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<FattureScreen>();
            return screen && screen->isVisible() && screen->list() &&
                   screen->list()->rowCount() > 0;
        }));
        const std::vector<Fattura> all = *screen->listBody()->params().data->fatture;
        QVERIFY(all.size() >= size_t(kManyInvoices));
        // The page holds the provider's own invoices, not a copy made on the window's thread.
        const auto held = app.container().read(fattureListProvider(QStringLiteral("vendita")));
        QVERIFY(held.value());
        QCOMPARE(&(*held.value())->front(), &screen->listBody()->params().data->fatture->front());
        const auto ids = [](const std::vector<Fattura>& list) {
            QList<qint64> found;
            for (const Fattura& fattura : list) found << fattura.id;
            return found;
        };
        const auto bands = [](const std::vector<VoceElenco>& voci) {
            QStringList labels;
            for (const VoceElenco& voce : voci) {
                if (voce.band)
                    labels << voce.label + u'|' + voce.summary;
            }
            return labels;
        };
        const std::vector<Fattura> byPeriod = FattureScreen::ordinaLista(all, SortMode::periodo);
        QCOMPARE(screen->sortMode(), SortMode::periodo);
        QCOMPARE(ids(screen->shown()), ids(byPeriod));
        QHash<qint64, int> indexOf;
        for (std::size_t index = 0; index < all.size(); ++index)
            indexOf.insert(all[index].id, int(index));
        std::vector<int> order;
        for (const Fattura& fattura : byPeriod) order.push_back(indexOf.value(fattura.id));
        const QStringList expected = bands(FattureScreen::voci(all, order, true));
        QVERIFY(expected.size() > 1);
        QCOMPARE(bands(screen->voci()), expected);

        screen->setSort(SortMode::numero);
        QCOMPARE(ids(screen->shown()), ids(FattureScreen::ordinaLista(all, SortMode::numero)));
        QVERIFY(bands(screen->voci()).isEmpty());
    }

    // A month of a hundred thousand bank movements on a phone, where each is a card: the first
    // fifty and a button for the next, which counts what is left (the demo's invoices and
    // receipts add their own movements to the month).
    void bankMovementsByTheHundredThousandOnAPhone() {
        LongListsApp app(QSize(390, 844));
        fillMovements(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/conto-bancario"));
        const QString stepLabel = QStringLiteral("Mostra altri 50 movimenti (ne restano ");
        const auto moreButton = [&]() -> VButton* {
            auto* page = app.page<ContoScreen>();
            if (!page || !page->isVisible())
                return nullptr;
            for (VButton* button : page->findChildren<VButton*>()) {
                if (button->options().label.startsWith(stepLabel) && button->isVisible())
                    return button;
            }
            return nullptr;
        };
        const auto left = [&](VButton* button) {
            return button->options().label.mid(stepLabel.size()).chopped(1).toInt();
        };
        QVERIFY(app.passLong([&] { return moreButton() != nullptr; }));
        VButton* more = moreButton();
        const int before = left(more);
        QVERIFY2(before >= kMany - 50, qPrintable(more->options().label));
        auto* page = app.page<ContoScreen>();
        const auto cards = [&] {
            int named = 0;
            for (ContentCard* card : page->findChildren<ContentCard*>())
                named += card->accessibleName().startsWith(QStringLiteral("Bonifico numero "));
            return named;
        };
        // The first step's cards come a few a turn.
        QVERIFY(app.passLong([&] { return cards() >= 50; }));
        QCOMPARE(cards(), 50);
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(app.passLong([&] { return cards() >= 100; }));
        app.pass(200);
        QCOMPARE(left(more), before - 50);
        QCOMPARE(cards(), 100);
    }

    // A month of a hundred thousand bank movements is read from the answer's text straight into
    // its records: while the pool reads it the heap holds little more than the text itself
    // (read through a tree of the movements it took ten times the text), and leaving the page
    // gives the records back.
    void bankMonthReadWithNoTreeOfIt() {
#if !defined(__GLIBC__)
        QSKIP("the heap's figures are the GNU C library's");
#endif
        LongListsApp app;
        const QByteArray text = bankMonthText(kMany);
        const qint64 textBytes = text.size();
        // Served as the bytes they are, so the stand-in makes no tree of them as it answers.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", "/api/webchat/conto-bancario"},
                                 {"action", "malformed"},
                                 {"rawBody", text.toStdString()}});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.pass(400);
        const qint64 before = heapInUse();
        PoolHeapPeak peak;
        auto* screen = app.tableOpened<ContoScreen>(QStringLiteral("Conto Bancario"), kMany);
        QVERIFY(screen);
        const qint64 reading = peak.stop() - before;
        QVERIFY2(reading < textBytes * 3,
                 qPrintable(QStringLiteral("%1 MB at the height of the read, the text %2 MB")
                                .arg(reading >> 20)
                                .arg(textBytes >> 20)));
        // The balances beside the movements are the month's.
        QCOMPARE(screen->body()->params().data->conto.saldoApertura, Money::fromDouble(1000));
        app.app->router()->go(QStringLiteral("/settings"));
        QVERIFY(app.passLong([&] { return !app.page<ContoScreen>(); }));
        const std::optional<qint64> kept = app.heapOver(before, textBytes);
        QVERIFY2(!kept,
                 qPrintable(QStringLiteral("%1 MB kept after leaving").arg(kept.value_or(0))));
    }

    // A register of a hundred thousand documents with a due date: the table counts every one
    // and builds only those on show, filters them by category, and the page holds them in less
    // than twice the room of their text (as the answer's tree they took over four times it, for
    // as long as the page showed them); leaving gives them back.
    void deadlineDocumentsHeldCompactly() {
#if !defined(__GLIBC__)
        QSKIP("the heap's figures are the GNU C library's");
#endif
        LongListsApp app;
        const qint64 textBytes = fillDocumentDeadlines(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.pass(400);
        const qint64 before = heapInUse();
        auto* screen =
            app.tableOpened<ScadenzarioScreen>(QStringLiteral("Scadenzario Documenti"), kMany);
        QVERIFY(screen);
        const std::optional<qint64> held = app.heapOver(before, textBytes * 2);
        QVERIFY2(!held, qPrintable(QStringLiteral("%1 MB held while shown, the text %2 MB")
                                       .arg(held.value_or(0))
                                       .arg(textBytes >> 20)));
        // The documents of the rows on show, by the number in their title.
        const auto shownNumbers = [&] {
            QList<int> numbers;
            const QString title = QStringLiteral("Polizza numero ");
            for (QWidget* widget : screen->table()->findChildren<QWidget*>()) {
                if (widget->accessibleName().startsWith(title) && widget->isVisibleTo(screen))
                    numbers << widget->accessibleName().mid(title.size()).toInt();
            }
            return numbers;
        };
        QVERIFY(app.passLong([&] { return shownNumbers().contains(0); }));
        kit::LazyList* list = screen->table()->list();
        int built = 0;
        for (int row = 0; row < list->rowCount(); ++row) built += list->rowWidget(row) ? 1 : 0;
        QVERIFY2(built > 0 && built < 100, qPrintable(QString::number(built)));

        screen->setCategoria(QStringLiteral("certificazione"));
        QVERIFY(app.passLong([&] {
            return screen->table() && screen->table()->rowCount() == kMany / 4 &&
                   !shownNumbers().isEmpty();
        }));
        for (const int number : shownNumbers()) QCOMPARE(number % 4, 1);

        app.app->router()->go(QStringLiteral("/settings"));
        QVERIFY(app.passLong([&] { return !app.page<ScadenzarioScreen>(); }));
        const std::optional<qint64> kept = app.heapOver(before, textBytes / 2);
        QVERIFY2(!kept,
                 qPrintable(QStringLiteral("%1 MB kept after leaving").arg(kept.value_or(0))));
    }

    // A custom module of a hundred thousand rows: the table counts every one and builds only
    // those on show, and the rows are held in less room than the answer's text took (as a tree
    // they took some four times as much, and freeing it left the heap that much larger).
    void moduleRowsByTheHundredThousand() {
#if !defined(__GLIBC__)
        QSKIP("the heap's figures are the GNU C library's");
#endif
        LongListsApp app;
        const ModuleRows rows = fillModuleRows(app.service.service().store(), kMany);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.pass(400);
        const qint64 before = heapInUse();
        app.openFromSidebar(QStringLiteral("Presenze in cantiere"));
        ModuloScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<ModuloScreen>();
            return screen && screen->isVisible() && screen->table() &&
                   screen->table()->rowCount() == rows.count;
        }));
        app.pass(400);
        const qint64 held = heapInUse() - before;
        QVERIFY2(held < rows.textBytes * 2,
                 qPrintable(QStringLiteral("%1 MB held for the rows, their text %2 MB")
                                .arg(held >> 20)
                                .arg(rows.textBytes >> 20)));
        kit::LazyList* list = screen->table()->list();
        int built = 0;
        for (int row = 0; row < list->rowCount(); ++row) built += list->rowWidget(row) ? 1 : 0;
        QVERIFY2(built > 0 && built < 100, qPrintable(QString::number(built)));
        list->scrollToRow(list->rowCount() - 1);
        app.pass(400);
        QVERIFY(showsText(screen, QStringLiteral("Riga di presenza numero %1").arg(kMany - 1)));
    }

    // A hundred thousand quotes, as the splash reads at every start and the quotes page shows:
    // held in little more room than their text (as records over one tree they took some four
    // times as much, and the start held that for as long as the splash kept them).
    void quotesHeldCompactly() {
#if !defined(__GLIBC__)
        QSKIP("the heap's figures are the GNU C library's");
#endif
        LongListsApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const qint64 textBytes = fillQuotes(app.service.service().store(), kMany);
        app.pass(400);
        const qint64 before = heapInUse();
        app.container().invalidate(preventiviProvider);
        app.app->router()->go(QStringLiteral("/preventivi"));
        PreventiviScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<PreventiviScreen>();
            return screen && screen->isVisible() && screen->shown().size() == size_t(kMany);
        }));
        app.pass(400);
        const qint64 held = heapInUse() - before;
        QVERIFY2(held < textBytes * 2,
                 qPrintable(QStringLiteral("%1 MB held for the quotes, their text %2 MB")
                                .arg(held >> 20)
                                .arg(textBytes >> 20)));
        QVERIFY(showsText(screen, QStringLiteral("2026/100000")));
    }

    // A mailbox that answers every page with a hundred thousand messages: the list keeps the
    // page it asked for, so each refresh goes through that page and no more.
    void mailPageKeepsWhatItAskedFor() {
        LongListsApp app;
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", "/api/webchat/connectors/microsoft365/3/mail"},
                                 {"action", "status"},
                                 {"status", 200},
                                 {"body", inboxOf(kMany)}});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.openFromSidebar(QStringLiteral("Mail"));
        MailScreen* screen = nullptr;
        QVERIFY(app.passLong([&] {
            screen = app.page<MailScreen>();
            return screen && screen->isVisible() && !screen->messages().empty();
        }));
        QCOMPARE(int(screen->messages().size()), MailScreen::kPageSize);
        QCOMPARE(screen->messages().front().s("subject"), QStringLiteral("Ordine 0"));
    }

    // The line under a bell's rows and the button under a site's receipts, light and dark, on a
    // desktop and a phone: drawn in the theme's colours and not blank.
    void pictures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const char* what : {"campanella", "scontrini"}) {
            for (const bool dark : {false, true}) {
                for (const QSize& size : {QSize(1440, 900), QSize(390, 844)}) {
                    const QString name =
                        QString::fromLatin1(what) + u'-' +
                        (dark ? QStringLiteral("dark") : QStringLiteral("light")) + u'-' +
                        (size.width() < 600 ? QStringLiteral("phone") : QStringLiteral("desktop"));
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(what) << dark << size;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, what);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        LongListsApp app(size);
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QWidget* shown = nullptr;
        if (what == u"campanella") {
            fillNotifications(app.service.service().store(), 600);
            QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
            auto* bell = app.bell<SystemNotifications>();
            QVERIFY(bell);
            QVERIFY(app.passLong([&] { return bell->count() > 0; }));
            bell->bell()->activate();
            QVERIFY(app.passLong([&] { return shownRows(bell).size() == 200; }));
            shown = shownText(bell->popover().surface(),
                              QStringLiteral("Altre 50 notifiche nella pagina Notifiche."));
        } else {
            fillReceipts(app.service.service().store(), 240);
            QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
            app.app->router()->go(QStringLiteral("/scontrini"));
            QVERIFY(app.passLong([&] {
                auto* page = app.page<ScontriniScreen>();
                shown = page && page->isVisible()
                            ? buttonIn(page, QStringLiteral("Mostra altri 50 scontrini (ne "
                                                            "restano 70)"))
                            : nullptr;
                return shown != nullptr;
            }));
        }
        QVERIFY(shown);
        // The line or the button brought into the view of the scroll area that holds it.
        for (QWidget* at = shown->parentWidget(); at; at = at->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
                scroll->ensureWidgetVisible(shown, 0, 80);
                break;
            }
        }
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        QVERIFY(test::saveShot(shot, QStringLiteral("long-lists-") + QTest::currentDataTag() +
                                         QStringLiteral(".png")));
        VERIFY_SHOT(test::themeFault(shot, dark));
        const QRect place = test::placeIn(shown, &app.view);
        QVERIFY2(app.view.rect().contains(place), qPrintable(what));
        VERIFY_SHOT(test::blankFault(shot, place));
    }
};

VELLUTARA_TEST_MAIN(TestLongLists)
#include "tst_long_lists.moc"
