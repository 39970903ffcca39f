// Switching company through the whole App, from each place that offers it (the sidebar's
// company card, the phone bar's "Azienda" entry, the dashboard's select): the switch reaches
// the service, and afterwards every list page of the sidebar, the bells and the notifications
// page show the rows of the company now active and none of the other's, also when they had
// been read before the switch. What
// each company holds is read from the stand-in's store. And the bank ledger reads the same
// whatever page was opened before it.

#include "accessible_read.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "controls/v_stat_card.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "layout/app_shell.h"
#include "layout/mobile_shell.h"
#include "layout/notification_bells.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_parts.h"
#include "layout/top_bar.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/notifiche/notifica_row.h"
#include "screens/scadenze/conto_screen.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/company_picker.h"

#include <QDate>
#include <QLocale>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace vellutara;
using service::Json;

namespace {

const std::string kEdilFerri = "edil-ferri";
const std::string kFerriRestauri = "ferri-restauri";
const QString kActiveCompanyPath = QStringLiteral("/api/webchat/auth/active-company");

constexpr QSize kDesktop(1440, 900);
constexpr QSize kPhone(390, 844);

QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The texts under `key` of the records of `list` that pass `keep`.
QStringList texts(const Json& list, const char* key,
                  const std::function<bool(const Json&)>& keep = {}) {
    QStringList found;
    if (!list.is_array())
        return found;
    for (const Json& row : list) {
        if (row.is_object() && (!keep || keep(row)) && !text(row.value(key, Json())).isEmpty())
            found << text(row.value(key, Json()));
    }
    return found;
}

// The date of a demo record written relative to this month ("mese", "giorno").
bool thisMonth(const Json& row) {
    return row.value("mese", 1) == 0;
}

bool inMonthShown(const Json& row) {
    const QDate date = QDate::fromString(text(row.value("data", Json())), Qt::ISODate);
    const QDate today = QDate::currentDate();
    return date.isValid() && date.year() == today.year() && date.month() == today.month();
}

// What a list page shows of one company's records: each page's distinctive text per row.
using Labels = std::function<QStringList(service::Store& store, const std::string& company)>;

struct ListPage {
    QString entry;  // the sidebar entry that opens it
    QString path;
    Labels labels;
};

const QList<ListPage>& listPages() {
    static const QList<ListPage> pages{
        {QStringLiteral("Clienti"), QStringLiteral("/clienti"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("anagrafiche"), company)["clienti"],
                          "nome_ragione_sociale");
         }},
        {QStringLiteral("Fornitori"), QStringLiteral("/fornitori"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("anagrafiche"), company)["fornitori"],
                          "nome_ragione_sociale");
         }},
        {QStringLiteral("Commesse"), QStringLiteral("/cantieri"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("anagrafiche"), company)["cantieri"], "nome");
         }},
        {QStringLiteral("Registro Lavori"), QStringLiteral("/registro-lavori"),
         [](service::Store& store, const std::string& company) {
             // The month on show is a calendar of days: its hours are the company's.
             double work = 0;
             double travel = 0;
             for (const Json& row : store.area(QStringLiteral("registro"))["modelli"][company]) {
                 if (thisMonth(row)) {
                     work += row.value("ore_lavoro", 0.0);
                     travel += row.value("ore_viaggio", 0.0);
                 }
             }
             const QLocale italian(QLocale::Italian);
             const auto hours = [&italian](double value) {
                 return italian.toString(value, 'f', QLocale::FloatingPointShortest) + u'h';
             };
             return QStringList{QStringLiteral("Ore lavoro\n") + hours(work),
                                QStringLiteral("Ore viaggio\n") + hours(travel)};
         }},
        {QStringLiteral("Tariffario"), QStringLiteral("/tariffario"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("tariffario"), company)["voci"], "voce");
         }},
        {QStringLiteral("Spese e Scontrini"), QStringLiteral("/scontrini"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("scontrini"), company)["modelli"],
                          "descrizione", thisMonth);
         }},
        {QStringLiteral("Preventivi"), QStringLiteral("/preventivi"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("preventivi"), company)["preventivi"],
                          "titolo");
         }},
        {QStringLiteral("Fatture di Vendita"), QStringLiteral("/fatture"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("fatture"), company)["fatture"], "numero",
                          [](const Json& row) { return row.value("tipo", Json()) == "vendita"; });
         }},
        {QStringLiteral("Fatture di Acquisto"), QStringLiteral("/fatture-acquisto"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("fatture"), company)["fatture"], "numero",
                          [](const Json& row) { return row.value("tipo", Json()) == "acquisto"; });
         }},
        {QStringLiteral("Conto Bancario"), QStringLiteral("/conto-bancario"),
         [](service::Store& store, const std::string& company) {
             // The month on show: the company's own movements and its receipts of the month.
             QStringList shown = texts(store.area(QStringLiteral("banca"))["movimenti"][company],
                                       "descrizione", inMonthShown);
             for (const QString& receipt :
                  texts(store.area(QStringLiteral("scontrini"), company)["modelli"], "descrizione",
                        thisMonth))
                 shown << QStringLiteral("Scontrino: ") + receipt;
             return shown;
         }},
        {QStringLiteral("Scadenze Fiscali"), QStringLiteral("/scadenze-fiscali"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("scadenze"))["fiscali"][company],
                          "descrizione");
         }},
        {QStringLiteral("Scadenzario Documenti"), QStringLiteral("/scadenzario"),
         [](service::Store& store, const std::string& company) {
             return texts(store.area(QStringLiteral("scadenze"))["documenti"][company], "titolo");
         }},
    };
    return pages;
}

