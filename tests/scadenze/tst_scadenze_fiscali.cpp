// The tax-deadline page over the stand-in: the figures over the open deadlines, the badges and
// actions each row gets, paying through the dialog (and the outflow the ledger then shows),
// undoing a payment only after asking, one request per press, and the new-deadline dialog.

#include "controls/v_currency_field.h"
#include "core/app_fonts.h"
#include "core/banca_api.h"
#include "core/scadenze_api.h"
#include "scadenze_app.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "screens/scadenze/scadenze_fiscali_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kFiscali = QStringLiteral("/api/webchat/scadenze-fiscali");

Json fiscaliAnswer(const char* method, const QString& path, int status, Json body, int ms = 0) {
    return Json{{"method", method}, {"path", path.toStdString()}, {"action", "status"},
                {"status", status}, {"body", std::move(body)},    {"ms", ms}};
}

class FiscaliApp : public test::ScadenzeApp {
public:
    bool open(QSize size = QSize(1280, 860)) {
        return ScadenzeApp::open([] { return new ScadenzeFiscaliScreen; },
                                 [this] { return ready(screen()->body()); }, size);
    }
    ScadenzeFiscaliScreen* screen() const { return static_cast<ScadenzeFiscaliScreen*>(page); }
    QString path(qint64 id, const char* tail = "") const {
        return kFiscali + QLatin1Char('/') + QString::number(id) + QString::fromLatin1(tail);
    }
};

