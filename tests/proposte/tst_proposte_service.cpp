// The stand-in's proposals through the App's own client: each proposal is handled once (a
// second action is refused, an unknown one is 404); a client created from its proposal, or
// refused as a conflict with a client of that name; the differences settled on the registry's
// client; the OneDrive apply answering "ok" with a message or an error; the order mail sent or
// dismissed; a receipt archived or linked. And the demo notifications, whose payloads name
// proposals, files, clients and sites that exist.

#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/proposte_api.h"
#include "core/scontrini_api.h"
#include "models/app_error.h"
#include "stand_in_app.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/drive_file_preview.h"

#include <QFile>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

class ServiceApp : public test::StandInApp {
public:
    // The window is made before signing in as the demo owner; the result tells whether the sign-in
    // worked, and tests verify it before asking for the api.
    bool start() {
        makeWindow(VTokens::light());
        return signIn(demo::kOwnerEmail, demo::kTotpCode);
    }
    std::shared_ptr<const ProposteApi> api() { return container().read(proposteApiProvider); }
    // Returns a reference to the service's own data, not a copy, so a read after a call sees what
    // that call changed.
    Json& store(const char* area) {
        return service.service().store().area(QString::fromLatin1(area));
    }

    // The status code a task failed with; 0 when it did not fail.
    template <class T>
    int failure(QCoro::Task<T> task) {
        // Only ApiError is turned into a number; any other exception goes on to the test and fails
        // it there.
        try {
            runTask(std::move(task));
        } catch (const ApiError& error) {
            // An ApiError without a status gives -1, which keeps it apart from 0, the value for
            // success.
            return error.status().value_or(-1);
        }
        return 0;
    }
};

// Gives the first row with this id, or nullptr. The pointer leads into the list itself, so it
// holds only while the list exists and isn't changed.
const Json* byId(const Json& list, qint64 id) {
    for (const Json& row : list) {
        // A row without an id compares as null, which equals no number, so it is skipped instead
        // of throwing.
        if (row.value("id", Json()) == Json(id))
            return &row;
    }
    return nullptr;
}

}  // namespace