SideMenuButton* sidebarEntry(QWidget* shell, const QString& label) {
    for (SideMenuButton* button : shell->findChildren<SideMenuButton*>()) {
        if (button->label() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

// Outside the unnamed namespace: the test functions' lambdas capture it.
class SwitchingApp : public test::WholeApp {
public:
    SwitchingApp() : WholeApp(kDesktop) {}

    service::Store& store() { return service.service().store(); }

    QString activeCompany() {
        const AuthState session = container().read(authProvider);
        const UserCompany* active = session.activeCompany();
        return active ? active->slug : QString();
    }

    // Everything the page on show tells a screen reader, one text per line.
    QString pageText() {
        QWidget* page = shell() ? shell()->page() : nullptr;
        if (!page)
            return {};
        QStringList lines;
        for (const test::AccessibleEntry& entry : test::readAccessibleTree(page).entries) {
            if (entry.hidden)
                continue;
            for (const QString* part : {&entry.name, &entry.description, &entry.value}) {
                if (!part->isEmpty())
                    lines << *part;
            }
        }
        return lines.join(u'\n');
    }

    // Opens the page through its sidebar entry (unless `open` is false: the page on show) and
    // waits until it shows `company`'s rows (at least three of them, or all when fewer) and
    // none of `other`'s; the failure names what was missing or wrongly there.
    bool showsOnly(const ListPage& page, const std::string& company, const std::string& other,
                   QString* fault, bool open = true) {
        QStringList own = page.labels(store(), company);
        own.removeDuplicates();
        QStringList foreign = page.labels(store(), other);
        foreign.removeDuplicates();
        for (const QString& label : own) foreign.removeAll(label);
        if (own.isEmpty() || foreign.isEmpty()) {
            *fault = page.entry + QStringLiteral(": the demo data has no rows to tell apart");
            return false;
        }
        SideMenuButton* entry = nullptr;
        if (open && !passUntil([&] { return (entry = sidebarEntry(shell(), page.entry)); })) {
            *fault = page.entry + QStringLiteral(": no sidebar entry");
            return false;
        }
        if (entry)
            click(entry);
        const qsizetype wanted = std::min<qsizetype>(3, own.size());
        QStringList missing;
        QStringList wrong;
        QString seen;
        const bool shown = passUntil([&] {
            if (location() != page.path)
                return false;
            seen = pageText();
            missing.clear();
            wrong.clear();
            for (const QString& label : own) {
                if (!seen.contains(label))
                    missing << label;
            }
            for (const QString& label : foreign) {
                if (seen.contains(label))
                    wrong << label;
            }
            return own.size() - missing.size() >= wanted && wrong.isEmpty();
        });
        if (!shown) {
            *fault = QStringLiteral(
                         "%1 as %2 (at %3): missing [%4], of the other company [%5]; "
                         "the page reads: %6")
                         .arg(page.entry, QString::fromStdString(company), location(),
                              missing.join(QStringLiteral("; ")), wrong.join(QStringLiteral("; ")),
                              seen.left(1500).replace(u'\n', QStringLiteral(" | ")));
        }
        return shown;
    }

    // The ids of `company`'s notifications.
    QSet<qint64> notificationIds(const std::string& company) {
        QSet<qint64> ids;
        for (const Json& row :
             store().area(QStringLiteral("notifications"), company)["notifications"])
            ids << row.value("id", qint64(0));
        return ids;
    }

    // Waits until `listed` gives some notifications, all of `company`'s and none the other
    // company holds too. Off the clock, the lists' own refresh (every 15 s of the App's clock)
    // never comes: what is listed then was read again for the switch.
    bool listsOnly(const std::function<QList<qint64>()>& listed, const std::string& company,
                   const std::string& other, const QString& where, QString* fault,
                   bool onTheClock = true) {
        const QSet<qint64> own = notificationIds(company) - notificationIds(other);
        QList<qint64> seen;
        const auto only = [&] {
            seen = listed();
            return !seen.isEmpty() && std::all_of(seen.begin(), seen.end(),
                                                  [&](qint64 id) { return own.contains(id); });
        };
        const bool shown = onTheClock ? passUntil(only) : test::waitUntil(only);
        if (!shown) {
            QStringList ids;
            for (qint64 id : seen) ids << QString::number(id);
            *fault = QStringLiteral("%1 as %2 lists [%3]")
                         .arg(where, QString::fromStdString(company), ids.join(u' '));
        }
        return shown;
    }

    // The two bells of the top bar (first: they stay on show across the switch), every list
    // page in turn and the notifications page, as `company`.
    bool tour(const std::string& company, const std::string& other, QString* fault) {
        auto* mailBell = shell()->topBar()->findChild<MailNotifications*>();
        auto* systemBell = shell()->topBar()->findChild<SystemNotifications*>();
        if (!mailBell || !systemBell) {
            *fault = QStringLiteral("no bells");
            return false;
        }
        const auto mails = [mailBell] {
            QList<qint64> ids;
            for (const AppNotification& entry : mailBell->entries()) ids << entry.id;
            return ids;
        };
        const auto system = [systemBell] {
            QList<qint64> ids;
            for (const SystemNotifications::Section& section : SystemNotifications::sections()) {
                for (const AppNotification& entry : systemBell->entriesOf(section.key))
                    ids << entry.id;
            }
            return ids;
        };
        if (!listsOnly(mails, company, other, QStringLiteral("the mail bell"), fault, false) ||
            !listsOnly(system, company, other, QStringLiteral("the system bell"), fault, false))
            return false;
        for (const ListPage& page : listPages()) {
            if (!showsOnly(page, company, other, fault))
                return false;
        }
        app->router()->go(QStringLiteral("/notifications"));
        const auto page = [this] {
            QList<qint64> ids;
            if (QWidget* shown = shell()->page()) {
                for (const NotificaRow* row : shown->findChildren<NotificaRow*>()) {
                    if (row->isVisible())
                        ids << row->notification().id;
                }
            }
            return ids;
        };
        return listsOnly(page, company, other, QStringLiteral("the notifications page"), fault);
    }

    // The picker's card of `slug`, pressed with the mouse once the picker has come in.
    bool chooseInPicker(const QString& slug) {
        CompanyPicker* picker = nullptr;
        if (!passUntil([&] {
                picker = view.findChild<CompanyPicker*>();
                return picker && picker->isVisible() && picker->cards().size() == 2;
            }))
            return false;
        pass(400);
        for (CompanyCard* card : picker->cards()) {
            if (card->company().slug == slug) {
                click(card);
                return true;
            }
        }
        return false;
    }

    bool switchBySidebarCard(const QString& slug) {
        auto* card = shell()->findChild<sidebar::CompanySwitcher*>();
        if (!card || !card->isVisible())
            return false;
        click(card);
        return chooseInPicker(slug);
    }

    bool switchByPhoneBar(const QString& slug) {
        view.resize(kPhone);
        if (!passUntil([&] { return shell()->isPhoneLayout(); }))
            return false;
        BarItem* azienda = nullptr;
        for (BarItem* item : shell()->mobileShell()->barItems()) {
            if (item->label() == u"Azienda")
                azienda = item;
        }
        if (!azienda)
            return false;
        click(azienda);
        if (!chooseInPicker(slug))
            return false;
        // The pages are then read on the desktop, through the sidebar.
        view.resize(kDesktop);
        return passUntil([&] { return !shell()->isPhoneLayout(); });
    }

    bool switchByDashboardSelect(const QString& slug, const QString& name) {
        SideMenuButton* entry = nullptr;
        if (!passUntil(
                [&] { return (entry = sidebarEntry(shell(), QStringLiteral("Dashboard"))); }))
            return false;
        click(entry);
        VSelect* select = nullptr;
        if (!passUntil([&] {
                auto* dashboard = page<DashboardScreen>();
                select = dashboard ? dashboard->companySelect() : nullptr;
                return select && select->isVisible();
            }))
            return false;
        click(select);
        VMenuItem* item = nullptr;
        if (!passUntil([&] {
                for (VMenuItem* shown : select->menuItems()) {
                    if (shown->options().label == name && shown->isVisible())
                        item = shown;
                }
                return item != nullptr;
            }))
            return false;
        pass(300);
        click(item);
        return passUntil([&] { return activeCompany() == slug; });
    }
};

namespace {

// The ledger's figures for the month on show, as its cards show them ("Uscite: 23.721,71 €").
QStringList ledgerFigures(SwitchingApp& app) {
    QStringList figures;
    auto* ledger = app.page<ContoScreen>();
    if (!ledger)
        return figures;
    for (const VStatCard* card : ledger->findChildren<VStatCard*>()) {
        const QString& label = card->options().label;
        if (card->isVisible() &&
            (label == u"Saldo inizio mese" || label == u"Entrate" || label == u"Uscite"))
            figures << label + QStringLiteral(": ") + card->options().value;
    }
    return figures;
}

}  // namespace

class TestCompanySwitch : public QObject {
    Q_OBJECT

    // The switch from `place`, after a first tour as the company the session starts on: the
    // request reaches the service, then every list page shows the other company's rows only.
    void switchFrom(const QString& place) {
        SwitchingApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        QCOMPARE(app.activeCompany(), QString::fromStdString(kEdilFerri));
        QString fault;
        // The pages are read once before the switch, so whatever they keep is kept.
        QVERIFY2(app.tour(kEdilFerri, kFerriRestauri, &fault), qPrintable(fault));

        const QString slug = QString::fromStdString(kFerriRestauri);
        bool chosen = false;
        if (place == u"sidebar")
            chosen = app.switchBySidebarCard(slug);
        else if (place == u"phone")
            chosen = app.switchByPhoneBar(slug);
        else
            chosen = app.switchByDashboardSelect(
                slug, QStringLiteral("Ferri Restauri e Costruzioni S.n.c."));
        QVERIFY2(chosen, qPrintable(place));
        QVERIFY(app.passUntil([&] { return app.activeCompany() == slug; }));
        QCOMPARE(app.sent(QStringLiteral("POST"), kActiveCompanyPath).size(), 1);
        QCOMPARE(app.lastBody(kActiveCompanyPath).value("companySlug", std::string()),
                 kFerriRestauri);

        QVERIFY2(app.tour(kFerriRestauri, kEdilFerri, &fault), qPrintable(fault));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void switchesFromTheSidebarCard() { switchFrom(QStringLiteral("sidebar")); }
    void switchesFromThePhoneBar() { switchFrom(QStringLiteral("phone")); }
    void switchesFromTheDashboardSelect() { switchFrom(QStringLiteral("dashboard")); }

    // Each list page opened while its reads are slow, and the company switched from the sidebar's
    // card before they are answered: those reads are the old company's. Answered late, with the
    // old company's rows (as a service answers what it was asked before the switch), they never
    // reach the new company's page; never answered, they hold nothing up. The pages are visited
    // in turn, switching back and forth, so both companies are left behind in the middle of a
    // read.
    void aReadBeforeTheSwitchIsLeftBehind_data() {
        QTest::addColumn<bool>("hung");
        QTest::newRow("late") << false;
        QTest::newRow("hung") << true;
    }
    void aReadBeforeTheSwitchIsLeftBehind() {
        QFETCH(bool, hung);
        SwitchingApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        // Past the splash's hold on the lists it preloads: every page then reads its own list
        // when it opens, as it does a while after signing in.
        app.pass(SplashGate::kSubscriptionMs);
        service::TestControl& control = app.service.service().control();
        std::string company = kEdilFerri;
        std::string other = kFerriRestauri;
        for (const ListPage& page : listPages()) {
            SideMenuButton* entry = sidebarEntry(app.shell(), page.entry);
            QVERIFY2(entry, qPrintable(page.entry));
            control.clearReceived();
            service::ControlRule slow{.method = "GET",
                                      .path = "/api/*",
                                      .action = hung ? service::ControlRule::Action::Hang
                                                     : service::ControlRule::Action::Late,
                                      .ms = 2500,
                                      .times = 1000};
            app.service.addRule(slow);
            click(entry);
            // The page's reads go out and wait; then every later one is answered at once.
            const QString path = page.path;
            QVERIFY(app.passUntil(
                [&] { return app.location() == path && !control.received().isEmpty(); }));
            app.pass(300);
            control.clearRules();

            QVERIFY2(app.switchBySidebarCard(QString::fromStdString(other)),
                     qPrintable(page.entry));
            QVERIFY(app.passUntil(
                [&] { return app.activeCompany() == QString::fromStdString(other); }));
            QString fault;
            QVERIFY2(app.showsOnly(page, other, company, &fault, /*open=*/false),
                     qPrintable(fault));
            if (!hung) {
                // The old company's answers arrive, and change nothing.
                QVERIFY(app.passInStepUntil([&] { return control.lateAnswersDue() == 0; }));
                app.pass(500);
                QVERIFY2(app.showsOnly(page, other, company, &fault, /*open=*/false),
                         qPrintable(QStringLiteral("after the late answers: ") + fault));
            }
            std::swap(company, other);
        }
    }

    // The ledger on show while the company changes follows the switch at once, under its title.
    void ledgerOnShowFollowsTheSwitch() {
        SwitchingApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const ListPage& ledger =
            *std::find_if(listPages().begin(), listPages().end(),
                          [](const ListPage& page) { return page.path == u"/conto-bancario"; });
        QString fault;
        QVERIFY2(app.showsOnly(ledger, kEdilFerri, kFerriRestauri, &fault), qPrintable(fault));
        QVERIFY(app.switchBySidebarCard(QString::fromStdString(kFerriRestauri)));
        QVERIFY(app.passUntil(
            [&] { return app.activeCompany() == QString::fromStdString(kFerriRestauri); }));
        QVERIFY2(app.showsOnly(ledger, kFerriRestauri, kEdilFerri, &fault, /*open=*/false),
                 qPrintable(fault));
        // Built anew, the page keeps its title in the top bar.
        QVERIFY(app.passUntil([&] {
            auto* bar = app.shell()->topBar();
            return bar->showsTitle() && bar->title() == ContoScreen::pageTitle();
        }));
    }

    // The month's opening balance and totals are the same whether the ledger is the first page
    // read or the receipts were read before it.
    void ledgerReadsTheSameAfterTheReceipts() {
        QStringList figures[2];
        for (int receiptsFirst = 0; receiptsFirst < 2; ++receiptsFirst) {
            SwitchingApp app;
            QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
            QString fault;
            if (receiptsFirst) {
                const ListPage& receipts = listPages().at(5);
                QCOMPARE(receipts.path, QStringLiteral("/scontrini"));
                QVERIFY2(app.showsOnly(receipts, kEdilFerri, kFerriRestauri, &fault),
                         qPrintable(fault));
            }
            const ListPage& ledger = listPages().at(9);
            QCOMPARE(ledger.path, QStringLiteral("/conto-bancario"));
            QVERIFY2(app.showsOnly(ledger, kEdilFerri, kFerriRestauri, &fault), qPrintable(fault));
            QVERIFY(app.passUntil([&] { return ledgerFigures(app).size() == 3; }));
            figures[receiptsFirst] = ledgerFigures(app);
        }
        QCOMPARE(figures[1], figures[0]);
    }

    // The ledger before and after the switch, light and dark, on the desktop (through the
    // sidebar's card, which then names the new company) and on the phone (through "Azienda").
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("chiaro-desktop") << false << kDesktop;
        QTest::newRow("scuro-desktop") << true << kDesktop;
        QTest::newRow("chiaro-telefono") << false << kPhone;
        QTest::newRow("scuro-telefono") << true << kPhone;
    }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        SwitchingApp app;
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const ListPage& ledger = listPages().at(9);
        QCOMPARE(ledger.path, QStringLiteral("/conto-bancario"));
        QString fault;
        QVERIFY2(app.showsOnly(ledger, kEdilFerri, kFerriRestauri, &fault), qPrintable(fault));
        const bool phone = size == kPhone;
        if (phone) {
            app.view.resize(size);
            QVERIFY(app.passUntil([&] { return app.shell()->isPhoneLayout(); }));
        }
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (const char* moment : {"prima", "dopo"}) {
            if (moment == std::string_view("dopo")) {
                const QString slug = QString::fromStdString(kFerriRestauri);
                if (phone) {
                    BarItem* azienda = nullptr;
                    for (BarItem* item : app.shell()->mobileShell()->barItems()) {
                        if (item->label() == u"Azienda")
                            azienda = item;
                    }
                    QVERIFY(azienda);
                    click(azienda);
                    QVERIFY(app.chooseInPicker(slug));
                } else {
                    QVERIFY(app.switchBySidebarCard(slug));
                }
                QVERIFY(app.passUntil([&] { return app.activeCompany() == slug; }));
                QVERIFY2(app.showsOnly(ledger, kFerriRestauri, kEdilFerri, &fault, false),
                         qPrintable(fault));
                if (!phone) {
                    auto* card = app.shell()->findChild<sidebar::CompanySwitcher*>();
                    QVERIFY(app.passUntil([&] {
                        return card->accessibleName() == u"Ferri Restauri e Costruzioni S.n.c.";
                    }));
                }
            }
            app.pass(1200);
            const QImage shot = app.view.grab().toImage();
            QVERIFY(test::saveShot(
                shot, QStringLiteral("company-switch-%1-%2.png").arg(tag, QLatin1String(moment))));
            VERIFY_SHOT(test::themeFault(shot, dark));
        }
    }
};

VELLUTARA_TEST_MAIN(TestCompanySwitch)
#include "tst_company_switch.moc"
