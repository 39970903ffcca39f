// The work register page over the stand-in: the calendar's days (colours, names, "+n"),
// totals, cards and tiles with unknown clients and entries without a site, an empty month, a
// month that fails and its retry, deletion from a day, the phone form's day panel, the
// documents behind their hook, the month kept to its session, and a change of one entry
// updating only what it touches.

#include "controls/month_navigator.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_segmented.h"
#include "core/app_fonts.h"
#include "kit/provider_scope.h"
#include "registro_app.h"
#include "screens/registro_lavori/registro_calendar.h"
#include "screens/registro_lavori/registro_colours.h"
#include "screens/registro_lavori/registro_parts.h"
#include "shots.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using test::kRegistro;
using test::waitUntil;

namespace {

// November 2026: the 1st a Sunday and a holiday, with work; the 7th a Saturday; three clients
// on the 3rd, one unknown; an entry without a site; a "Non fatturabile" one.
const Json kNovembreCalendario = Json::array({
    {{"id", 501},
     {"data", "2026-11-01"},
     {"cliente_id", 1},
     {"cantiere_id", 1},
     {"ore_lavoro", 4},
     {"totale_giornata", 120},
     {"stato_fatturazione", "Fatturato"}},
    {{"id", 502},
     {"data", "2026-11-03"},
     {"cliente_id", 1},
     {"cantiere_id", 2},
     {"ore_lavoro", 8},
     {"ore_viaggio", 1},
     {"km", 12.5},
     {"totale_giornata", 290}},
    {{"id", 503},
     {"data", "2026-11-03"},
     {"cliente_id", 4},
     {"cantiere_id", 6},
     {"ore_lavoro", 6},
     {"totale_giornata", 180},
     {"stato_fatturazione", "Non fatturabile"}},
    {{"id", 504},
     {"data", "2026-11-03"},
     {"cliente_id", 4242},
     {"cantiere_id", 77},
     {"ore_lavoro", 2},
     {"totale_giornata", 60}},
    {{"id", 505},
     {"data", "2026-11-05"},
     {"cliente_id", 1},
     {"cantiere_id", nullptr},
     {"ore_lavoro", 3},
     {"totale_giornata", 90}},
});

Json serviceAnswer(const char* method, const QString& path, int status, Json body) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

// Shows November 2026 from the fixture above.
bool showNovember(test::RegistroApp& app) {
    app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", kNovembreCalendario}}));
    app.screen()->setMonth(QDate(2026, 11, 1));
    const bool ok =
        app.until(app.screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
            app.settle();
            return app.screen()->mese().voci.size() == kNovembreCalendario.size();
        });
    return ok;
}

}  // namespace

class TestRegistroScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void novemberAsDrawn() {
        test::RegistroApp app;
        QVERIFY(app.start());
        QVERIFY(showNovember(app));
        RegistroLavoriScreen* screen = app.screen();
        RegistroCalendar* calendar = screen->calendar();
        QCOMPARE(calendar->header().first(), QStringLiteral("LUN"));
        QCOMPARE(calendar->rows(), 6);  // the 1st is a Sunday: six blanks before it

        // Colours: worked beats holiday beats weekend.
        QCOMPARE(calendar->cell(QStringLiteral("2026-11-01"))->fill(),
                 QColor::fromRgba(registro_colours::kWorked));
        QCOMPARE(calendar->cell(QStringLiteral("2026-11-07"))->fill(),
                 QColor::fromRgba(registro_colours::kWeekend));
        QCOMPARE(calendar->cell(QStringLiteral("2026-11-04"))->fill().alpha(),
                 qRound(255 * registro_colours::kPlainOpacity));

        DayCell* third = calendar->cell(QStringLiteral("2026-11-03"));
        QCOMPARE(third->view().clienti.size(), 3);
        QCOMPARE(third->view().clienti.at(2), QStringLiteral("#4242"));
        QCOMPARE(third->more(), QStringLiteral("+1"));
        QCOMPARE(third->footer(), QStringLiteral("17h · 530 €"));

        // Every entry counts, whatever its billing state.
        QCOMPARE(screen->totaliShown(), (QStringList{QStringLiteral("23h"), QStringLiteral("1h"),
                                                     QStringLiteral("740 €")}));

