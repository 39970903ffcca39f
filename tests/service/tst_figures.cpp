// The figures the stand-in computes from amounts, exact as the App computes them: a quote's
// amount in the list, the work register's pay and a month's sums, an invoice made from the
// register, the bank ledger's totals.
// Each case is one a rounding of binary doubles or of every line gets wrong.

#include "decimal_amount.h"
#include "demo_accounts.h"
#include "http_probe.h"
#include "service_fixture.h"
#include "suite_main.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vellutara;
using service::Json;

namespace {

// A reported euro amount in whole cents; the service writes two decimals at most.
qint64 centsOfAnswer(const Json& euro) {
    return euro.is_number() ? std::llround(euro.get<double>() * 100.0) : -1;
}

QByteArray figuresJson(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// A line of quantity × unit price.
Json riga(double quantita, double prezzo) {
    return Json{{"descrizione", "Voce"},
                {"unita", "pz"},
                {"quantita", quantita},
                {"prezzoUnitario", prezzo}};
}

}  // namespace

class TestFigures : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceFixture> service_;
    std::unique_ptr<test::ServiceClient> client_;

    // The month answer of the register or the ledger; a discarded value unless 200.
    Json month(const QByteArray& path, const QByteArray& first, const QByteArray& last) {
        const test::HttpResult answer =
            client_->send("GET", path + "?dataInizio=" + first + "&dataFine=" + last);
        return answer.status == 200 ? answer.json() : Json(Json::value_t::discarded);
    }

    // Posts a register entry; its answer's "voce".
    Json entry(const Json& body) {
        const test::HttpResult answer = client_->send("POST", "/api/webchat/registro-lavori", body);
        return answer.status == 201 ? answer.json().value("voce", Json()) : Json();
    }

private Q_SLOTS:
    void init() {
        service_ = std::make_unique<test::ServiceFixture>();
        client_ = std::make_unique<test::ServiceClient>(*service_);
        QVERIFY(client_->signIn(demo::kOfficeEmail));
    }

    void cleanup() {
        client_.reset();
        service_.reset();
    }

