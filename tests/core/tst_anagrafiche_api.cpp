// The registry client against the stand-in service: what each operation sends, how answers are
// read (and which shapes fail), that failures surface as ApiError, the stand-in's duplicate
// check, municipality search and stored changes, and the generator of 10 000 clients.

#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "demo_accounts.h"
#include "routes/clienti_generator.h"
#include "service_fixture.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

const QString kUfficioPassword = demo::kPassword;
const QString kUfficio = demo::kOfficeEmail;

using Api = std::shared_ptr<const AnagraficheApi>;
// Runs one operation of the client; what it gives back does not matter here.
using Operation = std::function<void(const AnagraficheApi&)>;

Json answerRule(const char* method, const char* path, Json body, int status = 200) {
    return Json{{"method", method},
                {"path", path},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

// What the operation raised: "ApiError <status> <message>", "DataError" or "none".
QString raisedBy(const std::function<void()>& run) {
    // Only the two error types of the client become text. Anything else, such as the
    // std::runtime_error that some rows throw for wrong content, passes through and fails the test
    // instead of being read as "none".
    try {
        run();
    } catch (const ApiError& error) {
        // An error without a status shows as 0, for example "ApiError 0 ...". The message is put
        // in last, so a "%1" inside it is not taken for a placeholder.
        return QStringLiteral("ApiError %1 %2")
            .arg(error.status().value_or(0))
            .arg(error.message());
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
    return QStringLiteral("none");
}

Json jsonOrNull(const QString& text) {
    // Parsing an empty string would throw, so a missing body is turned into null first. An absent
    // body and an expected "" then compare as equal.
    return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

QString comuneNames(const std::vector<ComuneOption>& options) {
    // Puts the whole result into one line, for example "Treviglio (BG) 24047", so a single
    // comparison covers the names, the provinces, the postal codes, the order and the number of
    // results.
    QStringList shown;
    for (const ComuneOption& option : options)
        shown << QStringLiteral("%1 (%2) %3").arg(option.comune, option.provinciaSigla, option.cap);
    return shown.join(QStringLiteral(", "));
}

qint64 countOf(const std::vector<Cliente>& clienti, const QString& nome) {
    return std::count_if(clienti.begin(), clienti.end(),
                         [&nome](const Cliente& cliente) { return cliente.nome() == nome; });
}

}  // namespace

// Registers the function type with Qt's meta type system, which addColumn and QFETCH go through.
// The macro has to stand at global scope, hence after the namespace is closed.
Q_DECLARE_METATYPE(Operation)

class TestAnagraficheApi : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // Reads the client from the session's container, so it works with the signed-in account. The
    // tests keep the returned pointer in a local when a lambda uses the client by reference.
    Api api() { return session_->container->read(anagraficheApiProvider); }

    // The one request the service received since the last clearReceived().
    service::ReceivedRequest onlyRequest() {
        // Does not clear the record, so a test may call it twice about the same request. Called
        // straight after init(), it also relies on signing in leaving nothing in the record.
        const auto received = session_->service.received();
        // QCOMPARE cannot be used here, because on failure it returns without a value. qFatal ends
        // the whole program instead, so a wrong number of requests cannot go on to front() of an
        // empty list.
        if (received.size() != 1)
            qFatal("expected one request, got %d", int(received.size()));
        return received.front();
    }

private Q_SLOTS:
    // QTest runs this before each test function and each data row. Every row therefore has its own
    // session: rules, stored changes and new ids of one row do not reach the next, and fixed demo
    // ids can be used throughout.
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        // When signing in fails here, QTest marks the test as failed and does not run its body,
        // which would otherwise only report 401 errors.
        QVERIFY(session_->signIn(kUfficio));
    }
    // Also runs after a failed test, so the session goes away before the next init() makes
    // another.
    void cleanup() { session_.reset(); }

    void sendsWhatThePartSays_data() {
        // Each row pairs an operation with the exact request it must cause. The ids are those of
        // the demo data, because the operations have to succeed there as well.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");  // JSON, compared with its key order; "" for none
        // The operations return tasks of different result types. This wraps any of them into the
        // one Operation type: it makes the call, waits for the task and drops the result. A
        // failure still comes out of runTask as an exception.
        const auto run = [](auto call) {
            return Operation([call](const AnagraficheApi& api) { runTask(call(api)); });
        };
        QTest::newRow("clienti") << run([](const auto& a) { return a.clienti(); }) << "GET"
                                 << "/api/webchat/clienti"
                                 << ""
                                 << "";
        QTest::newRow("creaCliente")
            << run([](const auto& a) {
                   return a.creaCliente(Json{{"nomeRagioneSociale", "Nuova Edile S.r.l."},
                                             {"codiceSdi", "ABC1234"}});
               })
            << "POST"
            << "/api/webchat/clienti"
            << ""
            << R"({"nomeRagioneSociale":"Nuova Edile S.r.l.","codiceSdi":"ABC1234"})";
        // A null in the changes has to travel as null. If the key were dropped, the service could
        // not tell "clear the note" from "leave it alone".
        QTest::newRow("aggiornaCliente") << run([](const auto& a) {
            return a.aggiornaCliente(3, Json{{"note", nullptr}});
        }) << "PATCH"
                                         << "/api/webchat/clienti/3"
                                         << ""
                                         << R"({"note":null})";
        QTest::newRow("eliminaCliente")
            << run([](const auto& a) { return a.eliminaCliente(40); }) << "DELETE"
            << "/api/webchat/clienti/40"
            << ""
            << "";
        QTest::newRow("checkClienteConflitto") << run([](const auto& a) {
            return a.checkClienteConflitto(Json{{"nomeRagioneSociale", "Rossi Marco"}});
        }) << "POST"
                                               << "/api/webchat/clienti/check-conflitto"
                                               << ""
                                               << R"({"nomeRagioneSociale":"Rossi Marco"})";
        QTest::newRow("emailsCliente")
            << run([](const auto& a) { return a.emailsCliente(1); }) << "GET"
            << "/api/webchat/clienti/1/emails"
            << ""
            << "";
        QTest::newRow("aggiungiEmailCliente: etichetta always null")
            << run([](const auto& a) {
                   return a.aggiungiEmailCliente(2, QStringLiteral("cantiere@rossi.it"));
               })
            << "POST"
            << "/api/webchat/clienti/2/emails"
            << ""
            << R"({"email":"cantiere@rossi.it","etichetta":null})";
        // An extra address is deleted by its own id, so the path names no client.
        QTest::newRow("eliminaEmailCliente")
            << run([](const auto& a) { return a.eliminaEmailCliente(4); }) << "DELETE"
            << "/api/webchat/clienti/emails/4"
            << ""
            << "";
        QTest::newRow("fornitori") << run([](const auto& a) { return a.fornitori(); }) << "GET"
                                   << "/api/webchat/fornitori"
                                   << ""
                                   << "";
        QTest::newRow("creaFornitore") << run([](const auto& a) {
            return a.creaFornitore(Json{{"nomeRagioneSociale", "Ferramenta Adda"}});
        }) << "POST"
                                       << "/api/webchat/fornitori"
                                       << ""
                                       << R"({"nomeRagioneSociale":"Ferramenta Adda"})";
        QTest::newRow("aggiornaFornitore") << run([](const auto& a) {
            return a.aggiornaFornitore(2, Json{{"email", "x@y.it"}});
        }) << "PATCH"
                                           << "/api/webchat/fornitori/2"
                                           << ""
                                           << R"({"email":"x@y.it"})";
        QTest::newRow("eliminaFornitore")
            << run([](const auto& a) { return a.eliminaFornitore(9); }) << "DELETE"
            << "/api/webchat/fornitori/9"
            << ""
            << "";
        QTest::newRow("cantieri without a client: no clienteId key")
            << run([](const auto& a) { return a.cantieri(); }) << "GET"
            << "/api/webchat/cantieri"
            << ""
            << "";
        QTest::newRow("cantieri of a client")
            << run([](const auto& a) { return a.cantieri(3); }) << "GET"
            << "/api/webchat/cantieri"
            << "clienteId=3"
            << "";
        QTest::newRow("creaCantiere(7, body): clienteId first, then the body")
            << run([](const auto& a) {
                   return a.creaCantiere(7, Json{{"nome", "Uffici"}, {"stato", "attivo"}});
               })
            << "POST"
            << "/api/webchat/cantieri"
            << ""
            << R"({"clienteId":7,"nome":"Uffici","stato":"attivo"})";
        // The argument 7 loses to the 3 in the body, and clienteId still comes out before nome
        // although the body lists it second.
        QTest::newRow("creaCantiere: the body's clienteId wins, in first place")
            << run([](const auto& a) {
                   return a.creaCantiere(7, Json{{"nome", "Uffici"}, {"clienteId", 3}});
               })
            << "POST"
            << "/api/webchat/cantieri"
            << ""
            << R"({"clienteId":3,"nome":"Uffici"})";
        QTest::newRow("aggiornaCantiere") << run([](const auto& a) {
            return a.aggiornaCantiere(5, Json{{"stato", "concluso"}});
        }) << "PATCH"
                                          << "/api/webchat/cantieri/5"
                                          << ""
                                          << R"({"stato":"concluso"})";
        QTest::newRow("eliminaCantiere")
            << run([](const auto& a) { return a.eliminaCantiere(2); }) << "DELETE"
            << "/api/webchat/cantieri/2"
            << ""
            << "";
        // The blanks at both ends are sent as %20, so the client does not trim. The plus becomes
        // %2B, since a bare one is commonly read as a blank in a query, and "à" becomes its two
        // UTF-8 bytes, %C3%A0.
        QTest::newRow("comuni: the text as typed, encoded in full")
            << run([](const auto& a) { return a.comuni(QStringLiteral(" San+Donà ")); }) << "GET"
            << "/api/webchat/comuni/search"
            << "q=%20San%2BDon%C3%A0%20"
            << "";
        // Two plain strings in braces make a JSON array. Only a list made wholly of pairs that
        // start with a string becomes an object, as in the bodies above.
        QTest::newRow("setModuleUiPref") << run([](const auto& a) {
            return a.setModuleUiPref(QStringLiteral("cantieri"), QStringLiteral("fields"),
                                     Json{"nome", "stato"});
        }) << "POST"
                                         << "/api/webchat/module-ui-prefs/cantieri"
                                         << ""
                                         << R"({"prefKey":"fields","value":["nome","stato"]})";
    }
    void sendsWhatThePartSays() {
        QFETCH(Operation, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        // Every request succeeds against the demo data.
        operation(*api());
        // Taken after the operation has finished, since runTask waits for the answer. More than
        // one request, for instance a hidden second read, would stop the program here.
        const service::ReceivedRequest request = onlyRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        QCOMPARE(request.query, query);
        // Both sides are parsed and dumped again, so spacing does not matter while the order of
        // the keys does. Rows without a body compare null with null.
        QCOMPARE(jsonOrNull(request.body).dump(), jsonOrNull(body).dump());
    }

    // Answers the client cannot read fail with a DataError; a missing list key is no list.
    void readsAnswerShapes_data() {
        // Each row fixes the service's answer and says how reading it must end: "none" for a shape
        // that is accepted, "DataError" for one that is refused.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("expected");
        // Lets a row be written with plain literals and does the conversion to the column types,
        // which QTest requires to match exactly.
        const auto row = [](const char* name, const char* method, const char* path,
                            const char* answer, Operation operation, const char* expected) {
            QTest::newRow(name) << QByteArray(method) << QByteArray(path) << QByteArray(answer)
                                << std::move(operation) << QString::fromUtf8(expected);
        };
        // "none" only says that nothing was raised, so the emptiness is checked here. The
        // runtime_error is not one of the types raisedBy() turns into text, and so fails the row.
        const auto clientCount = [](const AnagraficheApi& api) {
            if (!runTask(api.clienti()).empty())
                throw std::runtime_error("not empty");
        };
        row("clienti absent: empty", "GET", "/api/webchat/clienti", "{}", clientCount, "none");
        row("clienti null: empty", "GET", "/api/webchat/clienti", R"({"clienti":null})",
            clientCount, "none");
        // Null counts as no list, but an object in its place is an error and is not read as a list
        // of one.
        row("clienti not a list", "GET", "/api/webchat/clienti", R"({"clienti":{"id":1}})",
            clientCount, "DataError");
        // The rows alone are not accepted: the answer itself has to be an object that holds them
        // under a key.
        row("answer a list", "GET", "/api/webchat/clienti", R"([{"id":1}])", clientCount,
            "DataError");
        // The list itself is well formed here, so the error must come from checking its single
        // element, the number 1.
        row(
            "a row not an object", "GET", "/api/webchat/fornitori", R"({"fornitori":[1]})",
            [](const AnagraficheApi& api) { runTask(api.fornitori()); }, "DataError");
        row(
            "results absent", "GET", "/api/webchat/comuni/search", "{}",
            [](const AnagraficheApi& api) {
                if (!runTask(api.comuni(QStringLiteral("tre"))).empty())
                    throw std::runtime_error("not empty");
            },
            "none");
        // A missing record is not an error: the client gives back an empty one, whose id reads as
        // 0. A caller cannot take the absence of an exception as proof that a record came back.
        row(
            "cliente absent: empty record", "POST", "/api/webchat/clienti", R"({"ok":true})",
            [](const AnagraficheApi& api) {
                if (runTask(api.creaCliente(Json{{"nomeRagioneSociale", "X"}})).id() != 0)
                    throw std::runtime_error("not empty");
            },
            "none");
        // The counterpart of the row above: a missing record is let through, while one that is
        // present with the wrong type is refused.
        row(
            "cantiere not an object", "PATCH", "/api/webchat/cantieri/1", R"({"cantiere":"1"})",
            [](const AnagraficheApi& api) { runTask(api.aggiornaCantiere(1, Json::object())); },
            "DataError");
        // The inner quotes belong to the answer, which is valid JSON holding just a string. The
        // failure is therefore about the shape and not about parsing.
        row(
            "check answer not an object", "POST", "/api/webchat/clienti/check-conflitto",
            R"("match_diff")",
            [](const AnagraficheApi& api) { runTask(api.checkClienteConflitto(Json::object())); },
            "DataError");
        row(
            "emails not a list", "GET", "/api/webchat/clienti/1/emails", R"({"emails":"a@b.it"})",
            [](const AnagraficheApi& api) { runTask(api.emailsCliente(1)); }, "DataError");
    }
    void readsAnswerShapes() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        // The rule has to be in place before the operation runs. Since init() starts a new session
        // for each row, it never has to be removed.
        session_->service.addRule(
            answerRule(method.constData(), path.constData(), Json::parse(answer.toStdString())));
        const Api client = api();
        QCOMPARE(raisedBy([&] { operation(*client); }), expected);
    }

    void errorsSurfaceAsApiError_data() {
        // No rules are added for these rows, so the service's own logic answers. The expected text
        // holds status and message, which shows that both reach the caller unchanged.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("expected");
        const auto run = [](auto call) {
            return Operation([call](const AnagraficheApi& api) { runTask(call(api)); });
        };
        // The stand-in's own refusals, with its messages.
        QTest::newRow("update of a missing client")
            << run([](const auto& a) { return a.aggiornaCliente(999, Json::object()); })
            << "ApiError 404 Cliente non trovato.";
        QTest::newRow("client with sites")
            << run([](const auto& a) { return a.eliminaCliente(1); })
            << "ApiError 409 Il cliente ha commesse collegate: eliminale o spostale prima di "
               "eliminarlo.";
        QTest::newRow("blank extra address")
            << run([](const auto& a) { return a.aggiungiEmailCliente(1, QStringLiteral(" ")); })
            << "ApiError 400 Indirizzo email non valido.";
        QTest::newRow("client without a name") << run([](const auto& a) {
            return a.creaCliente(Json{{"nomeRagioneSociale", "  "}});
        }) << "ApiError 400 Indica il nome o la ragione sociale.";
        // This is a 400 and not a 404 because the client's id is part of the body: the path
        // exists, but the value in it cannot be used.
        QTest::newRow("site of a missing client") << run([](const auto& a) {
            return a.creaCantiere(999, Json{{"nome", "X"}});
        }) << "ApiError 400 Scegli un cliente esistente.";
        QTest::newRow("unknown preference") << run([](const auto& a) {
            return a.setModuleUiPref(QStringLiteral("clienti"), QStringLiteral("colore"),
                                     Json("rosso"));
        }) << "ApiError 400 Preferenza sconosciuta: colore.";
        QTest::newRow("deleted supplier")
            << run([](const auto& a) { return a.eliminaFornitore(999); })
            << "ApiError 404 Fornitore non trovato.";
    }
    // Runs each row through raisedBy(); an operation that wrongly succeeds shows as "none" and
    // differs from the expected text.
    void errorsSurfaceAsApiError() {
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        const Api client = api();
        QCOMPARE(raisedBy([&] { operation(*client); }), expected);
    }

    void failuresOfTheServiceReachTheCaller() {
        // The rule covers the path the provider reads. Going through the provider and not the
        // client shows that it passes on the ApiError with its status and message.
        session_->service.addRule(
            answerRule("GET", "/api/webchat/cantieri", Json{{"message", "Giù"}}, 503));
        QCOMPARE(
            raisedBy([&] { runTask(session_->container->future(cantieriProvider(std::nullopt))); }),
            QStringLiteral("ApiError 503 Giù"));
        // Signed out, every registry path answers 401.
        runTask(session_->container->notifier(authProvider).logout());
        // Only the first two words, "ApiError 401", are compared, which leaves the wording of the
        // message open.
        QCOMPARE(raisedBy([&] { runTask(api()->clienti()); }).section(QLatin1Char(' '), 0, 1),
                 QStringLiteral("ApiError 401"));
    }

    // Creating, changing and deleting shows in the next lists: the stand-in keeps state.
    void clientLifecycle() {
        const Api client = api();
        // The later checks compare against this count, so they do not depend on how many clients
        // the demo data has.
        const std::size_t before = runTask(client->clienti()).size();
        const Cliente created =
            runTask(client->creaCliente(Json{{"nomeRagioneSociale", "Edilnova S.r.l."},
                                             {"codiceFiscalePiva", "04412870167"},
                                             {"via", "Via Roma 1"},
                                             {"citta", "Bergamo"},
                                             {"provincia", "BG"},
                                             {"cap", "24121"},
                                             {"paese", ""},
                                             {"pec", "edilnova@pec.it"},
                                             {"codiceSdi", "ABC1234"},
                                             {"telefono", ""},
                                             {"email", "info@edilnova.it"},
                                             {"note", ""}}));
        // The demo data has a client 40, which another test deletes by that id. A new client has
        // to get an id beyond it.
        QVERIFY(created.id() > 40);
        QCOMPARE(created.nome(), QStringLiteral("Edilnova S.r.l."));
        // The request and the record name these fields differently: "pec" is sent and "sdi_pec"
        // read, "codiceSdi" is sent and "sdi_codice" read.
        QCOMPARE(created.s("sdi_pec"), QStringLiteral("edilnova@pec.it"));
        QCOMPARE(created.s("sdi_codice"), QStringLiteral("ABC1234"));
        // The country and the phone were sent as "". They come back as absent values, so code
        // reading a record has one form of "not given" to deal with.
        QCOMPARE(created.paese(), std::nullopt);
        QCOMPARE(created.telefono(), std::nullopt);

        const Cliente updated =
            runTask(client->aggiornaCliente(created.id(), Json{{"telefono", "+39 035 111222"}}));
        // Only the phone was sent. The city being still Bergamo shows that an update changes the
        // fields it names and keeps the others.
        QCOMPARE(updated.telefono(), std::optional<QString>(QStringLiteral("+39 035 111222")));
        QCOMPARE(updated.citta(), std::optional<QString>(QStringLiteral("Bergamo")));
        std::vector<Cliente> clienti = runTask(client->clienti());
        QCOMPARE(clienti.size(), before + 1);
        // The new client is the last in the list, so back() finds it without a search.
        QCOMPARE(clienti.back().telefono(), updated.telefono());

        runTask(client->aggiungiEmailCliente(created.id(), QStringLiteral(" uff@edilnova.it ")));
        runTask(client->aggiungiEmailCliente(created.id(), QStringLiteral("dl@edilnova.it")));
        std::vector<Rec> emails = runTask(client->emailsCliente(created.id()));
        QCOMPARE(emails.size(), std::size_t(2));
        QCOMPARE(emails[0].s("email"), QStringLiteral("uff@edilnova.it"));
        QVERIFY(emails[0].raw("etichetta").is_null());
        // Deletes the first address only. The check after it makes sure that the other one, and
        // not just any one, is left.
        runTask(client->eliminaEmailCliente(emails[0].id()));
        emails = runTask(client->emailsCliente(created.id()));
        QCOMPARE(emails.size(), std::size_t(1));
        QCOMPARE(emails[0].s("email"), QStringLiteral("dl@edilnova.it"));

        // One extra address is still stored at this point. It does not stop the deletion, unlike
        // sites or quotes.
        runTask(client->eliminaCliente(created.id()));
        QCOMPARE(runTask(client->clienti()).size(), before);
        // Its extra addresses went with it.
        QCOMPARE(raisedBy([&] { runTask(client->emailsCliente(created.id())); }),
                 QStringLiteral("ApiError 404 Cliente non trovato."));
    }

    // Sites are not the only link: a client whose sites are gone is still kept for its quotes.
    void clientWithQuotesIsKept() {
        const Api client = api();
        // The list is read once before the loop starts, so the deletions do not disturb it.
        for (const Cantiere& cantiere : runTask(client->cantieri(qint64(2))))
            runTask(client->eliminaCantiere(cantiere.id()));
        // Makes sure that no site is left, so the refusal that follows cannot be the one about
        // linked sites.
        QVERIFY(runTask(client->cantieri(qint64(2))).empty());
        QCOMPARE(raisedBy([&] { runTask(client->eliminaCliente(2)); }),
                 QStringLiteral("ApiError 409 Il cliente ha preventivi collegati: non si può "
                                "eliminare."));
        // A refused deletion must leave the client in place, so the list is read again instead of
        // relying on the error alone.
        const std::vector<Cliente> clienti = runTask(client->clienti());
        QVERIFY(std::any_of(clienti.begin(), clienti.end(),
                            [](const Cliente& c) { return c.id() == 2; }));
    }

    void suppliersAndSitesLifecycle() {
        const Api client = api();
        const Rec fornitore = runTask(client->creaFornitore(
            Json{{"nomeRagioneSociale", "Cementi Orobici"}, {"citta", "Dalmine"}}));
        QCOMPARE(fornitore.s("citta"), QStringLiteral("Dalmine"));
        // The result is not used here; the change is checked in the list read next, which shows
        // that it was stored and not merely echoed.
        runTask(client->aggiornaFornitore(fornitore.id(), Json{{"citta", "Seriate"}}));
        std::vector<Rec> fornitori = runTask(client->fornitori());
        QCOMPARE(fornitori.back().s("citta"), QStringLiteral("Seriate"));
        runTask(client->eliminaFornitore(fornitore.id()));
        fornitori = runTask(client->fornitori());
        // Looks for the id and not for the name or the count, so only the created supplier
        // matters.
        QVERIFY(std::none_of(fornitori.begin(), fornitori.end(),
                             [&](const Rec& row) { return row.id() == fornitore.id(); }));

        // Two starting counts are kept, one for client 2 and one for all sites, because the steps
        // below change them at different moments.
        const std::size_t ofClient2 = runTask(client->cantieri(2)).size();
        const std::size_t all = runTask(client->cantieri()).size();
        // Shows that the filter takes something away. If both calls gave the same list, the counts
        // below would say nothing about it.
        QVERIFY(all > ofClient2);
        const Cantiere created =
            runTask(client->creaCantiere(2, Json{{"nome", "Box auto Rossi"}, {"citta", ""}}));
        QCOMPARE(created.i("cliente_id"), 2);
        // No state was sent, so "attivo" is the one given to a new site.
        QCOMPARE(created.stato(), QStringLiteral("attivo"));
        QCOMPARE(created.citta(), std::nullopt);
        QCOMPARE(created.dataInizioLavori(), std::nullopt);
        QCOMPARE(runTask(client->cantieri(2)).size(), ofClient2 + 1);
        // Changing clienteId moves the site to client 3. The count for client 2 falls back to its
        // starting value while the site still exists; only the deletion afterwards restores the
        // overall count.
        const Cantiere moved = runTask(
            client->aggiornaCantiere(created.id(), Json{{"stato", "sospeso"}, {"clienteId", 3}}));
        QCOMPARE(moved.stato(), QStringLiteral("sospeso"));
        QCOMPARE(runTask(client->cantieri(2)).size(), ofClient2);
        runTask(client->eliminaCantiere(created.id()));
        QCOMPARE(runTask(client->cantieri()).size(), all);
        // A client without quotes, whose sites hold no work, can be deleted once its sites are gone.
        // be deleted.
        for (const Cantiere& site : runTask(client->cantieri(7)))
            runTask(client->eliminaCantiere(site.id()));
        // There is no check around this call because none is needed: a refusal would leave runTask
        // as an ApiError and fail the test.
        runTask(client->eliminaCliente(7));
    }

    // The stand-in's duplicate check: same name (case and blanks aside), and whether the typed
    // data contradicts the stored client.
    void duplicateCheck_data() {
        // A row gives the typed form as JSON, the status expected and the id of the client found,
        // where 0 stands for none.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("existing");
        QTest::newRow("unknown name")
            << QByteArray(R"({"nomeRagioneSociale":"Mario Verdi"})") << "no_match" << qint64(0);
        QTest::newRow("no name") << QByteArray(R"({"citta":"Treviglio"})") << "no_match"
                                 << qint64(0);
        // A field that was not typed cannot contradict the stored client, so the name alone gives
        // "match_same".
        QTest::newRow("same name, nothing else typed")
            << QByteArray(R"({"nomeRagioneSociale":"Rossi Marco"})") << "match_same" << qint64(2);
        // The name has blanks at both ends, three in the middle and mixed case. It has to be found
        // as "Rossi Marco", which takes trimming, joining runs of blanks and ignoring case.
        QTest::newRow("case and blanks differ, same data")
            << QByteArray(R"({"nomeRagioneSociale":"  rossi   MARCO ","citta":"caravaggio"})")
            << "match_same" << qint64(2);
        // The name still finds client 2, but Bergamo is not the stored city. The answer therefore
        // carries the client together with "match_diff", so that the form can ask what to do.
        QTest::newRow("another city")
            << QByteArray(R"({"nomeRagioneSociale":"Rossi Marco","citta":"Bergamo"})")
            << "match_diff" << qint64(2);
        QTest::newRow("another phone, empty city")
            << QByteArray(
                   R"({"nomeRagioneSociale":"Immobiliare Adda S.r.l.","citta":"","telefono":"1"})")
            << "match_diff" << qint64(3);
    }
    void duplicateCheck() {
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(qint64, existing);
        const Rec answer = runTask(api()->checkClienteConflitto(Json::parse(body.toStdString())));
        QCOMPARE(answer.s("status"), status);
        // The stored client must be present exactly when the row expects an id; a "no_match" that
        // still carried one would fail here.
        const std::optional<Rec> match = answer.o("existing");
        QCOMPARE(match.has_value(), existing != 0);
        // The match is read as a Cliente, so the answer has to hold a record in the form of the
        // client list, with its id.
        if (match)
            QCOMPARE(Cliente::of(match->json()).id(), existing);
    }

    // What the client form sends after a "match_diff": overwrite keeps one client, duplicate
    // makes a second one of the same name.
    void resolvingAMatch() {
        const Api client = api();
        // Client 2 is already stored under this name with another city, which is what makes the
        // check below answer "match_diff".
        const Json typed{{"nomeRagioneSociale", "Rossi Marco"}, {"citta", "Bergamo"}};
        const Rec check = runTask(client->checkClienteConflitto(typed));
        QCOMPARE(check.s("status"), QStringLiteral("match_diff"));
        const qint64 matchId = check.o("existing")->id();

        // Starts from a copy, so the typed data stays as it was for the second choice further
        // down.
        Json overwrite = typed;
        overwrite["resolveMode"] = "overwrite";
        overwrite["matchId"] = matchId;
        const Cliente overwritten = runTask(client->creaCliente(overwrite));
        // With "overwrite" the create call changes the matched client: the same id comes back with
        // the new city, and the name still occurs once.
        QCOMPARE(overwritten.id(), matchId);
        QCOMPARE(overwritten.citta(), std::optional<QString>(QStringLiteral("Bergamo")));
        QCOMPARE(countOf(runTask(client->clienti()), QStringLiteral("Rossi Marco")), 1);

        // Built from the typed data again, not from the overwrite body. Only resolveMode differs
        // between the two requests.
        Json duplicate = typed;
        duplicate["resolveMode"] = "duplicate";
        duplicate["matchId"] = matchId;
        const Cliente second = runTask(client->creaCliente(duplicate));
        // With "duplicate" the matchId is sent as well, but the result is a new client with its
        // own id, and the name now occurs twice.
        QVERIFY(second.id() != matchId);
        QCOMPARE(countOf(runTask(client->clienti()), QStringLiteral("Rossi Marco")), 2);
    }

    void municipalitySearch_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");  // the first results, or all of them
        // One character is too short to search for. Two are enough, as the search for "24" further
        // down shows.
        QTest::newRow("one letter") << "t"
                                    << "";
        // Three blanks are longer than that minimum but hold no text to search for, so the result
        // is empty here too.
        QTest::newRow("blanks") << "   "
                                << "";
        QTest::newRow("unknown") << "zzz"
                                 << "";
        // The three names that begin with "trev" come first, in alphabetical order. Quinto di
        // Treviso follows although Q sorts before T, because only a later word of it matches.
        QTest::newRow("prefix, alphabetical")
            << "trev"
            << "Treviglio (BG) 24047, Trevignano (TV) 31040, Treviso (TV) 31100, "
               "Quinto di Treviso (TV) 31055";
        // Capitals and the blank at the end are ignored. Garda is the whole name and leads; the
        // other four have it as a later word and follow alphabetically, so Castelnuovo does not
        // come first.
        QTest::newRow("the whole name first, then names with a word that begins so")
            << "GARDA "
            << "Garda (VR) 37016, Castelnuovo del Garda (VR) 37014, "
               "Desenzano del Garda (BS) 25015, Lonato del Garda (BS) 25017, "
               "Peschiera del Garda (VR) 37019";
        // Shows the full ranking in three results: the whole name, a name that begins with the
        // text, then a name with the match in a later word.
        QTest::newRow("names that begin so before names with a word that does")
            << "lodi"
            << "Lodi (LO) 26900, Lodi Vecchio (LO) 26855, "
               "Sant'Angelo Lodigiano (LO) 26866";
        QTest::newRow("a later word")
            << "gera"
            << "Brignano Gera d'Adda (BG) 24053, Fara Gera d'Adda (BG) 24045, "
               "Misano di Gera d'Adda (BG) 24040";
        // "Donà" is compared as "dona", so it is found without the accent. San Donato matches too,
        // because the start of a word is enough.
        QTest::newRow("accents ignored") << "dona"
                                         << "San Donà di Piave (VE) 30027, "
                                            "San Donato Milanese (MI) 20097";
        // Digits are compared with the start of the postal code and the results sorted by it:
        // Trevignano with 31040 stands before Montebelluna with 31044, against the alphabet.
        QTest::newRow("postal code prefix") << "3104"
                                            << "Trevignano (TV) 31040, Montebelluna (TV) 31044, "
                                               "Motta di Livenza (TV) 31045, Oderzo (TV) 31046, "
                                               "Valdobbiadene (TV) 31049";
    }
    void municipalitySearch() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const std::vector<ComuneOption> options = runTask(api()->comuni(typed));
        // An empty result gives an empty string, which is what the first rows expect.
        QCOMPARE(comuneNames(options), expected);
    }

    void searchGivesAtMostTwentyByPostalCode() {
        const std::vector<ComuneOption> options = runTask(api()->comuni(QStringLiteral("24")));
        // Exactly twenty are expected, so the limit itself is tested: a service that returned
        // every match or fewer than twenty would fail.
        QCOMPARE(options.size(), std::size_t(20));
        for (const ComuneOption& option : options) {
            QVERIFY(option.cap.startsWith(QStringLiteral("24")));
            QCOMPARE(option.provinciaSigla, QStringLiteral("BG"));
        }
    }

    void comuneOptionReadsTextForms() {
        // The postal code is given as the number 24047 and has to be read as the text "24047".
        const ComuneOption option = ComuneOption::fromJson(
            Json{{"comune", "Treviglio"}, {"cap", 24047}, {"provincia_sigla", "BG"}});
        QCOMPARE(option, (ComuneOption{"Treviglio", "24047", "BG"}));
        // Missing keys give empty texts and no error, whereas a value that is not an object is
        // refused, as the next check shows.
        QCOMPARE(ComuneOption::fromJson(Json::object()), ComuneOption{});
        QCOMPARE(raisedBy([] { ComuneOption::fromJson(Json("Treviglio")); }),
                 QStringLiteral("DataError"));
    }

    void moduleUiReadsItsAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        // The six parts are joined with "|". An absent value shows as "none", while a list that is
        // present but empty shows as nothing between two bars.
        QTest::addColumn<QString>("expected");  // fields|blocks|density|title|compact|schema keys
        QTest::newRow("no prefs") << QByteArray(R"({"schema":{"density":{}}})")
                                  << "none|none|none|none|false|density";
        QTest::newRow("nothing at all") << QByteArray("{}") << "none|none|none|none|false|";
        // The empty "widgets" list becomes the blocks, present but with no keys, hence the two
        // bars in a row after "nome,stato". There is no schema, so the text ends with a bar.
        QTest::newRow("every preference")
            << QByteArray(R"({"prefs":{"fields":["nome","stato"],"widgets":[],)"
                          R"("density":"compatta","title":"Cantieri 2026"}})")
            << "nome,stato||compatta|Cantieri 2026|true|";
        // Null and "" both count as not set, and a schema that is a list reads like an empty one.
        // None of these is an error.
        QTest::newRow("null and empty values")
            << QByteArray(R"({"prefs":{"fields":null,"density":"","title":null},"schema":[]})")
            << "none|none|none|none|false|";
        // The density is kept as it was sent, but compact() holds for "compatta" and not for
        // "normale".
        QTest::newRow("another density")
            << QByteArray(R"({"prefs":{"density":"normale"}})") << "none|none|normale|none|false|";
        // Compare the null in the row above: null means not set, while a text in place of the list
        // is refused.
        QTest::newRow("fields not a list")
            << QByteArray(R"({"prefs":{"fields":"nome"}})") << "DataError";
        QTest::newRow("answer not an object") << QByteArray("[]") << "DataError";
    }
    void moduleUiReadsItsAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QString shown;
        // The lambda fills in the outer text only when reading succeeds. After an error it stays
        // empty and only the error's name is of use.
        const QString failure = raisedBy([&] {
            const ModuleUi ui = ModuleUi::fromJson(Json::parse(answer.toStdString()));
            // Keeps the absent list and the empty list apart, since joining an empty list gives
            // "".
            const auto list = [](const std::optional<QStringList>& keys) {
                return keys ? keys->join(QLatin1Char(',')) : QStringLiteral("none");
            };
            QStringList schemaKeys;
            for (const auto& [key, value] : ui.schema.items())
                schemaKeys << QString::fromStdString(key);
            shown = QStringList{list(ui.fields),
                                list(ui.blocks),
                                ui.density.value_or(QStringLiteral("none")),
                                ui.title.value_or(QStringLiteral("none")),
                                ui.compact() ? QStringLiteral("true") : QStringLiteral("false"),
                                schemaKeys.join(QLatin1Char(','))}
                        .join(QLatin1Char('|'));
        });
        // One column serves both outcomes: the row holds either the joined values or the name of
        // the error.
        QCOMPARE(failure == QStringLiteral("none") ? shown : failure, expected);
    }

    // The module customisation button's round trip: read, store, invalidate, read again.
    void moduleUiProviderRoundTrip() {
        const QString module = QStringLiteral("cantieri");
        // The first read happens before anything is stored. It also puts this module's answer into
        // the provider, which the caching check below depends on.
        ModuleUi ui = runTask(session_->container->future(moduleUiProvider(module)));
        QCOMPARE(ui.fields, std::nullopt);
        QCOMPARE(ui.title, std::nullopt);
        QVERIFY(!ui.compact());
        // The service describes the five fields on offer even though no preference has been stored
        // yet.
        QCOMPARE(ui.schema["fields"]["options"].size(), std::size_t(5));

        // Written through the client and not through the provider, which therefore does not learn
        // of the change by itself.
        const Rec stored =
            runTask(api()->setModuleUiPref(module, QStringLiteral("density"), Json("compatta")));
        QVERIFY(stored.b("ok"));
        runTask(api()->setModuleUiPref(module, QStringLiteral("fields"), Json{"stato", "nome"}));
        // Cached until invalidated; the member is kept although nothing watches it.
        QCOMPARE(runTask(session_->container->future(moduleUiProvider(module))).density,
                 std::nullopt);
        // Both preferences are stored by now, so one invalidation is enough for the next read to
        // bring them in.
        session_->container->invalidate(moduleUiProvider(module));
        ui = runTask(session_->container->future(moduleUiProvider(module)));
        QVERIFY(ui.compact());
        // The order chosen, "stato" before "nome", is kept. It is part of the preference, so it
        // must not be sorted on the way.
        QCOMPARE(ui.fields, std::optional<QStringList>({"stato", "nome"}));
        QCOMPARE(ui.blocks, std::nullopt);
        // Another module is untouched.
        QCOMPARE(runTask(session_->container->future(moduleUiProvider(QStringLiteral("clienti"))))
                     .fields,
                 std::nullopt);
    }

    // A module key is one path segment whatever it holds: a "/" or a "?" in it neither
    // reaches another route nor starts a query.
    void moduleKeysAreOneSegment() {
        // Holds the characters that mean something in an address: a slash, a question mark, an
        // equals sign, a blank and a plus.
        const QString module = QStringLiteral("moduli/7?x=1 a+b");
        runTask(api()->setModuleUiPref(module, QStringLiteral("density"), Json("compatta")));
        // The recorded path is still in its encoded form, so the slash shows as %2F and the
        // question mark as %3F. The query being empty confirms that nothing after the "?" was
        // split off.
        QCOMPARE(onlyRequest().path,
                 QStringLiteral("/api/webchat/module-ui-prefs/moduli%2F7%3Fx%3D1%20a%2Bb"));
        QCOMPARE(onlyRequest().query, QString());

        // The record still holds the request that stored the preference; without this,
        // onlyRequest() would find two.
        session_->service.clearReceived();
        // Reading must encode the key just as storing did. Getting "compatta" back shows that both
        // requests reach the same entry.
        QVERIFY(runTask(session_->container->future(moduleUiProvider(module))).compact());
        QCOMPARE(onlyRequest().path,
                 QStringLiteral("/api/webchat/module-ui-prefs/moduli%2F7%3Fx%3D1%20a%2Bb"));
        // Had the key been cut at its slash when stored, the preference could have ended up under
        // "moduli". That module must still be without it.
        QVERIFY(!runTask(session_->container->future(moduleUiProvider(QStringLiteral("moduli"))))
                     .compact());
    }

    void siteMembersAreKeptPerClient() {
        // The provider keeps one entry per argument; client 1 and "no client" are two separate
        // ones, each filled by its own read.
        const auto ofClient1 = runTask(session_->container->future(cantieriProvider(1)));
        const auto all = runTask(session_->container->future(cantieriProvider(std::nullopt)));
        QVERIFY(!ofClient1.empty());
        QVERIFY(all.size() > ofClient1.size());
        for (const Cantiere& site : ofClient1) QCOMPARE(site.i("cliente_id"), 1);
        // Lets work queued by the two reads run before the record is cleared, so that it neither
        // shows up as a request later nor drops an entry unnoticed after the check.
        QCoreApplication::processEvents();
        session_->service.clearReceived();
        // Read again with nobody watching: both come from the cache.
        QCOMPARE(runTask(session_->container->future(cantieriProvider(1))).size(),
                 ofClient1.size());
        QCOMPARE(runTask(session_->container->future(cantieriProvider(std::nullopt))).size(),
                 all.size());
        // The sizes alone would also match after a second read. That no request arrived is what
        // proves the cache was used.
        QCOMPARE(session_->service.received().size(), 0);
        // The suppliers' list is read on demand like the clients'.
        QCOMPARE(runTask(session_->container->future(fornitoriProvider)).size(), std::size_t(10));
    }

    // The demo data shows every registry screen: both kinds of client, sites in every state,
    // extra addresses, and a client abroad.
    void demoDataIsRich() {
        const Api client = api();
        const std::vector<Cliente> clienti = runTask(client->clienti());
        QVERIFY(clienti.size() >= 30);
        // Both kinds of code come from the same field, piva(): eleven digits here, and the
        // sixteen-character code of letters and digits below. The form tells them apart.
        static const QRegularExpression kPiva(QStringLiteral("^\\d{11}$"));
        static const QRegularExpression kCodiceFiscale(
            QStringLiteral("^[A-Z]{6}\\d{2}[A-Z]\\d{2}[A-Z]\\d{3}[A-Z]$"));
        int aziende = 0;
        int persone = 0;
        int estero = 0;
        for (const Cliente& cliente : clienti) {
            // A client without a code becomes an empty text, which matches neither pattern and is
            // counted in neither group.
            const QString codice = cliente.piva().value_or(QString());
            aziende += kPiva.match(codice).hasMatch();
            persone += kCodiceFiscale.match(codice).hasMatch();
            estero += cliente.paese().has_value();
            if (kPiva.match(codice).hasMatch()) {
                // The eleventh digit has to be the one calculated from the first ten, so made-up
                // numbers in the demo data must still be valid ones.
                QCOMPARE(QString::number(service::partitaIvaCheckDigit(codice.left(10).toLatin1())),
                         codice.right(1));
            }
        }
        QVERIFY(aziende >= 15);
        QVERIFY(persone >= 8);
        QVERIFY(estero >= 1);
        QSet<QString> stati;
        for (const Cantiere& site : runTask(client->cantieri())) stati << site.stato();
        // Compares whole sets, so a missing state fails and so does an unexpected fourth one.
        QCOMPARE(stati, (QSet<QString>{"attivo", "concluso", "sospeso"}));
        QVERIFY(runTask(client->emailsCliente(1)).size() >= 2);
    }

    void generatorShape() {
        const Json clienti = service::generateClienti(10'000);
        QCOMPARE(clienti.size(), std::size_t(10'000));
        // A second run has to give the same text to the last character, so the generator must not
        // depend on the time or on an unseeded random source.
        QCOMPARE(clienti.dump(), service::generateClienti(10'000).dump());
        QSet<qint64> ids;
        QSet<QString> codes;
        for (const Cliente& cliente : Cliente::list(clienti)) {
            ids << cliente.id();
            QVERIFY(!cliente.nome().isEmpty());
            QVERIFY(cliente.email().has_value() && cliente.email()->contains(QLatin1Char('@')));
            QVERIFY(cliente.citta() && cliente.cap() && cliente.provincia() && cliente.via());
            const QString code = *cliente.piva();
            codes << code;
            // The length decides the kind of code: eleven characters get the check digit test, and
            // any other has to be sixteen long.
            if (code.size() == 11) {
                QCOMPARE(QString::number(service::partitaIvaCheckDigit(code.left(10).toLatin1())),
                         code.right(1));
            } else {
                QCOMPARE(code.size(), 16);
            }
        }
        // The set drops repeats, so its size equals the number of clients only if every id is
        // different.
        QCOMPARE(ids.size(), 10'000);
        // Codes, unlike ids, may repeat now and then: fewer than 1,000 of the 10,000 may be
        // repeats.
        QVERIFY(codes.size() > 9'000);
    }

    // Over the control path, as a benchmark of the app would ask for it.
    void generatorThroughTheControlPath() {
        const Json answer = runTask(session_->client->post(
            QStringLiteral("/__test/anagrafiche/clienti"), Json{{"count", 10'000}}));
        QCOMPARE(answer["count"].get<int>(), 10'000);
        // The clients were replaced on the service without the provider taking part, so any list
        // it holds has to be dropped before reading.
        session_->container->invalidate(clientiProvider);
        const std::vector<Cliente> clienti = runTask(session_->container->future(clientiProvider));
        QCOMPARE(clienti.size(), std::size_t(10'000));
        // Together with the size checked above, the last id of 10,000 shows that the generated
        // clients took the place of the demo ones instead of being added after them.
        QCOMPARE(clienti.back().id(), 10'000);
        // A created client follows the generated ones.
        QCOMPARE(runTask(api()->creaCliente(Json{{"nomeRagioneSociale", "Ultimo"}})).id(), 10'001);
        // A negative count is refused with a 400 and not treated as zero.
        QCOMPARE(raisedBy([&] {
                     runTask(session_->client->post(QStringLiteral("/__test/anagrafiche/clienti"),
                                                    Json{{"count", -1}}));
                 }).section(QLatin1Char(' '), 0, 1),
                 QStringLiteral("ApiError 400"));
    }

    void generatorNeedsTheControlPath() {
        // Takes the usual options and changes only the switch for the control path, so that a
        // different answer can only come from it.
        service::StandInOptions options = test::ServiceFixture::defaultOptions();
        options.testControl = false;
        test::ServiceFixture plain(options);
        // The second client gets a subfolder of its own, apart from what the session's client
        // keeps.
        const auto other =
            test::clientOf(plain, session_->folder.filePath(QStringLiteral("plain")));
        // The count is a valid one, so the 404 is about the path itself, in contrast to the 400
        // for a bad count above.
        QCOMPARE(raisedBy([&] {
                     runTask(other->post(QStringLiteral("/__test/anagrafiche/clienti"),
                                         Json{{"count", 3}}));
                 }).section(QLatin1Char(' '), 0, 1),
                 QStringLiteral("ApiError 404"));
    }
};

// Supplies the program's entry point without a GUI. The .moc file is included after it because a
// class with Q_OBJECT that is defined in a .cpp needs its generated code in the same file.
VELLUTARA_TEST_GUILESS_MAIN(TestAnagraficheApi)
#include "tst_anagrafiche_api.moc"