        // Cards in order of first occurrence; the unknown client by its id, without its hour
        // sheet; the entry without a site counted in the card, with no tile of its own.
        const QList<ClienteCard*> cards = screen->riepilogo()->cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->view().clienteId, 1);
        QCOMPARE(cards[0]->riga(), QStringLiteral("15h lavoro · 1h viaggio · "));
        QCOMPARE(cards[0]->view().totali.importo, 500.0);
        QCOMPARE(cards[0]->tiles().size(), 2);
        QCOMPARE(cards[2]->view().nome, QStringLiteral("#4242"));
        QVERIFY(cards[2]->tiles().isEmpty());
        QVERIFY(!cards[2]->moduloButton()->options().onPressed);
        QVERIFY(screen->riepilogo()->emptyText()->isHidden());
    }

    // A holiday Saturday without work is blue; a month without entries colours no day as
    // worked and says so in place of the cards.
    void emptyMonth() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", Json::array()}}));
        app.screen()->setMonth(QDate(2027, 5, 1));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->calendar() &&
                   app.screen()->calendar()->month() == QDate(2027, 5, 1) &&
                   app.screen()->mese().voci.empty() &&
                   app.screen()->body()->shown() == StatusViewBase::Shown::content;
        }));
        RegistroCalendar* calendar = app.screen()->calendar();
        QCOMPARE(calendar->cell(QStringLiteral("2027-05-01"))->fill(),
                 QColor::fromRgba(registro_colours::kHoliday));
        for (DayCell* cell : calendar->cells()) QVERIFY(!cell->view().lavorato);
        QVERIFY(app.screen()->riepilogo()->cards().isEmpty());
        QVERIFY(!app.screen()->riepilogo()->emptyText()->isHidden());
        QCOMPARE(app.screen()->totaliShown().last(), QStringLiteral("0 €"));
    }

    // A month that fails with no list shows the failure; "Riprova" asks again.
    void failureAndRetry() {
        test::RegistroApp app;
        QVERIFY(app.start());
        app.service.addRule(
            serviceAnswer("GET", kRegistro, 503, {{"message", "Registro in manutenzione."}}));
        app.screen()->setMonth(QDate(2031, 1, 1));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen()).contains(QStringLiteral("Registro in manutenzione.")));
        app.service.clearReceived();
        QVERIFY(app.press(app.screen()->body()->retryButton()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content));
        QCOMPARE(app.sent(QStringLiteral("GET"), kRegistro).size(), 1);
    }

    // A month whose entries name their client by an id in text is a failed month, not a
    // blank page: it says so with "Riprova", a switch between desktop and phone width draws it
    // again without ending the program, and the retry brings the month once the answer reads.
    void mistypedMonthFailsWithRetry() {
        test::RegistroApp app;
        QVERIFY(app.start());
        // The demo's month before, read with its numbers sent as text.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", kRegistro.toStdString()},
                                 {"action", "wrongTypes"},
                                 {"mode", "strings"},
                                 {"times", 100}});
        app.screen()->setMonth(app.screen()->month().addMonths(-1));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen())
                    .contains(QStringLiteral("Risposta del server non valida.")));
        for (const QSize size : {QSize(420, 860), QSize(1280, 900)}) {
            app.scope->resize(size);
            QVERIFY(QTest::qWaitFor([&] { return app.scope->size() == size; }));
            app.settle();
            QCOMPARE(app.screen()->isPhoneForm(), size.width() < 600);
            QCOMPARE(app.screen()->body()->shown(), StatusViewBase::Shown::error);
        }
        app.service.service().control().clearRules();
        QVERIFY(app.press(app.screen()->body()->retryButton()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content));
        QVERIFY(!app.screen()->riepilogo()->cards().isEmpty());
    }

    // An entry whose day, hours, distance or rate no real entry holds fails its month as the
    // service's fault: 1e16 hours would fill the month's totals, 30 February a day of its own.
    void impossibleFiguresFailTheMonth_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("1e16 hours") << QByteArray(R"({"ore_lavoro":1e16})");
        QTest::newRow("1.23e29 travel hours") << QByteArray(R"({"ore_viaggio":1.23e29})");
        QTest::newRow("NaN km") << QByteArray(R"({"km":"NaN"})");
        QTest::newRow("rate with a comma") << QByteArray(R"({"tariffa_lavoro":"12,50"})");
        QTest::newRow("30 February") << QByteArray(R"({"data":"2026-02-30"})");
        QTest::newRow("day nought") << QByteArray(R"({"data":"0000-00-00"})");
        QTest::newRow("month 13") << QByteArray(R"({"data":"2026-13-45T99:99:99"})");
        QTest::newRow("no day") << QByteArray(R"({"data":null})");
    }
    void impossibleFiguresFailTheMonth() {
        QFETCH(QByteArray, fields);
        test::RegistroApp app;
        QVERIFY(app.start());
        Json voci = kNovembreCalendario;
        voci[1].update(Json::parse(fields.toStdString()));
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", voci}}));
        app.screen()->setMonth(QDate(2026, 11, 1));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen())
                    .contains(QStringLiteral("Risposta del server non valida.")));
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", kNovembreCalendario}}));
        QVERIFY(app.press(app.screen()->body()->retryButton()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->mese().voci.size() == kNovembreCalendario.size();
        }));
    }

    // A day's dialog: rows labelled client — site ("#0" without a site); a delete goes at
    // once and the dialog follows the month fetched again; a refused one changes nothing.
    void deleteFromDay() {
        test::RegistroApp app;
        QVERIFY(app.start());
        const Rec first = app.screen()->mese().voci.front();
        const QString day = first.s("data");
        app.screen()->_apriGiorno(day);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* detail = dialog->findChild<DayDetail*>();
        QVERIFY(detail);
        const qsizetype before = detail->rows().size();
        QVERIFY(before >= 1);
        VoceRow* row = detail->rows().front();
        QVERIFY(row->title().contains(QStringLiteral(" — ")));

        const QString path = kRegistro + QLatin1Char('/') + QString::number(row->voce().id());
        app.service.addRule(serviceAnswer("DELETE", path, 500, {{"message", "no"}}));
        app.service.clearReceived();
        app.click(row->deleteButton());
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Impossibile eliminare la lavorazione."));
        }));
        QVERIFY(app.sent(QStringLiteral("GET"), kRegistro).isEmpty());
        QCOMPARE(detail->rows().size(), before);

        app.click(detail->rows().front()->deleteButton());
        QVERIFY(waitUntil([&] {
            app.settle();
            return detail->rows().size() == before - 1 || (before == 1 && detail->rows().isEmpty());
        }));
        QVERIFY(app.toasts().contains(QStringLiteral("Lavorazione eliminata.")));
        QCOMPARE(app.sent(QStringLiteral("DELETE"), path).size(), 2);
        QVERIFY(!app.sent(QStringLiteral("GET"), kRegistro).isEmpty());
    }

    // A site's dialog: its entries latest first, labelled by weekday; its add presets the
    // client and site on today's date.
    void siteDialog() {
        test::RegistroApp app;
        QVERIFY(app.start());
        QVERIFY(showNovember(app));
        app.screen()->_apriCantiere(1, 2);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* detail = dialog->findChild<CantiereDetail*>();
        QVERIFY(detail);
        QCOMPARE(detail->rows().size(), 1);
        QCOMPARE(detail->rows().front()->title(), QStringLiteral("3 nov 2026 — martedì"));
        QCOMPARE(detail->sottotitolo(), QStringLiteral("9h totali · 290 € (mese visualizzato)"));
        QVERIFY(detail->moduloButton());
        QVERIFY(!detail->moduloButton()->options().onPressed);  // no documents yet
        QVERIFY(app.press(detail->addButton()));
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return app.openDialog() && app.openDialog()->page() &&
                   app.openDialog()->page()->findChild<VoceForm*>();
        }));
        VoceForm* form = app.openDialog()->page()->findChild<VoceForm*>();
        QCOMPARE(form->clienteId(), std::optional<qint64>(1));
        QCOMPARE(form->cantiereId(), std::optional<qint64>(2));
        QCOMPARE(form->giorno(), isoDay(QDate::currentDate()));
    }

    // A month of thousands of entries on one site: the calendar's cells sum their days as the
    // month was grouped, and the site's dialog and a day's show their entries fifty at a time,
    // the rest at a press.
    void thousandsOfEntries() {
        constexpr int kEntries = 2'000;
        Json voci = Json::array();
        for (int index = 0; index < kEntries; ++index) {
            voci.push_back(Json{{"id", 10'000 + index},
                                {"data", isoDay(QDate(2026, 11, 1 + index % 30)).toStdString()},
                                {"cliente_id", 1},
                                {"cantiere_id", 2},
                                {"ore_lavoro", 2},
                                {"ore_viaggio", 0.5},
                                {"totale_giornata", 50}});
        }
        test::RegistroApp app;
        QVERIFY(app.start());
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", voci}}));
        app.screen()->setMonth(QDate(2026, 11, 1));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
                    app.settle();
                    return app.screen()->mese().voci.size() == std::size_t(kEntries);
                }));
        // 2 000 entries over 30 days: 67 on each of the first 20, 66 on the others.
        const DayCellView& first = app.screen()->calendar()->cell("2026-11-01")->view();
        QCOMPARE(first.ore, 67 * 2.5);
        QCOMPARE(first.importo, 67 * 50.0);
        QCOMPARE(first.clienti.size(), 1);
        QCOMPARE(app.screen()->calendar()->cell("2026-11-30")->view().ore, 66 * 2.5);

        const auto stepsOf = [](QWidget* detail, int rest) -> VButton* {
            const QString label = QStringLiteral("Mostra altre %1 lavorazioni (ne restano %2)")
                                      .arg(std::min(rest, 50))
                                      .arg(rest);
            for (VButton* button : detail->findChildren<VButton*>()) {
                if (button->options().label == label && button->isVisibleTo(detail))
                    return button;
            }
            return nullptr;
        };
        app.screen()->_apriCantiere(1, 2);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* site = dialog->findChild<CantiereDetail*>();
        QVERIFY(site);
        QCOMPARE(site->rows().size(), 50);
        QCOMPARE(site->sottotitolo(),
                 QStringLiteral("5000h totali · 100.000 € (mese visualizzato)"));
        VButton* more = stepsOf(site, kEntries - 50);
        QVERIFY(more);
        QVERIFY(app.press(more));
        QVERIFY(waitUntil([&] { return site->rows().size() == 100; }));
        QVERIFY(stepsOf(site, kEntries - 100));
        // Latest first, the rows added after those before them.
        QCOMPARE(site->rows().at(49)->title().left(9), site->rows().at(50)->title().left(9));
        app.openDialog()->close();
        QVERIFY(app.dialogClosed());

        app.screen()->_apriGiorno(QStringLiteral("2026-11-01"));
        QVERIFY(app.dialog());
        auto* day = app.dialog()->findChild<DayDetail*>();
        QVERIFY(day);
        QCOMPARE(day->rows().size(), 50);
        QVERIFY(stepsOf(day, 17));
    }

    // With the documents given, the buttons hand over the month, and a client's or site's
    // entries and sites.
    void documents() {
        test::RegistroApp app;
        std::optional<RegistroMensileDati> registro;
        std::optional<ModuloOreDati> modulo;
        QVERIFY(app.start(
            {.registroMensile = [&](QWidget*, RegistroMensileDati dati) { registro = dati; },
             .moduloOre =
                 [&](QWidget*, ModuloOreDati dati) {
                     modulo = dati;
                 }}));
        QVERIFY(showNovember(app));
        QVERIFY(app.press(app.screen()->stampaButton()));
        QVERIFY(registro);
        QCOMPARE(registro->voci.size(), kNovembreCalendario.size());
        QCOMPARE(registro->month, QDate(2026, 11, 1));

        QVERIFY(app.press(app.screen()->riepilogo()->card(1)->moduloButton()));
        QVERIFY(modulo);
        QVERIFY(!modulo->cantiere);
        QCOMPARE(modulo->voci.size(), std::size_t(3));  // the entry without a site included
        QCOMPARE(modulo->cantieri.size(), std::size_t(2));
        app.screen()->_moduloOre(1, 2);
        QCOMPARE(modulo->cantiere->i("id"), 2);
        QCOMPARE(modulo->voci.size(), std::size_t(1));
    }

    // Phone form: the tabs, a tapped day marked, and the panel's day falling back when the
    // month changes while the tap is kept unmarked.
    void phone() {
        test::RegistroApp app;
        QVERIFY(app.start({}, QSize(420, 860)));
        QVERIFY(app.screen()->isPhoneForm());
        QVERIFY(showNovember(app));
        app.playOut();
        QCOMPARE(app.screen()->riepilogo()->cards().size(), 3);
        QVERIFY(app.screen()->calendar()->isHidden() ||
                !app.screen()->calendar()->isVisibleTo(app.screen()));
        app.screen()->tabs()->options().onChanged(1);
        app.settle();
        QVERIFY(app.screen()->calendar()->isVisibleTo(app.screen()));
        QCOMPARE(app.screen()->calendar()->header().first(), QStringLiteral("L"));
        DayCell* twelfth = app.screen()->calendar()->cell(QStringLiteral("2026-11-12"));
        app.click(twelfth);
        QVERIFY(twelfth->view().selected);
        QCOMPARE(app.screen()->dayPanel()->giorno(), QStringLiteral("2026-11-12"));

        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", Json::array()}}));
        app.screen()->setMonth(QDate(2026, 10, 1));
        app.settle();
        // The month loads with nothing shown: its calendar is a new one, once the answer is in.
        QTRY_VERIFY(app.screen()->calendar() != nullptr);
        QCOMPARE(app.screen()->selectedDay(), std::optional<QString>(QStringLiteral("2026-11-12")));
        QCOMPARE(app.screen()->panelDay(), QStringLiteral("2026-10-01"));
        for (DayCell* cell : app.screen()->calendar()->cells()) QVERIFY(!cell->view().selected);
    }

    // One entry changed: its cell alone is given a new view, its client's card takes the new
    // figures in place, no card is made again, the totals follow.
    void oneEntryChanged() {
        test::RegistroApp app;
        QVERIFY(app.start());
        QVERIFY(showNovember(app));
        RegistroLavoriScreen* screen = app.screen();
        app.playOut();
        QHash<QString, int> painted;
        for (DayCell* cell : screen->calendar()->cells())
            painted[cell->view().iso] = cell->changes();
        const int rebuilt = screen->riepilogo()->rebuilt();
        ClienteCard* changedCard = screen->riepilogo()->card(1);
        ClienteCard* other = screen->riepilogo()->card(4);

        Json changed = kNovembreCalendario;
        changed[1]["ore_lavoro"] = 10;
        changed[1]["totale_giornata"] = 350;
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", changed}}));
        screen->_refresh();
        QVERIFY(waitUntil([&] {
            app.settle();
            return screen->totaliShown().first() == QStringLiteral("25h");
        }));
        app.playOut();
        for (DayCell* cell : screen->calendar()->cells()) {
            const bool touched = cell->view().iso == QStringLiteral("2026-11-03");
            QCOMPARE(cell->changes() > painted[cell->view().iso], touched);
        }
        QCOMPARE(screen->riepilogo()->rebuilt(), rebuilt);
        QCOMPARE(screen->riepilogo()->card(1), changedCard);
        QCOMPARE(screen->riepilogo()->card(4), other);
        QCOMPARE(changedCard->riga(), QStringLiteral("17h lavoro · 1h viaggio · "));
        QVERIFY(test::textsIn(changedCard).contains(QStringLiteral("10h lavoro · 1h viaggio")));
        QCOMPARE(screen->totaliShown().last(), QStringLiteral("800 €"));
    }

    // The month belongs to the session: after a change of company it is read again and shows
    // that company's register.
    void companyChange() {
        test::RegistroApp app;
        QVERIFY(app.start());
        QVERIFY(!app.screen()->mese().voci.empty());
        app.service.clearReceived();
        test::runTask(app.auth().setActiveCompany(QStringLiteral("ferri-restauri")));
        // Its register holds only its own clients' days.
        const auto onlyTheirs = [&] {
            const auto& voci = app.screen()->mese().voci;
            return !voci.empty() && std::all_of(voci.begin(), voci.end(), [](const Rec& voce) {
                return voce.i("cliente_id") >= 801;
            });
        };
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent(QStringLiteral("GET"), kRegistro).isEmpty() &&
                   app.screen()->body()->shown() == StatusViewBase::Shown::content && onlyTheirs();
        }));
    }

    // A client's card keeps its name and its line of hours and amount readable: on a phone
    // the button goes under them, on a desktop it stands at their right, and neither the line
    // nor the name is broken word by word beside it.
    void clientCardsKeepTheirLine_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void clientCardsKeepTheirLine() {
        QFETCH(bool, phone);
        test::RegistroApp app;
        QVERIFY(app.start({}, phone ? QSize(402, 860) : QSize(1440, 900)));
        app.playOut();
        const QList<ClienteCard*> cards = app.screen()->riepilogo()->findChildren<ClienteCard*>();
        QVERIFY(!cards.isEmpty());
        for (ClienteCard* card : cards) {
            const QString name = card->view().nome;
            ToneText* line = nullptr;
            ToneText* title = nullptr;
            for (ToneText* text : card->findChildren<ToneText*>()) {
                if (text->text() == card->riga())
                    line = text;
                if (text->text() == name)
                    title = text;
            }
            QVERIFY2(line && title, qPrintable(name));
            QCOMPARE(line->shownLines(), QStringList{card->riga()});
            // "Edil Brianza Costruzioni S.r.l." fits a phone's card on one line.
            QCOMPARE(title->shownLines(), QStringList{name});
            VButton* button = card->moduloButton();
            const QRect text = test::placeIn(line, card);
            const QRect box = test::placeIn(button, card);
            QVERIFY(test::insideParent(button, card));
            if (phone)
                QVERIFY2(box.top() > text.bottom(), qPrintable(name));
            else
                QVERIFY2(box.left() > text.right() && box.top() < text.bottom(), qPrintable(name));
        }
    }

    // The demo month light and dark, desktop and phone (both tabs), a day's dialog and the
    // entry form: each drawn in its theme and not blank.
    // A day of sixty entries, scrolled to its end: the step for the rest under the first fifty,
    // in the day's dialog on a desktop and in the day's panel on a phone.
    void longDayPictures_data() { test::addThemeRows(); }
    void longDayPictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        Json voci = Json::array();
        for (int index = 0; index < 60; ++index) {
            voci.push_back(Json{{"id", 20'000 + index},
                                {"data", "2026-11-03"},
                                {"cliente_id", 1},
                                {"cantiere_id", 2},
                                {"ore_lavoro", 2},
                                {"totale_giornata", 50}});
        }
        test::RegistroApp app;
        QVERIFY(app.start({}, phone ? QSize(402, 860) : QSize(1440, 900),
                          dark ? VTokens::darkTokens() : VTokens::light()));
        app.service.addRule(serviceAnswer("GET", kRegistro, 200, {{"voci", voci}}));
        app.screen()->setMonth(QDate(2026, 11, 1));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->mese().voci.size() == voci.size();
        }));
        QWidget* rows = nullptr;
        if (phone) {
            app.screen()->setPhoneTab(1);
            app.screen()->selectDay(QStringLiteral("2026-11-03"));
            rows = app.screen()->dayPanel();
        } else {
            app.screen()->_apriGiorno(QStringLiteral("2026-11-03"));
            rows = app.dialog();
        }
        QVERIFY(rows);
        app.playOut();
        VButton* more = nullptr;
        for (VButton* button : rows->findChildren<VButton*>()) {
            if (button->options().label ==
                QStringLiteral("Mostra altre 10 lavorazioni (ne restano 10)"))
                more = button;
        }
        QVERIFY(more);
        for (QScrollArea* scroll : app.scope->findChildren<QScrollArea*>()) {
            if (scroll->isVisible() && scroll->isAncestorOf(more))
                scroll->ensureWidgetVisible(more);
        }
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark) + test::blankFault(shot));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("registro-giorno-lungo-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    void pictures_data() { test::addThemeRows(); }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        test::RegistroApp app;
        QVERIFY(app.start({}, phone ? QSize(402, 860) : QSize(1440, 900),
                          dark ? VTokens::darkTokens() : VTokens::light()));
        app.playOut();
        const QString name = QStringLiteral("registro-%1-%2")
                                 .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const auto shoot = [&](const QString& suffix) {
            const QImage shot = app.scope->grab().toImage();
            const QString fault = test::themeFault(shot, dark) + test::blankFault(shot);
            return fault.isEmpty() && test::saveShot(shot, name + suffix + QStringLiteral(".png"))
                       ? QString()
                       : fault + QStringLiteral(" in ") + suffix;
        };
        VERIFY_SHOT(shoot(QString()));
        if (phone) {
            app.screen()->setPhoneTab(1);
            app.screen()->selectDay(app.screen()->mese().voci.front().s("data"));
            app.playOut();
            VERIFY_SHOT(shoot(QStringLiteral("-calendario")));
            return;
        }
        app.screen()->_apriGiorno(app.screen()->mese().voci.front().s("data"));
        QVERIFY(app.dialog());
        VERIFY_SHOT(shoot(QStringLiteral("-giorno")));
        app.openDialog()->pop();
        QVERIFY(app.dialogClosed());
        app.screen()->_openAdd(isoDay(QDate::currentDate()), 1, 1);
        QVERIFY(app.form());
        app.playOut();
        VERIFY_SHOT(shoot(QStringLiteral("-form")));
    }
};

VELLUTARA_TEST_MAIN(TestRegistroScreen)
#include "tst_registro_screen.moc"
