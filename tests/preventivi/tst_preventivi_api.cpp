// The quotes client against the stand-in: what each operation sends, how answers are read,
// and the stand-in's own rules (fixed paths before ids, locks, drafts, status refusals
// answered as a success carrying "error", acceptance without a plan refused, the list's
// amount as the editor's total).

#include "core/api_client.h"
#include "core/formatting.h"
#include "core/preventivi_api.h"
#include "core/preventivo_form.h"
#include "demo_accounts.h"
#include "screens/preventivi/preventivi_screen.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

#include <algorithm>

using namespace vellutara;
using test::runTask;

namespace {

using Operation = std::function<void(const PreventiviApi&)>;

// What the operation raised: "ApiError <status> <message>", "DataError" or "none".
QString failureOf(const std::function<void()>& run) {
    // Turns a thrown error into one comparable line. A 404 with the text "Preventivo non trovato."
    // reads "ApiError 404 Preventivo non trovato.", and an error without a status reads as status
    // 0. Exceptions of other types are not caught here and fail the test.
    try {
        run();
    } catch (const ApiError& error) {
        // The message goes in last, so a per cent sign inside it cannot be taken for a placeholder
        // still to be filled.
        return QStringLiteral("ApiError %1 %2")
            .arg(error.status().value_or(0))
            .arg(error.message());
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
    return QStringLiteral("none");
}

}  // namespace

// Lets QtTest carry an Operation in a data column. It stands outside the unnamed namespace because
// the macro specialises a Qt template.
Q_DECLARE_METATYPE(Operation)

class TestPreventiviApi : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // Read anew from the current session's container at each call, so it may only be used between
    // init() and cleanup().
    std::shared_ptr<const PreventiviApi> api() {
        return session_->container->read(preventiviApiProvider);
    }

private Q_SLOTS:
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() { session_.reset(); }

