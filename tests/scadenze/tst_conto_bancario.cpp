// The bank ledger over the stand-in: the balance shown for the month in progress and for
// others, the month bounds asked for, a new month that never shows the figures of the one
// left, the movements' pills and who may be deleted, and the manual-movement dialog.

#include "controls/month_navigator.h"
#include "controls/v_currency_field.h"
#include "controls/v_table.h"
#include "core/app_fonts.h"
#include "kit/lazy_list.h"
#include "scadenze_app.h"
#include "screens/scadenze/conto_screen.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kConto = QStringLiteral("/api/webchat/conto-bancario");
const QString kDelete = QStringLiteral("Elimina movimento");

Json contoAnswer(const char* method, const QString& path, int status, Json body, int ms = 0) {
    return Json{{"method", method}, {"path", path.toStdString()}, {"action", "status"},
                {"status", status}, {"body", std::move(body)},    {"ms", ms}};
}

class ContoApp : public test::ScadenzeApp {
public:
    // The page once its first month is on show.
    bool open(QSize size = QSize(1280, 860)) {
        if (!start([] { return new ContoScreen; }, size))
            return false;
        return waitFor([this] { return settled(); });
    }
    // The month's content on show, at rest.
    bool settled() const {
        StatusViewBase* body = screen()->body();
        return body->shown() == StatusViewBase::Shown::content && !body->isFading() &&
               body->content() && body->content()->isVisible();
    }
    ContoScreen* screen() const { return static_cast<ContoScreen*>(page); }
    // "Nuovo movimento" pressed and its dialog filled in; the dialog's form, or null.
    NuovoMovimentoDialog* fillNewMovement(const QString& descrizione, const QString& importo) {
        if (!press(button(page, QStringLiteral("Nuovo movimento"))) || !dialog())
            return nullptr;
        type(textField(dialog(), QStringLiteral("Descrizione")), descrizione);
        type(dialog()->findChild<VCurrencyField*>()->textField(), importo);
        return dialog()->findChild<NuovoMovimentoDialog*>();
    }
    // The query of the last month asked for.
    QPair<QString, QString> lastMonthAsked() const {
        const service::ReceivedRequest request = sent("GET", kConto).last();
        return {request.queryValue(QStringLiteral("dataInizio")).value_or(QString()),
                request.queryValue(QStringLiteral("dataFine")).value_or(QString())};
    }
};

