// The invoicing client against the stand-in service: what each operation sends, how answers
// are read (defaults, and the shapes that fail the whole operation), that the service's
// refusals arrive as ApiError, and the stand-in's invoicing behaviour across operations (the
// queue and its provisional numbers, sending, corrections, billing data, instalments, the
// work register and receipt links).

#include "core/fatture_api.h"
#include "demo_accounts.h"
#include "service_fixture.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using test::runTask;

namespace {

using Api = std::shared_ptr<const FattureApi>;
using Operation = std::function<void(const FattureApi&)>;

Json answerRule(const char* method, const char* path, Json body, int status = 200) {
    return Json{{"method", method},
                {"path", path},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

// What the operation raised: "ApiError <status> <message>", "DataError" or "none".
QString operationFailure(const std::function<void()>& run) {
    try {
        run();
    } catch (const ApiError& error) {
        return QStringLiteral("ApiError %1 %2")
            .arg(error.status().value_or(0))
            .arg(error.message());
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
    return QStringLiteral("none");
}

Json parsedBody(const QString& text) {
    return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

template <class Call>
Operation run(Call call) {
    return Operation([call](const FattureApi& api) { runTask(call(api)); });
}

Json draftBody(qint64 clienteId, Json righe) {
    return Json{{"clienteId", clienteId},        {"cantiereId", nullptr},
                {"dataEmissione", "2026-12-15"}, {"terminiPagamento", "30"},
                {"modalitaPagamento", "MP05"},   {"righe", std::move(righe)},
                {"tipoDocumento", "TD01"}};
}

QStringList provisionalNumbers(const std::vector<FatturaBozza>& coda) {
    QStringList numbers;
    for (const FatturaBozza& bozza : coda) {
        numbers << QStringLiteral("%1:%2").arg(bozza.id).arg(
            bozza.numeroProvvisorio.value_or(QStringLiteral("-")));
    }
    return numbers;
}

}  // namespace

Q_DECLARE_METATYPE(Operation)

class TestFattureApi : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    Api api() { return session_->container->read(fattureApiProvider); }

    service::ReceivedRequest onlyRequest() {
        const auto received = session_->service.received();
        if (received.size() != 1)
            qFatal("expected one request, got %d", int(received.size()));
        return received.front();
    }

private Q_SLOTS:
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() { session_.reset(); }

    void sendsWhatTheServiceExpects_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");  // JSON compared with its key order; "" for none
        QTest::newRow("lista") << run([](const auto& a) {
            return a.lista(QStringLiteral("acquisto"));
        }) << "GET"
                               << "/api/webchat/fatture"
                               << "tipo=acquisto"
                               << "";
        QTest::newRow("dettaglio") << run([](const auto& a) { return a.dettaglio(505); }) << "GET"
                                   << "/api/webchat/fatture/505"
                                   << ""
                                   << "";
        QTest::newRow("pdf") << run([](const auto& a) { return a.pdf(505); }) << "GET"
                             << "/api/webchat/fatture/505/pdf"
                             << ""
                             << "";
        QTest::newRow("correzione") << run([](const auto& a) { return a.correzione(507); }) << "GET"
                                    << "/api/webchat/fatture/507/correzione"
                                    << ""
                                    << "";
        QTest::newRow("creaCorrezione") << run([](const auto& a) {
            return a.creaCorrezione(507, QStringLiteral("rinvia_scartata"));
        }) << "POST"
                                        << "/api/webchat/fatture/507/correzione"
                                        << ""
                                        << R"({"modo":"rinvia_scartata"})";
        QTest::newRow("elimina") << run([](const auto& a) { return a.elimina(602); }) << "DELETE"
                                 << "/api/webchat/fatture/602"
                                 << ""
                                 << "";
        QTest::newRow("segnaIncassata: no body")
            << run([](const auto& a) { return a.segnaIncassata(505); }) << "POST"
            << "/api/webchat/fatture/505/segna-incassata"
            << ""
            << "";
        QTest::newRow("segnaPagata: no body")
            << run([](const auto& a) { return a.segnaPagata(602); }) << "POST"
            << "/api/webchat/fatture/602/segna-pagata"
            << ""
            << "";
        QTest::newRow("stato") << run([](const auto& a) { return a.stato(); }) << "GET"
                               << "/api/webchat/fatturazione/stato"
                               << ""
                               << "";
        QTest::newRow("sync: no body") << run([](const auto& a) { return a.sync(); }) << "POST"
                                       << "/api/webchat/fatturazione/sync"
                                       << ""
                                       << "";
        QTest::newRow("bozze") << run([](const auto& a) { return a.bozze(); }) << "GET"
                               << "/api/webchat/fatture-bozze"
                               << ""
                               << "";
        QTest::newRow("bozza") << run([](const auto& a) { return a.bozza(31); }) << "GET"
                               << "/api/webchat/fatture-bozze/31"
                               << ""
                               << "";
        QTest::newRow("creaBozza: the body as given") << run([](const auto& a) {
            return a.creaBozza(Json{{"clienteId", 1}, {"righe", Json::array()}});
        }) << "POST"
                                                      << "/api/webchat/fatture-bozze"
                                                      << ""
                                                      << R"({"clienteId":1,"righe":[]})";
        QTest::newRow("aggiornaBozza") << run([](const auto& a) {
            return a.aggiornaBozza(31, Json{{"aiNote", "Controllata"}});
        }) << "PATCH"
                                       << "/api/webchat/fatture-bozze/31"
                                       << ""
                                       << R"({"aiNote":"Controllata"})";
        QTest::newRow("eliminaBozza")
            << run([](const auto& a) { return a.eliminaBozza(33); }) << "DELETE"
            << "/api/webchat/fatture-bozze/33"
            << ""
            << "";
        QTest::newRow("controlli") << run([](const auto& a) { return a.controlli(31); }) << "GET"
                                   << "/api/webchat/fatture-bozze/31/controlli"
                                   << ""
                                   << "";
        QTest::newRow("valida: no body")
            << run([](const auto& a) { return a.valida(31); }) << "POST"
            << "/api/webchat/fatture-bozze/31/valida"
            << ""
            << "";
        QTest::newRow("anteprimaBozza")
            << run([](const auto& a) { return a.anteprimaBozza(31); }) << "GET"
            << "/api/webchat/fatture-bozze/31/pdf"
            << ""
            << "";
        QTest::newRow("invia: confirmed")
            << run([](const auto& a) { return a.invia(31); }) << "POST"
            << "/api/webchat/fatture-bozze/31/invia"
            << ""
            << R"({"confermato":true})";
        QTest::newRow("scambia") << run([](const auto& a) { return a.scambia(31, 33); }) << "POST"
                                 << "/api/webchat/fatture-bozze/scambia"
                                 << ""
                                 << R"({"idA":31,"idB":33})";
        QTest::newRow("sposta") << run([](const auto& a) {
            return a.sposta(33, QStringLiteral("inizio"));
        }) << "POST"
                                << "/api/webchat/fatture-bozze/33/sposta"
                                << ""
                                << R"({"verso":"inizio"})";
        QTest::newRow("clienti") << run([](const auto& a) { return a.clienti(); }) << "GET"
                                 << "/api/webchat/clienti"
                                 << ""
                                 << "";
        QTest::newRow("cantieri") << run([](const auto& a) { return a.cantieri(3); }) << "GET"
                                  << "/api/webchat/cantieri"
                                  << "clienteId=3"
                                  << "";
        QTest::newRow("tariffa without a site")
            << run([](const auto& a) { return a.tariffa(1, std::nullopt); }) << "GET"
            << "/api/webchat/fatturazione/tariffa"
            << "clienteId=1"
            << "";
        QTest::newRow("tariffa of a site")
            << run([](const auto& a) { return a.tariffa(3, qint64(4)); }) << "GET"
            << "/api/webchat/fatturazione/tariffa"
            << "clienteId=3&cantiereId=4"
            << "";
        QTest::newRow("datiCliente") << run([](const auto& a) { return a.datiCliente(3); }) << "GET"
                                     << "/api/webchat/clienti/3/fatturazione"
                                     << ""
                                     << "";
        QTest::newRow("salvaDatiCliente: nine keys, no id, no payment method")
            << run([](const auto& a) {
                   ClienteFatturazione dati;
                   dati.id = 99;
                   dati.denominazione = QStringLiteral("Immobiliare Adda S.r.l.");
                   dati.cap = QStringLiteral("24047");
                   dati.modalitaPagamento = QStringLiteral("MP12");
                   return a.salvaDatiCliente(3, dati);
               })
            << "PUT"
            << "/api/webchat/clienti/3/fatturazione"
            << ""
            << R"({"denominazione":"Immobiliare Adda S.r.l.","piva":"","indirizzo":"",)"
               R"("cap":"24047","comune":"","provincia":"","codiceDestinatario":"","pec":"",)"
               R"("terminiPagamento":"30"})";
        QTest::newRow("prossimoNumero")
            << run([](const auto& a) { return a.prossimoNumero(); }) << "GET"
            << "/api/webchat/fatturazione/prossimo-numero"
            << ""
            << "";
        QTest::newRow("scadenze: the exact total with a point")
            << run([](const auto& a) {
                   return a.scadenze(QStringLiteral("30/60"), QStringLiteral("2026-12-15"),
                                     Money::fromDouble(1234567.89));
               })
            << "GET"
            << "/api/webchat/fatturazione/scadenze"
            << "termini=30%2F60&data=2026-12-15&totale=1234567.89"
            << "";
        QTest::newRow("scadenze: a sum of 0.1 and 0.2 travels as 0.3")
            << run([](const auto& a) {
                   return a.scadenze(QStringLiteral("30"), QStringLiteral("2026-12-15"),
                                     Money::fromDouble(0.1) + Money::fromDouble(0.2));
               })
            << "GET"
            << "/api/webchat/fatturazione/scadenze"
            << "termini=30&data=2026-12-15&totale=0.3"
            << "";
        QTest::newRow("mesiRegistro without a site")
            << run([](const auto& a) { return a.mesiRegistro(1, std::nullopt); }) << "GET"
            << "/api/webchat/fatture-bozze/registro-mesi"
            << "clienteId=1"
            << "";
        QTest::newRow("mesiRegistro of a site")
            << run([](const auto& a) { return a.mesiRegistro(1, qint64(2)); }) << "GET"
            << "/api/webchat/fatture-bozze/registro-mesi"
            << "clienteId=1&cantiereId=2"
            << "";
        QTest::newRow("importaDaRegistro without a site: cantiereId null")
            << run([](const auto& a) {
                   return a.importaDaRegistro(1, std::nullopt, QStringLiteral("2026-12"));
               })
            << "POST"
            << "/api/webchat/fatture-bozze/da-registro"
            << ""
            << R"({"clienteId":1,"cantiereId":null,"mese":"2026-12"})";
        QTest::newRow("importaDaRegistro of a site")
            << run([](const auto& a) {
                   return a.importaDaRegistro(3, qint64(4), QStringLiteral("2026-12"));
               })
            << "POST"
            << "/api/webchat/fatture-bozze/da-registro"
            << ""
            << R"({"clienteId":3,"cantiereId":4,"mese":"2026-12"})";
        QTest::newRow("scontrinoDiFattura")
            << run([](const auto& a) { return a.scontrinoDiFattura(603); }) << "GET"
            << "/api/webchat/fatture/603/scontrino"
            << ""
            << "";
        QTest::newRow("collegaScontrino")
            << run([](const auto& a) { return a.collegaScontrino(603, 1); }) << "POST"
            << "/api/webchat/fatture/603/scontrino"
            << ""
            << R"({"scontrinoId":1})";
        QTest::newRow("scollegaScontrino")
            << run([](const auto& a) { return a.scollegaScontrino(602); }) << "DELETE"
            << "/api/webchat/fatture/602/scontrino"
            << ""
            << "";
    }
    void sendsWhatTheServiceExpects() {
        QFETCH(Operation, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        // Every request succeeds against the demo data.
        const QString failure = operationFailure([&] { operation(*api()); });
        QCOMPARE(failure, QStringLiteral("none"));
        const service::ReceivedRequest request = onlyRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.query, query);
        QCOMPARE(parsedBody(request.body).dump(), parsedBody(body).dump());
    }

    // Missing required lists and objects, and wrong types, fail the whole operation.
    void readsAnswerShapes_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* method, const char* path,
                            const char* answer, Operation operation, const char* expected) {
            QTest::newRow(name) << QByteArray(method) << QByteArray(path) << QByteArray(answer)
                                << std::move(operation) << QString::fromUtf8(expected);
        };
        const Operation lista =
            run([](const auto& a) { return a.lista(QStringLiteral("vendita")); });
        row("fatture absent", "GET", "/api/webchat/fatture", "{}", lista, "DataError");
        row("fatture null", "GET", "/api/webchat/fatture", R"({"fatture":null})", lista,
            "DataError");
        row("answer a list", "GET", "/api/webchat/fatture", "[]", lista, "DataError");
        row("one invoice of a wrong type fails the list", "GET", "/api/webchat/fatture",
            R"({"fatture":[{"id":1},{"id":2,"cliente_nome":7}]})", lista, "DataError");
        row("empty list", "GET", "/api/webchat/fatture", R"({"fatture":[]})", lista, "none");
        row("fattura absent", "GET", "/api/webchat/fatture/5", R"({"ok":true})",
            run([](const auto& a) { return a.dettaglio(5); }), "DataError");
        row("bozze absent after a correction", "POST", "/api/webchat/fatture/5/correzione", "{}",
            run([](const auto& a) {
                return a.creaCorrezione(5, QStringLiteral("nota_di_credito"));
            }),
            "DataError");
        row("bozza not an object", "GET", "/api/webchat/fatture-bozze/5", R"({"bozza":[1]})",
            run([](const auto& a) { return a.bozza(5); }), "DataError");
        row("queue after a swap absent", "POST", "/api/webchat/fatture-bozze/scambia",
            R"({"ok":true})", run([](const auto& a) { return a.scambia(1, 2); }), "DataError");
        row("status not an object", "GET", "/api/webchat/fatturazione/stato", R"("ok")",
            run([](const auto& a) { return a.stato(); }), "DataError");
        row("checks: errors a text", "GET", "/api/webchat/fatture-bozze/5/controlli",
            R"({"errori":"manca"})", run([](const auto& a) { return a.controlli(5); }),
            "DataError");
        row("clienti absent", "GET", "/api/webchat/clienti", "{}",
            run([](const auto& a) { return a.clienti(); }), "DataError");
        row("a client without id", "GET", "/api/webchat/clienti",
            R"({"clienti":[{"nome_ragione_sociale":"X"}]})",
            run([](const auto& a) { return a.clienti(); }), "DataError");
        row("a client's e-mail a number", "GET", "/api/webchat/clienti",
            R"({"clienti":[{"id":1,"email":5}]})", run([](const auto& a) { return a.clienti(); }),
            "DataError");
        row("a site's id a text", "GET", "/api/webchat/cantieri",
            R"({"cantieri":[{"id":"4","nome":"X"}]})",
            run([](const auto& a) { return a.cantieri(1); }), "DataError");
        row("a rate a text", "GET", "/api/webchat/fatturazione/tariffa", R"({"lavoro":"38.5"})",
            run([](const auto& a) { return a.tariffa(1, std::nullopt); }), "DataError");
        row("billing data without the client", "GET", "/api/webchat/clienti/3/fatturazione",
            R"({"mancanti":[]})", run([](const auto& a) { return a.datiCliente(3); }), "DataError");
        row("instalments absent", "GET", "/api/webchat/fatturazione/scadenze", "{}",
            run([](const auto& a) {
                return a.scadenze(QStringLiteral("30"), QStringLiteral("2026-12-15"), Money());
            }),
            "DataError");
        row("an instalment's days a text", "GET", "/api/webchat/fatturazione/scadenze",
            R"({"rate":[{"giorni":"30","scadenza":"2027-01-14","importo":10}]})",
            run([](const auto& a) {
                return a.scadenze(QStringLiteral("30"), QStringLiteral("2026-12-15"), Money());
            }),
            "DataError");
        row("an instalment without an amount", "GET", "/api/webchat/fatturazione/scadenze",
            R"({"rate":[{"giorni":30,"scadenza":"2027-01-14"}]})", run([](const auto& a) {
                return a.scadenze(QStringLiteral("30"), QStringLiteral("2026-12-15"), Money());
            }),
            "DataError");
        row("months absent", "GET", "/api/webchat/fatture-bozze/registro-mesi", "{}",
            run([](const auto& a) { return a.mesiRegistro(1, std::nullopt); }), "DataError");
        row("a month without hours", "GET", "/api/webchat/fatture-bozze/registro-mesi",
            R"({"mesi":[{"mese":"2026-12","giornate":3,"oreViaggio":1,"km":2}]})",
            run([](const auto& a) { return a.mesiRegistro(1, std::nullopt); }), "DataError");
        row("register lines a text", "POST", "/api/webchat/fatture-bozze/da-registro",
            R"({"righe":"nessuna"})", run([](const auto& a) {
                return a.importaDaRegistro(1, std::nullopt, QStringLiteral("2026-12"));
            }),
            "DataError");
        row("a linked receipt a list", "GET", "/api/webchat/fatture/5/scontrino",
            R"({"collegato":[]})", run([](const auto& a) { return a.scontrinoDiFattura(5); }),
            "DataError");
        row("a candidate receipt without id", "GET", "/api/webchat/fatture/5/scontrino",
            R"({"candidati":[{"data":"2026-12-01"}]})",
            run([](const auto& a) { return a.scontrinoDiFattura(5); }), "DataError");
    }
    void readsAnswerShapes() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        session_->service.addRule(
            answerRule(method.constData(), path.constData(), Json::parse(answer.toStdString())));
        const Api client = api();
        QCOMPARE(operationFailure([&] { operation(*client); }), expected);
    }

    // Keys with defaults never fail: absent, they give empty values.
    void defaultsOfAbsentKeys() {
        const Api client = api();
        session_->service.addRule(
            answerRule("GET", "/api/webchat/fatturazione/tariffa", Json::object()));
        const Tariffa tariffa = runTask(client->tariffa(1, std::nullopt));
        QVERIFY(!tariffa.lavoro && !tariffa.viaggio && !tariffa.km);
        QCOMPARE(tariffa.fonte, QStringLiteral("nessuno"));

        session_->service.addRule(answerRule("GET", "/api/webchat/clienti/3/fatturazione",
                                             Json{{"cliente", Json{{"id", 3}}}}));
        const DatiFatturazioneCliente dati = runTask(client->datiCliente(3));
        QCOMPARE(dati.cliente.id, qint64(3));
        QCOMPARE(dati.cliente.terminiPagamento, QStringLiteral("30"));
        QVERIFY(dati.mancanti.isEmpty() && dati.modalita.empty() && dati.terminiPreset.empty());

        session_->service.addRule(
            answerRule("POST", "/api/webchat/fatture-bozze/da-registro",
                       Json{{"righe", Json::array({Json{{"tipo", "testo"}}})},
                            {"avvisi", Json::array({3, "Il 12/03 non ha ore"})}}));
        const RigheDaRegistro registro =
            runTask(client->importaDaRegistro(1, std::nullopt, QStringLiteral("2026-03")));
        QCOMPARE(registro.righe.size(), std::size_t(1));
        QCOMPARE(registro.giornate, qint64(0));
        QCOMPARE(registro.oreLavoro, 0.0);
        QCOMPARE(registro.oreViaggio, 0.0);
        QCOMPARE(registro.periodoInizio, QString());  // never the text "null"
        QCOMPARE(registro.avvisi,
                 (QStringList{QStringLiteral("3"), QStringLiteral("Il 12/03 non ha ore")}));

        session_->service.addRule(answerRule("GET", "/api/webchat/fatture-bozze/registro-mesi",
                                             parsedBody(QStringLiteral(R"({"mesi":[
            {"mese":"2026-01","giornate":1,"oreLavoro":8,"oreViaggio":1,"km":2,"fatturato":1},
            {"mese":"2026-02","giornate":1,"oreLavoro":8,"oreViaggio":1,"km":2,"fatturato":"true"},
            {"mese":"2026-03","giornate":1,"oreLavoro":8,"oreViaggio":1,"km":2,"fatturato":true,
             "fatturaNumero":"FV 1","inBozzaId":4.0}]})"))));
        const std::vector<MeseRegistro> mesi = runTask(client->mesiRegistro(1, std::nullopt));
        QCOMPARE(mesi.size(), std::size_t(3));
        QVERIFY(!mesi[0].fatturato);
        QVERIFY(!mesi[1].fatturato);
        QVERIFY(mesi[2].fatturato);
        QCOMPARE(mesi[2].fatturaNumero, std::optional<QString>(QStringLiteral("FV 1")));
        QCOMPARE(mesi[2].inBozzaId, std::optional<qint64>(4));

        session_->service.addRule(
            answerRule("GET", "/api/webchat/fatture/5/scontrino", Json{{"collegato", nullptr}}));
        const ScontrinoDiFattura nessuno = runTask(client->scontrinoDiFattura(5));
        QVERIFY(!nessuno.collegato);
        QVERIFY(nessuno.candidati.empty());

        session_->service.addRule(
            answerRule("GET", "/api/webchat/fatturazione/prossimo-numero", Json{{"numero", 125}}));
        QCOMPARE(runTask(client->prossimoNumero()), QStringLiteral("125"));
        session_->service.addRule(
            answerRule("GET", "/api/webchat/fatturazione/prossimo-numero", Json::object()));
        QCOMPARE(runTask(client->prossimoNumero()), QString());
    }

    void readsReceiptsAndPdfs() {
        const Api client = api();
        // The demo receipt 4 has no amount.
        const ScontrinoDiFattura libero = runTask(client->scontrinoDiFattura(603));
        QVERIFY(!libero.collegato);
        // Every receipt linked to no invoice, the month's demo receipts too.
        std::size_t unlinked = 0;
        for (const Json& receipt :
             session_->service.service().store().area(QStringLiteral("fatture"))["scontrini"])
            unlinked += receipt.value("fatturaId", Json()).is_null();
        QCOMPARE(libero.candidati.size(), unlinked);
        const auto four = std::find_if(libero.candidati.begin(), libero.candidati.end(),
                                       [](const ScontrinoMini& mini) { return mini.id == 4; });
        QVERIFY(four != libero.candidati.end());
        const ScontrinoMini& senzaImporto = *four;
        QCOMPARE(senzaImporto.id, qint64(4));
        QVERIFY(!senzaImporto.importo);
        QCOMPARE(senzaImporto.origine, QStringLiteral("scontrino"));
        QCOMPARE(libero.candidati.front().importo, std::optional(Money::fromCents(5612)));

        const ScontrinoDiFattura legato = runTask(client->scontrinoDiFattura(602));
        QVERIFY(legato.collegato);
        QCOMPARE(legato.collegato->origine, QStringLiteral("fattura"));

        runTask(client->collegaScontrino(603, 1));
        QCOMPARE(runTask(client->scontrinoDiFattura(603)).collegato->id, qint64(1));
        QCOMPARE(operationFailure([&] { runTask(client->collegaScontrino(605, 1)); }),
                 QStringLiteral("ApiError 409 Lo scontrino è già collegato a un'altra fattura."));
        runTask(client->scollegaScontrino(603));
        QVERIFY(!runTask(client->scontrinoDiFattura(603)).collegato);

        // A received invoice whose PDF is not ready: no bytes, not a failure.
        QVERIFY(runTask(client->pdf(603)).isEmpty());
        QVERIFY(runTask(client->pdf(505)).startsWith("%PDF"));
        QVERIFY(runTask(client->anteprimaBozza(31)).startsWith("%PDF"));
    }

    void readsTheDemoInvoices() {
        const Api client = api();
        const std::vector<Fattura> vendite = runTask(client->lista(QStringLiteral("vendita")));
        const std::vector<Fattura> acquisti = runTask(client->lista(QStringLiteral("acquisto")));
        QVERIFY(vendite.size() >= 8);
        QVERIFY(acquisti.size() >= 4);
        QSet<QString> states;
        Money saldo;
        for (const Fattura& f : vendite) {
            QVERIFY(!f.isAcquisto());
            states << f.sdiState.value_or(QStringLiteral("none"));
            saldo += f.importo;
        }
        // Every exchange state of a sale is in the demo, and the sum is exact to the cent.
        for (const char* state : {"NEW", "SENT", "DONE", "ERROR"})
            QVERIFY2(states.contains(QLatin1String(state)), state);
        QCOMPARE(saldo.micros() % 10'000, qint64(0));
        QVERIFY(std::all_of(acquisti.begin(), acquisti.end(),
                            [](const Fattura& f) { return f.isAcquisto(); }));
        const Fattura rata = runTask(client->dettaglio(504));
        QCOMPARE(rata.numeroBase(), QStringLiteral("FV 2026/110"));
        QCOMPARE(operationFailure([&] { runTask(client->dettaglio(9999)); }),
                 QStringLiteral("ApiError 404 Fattura non trovata."));
    }

    // Drafts: provisional numbers follow the queue, and a new draft is told the one after them;
    // sending issues the draft's own number and puts an invoice in the list, while the drafts
    // before it keep theirs; swaps, moves and deletes renumber the waiting drafts.
    void draftQueueLifecycle() {
        const Api client = api();
        QCOMPARE(provisionalNumbers(runTask(client->bozze())),
                 (QStringList{"31:FV 2026/125", "32:FV 2026/126", "33:FV 2026/127",
                              "34:FV 2026/128", "30:-"}));
        QCOMPARE(runTask(client->prossimoNumero()), QStringLiteral("FV 2026/129"));

        FatturaRiga riga;
        riga.descrizione = QStringLiteral("Sopralluogo");
        riga.prezzo = Money::fromDouble(0.125);
        FatturaRiga ore = riga.copy();
        ore.quantita = 6.5;
        ore.prezzo = Money::fromDouble(38.5);
        const FatturaBozza creata =
            runTask(client->creaBozza(draftBody(3, Json::array({riga.toJson(), ore.toJson()}))));
        QCOMPARE(creata.clienteNome,
                 std::optional<QString>(QStringLiteral("Immobiliare Adda S.r.l.")));
        QCOMPARE(creata.totale, Money::fromCents(25038));
        QCOMPARE(creata.numeroProvvisorio, std::optional<QString>(QStringLiteral("FV 2026/129")));

        std::vector<FatturaBozza> coda = runTask(client->scambia(31, creata.id));
        QCOMPARE(provisionalNumbers(coda).first(), QStringLiteral("%1:FV 2026/125").arg(creata.id));
        runTask(client->sposta(33, QStringLiteral("inizio")));
        runTask(client->eliminaBozza(32));
        coda = runTask(client->bozze());
        QCOMPARE(provisionalNumbers(coda),
                 (QStringList{"33:FV 2026/125", QStringLiteral("%1:FV 2026/126").arg(creata.id),
                              "34:FV 2026/127", "30:-", "31:FV 2026/128"}));

        const ControlliBozza controlli = runTask(client->controlli(creata.id));
        QVERIFY(controlli.errori.isEmpty());
        QVERIFY(controlli.bloccanti.isEmpty());
        QVERIFY(runTask(client->valida(creata.id)).b("ok"));

        const Rec inviata = runTask(client->invia(creata.id));
        QCOMPARE(inviata.s("numero"), QStringLiteral("FV 2026/126"));
        const FatturaBozza dopo = runTask(client->bozza(creata.id));
        QVERIFY(dopo.inviata());
        QCOMPARE(dopo.numeroAssegnato, std::optional<QString>(QStringLiteral("FV 2026/126")));
        QCOMPARE(provisionalNumbers(runTask(client->bozze())),
                 (QStringList{"33:FV 2026/125", QStringLiteral("%1:-").arg(creata.id),
                              "34:FV 2026/127", "30:-", "31:FV 2026/128"}));
        const std::vector<Fattura> vendite = runTask(client->lista(QStringLiteral("vendita")));
        const auto emessa = std::find_if(vendite.begin(), vendite.end(), [](const Fattura& f) {
            return f.numero == QLatin1String("FV 2026/126");
        });
        QVERIFY(emessa != vendite.end());
        QCOMPARE(emessa->importo, Money::fromCents(25038));
        QVERIFY(emessa->daIncassare());
        QCOMPARE(emessa->sdiState, std::optional<QString>(QStringLiteral("SENT")));
        QCOMPARE(runTask(client->prossimoNumero()), QStringLiteral("FV 2026/129"));
        // The number left behind goes with the first draft, and the ones after it stay theirs.
        QCOMPARE(runTask(client->invia(33)).s("numero"), QStringLiteral("FV 2026/125"));
        QCOMPARE(provisionalNumbers(runTask(client->bozze())),
                 (QStringList{"33:-", QStringLiteral("%1:-").arg(creata.id), "34:FV 2026/127",
                              "30:-", "31:FV 2026/128"}));
        QCOMPARE(runTask(client->prossimoNumero()), QStringLiteral("FV 2026/129"));
        QCOMPARE(
            operationFailure([&] { runTask(client->aggiornaBozza(creata.id, Json::object())); }),
            QStringLiteral("ApiError 409 La bozza è già stata inviata: non si può modificare."));
    }

    void refusalsArriveAsApiError_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sending without lines") << run([](const auto& a) -> QCoro::Task<> {
            const FatturaBozza bozza = co_await a.creaBozza(draftBody(3, Json::array()));
            co_await a.invia(bozza.id);
        }) << "ApiError 422 La fattura non ha righe con un importo.";
        QTest::newRow("sending for a client without code or PEC")
            << run([](const auto& a) { return a.invia(32); })
            << "ApiError 422 Dati di fatturazione mancanti: Codice destinatario o PEC.";
        QTest::newRow("a draft of a missing client")
            << run([](const auto& a) { return a.creaBozza(draftBody(999, Json::array())); })
            << "ApiError 400 Scegli un cliente esistente.";
        QTest::newRow("collecting a purchase")
            << run([](const auto& a) { return a.segnaIncassata(602); })
            << "ApiError 409 Solo una fattura di vendita emessa si può segnare incassata.";
        QTest::newRow("paying a paid purchase")
            << run([](const auto& a) { return a.segnaPagata(601); })
            << "ApiError 409 Solo una fattura di acquisto ricevuta si può segnare pagata.";
        QTest::newRow("deleting a delivered sale")
            << run([](const auto& a) { return a.elimina(505); })
            << "ApiError 409 Una fattura consegnata allo SdI non si può eliminare: emetti una "
               "nota di credito.";
        QTest::newRow("unknown correction")
            << run([](const auto& a) { return a.creaCorrezione(507, QStringLiteral("annulla")); })
            << "ApiError 400 Modo di correzione non valido.";
        QTest::newRow("unreadable terms") << run([](const auto& a) {
            return a.scadenze(QStringLiteral("trenta"), QStringLiteral("2026-12-15"), Money());
        }) << "ApiError 400 Termini di pagamento non validi.";
        QTest::newRow("a recipient code too long") << run([](const auto& a) {
            ClienteFatturazione dati;
            dati.denominazione = QStringLiteral("Rossi Marco");
            dati.codiceDestinatario = QStringLiteral("ABCDEFGH");
            return a.salvaDatiCliente(2, dati);
        }) << "ApiError 400 Il codice destinatario ha al massimo 7 caratteri.";
        QTest::newRow("a missing draft")
            << run([](const auto& a) { return a.bozza(999); }) << "ApiError 404 Bozza non trovata.";
    }
    void refusalsArriveAsApiError() {
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        const Api client = api();
        QCOMPARE(operationFailure([&] { operation(*client); }), expected);
    }

    void correctionsPrepareDrafts() {
        const Api client = api();
        QCOMPARE(runTask(client->correzione(507)).s("azione"), QStringLiteral("rinvio"));
        QCOMPARE(runTask(client->correzione(505)).s("azione"), QStringLiteral("nota_credito"));
        QCOMPARE(runTask(client->correzione(602)).s("azione", QStringLiteral("nessuna")),
                 QStringLiteral("nessuna"));
        const std::vector<FatturaBozza> bozze =
            runTask(client->creaCorrezione(505, QStringLiteral("nota_di_credito_e_nuova")));
        QCOMPARE(bozze.size(), std::size_t(2));
        QVERIFY(bozze[0].notaDiCredito());
        QCOMPARE(bozze[0].collegataNumero, std::optional<QString>(QStringLiteral("FV 2026/118")));
        QVERIFY(!bozze[1].notaDiCredito());
        QCOMPARE(bozze[1].totale, Money::fromCents(1650000));
        QCOMPARE(bozze[1].righe.size(), std::size_t(2));
    }

    void billingDataRoundTrip() {
        const Api client = api();
        DatiFatturazioneCliente dati = runTask(client->datiCliente(2));
        QCOMPARE(dati.cliente.denominazione, QStringLiteral("Rossi Marco"));
        QVERIFY(dati.mancanti.contains(QStringLiteral("Codice destinatario o PEC")));
        QCOMPARE(dati.modalita.front(),
                 std::make_pair(QStringLiteral("MP01"), QStringLiteral("Contanti")));
        QVERIFY(!dati.terminiPreset.empty());
        dati.cliente.pec = QStringLiteral("rossi.marco@pec.it");
        dati.cliente.terminiPagamento = QStringLiteral("30FM");
        runTask(client->salvaDatiCliente(2, dati.cliente));
        const DatiFatturazioneCliente dopo = runTask(client->datiCliente(2));
        QCOMPARE(dopo.cliente.pec, QStringLiteral("rossi.marco@pec.it"));
        QCOMPARE(dopo.cliente.terminiPagamento, QStringLiteral("30FM"));
        QVERIFY(dopo.mancanti.isEmpty());
        // The draft that failed for that reason can go now, under the number it showed.
        QCOMPARE(runTask(client->invia(32)).s("numero"), QStringLiteral("FV 2026/126"));
    }

    void instalmentsAndRates() {
        const Api client = api();
        const std::vector<RataCalcolata> rate = runTask(client->scadenze(
            QStringLiteral("30FM/60FM"), QStringLiteral("2026-12-15"), Money::fromDouble(1000.01)));
        QCOMPARE(rate.size(), std::size_t(2));
        QCOMPARE(rate[0].scadenza, QStringLiteral("2027-01-31"));
        QCOMPARE(rate[1].scadenza, QStringLiteral("2027-02-28"));
        QCOMPARE(rate[0].importo + rate[1].importo, Money::fromDouble(1000.01));

        const Tariffa generale = runTask(client->tariffa(3, std::nullopt));
        QCOMPARE(generale.lavoro, std::optional<Money>(Money::fromCents(4000)));
        QVERIFY(!generale.km);
        const Tariffa sito = runTask(client->tariffa(3, qint64(4)));
        QCOMPARE(sito.fonte, QStringLiteral("tariffario"));
        QCOMPARE(sito.viaggio, std::optional<Money>(Money::fromDouble(32.5)));
        QCOMPARE(runTask(client->tariffa(2, std::nullopt)).fonte, QStringLiteral("nessuno"));
    }

    void workRegister() {
        const Api client = api();
        const std::vector<MeseRegistro> mesi = runTask(client->mesiRegistro(1, std::nullopt));
        QCOMPARE(mesi.size(), std::size_t(3));
        QCOMPARE(mesi[0].mese, QStringLiteral("2026-12"));
        QCOMPARE(mesi[0].giornate, qint64(10));
        QCOMPARE(mesi[0].inBozzaId, std::optional<qint64>(31));
        QCOMPARE(mesi[2].mese, QStringLiteral("2026-01"));
        QVERIFY(mesi[2].fatturato);
        QCOMPARE(runTask(client->mesiRegistro(1, qint64(2))).size(), std::size_t(1));

        const RigheDaRegistro righe =
            runTask(client->importaDaRegistro(3, qint64(4), QStringLiteral("2026-12")));
        QCOMPARE(righe.giornate, qint64(4));
        QCOMPARE(righe.oreLavoro, 30.0);
        QCOMPARE(righe.periodoInizio, QStringLiteral("2026-12-02"));
        QCOMPARE(righe.periodoFine, QStringLiteral("2026-12-10"));
        QCOMPARE(righe.righe.front().tipo, QStringLiteral("testo"));
        QCOMPARE(righe.righe.back().tipo, QStringLiteral("art15"));
        const FatturaRiga& manodopera = righe.righe[1];
        QCOMPARE(manodopera.importoCalcolato(), Money::fromCents(126000));
        QCOMPARE(manodopera.importo, std::optional<Money>(Money::fromCents(126000)));

        const RigheDaRegistro vuoto =
            runTask(client->importaDaRegistro(2, std::nullopt, QStringLiteral("2026-12")));
        QVERIFY(vuoto.righe.empty());
        QCOMPARE(vuoto.avvisi,
                 QStringList{QStringLiteral("Nessuna giornata nel registro per dicembre 2026.")});
    }

    void statusAndPull() {
        const Api client = api();
        QVERIFY(runTask(client->stato()).b("collegata"));
        const std::size_t before = runTask(client->lista(QStringLiteral("acquisto"))).size();
        QCOMPARE(runTask(client->sync()).i("nuove"), qint64(2));
        QCOMPARE(runTask(client->lista(QStringLiteral("acquisto"))).size(), before + 2);
        QCOMPARE(runTask(client->sync()).i("nuove"), qint64(0));
    }
};

VELLUTARA_TEST_MAIN(TestFattureApi)
#include "tst_fatture_api.moc"