    void sendsWhatItShould_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("request");  // "METHOD path?query body"
        // The calls return tasks of different types, so this wrapper waits for each one, drops its
        // result and gives them all the same type. The call is captured by value because the
        // lambda passed in is gone by the time the row is fetched.
        const auto run = [](auto call) {
            return Operation([call](const PreventiviApi& api) { runTask(call(api)); });
        };
        // The expected text keeps the question mark even without a query, and the space even
        // without a body. That is why this row ends in "? ", and why a body of "{}", as release
        // sends, differs from none at all.
        QTest::newRow("preventivo") << run([](const auto& a) { return a.preventivo(102); })
                                    << "GET /api/webchat/preventivi/102? ";
        QTest::newRow("prossimoNumero") << run([](const auto& a) { return a.prossimoNumero(2026); })
                                        << "GET /api/webchat/preventivi/prossimo-numero?anno=2026 ";
        QTest::newRow("lock") << run([](const auto& a) {
            return a.lock(102);
        }) << R"(POST /api/webchat/preventivi/102/lock? {"actionLabel":"modifica preventivo da UI"})";
        QTest::newRow("release") << run([](const auto& a) { return a.release(102); })
                                 << "POST /api/webchat/preventivi/102/release? {}";
        QTest::newRow("salvaBozza") << run([](const auto& a) {
            return a.salvaBozza(102, Json{{"titolo", "x"}});
        }) << R"(POST /api/webchat/preventivi/102/draft? {"content":{"titolo":"x"}})";
        QTest::newRow("scartaBozza") << run([](const auto& a) { return a.scartaBozza(101); })
                                     << "POST /api/webchat/preventivi/101/draft/scarta? ";
        QTest::newRow("aggiorna") << run([](const auto& a) {
            return a.aggiorna(102, Json{{"titolo", ""}});
        }) << R"(PATCH /api/webchat/preventivi/102? {"titolo":""})";
        QTest::newRow("cambiaStato")
            << run([](const auto& a) { return a.cambiaStato(103, QStringLiteral("inviato")); })
            << R"(POST /api/webchat/preventivi/103/stato? {"nuovoStato":"inviato"})";
        QTest::newRow("elimina") << run([](const auto& a) { return a.elimina(106); })
                                 << "DELETE /api/webchat/preventivi/106? ";
    }
    void sendsWhatItShould() {
        QFETCH(Operation, operation);
        QFETCH(QString, request);
        // The sign-in in init() has already sent requests of its own; they are dropped so that the
        // count below is the operation's alone.
        session_->service.clearReceived();
        operation(*api());
        const auto received = session_->service.received();
        // Exactly one request: a hidden second read or a repeat would fail here, and the check
        // also guards the front() that follows.
        QCOMPARE(received.size(), 1);
        const auto& sent = received.front();
        QCOMPARE(sent.method + QLatin1Char(' ') + sent.path + QLatin1Char('?') + sent.query +
                     QLatin1Char(' ') + sent.body,
                 request);
    }

    void readsOneQuoteWithItsLock() {
        const PreventivoDettaglio free = runTask(api()->preventivo(102));
        QCOMPARE(free.preventivo.numero(), QStringLiteral("2026/042"));
        QVERIFY(!free.lock);
        const PreventivoDettaglio held = runTask(api()->preventivo(103));
        QVERIFY(held.lock);
        QCOMPARE(held.lock->lockedByEmail, QStringLiteral("luca.bassi@edilbassi.it"));
        QCOMPARE(failureOf([&] { runTask(api()->preventivo(999)); }),
                 QStringLiteral("ApiError 404 Preventivo non trovato."));
    }

    void malformedAnswersAreDataErrors_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("no record") << "/api/webchat/preventivi/102"
                                   << R"({"lockStatus":[]})";
        QTest::newRow("a list") << "/api/webchat/preventivi/102"
                                << "[]";
        QTest::newRow("record not an object") << "/api/webchat/preventivi/102"
                                              << R"({"preventivo":"102"})";
    }
    void malformedAnswersAreDataErrors() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        // The rule answers the GET with status 200, so nothing but the shape of the body can make
        // the read fail. The client has to report that as a DataError, not as an ApiError.
        session_->service.addRule(Json{{"method", "GET"},
                                       {"path", path.toStdString()},
                                       {"action", "status"},
                                       {"status", 200},
                                       {"body", Json::parse(body.toStdString())}});
        QCOMPARE(failureOf([&] { runTask(api()->preventivo(102)); }), QStringLiteral("DataError"));
    }

    void fixedPathsAreNotTakenForIds() {
        // "prossimo-numero" and "lavoro-in-corso" stand where an id would in the path. The year
        // asked for is 2025, and the answer must follow that year's own count, whatever the
        // numbers of 2026 are.
        const ProssimoNumero next = runTask(api()->prossimoNumero(2025));
        QCOMPARE(next.anno, 2025);
        QCOMPARE(next.numero, QStringLiteral("2025/119"));
        QCOMPARE(int(runTask(api()->lavoroInCorso()).size()), 2);
    }

    void aLockOfAnotherUserIsRefusedWithTheHolder() {
        try {
            // Quote 103 is held by another account. Should the lock be granted, QFAIL leaves the
            // function, so the checks after the catch run only once the refusal was seen.
            runTask(api()->lock(103));
            QFAIL("the lock was granted");
        } catch (const ApiError& error) {
            QVERIFY(error.data());
            // The holder travels in the data of the refusal itself, so the page can name who has
            // the quote without a second request.
            const std::optional<LockPreventivo> lock = lockDaRifiuto(*error.data());
            QVERIFY(lock);
            QCOMPARE(lock->lockedByEmail, QStringLiteral("luca.bassi@edilbassi.it"));
        }
        // The holder's PATCH is refused too; the lock of this user is granted and given back.
        QVERIFY(failureOf([&] {
                    // The body is empty on purpose: the refusal must come from the lock, not from
                    // any field. Only the status, 423 (Locked), is compared, and the wording is
                    // left open.
                    runTask(api()->aggiorna(103, Json::object()));
                }).startsWith(QStringLiteral("ApiError 423")));
        // Quote 102 is free at the start. It is read once after the lock and once after the
        // release, so both steps are proved by what the service reports, not just by the calls
        // succeeding.
        runTask(api()->lock(102));
        QVERIFY(runTask(api()->preventivo(102)).lock);
        runTask(api()->release(102));
        QVERIFY(!runTask(api()->preventivo(102)).lock);
    }

    void statusMovesAndAcceptance() {
        // 103 is a draft: it cannot be refused before it was sent; the refusal is a success.
        const EsitoStato refused = runTask(api()->cambiaStato(103, QStringLiteral("rifiutato")));
        // A refused move raises nothing, so a caller has to look at errore before it uses
        // preventivo, which is empty here.
        QVERIFY(!refused.preventivo);
        QCOMPARE(refused.errore, QStringLiteral("transizione_non_consentita"));
        QCOMPARE(refused.statoAttuale, QStringLiteral("bozza"));
        // The same quote is moved again: this works only if the refusal above left it at "bozza".
        const EsitoStato sent = runTask(api()->cambiaStato(103, QStringLiteral("inviato")));
        QVERIFY(sent.errore.isEmpty());
        QCOMPARE(sent.preventivo->status(), QStringLiteral("inviato"));

        // Without a payment plan the service refuses acceptance.
        QCOMPARE(failureOf([&] { runTask(api()->accetta(104)); }),
                 QStringLiteral("ApiError 400 piano_pagamenti_mancante"));
        // Accepting returns the commessa made from the quote, and the quote's own status is read
        // back separately below. Quote 104 was refused just before with the same call, so the
        // difference lies in the quotes, not in the request.
        const Rec commessa = runTask(api()->accetta(101));
        QCOMPARE(commessa.s("nome"),
                 QStringLiteral("Rifacimento facciata nord con cappotto termico"));
        QCOMPARE(runTask(api()->preventivo(101)).preventivo.status(), QStringLiteral("accettato"));
    }

    void createRefusesANumberUsedInTheSameYear() {
        const Json body{{"numero", "2026/041"}, {"anno", 2026}, {"clienteNome", "Verdi"}};
        QCOMPARE(failureOf([&] { runTask(api()->crea(body)); }),
                 QStringLiteral("ApiError 409 Il numero 2026/041 è già usato nel 2026."));
        // Only the year changes and the number stays "2026/041", so it is the anno field that
        // decides whether a number is taken, not the year written inside the number.
        Json otherYear = body;
        otherYear["anno"] = 2027;
        const Preventivo created = runTask(api()->crea(otherYear));
        QCOMPARE(created.status(), QStringLiteral("bozza"));
        // Read back by its id, to see what was stored and not merely what the creation answered.
        QCOMPARE(runTask(api()->preventivo(created.id())).preventivo.clienteNome(),
                 QStringLiteral("Verdi"));
    }

    void anUpdateClearsWhatItSendsEmpty() {
        // Texts are cleared with an empty string and the two discounts with null. A service that
        // skipped empty values would keep the old title and discount, and the checks below would
        // find them.
        runTask(api()->aggiorna(101, Json::parse(R"({"titolo":"","sconto":{"scontoPercentuale":null,
            "scontoValore":null,"mostraSconto":true},"modalitaPagamentoTesto":"",
            "ubicazione":{"via":"","citta":"","provincia":"","cap":"","paese":""}})")));
        const Preventivo quote = runTask(api()->preventivo(101)).preventivo;
        QVERIFY(quote.titolo().isEmpty());
        QVERIFY(!quote.scontoPercentuale());
        QVERIFY(quote.modalitaPagamentoTesto().isEmpty());
        // The amount follows the lines, undiscounted now: 420 × (12,5 + 78 + 9,8) + 1850.
        QCOMPARE(quote.importo(), std::optional<double>(43976));
    }

    // The list shows the amount the stand-in reports for a quote; for the same lines and
    // discount it reads as the editor's Totale, which the App computes itself: never rounded
    // until the total.
    void listReadsAsTheEditorsTotal_data() {
        QTest::addColumn<QStringList>("righe");  // "quantity × price" as typed
        QTest::addColumn<int>("copie");          // times the lines repeat
        QTest::addColumn<QString>("percentuale");
        QTest::addColumn<QString>("valore");
        QTest::addColumn<double>("totale");
        // Each of these lines is worth 1.5 × 33.33 = 49.995, exactly half a cent short of 50, so
        // rounding line by line shows up in the sum.
        const QStringList halves{"1,5 × 33,33", "1,5 × 33,33", "1,5 × 33,33"};
        // Kept exact, 3 × 49.995 + 50.085 = 200.07. Rounded line by line it would be 3 × 50.00 +
        // 50.09 = 200.09.
        QTest::newRow("lines of half a cent")
            << (halves + QStringList{"1,5 × 33,39"}) << 1 << QString() << QString() << 200.07;
        // The lines make 149.985 + 106.515 = 256.50, and the five cents come off that sum, leaving
        // 256.45.
        QTest::newRow("0,05 € off") << (halves + QStringList{"1,5 × 71,01"}) << 1 << QString()
                                    << QStringLiteral("0,05") << 256.45;
        // 3 × 12.345 = 37.035, less 10 per cent is 33.3315, shown as 33.33. Rounding to 37.04
        // before the discount would give 33.336 and show 33.34.
        QTest::newRow("10 % off") << QStringList{"3 × 12,345"} << 1 << QStringLiteral("10")
                                  << QString() << 33.33;
        // Rounding every line would make 1 775,00 €.
        QTest::newRow("355 lines")
            << QStringList{"1,5 × 3,33"} << 355 << QString() << QString() << 1773.23;
    }

    void listReadsAsTheEditorsTotal() {
        QFETCH(QStringList, righe);
        QFETCH(int, copie);
        QFETCH(QString, percentuale);
        QFETCH(QString, valore);
        QFETCH(double, totale);
        PreventivoForm form(2026);
        form.numero = QStringLiteral("2026/960");
        form.clienteNome = QStringLiteral("Idraulica Sala");
        // Emptied first, so that the total rests on the row's lines alone.
        form.righe.clear();
        for (int copia = 0; copia < copie; ++copia) {
            for (const QString& typed : righe) {
                RigaPreventivo riga;
                riga.descrizione = QStringLiteral("Voce %1").arg(form.righe.size() + 1);
                // Quantity and price stay texts with their decimal comma, as the user types them:
                // "1,5 × 33,33" gives "1,5" and "33,33". The form does the parsing, so that is
                // tested too.
                riga.quantita = typed.section(QStringLiteral(" × "), 0, 0);
                riga.prezzo = typed.section(QStringLiteral(" × "), 1, 1);
                form.righe.push_back(riga);
            }
        }
        form.scontoPercentuale = percentuale;
        form.scontoValore = valore;
        const QString editor = eur(form.totali().totale.roundedToCents().toDouble());
        // The editor's own total is checked against the written figure first. Otherwise the last
        // comparison could pass with both sides wrong in the same way.
        QCOMPARE(editor, eur(totale));

        // Saved in two steps: the creation makes the quote and gives its id, then the update
        // brings the body with the lines and discount.
        const qint64 id = runTask(api()->crea(form.createBody())).id();
        runTask(api()->aggiorna(id, form.updateBody()));
        const std::vector<PreventivoInElenco> quotes = runTask(api()->preventivi());
        const auto listed =
            std::find_if(quotes.begin(), quotes.end(),
                         [id](const PreventivoInElenco& quote) { return quote.id() == id; });
        QVERIFY(listed != quotes.end());
        // The texts are compared, not the numbers, since what must agree is what the user reads in
        // the list and in the editor.
        QCOMPARE(PreventiviScreen::importoTesto(*listed), editor);
    }
};

// No application with a GUI is needed: the form builds no widgets and importoTesto is called
// without a screen. A test that creates a widget would need the main the other screen suites use.
VELLUTARA_TEST_GUILESS_MAIN(TestPreventiviApi)
#include "tst_preventivi_api.moc"