class TestScadenzeFiscali : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // A deadline whose amount or date no real one holds fails the list as the service's fault
    // rather than print 1e16 € as the end of the range, or 30 February as a day, and its
    // month total with it.
    void impossibleFiguresFailTheList_data() {
        QTest::addColumn<QByteArray>("deadline");
        QTest::newRow("1e16 euro") << QByteArray(R"({"importo":1e16})");
        QTest::newRow("1.23e29 euro") << QByteArray(R"({"importo":1.23e29})");
        QTest::newRow("decimal comma") << QByteArray(R"({"importo":"12,50"})");
        QTest::newRow("no amount") << QByteArray(R"({"importo":null})");
        QTest::newRow("30 February") << QByteArray(R"({"data_scadenza":"2026-02-30"})");
        QTest::newRow("day nought") << QByteArray(R"({"data_scadenza":"0000-00-00"})");
        QTest::newRow("paid in month 13")
            << QByteArray(R"({"stato":"pagata","pagata_il":"2026-13-45T99:99:99"})");
    }
    void impossibleFiguresFailTheList() {
        QFETCH(QByteArray, deadline);
        FiscaliApp app;
        Json row{{"id", 1},
                 {"tipo", "inps"},
                 {"descrizione", "Contributi"},
                 {"importo", 10},
                 {"data_scadenza", app.today(3).toStdString()},
                 {"stato", "da_pagare"}};
        row.update(Json::parse(deadline.toStdString()));
        app.service.addRule(
            fiscaliAnswer("GET", kFiscali, 200, {{"scadenze", Json::array({row})}}));
        QVERIFY(app.start([] { return new ScadenzeFiscaliScreen; }));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(!app.shows(QStringLiteral("Contributi")));
        QVERIFY(app.shows(QStringLiteral("Risposta del server non valida.")));
    }

    // The figures count only the open deadlines, the nearest by date whatever the order sent;
    // a paid one keeps its badge past its date, a state neither open nor paid is dated and
    // offers "Annulla".
    void figuresAndRows() {
        FiscaliApp app;
        const Json scadenze = Json::array({
            {{"id", 1},
             {"tipo", "inps"},
             {"descrizione", "Lontana"},
             {"importo", 0.1},
             {"data_scadenza", app.today(40).toStdString()},
             {"stato", "da_pagare"}},
            {{"id", 2},
             {"tipo", "tari"},
             {"descrizione", "Vicina"},
             {"importo", "0.2"},
             {"data_scadenza", app.today(3).toStdString()},
             {"stato", "da_pagare"}},
            {{"id", 3},
             {"tipo", "iva"},
             {"descrizione", "Pagata senza data"},
             {"importo", 500},
             {"data_scadenza", app.today(-10).toStdString()},
             {"stato", "pagata"}},
            {{"id", 4},
             {"tipo", "irpef"},
             {"descrizione", "Sospesa"},
             {"importo", 70},
             {"data_scadenza", app.today(-1).toStdString()},
             {"stato", "sospesa"}},
        });
        app.service.addRule(fiscaliAnswer("GET", kFiscali, 200, {{"scadenze", scadenze}}));
        QVERIFY(app.open());
        QCOMPARE(app.card(QStringLiteral("Ancora da pagare")), eur(0.3));
        QCOMPARE(app.card(QStringLiteral("Scadenze aperte")), QStringLiteral("2"));
        QCOMPARE(app.card(QStringLiteral("Prossima scadenza")), dataIt(app.today(3)));
        QVERIFY(app.shows(QStringLiteral("tari")));
        QVERIFY(app.shows(QStringLiteral("Tra 40 gg")));
        QVERIFY(app.shows(QStringLiteral("Tra 3 gg")));

        QWidget* pagata = app.rowOf(QStringLiteral("Pagata senza data"));
        QVERIFY(pagata);
        QVERIFY(app.allTexts(pagata).contains(QStringLiteral("Pagata il —")));
        QVERIFY(app.button(pagata, QStringLiteral("Annulla")));
        QWidget* sospesa = app.rowOf(QStringLiteral("Sospesa"));
        QVERIFY(sospesa);
        QVERIFY(app.allTexts(sospesa).contains(QStringLiteral("Scaduta da 1 gg")));
        QVERIFY(app.button(sospesa, QStringLiteral("Annulla")));
        QVERIFY(!app.button(sospesa, QStringLiteral("Pagata")));
        QVERIFY(app.button(app.rowOf(QStringLiteral("Vicina")), QStringLiteral("Pagata")));
    }

    // The table reads as a calendar, paid and open deadlines alike, as the service lists them
    // however they were filed, and stays so after one is paid; a paid one shows the day it was
    // paid.
    void rowsByDueDate() {
        FiscaliApp app;
        QVERIFY(app.open());
        VERIFY_SHOT(app.orderFault(app.datesInTable(app.screen()->table())));
        QWidget* camerale = app.rowOf(QStringLiteral("Diritto camerale 2026"));
        QVERIFY(camerale);
        QVERIFY2(app.allTexts(camerale).contains(QStringLiteral("Pagata il 27/07/2026")),
                 qPrintable(app.allTexts(camerale).join(u'|')));

        QWidget* irpef = app.rowOf(QStringLiteral("Secondo acconto IRPEF 2026"));
        QVERIFY(irpef);
        QVERIFY(app.press(app.button(irpef, QStringLiteral("Pagata"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(app.press(app.button(dialog, QStringLiteral("Conferma pagamento"))));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.waitFor([&] {
            QWidget* paid = app.rowOf(QStringLiteral("Secondo acconto IRPEF 2026"));
            return paid &&
                   app.allTexts(paid).contains(QStringLiteral("Pagata il ") + dataIt(app.today()));
        }));
        VERIFY_SHOT(app.orderFault(app.datesInTable(app.screen()->table())));
    }

    // Paying sends the chosen date once however often the button is pressed; the list and
    // the ledger of that month then show the payment.
    void pay() {
        FiscaliApp app;
        QVERIFY(app.open());
        // "F24 IVA mensile novembre", id 2 of the demo data.
        QWidget* row = app.rowOf(QStringLiteral("F24 IVA mensile novembre"));
        QVERIFY(row);
        QVERIFY(app.press(app.button(row, QStringLiteral("Pagata"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(test::textsIn(dialog).join(u'|').contains(
            QStringLiteral("F24 IVA mensile novembre — ") + eur(4812.3) +
            QStringLiteral(". Verrà registrata un'uscita nel Conto Bancario alla data indicata.")));
        app.service.addRule(fiscaliAnswer("POST", app.path(2, "/paga"), 200, {{"ok", true}}, 400));
        VButton* conferma = app.button(dialog, QStringLiteral("Conferma pagamento"));
        QVERIFY(app.press(conferma));
        QVERIFY(!app.press(conferma));
        QVERIFY(app.waitFor([&] {
            return app.toasts().contains(
                QStringLiteral("Scadenza pagata: uscita registrata nel Conto Bancario."));
        }));
        QCOMPARE(app.sent("POST", app.path(2, "/paga")).size(), 1);
        COMPARE_JSON(app.sentBody("POST", app.path(2, "/paga")),
                     Json({{"dataPagamento", app.today().toStdString()}}));
        QVERIFY(app.dialogClosed());
    }

    // The stand-in's answer to a real payment: the ledger gains the outflow on the payment
    // day, and undoing the payment takes it away again.
    void ledgerFollowsPayments() {
        FiscaliApp app;
        QVERIFY(app.open());
        const auto api = kit::ProviderScope::of(app.page).read(scadenzeApiProvider);
        test::runTask(api->pagaScadenzaFiscale(2, QStringLiteral("2026-12-16")));
        const auto banca = kit::ProviderScope::of(app.page).read(bancaApiProvider);
        const auto outflow = [&] {
            const MeseConto mese = test::runTask(
                banca->mese(QStringLiteral("2026-12-01"), QStringLiteral("2026-12-31")));
            for (const Movimento& movimento : mese.movimenti) {
                if (movimento.s("origine") == u"scadenza_fiscale" &&
                    movimento.s("descrizione") == u"F24 IVA mensile novembre")
                    return std::optional<Rec>(movimento.rec());
            }
            return std::optional<Rec>();
        };
        const std::optional<Rec> paid = outflow();
        QVERIFY(paid);
        QCOMPARE(paid->s("data"), QStringLiteral("2026-12-16"));
        QCOMPARE(importoMovimento(*paid), -Money::fromCents(481230));
        test::runTask(api->annullaPagamento(2));
        QVERIFY(!outflow());
    }

    // Undoing asks first: a cancelled question sends nothing; while the undo is on its way
    // the row's button neither asks again nor sends again.
    void undoAsksAndRunsOnce() {
        FiscaliApp app;
        QVERIFY(app.open());
        const QString annulla = app.path(1, "/annulla-pagamento");
        QWidget* row = app.rowOf(QStringLiteral("Rata fissa INPS Artigiani — 3° trimestre"));
        QVERIFY(row);
        QVERIFY(app.press(app.button(row, QStringLiteral("Annulla"))));
        QVERIFY(app.answerDialog(false));
        QCOMPARE(app.sent("POST", annulla).size(), 0);

        app.service.addRule(fiscaliAnswer("POST", annulla, 200, {{"ok", true}}, 600));
        QVERIFY(app.press(app.button(row, QStringLiteral("Annulla"))));
        QVERIFY(app.answerDialog(true));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.press(app.button(row, QStringLiteral("Annulla"))));
        app.advance(100);
        QVERIFY(!app.openDialog() || !app.openDialog()->isOpen());
        QVERIFY(app.waitFor([&] {
            return app.toasts().contains(
                QStringLiteral("Pagamento annullato: uscita rimossa dal conto."));
        }));
        QCOMPARE(app.sent("POST", annulla).size(), 1);
    }

    // Each failure says its own fixed sentence, never the service's text, and leaves the
    // list as it was.
    void failures_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("toast");
        QTest::newRow("undo") << "Annulla"
                              << "POST"
                              << "/annulla-pagamento"
                              << "Annullare il pagamento di \"Rata fissa INPS Artigiani — 3° "
                                 "trimestre\"?"
                              << "!Impossibile annullare il pagamento.";
        QTest::newRow("delete") << "Elimina"
                                << "DELETE"
                                << ""
                                << "Eliminare la scadenza?"
                                << "!Impossibile eliminare la scadenza.";
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, tail);
        QFETCH(QString, question);
        QFETCH(QString, toast);
        FiscaliApp app;
        QVERIFY(app.open());
        const QString path = app.path(1, tail.toLatin1().constData());
        app.service.addRule(fiscaliAnswer(method.toLatin1().constData(), path, 500,
                                          {{"message", "errore interno del servizio"}}));
        QWidget* row = app.rowOf(QStringLiteral("Rata fissa INPS Artigiani — 3° trimestre"));
        QVERIFY(row);
        if (action == u"Elimina")
            app.click(app.iconButton(row, action));
        else
            QVERIFY(app.press(app.button(row, action)));
        QStringList asked = app.question();
        QVERIFY2(asked.contains(question), qPrintable(asked.join(u'|') + u'#' + question));
        QVERIFY(app.answerDialog(true));
        QVERIFY(app.waitFor([&] { return app.toasts().contains(toast); }));
        QVERIFY(app.shows(QStringLiteral("Rata fissa INPS Artigiani — 3° trimestre")));
        QVERIFY(app.shows(QStringLiteral("Pagata il 14/11/2026")));
    }

    // "Aggiungi" waits for a description and an amount other than zero; a negative amount is
    // sent as typed, the keys in the service's order.
    void newDeadline() {
        FiscaliApp app;
        QVERIFY(app.open());
        QVERIFY(app.press(app.button(app.page, QStringLiteral("Nuova scadenza"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovaScadenzaFiscaleDialog*>();
        QVERIFY(form);
        VButton* aggiungi = form->saveButton();
        QVERIFY(!aggiungi->options().onPressed);
        app.type(app.textField(dialog, QStringLiteral("Descrizione")), QStringLiteral("Rimborso"));
        QVERIFY(!aggiungi->options().onPressed);
        VTextField* importo = dialog->findChild<VCurrencyField*>()->textField();
        app.type(importo, QStringLiteral("0,00"));
        QVERIFY(!aggiungi->options().onPressed);
        app.type(importo, QStringLiteral("-12,50"));
        QVERIFY(aggiungi->options().onPressed);
        QVERIFY(app.press(aggiungi));
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("Scadenza aggiunta.")); }));
        const Json body = app.sentBody("POST", kFiscali);
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral("{\"tipo\":\"inps\",\"descrizione\":\"Rimborso\",\"importo\":-12.5,"
                                "\"dataScadenza\":\"%1\"}")
                     .arg(app.today()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.waitFor([&] { return app.shows(QStringLiteral("Rimborso")); }));
    }

    // An empty list is the empty state, with the way to add one.
    void empty() {
        FiscaliApp app;
        app.service.addRule(fiscaliAnswer("GET", kFiscali, 200, {{"scadenze", Json::array()}}));
        QVERIFY(app.start([] { return new ScadenzeFiscaliScreen; }));
        auto* screen = static_cast<ScadenzeFiscaliScreen*>(app.page);
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::empty));
        QVERIFY(app.shows(QStringLiteral("Nessuna scadenza ancora")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestScadenzeFiscali)
#include "tst_scadenze_fiscali.moc"