    // How an amount is read: as the decimal it is written as, rounded half away from zero.
    void amountsReadAsWritten_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("half a cent up") << QByteArray("1.005") << 101ll;
        QTest::newRow("half a cent away from zero") << QByteArray("-1.005") << -101ll;
        QTest::newRow("below half a cent") << QByteArray("0.0049999") << 0ll;
        QTest::newRow("text") << QByteArray(R"(" 12.5 ")") << 1250ll;
        QTest::newRow("exponent") << QByteArray(R"("1.5e3")") << 150000ll;
        QTest::newRow("not a number") << QByteArray(R"("12,5 €")") << 0ll;
        QTest::newRow("beyond any amount") << QByteArray("1e20") << 0ll;
        QTest::newRow("whole") << QByteArray("42") << 4200ll;
    }

    void amountsReadAsWritten() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, cents);
        QCOMPARE(service::decimal::cents(Json::parse(value.toStdString())), cents);
    }

    // The list's amount of a quote is its total as the editor shows it: the lines are not
    // rounded until the total.
    void quoteAmountInTheList_data() {
        QTest::addColumn<QByteArray>("righe");
        QTest::addColumn<QByteArray>("sconto");
        QTest::addColumn<qint64>("cents");
        // 49,995 three times and 50,085: 200,07, where rounding each line makes 200,09.
        const Json halves = Json::array({riga(1.5, 33.33), riga(1.5, 33.33), riga(1.5, 33.33)});
        Json fourth = halves;
        fourth.push_back(riga(1.5, 33.39));
        QTest::newRow("lines of half a cent") << figuresJson(fourth) << QByteArray("{}") << 20007ll;
        Json discounted = halves;
        discounted.push_back(riga(1.5, 71.01));
        QTest::newRow("0,05 € off 256,50")
            << figuresJson(discounted)
            << figuresJson(Json{{"scontoValore", 0.05}, {"scontoPercentuale", nullptr}}) << 25645ll;
        // 37,035 less 10 %: 33,3315, where a rounded line and a rounded discount make 33,34.
        QTest::newRow("10 % off a line of half a cent")
            << figuresJson(Json::array({riga(3, 12.345)}))
            << figuresJson(Json{{"scontoValore", nullptr}, {"scontoPercentuale", 10}}) << 3333ll;
        QTest::newRow("a discount above the total")
            << figuresJson(Json::array({riga(2, 10)}))
            << figuresJson(Json{{"scontoValore", 25}, {"scontoPercentuale", nullptr}}) << 0ll;
    }

    void quoteAmountInTheList() {
        QFETCH(QByteArray, righe);
        QFETCH(QByteArray, sconto);
        QFETCH(qint64, cents);
        const test::HttpResult created =
            client_->send("POST", "/api/webchat/preventivi",
                          Json{{"numero", "2026/950"}, {"anno", 2026}, {"clienteNome", "Sala"}});
        QCOMPARE(created.status, 201);
        const qint64 id = created.json()["preventivo"]["id"].get<qint64>();
        const QByteArray path = "/api/webchat/preventivi/" + QByteArray::number(id);
        const test::HttpResult updated = client_->send(
            "PATCH", path, Json{{"righe", Json::parse(righe)}, {"sconto", Json::parse(sconto)}});
        QCOMPARE(updated.status, 200);
        QCOMPARE(centsOfAnswer(updated.json()["preventivo"]["importo"]), cents);

        const Json list = client_->send("GET", "/api/webchat/preventivi").json();
        const auto listed = std::find_if(list["preventivi"].begin(), list["preventivi"].end(),
                                         [id](const Json& q) { return q["id"] == id; });
        QVERIFY(listed != list["preventivi"].end());
        QCOMPARE(centsOfAnswer((*listed)["importo"]), cents);
    }

    // Hours × rate and kilometres × refund, each rounded half away from zero on its exact
    // decimal value; the day's total is the sum of the three as shown.
    void registerAmounts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("lavoro");
        QTest::addColumn<qint64>("viaggio");
        QTest::addColumn<qint64>("rimborso");
        QTest::addColumn<qint64>("totale");
        QTest::newRow("7,5 h at 19,99 €")
            << figuresJson(Json{{"oreLavoro", 7.5}, {"tariffaLavoro", 19.99}}) << 14993ll << 0ll
            << 0ll << 14993ll;
        QTest::newRow("travel and kilometres of half a cent")
            << figuresJson(Json{{"oreViaggio", 1.5},
                                {"tariffaViaggio", 24.99},
                                {"km", 35.5},
                                {"rimborsoKmUnitario", 0.45}})
            << 0ll << 3749ll << 1598ll << 5347ll;
        QTest::newRow("whole hours") << figuresJson(Json{{"oreLavoro", 8}, {"tariffaLavoro", 27.5}})
                                     << 22000ll << 0ll << 0ll << 22000ll;
    }

    void registerAmounts() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, lavoro);
        QFETCH(qint64, viaggio);
        QFETCH(qint64, rimborso);
        QFETCH(qint64, totale);
        Json sent = Json::parse(body);
        sent["clienteId"] = 1;
        sent["data"] = "2031-03-03";
        const Json voce = entry(sent);
        QVERIFY(voce.is_object());
        QCOMPARE(centsOfAnswer(voce["compenso_lavoro"]), lavoro);
        QCOMPARE(centsOfAnswer(voce["compenso_viaggio"]), viaggio);
        QCOMPARE(centsOfAnswer(voce["rimborso_km_totale"]), rimborso);
        QCOMPARE(centsOfAnswer(voce["totale_giornata"]), totale);
    }

    // A month the register's PDF adds up: the client's 169,26 and the month's 854,40 (not
    // 169,25 and 854,39 as with 7,5 h × 19,99 € stored as 149,92 €).
    void registerMonthSums() {
        const Json entries[] = {
            {{"clienteId", 1},
             {"data", "2031-03-03"},
             {"oreLavoro", 7.5},
             {"tariffaLavoro", 19.99}},
            {{"clienteId", 1}, {"data", "2031-03-04"}, {"oreLavoro", 1}, {"tariffaLavoro", 19.33}},
            {{"clienteId", 2},
             {"data", "2031-03-05"},
             {"oreLavoro", 12},
             {"tariffaLavoro", 57.095}},
        };
        for (const Json& body : entries) QVERIFY(entry(body).is_object());
        const Json voci = month("/api/webchat/registro-lavori", "2031-03-01", "2031-03-31")["voci"];
        QCOMPARE(voci.size(), 3u);
        qint64 client = 0;
        qint64 all = 0;
        for (const Json& voce : voci) {
            const qint64 cents = centsOfAnswer(voce["totale_giornata"]);
            all += cents;
            if (voce["cliente_id"] == 1)
                client += cents;
        }
        QCOMPARE(client, 16926ll);
        QCOMPARE(all, 85440ll);
    }

    // An invoice made from a month of the register: the hours summed as the decimals they are
    // (0,7 + 0,35 + 0,45 is 1,5, not the double just below it) and 1,5 h at 19,99 € are
    // 29,99 €.
    void invoiceFromTheRegister() {
        Json& fatture = service_->service().store().area(QStringLiteral("fatture"));
        fatture["tariffe"].push_back(Json{{"clienteId", 77},
                                          {"cantiereId", nullptr},
                                          {"lavoro", 19.99},
                                          {"viaggio", 0},
                                          {"km", 0}});
        int day = 1;
        for (const double ore : {0.7, 0.35, 0.45}) {
            fatture["registro"].push_back(Json{{"id", 9000 + day},
                                               {"clienteId", 77},
                                               {"cantiereId", nullptr},
                                               {"data", "2031-05-0" + std::to_string(day++)},
                                               {"oreLavoro", ore},
                                               {"oreViaggio", 0},
                                               {"km", 0}});
        }
        const test::HttpResult answer =
            client_->send("POST", "/api/webchat/fatture-bozze/da-registro",
                          Json{{"clienteId", 77}, {"cantiereId", nullptr}, {"mese", "2031-05"}});
        QCOMPARE(answer.status, 200);
        const Json result = answer.json();
        QCOMPARE(QString::fromStdString(result["riepilogo"]["oreLavoro"].dump()), "1.5");
        const Json& manodopera = result["righe"][1];
        QCOMPARE(manodopera["descrizione"], "Manodopera");
        QCOMPARE(QString::fromStdString(manodopera["quantita"].dump()), "1.5");
        QCOMPARE(centsOfAnswer(manodopera["importo"]), 2999ll);
    }

    // A movement counts as the decimal it was written as: 1,005 is 1,01 as 2,675 is 2,68.
    void ledgerAmounts_data() {
        QTest::addColumn<double>("importo");
        QTest::addColumn<qint64>("entrate");
        QTest::addColumn<qint64>("uscite");
        QTest::newRow("1,005 in") << 1.005 << 101ll << 0ll;
        QTest::newRow("2,675 in") << 2.675 << 268ll << 0ll;
        QTest::newRow("1,005 out") << -1.005 << 0ll << 101ll;
        QTest::newRow("whole") << 150.0 << 15000ll << 0ll;
    }

    void ledgerAmounts() {
        QFETCH(double, importo);
        QFETCH(qint64, entrate);
        QFETCH(qint64, uscite);
        const Json body{{"data", "2031-04-10"}, {"descrizione", "Movimento"}, {"importo", importo}};
        QCOMPARE(client_->send("POST", "/api/webchat/conto-bancario", body).status, 201);
        const Json ledger = month("/api/webchat/conto-bancario", "2031-04-01", "2031-04-30");
        QVERIFY(ledger.is_object());
        QCOMPARE(ledger["movimenti"].size(), 1u);
        QCOMPARE(centsOfAnswer(ledger["movimenti"][0]["importo"]), entrate - uscite);
        QCOMPARE(centsOfAnswer(ledger["totaleEntrate"]), entrate);
        QCOMPARE(centsOfAnswer(ledger["totaleUscite"]), uscite);
        QCOMPARE(centsOfAnswer(ledger["saldoFinale"]) - centsOfAnswer(ledger["saldoApertura"]),
                 entrate - uscite);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestFigures)
#include "tst_figures.moc"