class TestContoBancario : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The month in progress shows the opening balance plus the movements up to today, summed
    // exactly; a movement later in the month is listed but not counted. Any other month shows
    // the closing balance as sent ("Fine mese" on a phone).
    void balance_data() {
        QTest::addColumn<bool>("current");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("current month")
            << true << QSize(1280, 860) << "Saldo attuale" << eur(1000.3);
        QTest::newRow("other month") << false << QSize(1280, 860) << "Saldo fine mese" << eur(5);
        QTest::newRow("other month, phone") << false << QSize(400, 860) << "Fine mese" << eur(5);
    }
    void balance() {
        QFETCH(bool, current);
        QFETCH(QSize, size);
        QFETCH(QString, label);
        QFETCH(QString, value);
        ContoApp app;
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        Json movimenti = Json::array({
            {{"id", 1},
             {"data", isoDate(first).toStdString()},
             {"descrizione", "Primo"},
             {"importo", 0.1},
             {"origine", "manuale"},
             {"saldoProgressivo", 1000.1}},
            {{"id", 2},
             {"data", isoDate(today).toStdString()},
             {"descrizione", "Oggi"},
             {"importo", "0.2"},
             {"origine", "manuale"},
             {"saldoProgressivo", 1000.3}},
        });
        // A movement dated tomorrow only when tomorrow is still in this month.
        if (today.addDays(1).month() == today.month())
            movimenti.push_back({{"id", 3},
                                 {"data", isoDate(today.addDays(1)).toStdString()},
                                 {"descrizione", "Domani"},
                                 {"importo", -900},
                                 {"origine", "manuale"},
                                 {"saldoProgressivo", 100.3}});
        const Json mese{{"movimenti", movimenti},
                        {"saldoApertura", 1000},
                        {"saldoFinale", 5},
                        {"totaleEntrate", 0.3},
                        {"totaleUscite", 900}};
        app.service.addRule(contoAnswer("GET", kConto, 200, mese));
        if (!current)
            app.service.addRule(contoAnswer("GET", kConto, 200, mese));
        QVERIFY(app.open(size));
        if (!current) {
            app.click(app.screen()->navigator()->nextButton());
            QVERIFY(
                app.waitFor([&] { return app.sent("GET", kConto).size() == 2 && app.settled(); }));
        }
        if (size.width() >= 600) {
            QCOMPARE(app.card(label), value);
        } else {
            QWidget* box = test::labelled(app.page, label + QStringLiteral(": ") + value);
            QVERIFY2(box, qPrintable(app.texts().join(u'|')));
        }
        QVERIFY(app.shows(QStringLiteral("Primo")));
    }

    // A month whose movement or balance no real account holds fails as the service's fault;
    // shown, 1e16 € printed as the end of the range and 30 February as a day.
    void impossibleFiguresFailTheMonth_data() {
        QTest::addColumn<QByteArray>("movement");
        QTest::addColumn<QByteArray>("month");
        QTest::newRow("1e16 euro") << QByteArray(R"({"importo":1e16})") << QByteArray("{}");
        QTest::newRow("NaN") << QByteArray(R"({"importo":"NaN"})") << QByteArray("{}");
        QTest::newRow("no amount") << QByteArray(R"({"importo":null})") << QByteArray("{}");
        QTest::newRow("30 February") << QByteArray(R"({"data":"2026-02-30"})") << QByteArray("{}");
        QTest::newRow("opening balance 1e308")
            << QByteArray("{}") << QByteArray(R"({"saldoApertura":1e308})");
    }
    void impossibleFiguresFailTheMonth() {
        QFETCH(QByteArray, movement);
        QFETCH(QByteArray, month);
        ContoApp app;
        Json row{{"id", 1},
                 {"data", isoDate(QDate::currentDate()).toStdString()},
                 {"descrizione", "Primo"},
                 {"importo", 10},
                 {"origine", "manuale"}};
        row.update(Json::parse(movement.toStdString()));
        Json mese{{"movimenti", Json::array({row})}, {"saldoApertura", 1000}};
        mese.update(Json::parse(month.toStdString()));
        app.service.addRule(contoAnswer("GET", kConto, 200, mese));
        QVERIFY(app.start([] { return new ContoScreen; }));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(!app.shows(QStringLiteral("Primo")));
        QVERIFY(app.shows(QStringLiteral("Risposta del server non valida.")));
    }

    // Each month asks once for its own bounds: back from January to December of the year
    // before, the February of a leap year to the 29th; redraws ask nothing.
    void monthBounds() {
        ContoApp app;
        QVERIFY(app.open());
        const int asked = app.sent("GET", kConto).size();
        app.screen()->resize(app.screen()->size() + QSize(0, -40));
        app.advance(200);
        QCOMPARE(app.sent("GET", kConto).size(), asked);

        app.screen()->setMonth(QDate(2027, 1, 1));
        app.click(app.screen()->navigator()->previousButton());
        QCOMPARE(app.screen()->navigator()->title(), QStringLiteral("Dicembre 2026"));
        QVERIFY(app.waitFor([&] { return app.sent("GET", kConto).size() == asked + 2; }));
        QCOMPARE(app.lastMonthAsked(), (QPair<QString, QString>{QStringLiteral("2026-12-01"),
                                                                QStringLiteral("2026-12-31")}));
        app.screen()->setMonth(QDate(2028, 2, 1));
        QVERIFY(app.waitFor([&] { return app.sent("GET", kConto).size() == asked + 3; }));
        QCOMPARE(app.lastMonthAsked(), (QPair<QString, QString>{QStringLiteral("2028-02-01"),
                                                                QStringLiteral("2028-02-29")}));
    }

    // While the next month loads, the figures of the month left are not shown under the new
    // label; a late answer for a month left is dropped.
    void monthSwitch() {
        ContoApp app;
        QVERIFY(app.open());
        QVERIFY(!app.cardLabels().isEmpty());
        app.service.addRule(contoAnswer(
            "GET", kConto, 200, {{"movimenti", Json::array()}, {"saldoApertura", 77777}}, 800));
        app.click(app.screen()->navigator()->nextButton());
        app.advance(100);
        QVERIFY(!app.screen()->body()->params().data);
        QVERIFY(app.cardLabels().isEmpty());
        // On to the month after before the slow answer arrives.
        app.click(app.screen()->navigator()->nextButton());
        QVERIFY(app.waitFor([&] {
            return app.screen()->body()->params().data &&
                   app.screen()->body()->shown() == StatusViewBase::Shown::content;
        }));
        app.advance(1200);
        QCOMPARE(app.screen()->body()->params().data->month, app.screen()->month());
        QVERIFY(app.card(QStringLiteral("Saldo inizio mese")) != eur(77777));
        QVERIFY(app.shows(QStringLiteral("Nessun movimento in questo mese.")) ||
                app.screen()->table());
    }

    // Pills name the origin (a value outside the table as it is); only manual movements have
    // the delete button, which asks, deletes once and reads the month again.
    void rowsAndDelete() {
        ContoApp app;
        const QDate today = QDate::currentDate();
        const std::string day = isoDate(QDate(today.year(), today.month(), 1)).toStdString();
        app.service.addRule(contoAnswer("GET", kConto, 200,
                                        {{"movimenti",
                                          {{{"id", 41},
                                            {"data", day},
                                            {"descrizione", "A mano"},
                                            {"importo", -8.55},
                                            {"origine", "manuale"}},
                                           {{"id", 42},
                                            {"data", day},
                                            {"descrizione", "Dal POS"},
                                            {"importo", 0},
                                            {"origine", "pos"},
                                            {"riconciliato_at", "2026-12-01T08:00:00Z"}},
                                           {{"id", 43},
                                            {"data", day},
                                            {"descrizione", "Tassa"},
                                            {"importo", -12},
                                            {"origine", "scadenza_fiscale"}}}}}));
        QVERIFY(app.open());
        QVERIFY(app.waitFor([&] { return app.ready(app.screen()->body(), kDelete); }));
        QVERIFY(app.shows(QStringLiteral("pos")));
        QVERIFY(app.shows(QStringLiteral("Scadenza fiscale")));
        QVERIFY(test::labelled(app.page, QStringLiteral("Riconciliato")));
        // One delete button, on the manual movement's row.
        int deletes = 0;
        for (VIconButton* button : app.page->findChildren<VIconButton*>())
            deletes += button->isVisible() && button->options().tooltip == kDelete ? 1 : 0;
        QCOMPARE(deletes, 1);
        QWidget* row = app.rowOf(QStringLiteral("A mano"), kDelete);
        QVERIFY(row);
        QVERIFY(!app.allTexts(row).contains(QStringLiteral("Dal POS")));

        app.service.addRule(
            contoAnswer("DELETE", kConto + QStringLiteral("/41"), 200, {{"ok", true}}));
        app.click(app.iconButton(app.rowOf(QStringLiteral("A mano"), kDelete), kDelete));
        const QStringList asked = app.question();
        QVERIFY2(asked.contains(QStringLiteral("\"A mano\" — ") + eur(-8.55) +
                                QStringLiteral(". Questa azione non si può annullare.")),
                 qPrintable(asked.join(u'|')));
        QVERIFY(app.answerDialog(true));
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("Movimento eliminato.")); }));
        QCOMPARE(app.sent("DELETE", kConto + QStringLiteral("/41")).size(), 1);
    }

    // The sign comes from the kind chosen, never from what was typed; zero keeps the button
    // off; one press, one movement; the month is read again.
    void newMovement_data() {
        QTest::addColumn<bool>("entrata");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        QTest::newRow("inflow typed negative") << true << "-12,50" << 12.5;
        QTest::newRow("outflow typed positive") << false << "12,5" << -12.5;
        QTest::newRow("outflow typed negative") << false << "-12,50" << -12.5;
    }
    void newMovement() {
        QFETCH(bool, entrata);
        QFETCH(QString, typed);
        QFETCH(double, sent);
        ContoApp app;
        QVERIFY(app.open());
        QVERIFY(app.press(app.button(app.page, QStringLiteral("Nuovo movimento"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovoMovimentoDialog*>();
        QVERIFY(form);
        QVERIFY(!form->entrata());
        if (entrata)
            QVERIFY(app.press(app.button(dialog, QStringLiteral("Entrata"))));
        QCOMPARE(form->entrata(), entrata);
        VButton* registra = form->saveButton();
        app.type(app.textField(dialog, QStringLiteral("Descrizione")), QStringLiteral("Bollo"));
        VTextField* importo = dialog->findChild<VCurrencyField*>()->textField();
        app.type(importo, QStringLiteral("0,00"));
        QVERIFY(!registra->options().onPressed);
        app.type(importo, typed);
        const int reads = app.sent("GET", kConto).size();
        app.service.addRule(contoAnswer("POST", kConto, 201, {{"ok", true}}, 300));
        QVERIFY(app.press(registra));
        QVERIFY(!app.press(registra));
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("Movimento registrato.")); }));
        QCOMPARE(app.sent("POST", kConto).size(), 1);
        QCOMPARE(QString::fromStdString(app.sentBody("POST", kConto).dump()),
                 QStringLiteral("{\"data\":\"%1\",\"descrizione\":\"Bollo\",\"importo\":%2}")
                     .arg(app.today(), QString::number(sent)));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.waitFor([&] { return app.sent("GET", kConto).size() > reads; }));
    }

    // The first movement the service records after it starts is saved and listed.
    void firstMovementIsSaved() {
        ContoApp app;
        QVERIFY(app.open());
        NuovoMovimentoDialog* form =
            app.fillNewMovement(QStringLiteral("Marca da bollo"), QStringLiteral("16"));
        QVERIFY(form);
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("Movimento registrato.")); }));
        QVERIFY(app.dialogClosed());
        int row = -1;
        QVERIFY(app.waitFor([&] {
            const auto& data = app.screen()->body()->params().data;
            if (!app.settled() || !data || !app.screen()->table())
                return false;
            for (std::size_t at = 0; at < data->conto.movimenti.size(); ++at) {
                if (data->conto.movimenti[at].s("descrizione") == u"Marca da bollo")
                    row = int(at);
            }
            return row >= 0;
        }));
        // Among a month of many movements the new one may lie further down: scrolled to, as
        // a person would.
        app.screen()->table()->list()->scrollToRow(row);
        QVERIFY(app.waitFor([&] { return app.shows(QStringLiteral("Marca da bollo")); }));
    }

    // A failed save keeps the dialog open with what was typed.
    void saveFails() {
        ContoApp app;
        QVERIFY(app.open());
        NuovoMovimentoDialog* form =
            app.fillNewMovement(QStringLiteral("Bollo"), QStringLiteral("3"));
        QVERIFY(form);
        QWidget* dialog = app.dialog();
        app.service.addRule(contoAnswer("POST", kConto, 500, {{"message", "guasto"}}));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.waitFor([&] {
            return app.toasts().contains(QStringLiteral("!Impossibile registrare il movimento."));
        }));
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
        QCOMPARE(
            app.textField(dialog, QStringLiteral("Descrizione"))->findChild<QLineEdit*>()->text(),
            QStringLiteral("Bollo"));
        QVERIFY(form->saveButton()->options().onPressed);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestContoBancario)
#include "tst_conto_bancario.moc"