class TestProposteService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A proposal once handled refuses every further action; a missing one is 404.
    void handledOnce() {
        ServiceApp app;
        QVERIFY(app.start());
        const auto api = app.api();
        QCOMPARE(app.failure(api->scartaCliente(1)), 0);
        QCOMPARE(app.failure(api->applicaCliente(1)), 409);
        QCOMPARE(app.failure(api->scartaCliente(1)), 409);
        // The 404 passed in is merely an id no proposal has; the 404 expected is the status.
        QCOMPARE(app.failure(api->applicaCliente(404)), 404);
        QCOMPARE(app.failure(api->scartaOrganizzazione(14)), 0);
        QCOMPARE(app.failure(api->applicaOrganizzazione(14, std::nullopt)), 409);
        QCOMPARE(app.failure(api->scartaOrganizzazione(999)), 404);
        QCOMPARE(app.failure(api->scartaScontrino(31)), 0);
        // Amount, date and description are all acceptable, so the refusal can only come from the
        // proposal having been dismissed just before.
        QCOMPARE(app.failure(api->archiviaScontrino(31, 1, QStringLiteral("2026-12-01"),
                                                    QStringLiteral("x"))),
                 409);
        QCOMPARE(app.failure(api->collegaScontrino(999, 105)), 404);
        QCOMPARE(app.failure(api->ordine(999)), 404);
        // Proposal 22 is already closed in the demo data, so its first action here is refused.
        QCOMPARE(app.failure(api->scartaOrdine(22)), 409);
    }

    // A new client with the proposal's fields; a name already in the registry with other
    // data is a conflict, and creates nothing.
    void clients() {
        ServiceApp app;
        QVERIFY(app.start());
        const auto api = app.api();
        // Counted before any call, to show at the end that the two attempts together added one
        // client.
        const qsizetype before = app.store("anagrafiche")["clienti"].size();
        const Cliente created = runTask(api->applicaCliente(1));
        QCOMPARE(created.nome(), QStringLiteral("Colleoni Impianti S.r.l."));
        QCOMPARE(created.s("sdi_pec"), QStringLiteral("colleoniimpianti@pec.it"));
        QCOMPARE(created.s("sdi_codice"), QStringLiteral("KRRH6B9"));
        QVERIFY(created.raw("note").is_null());
        // Read back through the registry's own client, to show that the new client is listed there
        // and not only returned by the proposal call.
        const std::vector<Cliente> clienti =
            runTask(app.container().read(anagraficheApiProvider)->clienti());
        QVERIFY(std::any_of(clienti.begin(), clienti.end(),
                            [&](const Cliente& c) { return c.id() == created.id(); }));

        // Caught here instead of through failure(), because the message is checked as well as the
        // status: it must carry the code cliente_conflict.
        try {
            runTask(api->applicaCliente(3));
            QFAIL("a client of that name with other data was created");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(409));
            QVERIFY(error.message().contains(QStringLiteral("cliente_conflict")));
        }
        // The container's size is unsigned, and QCOMPARE wants both sides of the same type, hence
        // the conversion.
        QCOMPARE(qsizetype(app.store("anagrafiche")["clienti"].size()), before + 1);
    }

    // Only the chosen fields change on the registry's client; an unknown field is refused.
    void resolutions() {
        ServiceApp app;
        QVERIFY(app.start());
        const auto api = app.api();
        // Both refusals, an unknown field and then an empty choice, must leave proposal 2 open, or
        // the valid call after them would fail.
        QCOMPARE(app.failure(api->risolviCliente(2, Json{{"iban", "IT00"}})), 400);
        QCOMPARE(app.failure(api->risolviCliente(2, Json::object())), 400);
        const Cliente updated =
            runTask(api->risolviCliente(2, Json{{"telefono", "+39 0363 482190"}}));
        // 3 is the registry's client; the 2 passed above is the proposal's id. The two must not be
        // confused.
        QCOMPARE(updated.id(), 3);
        QCOMPARE(updated.s("telefono"), QStringLiteral("+39 0363 482190"));
        // The street wasn't among the fields sent, so the client keeps the one it had.
        QCOMPARE(updated.s("via"), QStringLiteral("Viale Piave 15"));
        // The reply could be right while nothing was saved, so the stored row is checked too.
        const Json* stored = byId(app.store("anagrafiche")["clienti"], 3);
        QVERIFY(stored);
        QCOMPARE(QString::fromStdString((*stored)["telefono"].get<std::string>()),
                 QStringLiteral("+39 0363 482190"));
    }

    // The four kinds of OneDrive change.
    void organization_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<std::optional<qint64>>("site");
        // False is an answer with its own text, not an exception: the call succeeds and says why
        // the change wasn't made.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // The ids are written as qint64 because QtTest requires a value's type to match its column
        // exactly; a plain 11 would be an int.
        QTest::newRow("new site") << qint64(11) << std::optional<qint64>() << true
                                  << "Commessa \"Ristrutturazione sede Via Roma\" censita in "
                                     "anagrafica.";
        QTest::newRow("document") << qint64(12) << std::optional<qint64>() << true
                                  << "Documento spostato nella commessa \"Palazzina Viale Piave "
                                     "- lotto B\".";
        QTest::newRow("receipt without site")
            << qint64(13) << std::optional<qint64>() << false << "Scegli una commessa del cliente.";
        // Site 4 exists as a choice but belongs to another client, so it gets the same reply as no
        // site at all.
        QTest::newRow("receipt, other client's site")
            << qint64(13) << std::optional<qint64>(4) << false
            << "Scegli una commessa del cliente.";
        // The same proposal 13 as in the two refused rows, now with site 2; it is open here
        // because each row has its own service.
        QTest::newRow("receipt") << qint64(13) << std::optional<qint64>(2) << true
                                 << "Scontrino assegnato alla commessa.";
        QTest::newRow("empty folder") << qint64(14) << std::optional<qint64>() << true
                                      << "Cartella spostata nel cestino di OneDrive.";
        QTest::newRow("folder with files")
            << qint64(15) << std::optional<qint64>() << false
            << "La cartella contiene ancora dei file: svuotala da OneDrive prima di rimuoverla.";
    }
    void organization() {
        QFETCH(qint64, id);
        QFETCH(std::optional<qint64>, site);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        ServiceApp app;
        QVERIFY(app.start());
        const qsizetype sites = app.store("anagrafiche")["cantieri"].size();
        const EsitoOrganizzazione esito = runTask(app.api()->applicaOrganizzazione(id, site));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(esito, (EsitoOrganizzazione{ok, text}));
        const Json* proposal = byId(app.store("proposals")["onedriveOrganization"], id);
        // A refused change stays pending, so the user can try again, for instance after choosing a
        // site or emptying the folder.
        QCOMPARE(QString::fromStdString((*proposal)["status"].get<std::string>()),
                 ok ? QStringLiteral("applied") : QStringLiteral("pending"));
        // Only an accepted proposal 11 adds a site to the registry; the other rows must leave the
        // count as it was.
        QCOMPARE(qsizetype(app.store("anagrafiche")["cantieri"].size()),
                 sites + (ok && id == 11 ? 1 : 0));
    }

    // The draft as loaded; sent once with what the user kept; an empty recipient or no
    // attachment is refused.
    void orderMail() {
        ServiceApp app;
        QVERIFY(app.start());
        const auto api = app.api();
        const Rec draft = runTask(api->ordine(21));
        QCOMPARE(draft.s("status"), QStringLiteral("pending"));
        QCOMPARE(draft.l("attachments").size(), 2u);
        // A recipient made of one space is refused like an empty one; subject and attachments are
        // valid, so nothing else can cause the 400.
        QCOMPARE(app.failure(api->inviaOrdine(21, {.to = QStringLiteral(" "),
                                                   .subject = QStringLiteral("Ordine"),
                                                   .attachments = draft.raw("attachments")})),
                 400);
        // Here the recipient is valid and the attachments are left out.
        QCOMPARE(app.failure(api->inviaOrdine(
                     21, {.to = QStringLiteral("a@b.it"), .subject = QStringLiteral("Ordine")})),
                 400);
        // Succeeds only if the two refusals above left the draft pending. An empty body is
        // accepted, and one of the two attachments is enough.
        runTask(api->inviaOrdine(21, {.to = QStringLiteral("a@b.it"),
                                      .subject = QStringLiteral("Ordine"),
                                      .body = QString(),
                                      .attachments = Json::array({draft.raw("attachments")[0]})}));
        // A sent order can still be read, and now reports its new status, though dismissing it is
        // refused.
        QCOMPARE(runTask(api->ordine(21)).s("status"), QStringLiteral("inviata"));
        QCOMPARE(app.failure(api->scartaOrdine(21)), 409);
    }

    // Archived as a new receipt of the photo's site with its file; or the photo given to a
    // hand-entered receipt of that site, and to no other.
    void receipts() {
        ServiceApp app;
        QVERIFY(app.start());
        const auto api = app.api();
        const auto scontrini = app.container().read(scontriniApiProvider);
        // The date must be in year-month-day form: "11/12/2026" is refused, while "2026-12-11" is
        // accepted below.
        QCOMPARE(app.failure(api->archiviaScontrino(31, 12, QStringLiteral("11/12/2026"),
                                                    QStringLiteral("Parcheggio"))),
                 400);
        // A description of spaces alone counts as missing.
        QCOMPARE(app.failure(api->archiviaScontrino(31, 12, QStringLiteral("2026-12-11"),
                                                    QStringLiteral("  "))),
                 400);
        // Proposal 31 is still open after both refusals. The spaces around the description are
        // deliberate, to see whether they survive.
        runTask(api->archiviaScontrino(31, 12.5, QStringLiteral("2026-12-11"),
                                       QStringLiteral(" Parcheggio ")));
        const std::vector<Rec> site = runTask(scontrini->elenco({.clienteId = 3, .cantiereId = 5}));
        // The site may list other receipts, so one match is enough. The description is stored
        // untrimmed, the file comes from the proposal's photo, and 12.5 can be compared with ==
        // because a double holds it exactly.
        QVERIFY(std::any_of(site.begin(), site.end(), [](const Rec& r) {
            return r.s("descrizione") == QStringLiteral(" Parcheggio ") &&
                   r.dbl("importo") == 12.5 && r.i("connectorId") == 3 &&
                   r.s("onedrivePath") == QStringLiteral("/Foto cantiere/Ponteggio lato nord.jpg");
        }));

        // Proposal 32 is Le Betulle's north façade: 3 is its hand-entered receipt, 105 is not.
        runTask(scontrini->elenco({.clienteId = 1, .cantiereId = 1}));
        // The refusal must leave proposal 32 open, since the next call links it to the right
        // receipt.
        QCOMPARE(app.failure(api->collegaScontrino(32, 105)), 400);
        runTask(api->collegaScontrino(32, 3));
        // The receipt itself now carries the photo's file name, so the link is stored and not just
        // acknowledged.
        const Json* linked = byId(app.store("fatture")["scontrini"], 3);
        QCOMPARE(QString::fromStdString((*linked)["fileName"].get<std::string>()),
                 QStringLiteral("Getto solaio 14-03.jpg"));
        // Linking closes a proposal just as archiving or dismissing does, so a repeat is a
        // conflict.
        QCOMPARE(app.failure(api->collegaScontrino(32, 3)), 409);
    }

    // Every demo notification names a proposal of its kind, and every file, client and site
    // it names is one the stand-in has.
    void demoNotifications() {
        ServiceApp app;
        QVERIFY(app.start());
        const Json& proposals = app.store("proposals");
        // Pairs a notification's type with the store's list of proposals of that kind; a new
        // proposal type needs an entry here or the check below fails.
        const std::map<std::string, const char*> collections{
            {"cliente_anagrafica_proposta", "clienteAnagrafica"},
            {"onedrive_organization_proposta", "onedriveOrganization"},
            {"ordine_fatturazione_proposta", "ordiniFatturazione"},
            {"scontrino_proposta", "scontrini"}};
        int reminders = 0;
        for (const Json& entry : proposals["notifications"]) {
            const std::string type = entry["type"].get<std::string>();
            QVERIFY(entry["id"].get<qint64>() >= 7001);
            QCOMPARE(QString::fromStdString(entry["category"].get<std::string>()),
                     QStringLiteral("gestione"));
            const Json& payload = entry["payload"];
            // The payment reminder has no proposal behind it, so its client is checked and the
            // rest of the loop is skipped.
            if (type == "fattura_scadenza_reminder") {
                ++reminders;
                QVERIFY(
                    byId(app.store("anagrafiche")["clienti"], payload["clienteId"].get<qint64>()));
                continue;
            }
            // Checked before at(), which throws on an unknown type, so the failure names the type
            // instead.
            QVERIFY2(collections.count(type), type.c_str());
            QVERIFY2(byId(proposals[collections.at(type)], payload["proposalId"].get<qint64>()),
                     entry.dump().c_str());
            // A file needs both keys. They are tested first because the payload is const, and
            // reading an absent key from it isn't allowed.
            if (payload.contains("accountId") && payload.contains("path")) {
                const QString path = QString::fromStdString(payload["path"].get<std::string>());
                // The name is the part after the last slash: "/Foto cantiere/Ponteggio lato
                // nord.jpg" gives "Ponteggio lato nord.jpg".
                const QByteArray bytes = runTask(downloadDriveFile(
                    app.client.get(), {.accountId = payload["accountId"].get<qint64>(),
                                       .name = path.section(u'/', -1),
                                       .path = path}));
                QVERIFY2(!bytes.isEmpty(), qPrintable(path));
            }
            if (type == "scontrino_proposta" && payload.contains("cantiereId")) {
                const Json* site =
                    byId(app.store("anagrafiche")["cantieri"], payload["cantiereId"].get<qint64>());
                QVERIFY(site);
                // Finding the site isn't enough: it must belong to the client the same payload
                // names.
                QVERIFY((*site)["cliente_id"] == payload["clienteId"]);
            }
        }
        // Exactly one reminder is expected, which also fails if the list of notifications is
        // empty.
        QCOMPARE(reminders, 1);
    }
};

VELLUTARA_TEST_MAIN(TestProposteService)
#include "tst_proposte_service.moc"
