// The stand-in's receipts through the App's own client: a month's list with every key of a
// receipt, in order and inside its days; the client and site filters; the month that fails and
// the empty one; a new receipt filed on OneDrive (and every way one is refused); a OneDrive
// file linked to a receipt; and a deletion that sends the receipt's file to the OneDrive bin.

#include "core/registro_api.h"
#include "core/scontrini_api.h"
#include "stand_in_app.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/drive_file_preview.h"

#include <QTest>
#include <QUrlQuery>

using namespace vellutara;
using test::runTask;

namespace {

const QStringList kKeys{
    "id",           "data",        "importo",        "categoria",    "descrizione",
    "rimborsabile", "clienteId",   "cantiereId",     "origine",      "fatturaId",
    "provider",     "connectorId", "onedriveItemId", "onedrivePath", "fileName",
    "mimeType"};

const QString kAddaFolder = QStringLiteral(
    "Clienti/Immobiliare Adda S.r.l./Commesse/Palazzina Viale Piave - lotto B/"
    "Scontrini");

QDate monthStartFromNow(int months) {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(months);
}

QString iso(const QDate& day) {
    return day.toString(Qt::ISODate);
}

// The demo receipts among `list` (the invoices' own receipts have ids below 100), by id.
QList<qint64> demoIds(const std::vector<Rec>& list) {
    QList<qint64> ids;
    for (const Rec& receipt : list) {
        if (receipt.id() >= 100)
            ids << receipt.id();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

const Rec* byId(const std::vector<Rec>& list, qint64 id) {
    for (const Rec& receipt : list) {
        if (receipt.id() == id)
            return &receipt;
    }
    return nullptr;
}

class ServiceApp : public test::StandInApp {
public:
    bool start() {
        makeWindow(VTokens::light());
        return signIn(demo::kOwnerEmail, demo::kTotpCode);
    }
    std::shared_ptr<const ScontriniApi> api() { return container().read(scontriniApiProvider); }
    Json& store(const char* area) {
        return service.service().store().area(QString::fromLatin1(area));
    }

    std::vector<Rec> month(int fromNow) {
        const auto [first, last] = keyRange(_keyOf(monthStartFromNow(fromNow)));
        return runTask(api()->elenco({.dataInizio = first, .dataFine = last}));
    }

    // The entries of the folder at `path` of OneDrive account 3, by name; empty when missing.
    QMap<QString, Json> folder(const QString& path) {
        const Json* children = &store("onedrive")["drives"]["3"];
        for (const QString& segment : path.split(QLatin1Char('/'))) {
            const Json* next = nullptr;
            for (const Json& entry : *children) {
                if (QString::fromStdString(entry.value("name", std::string())) == segment &&
                    entry.contains("children"))
                    next = &entry["children"];
            }
            if (!next)
                return {};
            children = next;
        }
        QMap<QString, Json> entries;
        for (const Json& entry : *children)
            entries.insert(QString::fromStdString(entry.value("name", std::string())), entry);
        return entries;
    }

    QByteArray download(const QString& path) {
        return runTask(downloadDriveFile(
            client.get(), {.accountId = 3, .name = path.section(u'/', -1), .path = path}));
    }

    // A receipt for Immobiliare Adda's Viale Piave site, on the 2nd of this month.
    Json body(const QByteArray& file, const QString& name, const char* type) {
        return Json{{"clienteId", 3},
                    {"cantiereId", 4},
                    {"importo", 12.5},
                    {"data", iso(monthStartFromNow(0).addDays(1)).toStdString()},
                    {"categoria", nullptr},
                    {"rimborsabile", false},
                    {"descrizione", " Viti e tasselli "},
                    {"fileBase64", file.toBase64().toStdString()},
                    {"fileName", name.toStdString()},
                    {"mimeType", type}};
    }
};

class TestScontriniService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every key of a receipt, in its order (null where the receipt has none), the month's
    // days only, by day; a receipt without a file keeps its keys.
    void monthList() {
        ServiceApp app;
        QVERIFY(app.start());
        const std::vector<Rec> list = app.month(0);
        QCOMPARE(demoIds(list),
                 (QList<qint64>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}));
        QString previous;
        for (const Rec& receipt : list) {
            QStringList keys;
            for (auto it = receipt.json().begin(); it != receipt.json().end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys.mid(0, kKeys.size()), kKeys);
            const QDate day = QDate::fromString(receipt.s("data"), Qt::ISODate);
            QVERIFY2(day >= monthStartFromNow(0) && day < monthStartFromNow(1),
                     qPrintable(receipt.s("data")));
            QVERIFY(receipt.s("data") >= previous);
            previous = receipt.s("data");
        }
        const Rec* unfiled = byId(list, 105);
        QVERIFY(unfiled && unfiled->raw("connectorId").is_null() && !scontrino::haFile(*unfiled));
        const Rec* noClient = byId(list, 112);
        QVERIFY(noClient && noClient->raw("clienteId").is_null());
        // The demo files are on the drive where their receipts say.
        const Rec* filed = byId(list, 101);
        QVERIFY(filed && scontrino::haFile(*filed));
        QCOMPARE(filed->s("onedrivePath"), kAddaFolder + QStringLiteral("/scontrino-gasolio.jpg"));
        QVERIFY(app.download(filed->s("onedrivePath")).startsWith("\xFF\xD8"));
        QCOMPARE(demoIds(app.month(-1)), (QList<qint64>{120, 121, 122, 123}));
    }

    void filters_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        const QString second = iso(monthStartFromNow(0).addDays(1));
        QTest::newRow("one day, both ends included")
            << QStringLiteral("dataInizio=%1&dataFine=%1").arg(second) << QList<qint64>{101};
        QTest::newRow("a client over every month")
            << "clienteId=1" << QList<qint64>{106, 107, 108, 130};
        QTest::newRow("a client's site without dates")
            << "clienteId=3&cantiereId=5" << QList<qint64>{104, 105};
        QTest::newRow("a client's month")
            << QStringLiteral("dataInizio=%1&dataFine=%2&clienteId=6")
                   .arg(iso(monthStartFromNow(-1)), iso(monthStartFromNow(0).addDays(-1)))
            << QList<qint64>{120, 121};
    }
    void filters() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        ServiceApp app;
        QVERIFY(app.start());
        ScontriniQuery asked;
        const QUrlQuery keys(query);
        if (keys.hasQueryItem(QStringLiteral("dataInizio")))
            asked.dataInizio = keys.queryItemValue(QStringLiteral("dataInizio"));
        if (keys.hasQueryItem(QStringLiteral("dataFine")))
            asked.dataFine = keys.queryItemValue(QStringLiteral("dataFine"));
        if (keys.hasQueryItem(QStringLiteral("clienteId")))
            asked.clienteId = keys.queryItemValue(QStringLiteral("clienteId")).toLongLong();
        if (keys.hasQueryItem(QStringLiteral("cantiereId")))
            asked.cantiereId = keys.queryItemValue(QStringLiteral("cantiereId")).toLongLong();
        QCOMPARE(demoIds(runTask(app.api()->elenco(asked))), ids);
    }

    // Three months back fails, as the demo data says; two months back has nothing; a date
    // that is not one is refused.
    void failingAndEmptyMonths() {
        ServiceApp app;
        QVERIFY(app.start());
        try {
            app.month(-3);
            QFAIL("the failing month answered");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(503));
        }
        QVERIFY(app.month(-2).empty());
        try {
            runTask(app.api()->elenco({.dataInizio = QStringLiteral("2025-02-30")}));
            QFAIL("an impossible date answered");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(400));
        }
    }

    // A new receipt: its file on OneDrive under the site's receipts folder, with the bytes
    // sent; the receipt in its month, pointing at that file. A second file of the same name
    // sits beside the first instead of replacing it.
    void registerFilesOnOneDrive() {
        ServiceApp app;
        QVERIFY(app.start());
        const QByteArray pdf("%PDF-1.4 ricevuta di prova");
        QCOMPARE(runTask(app.api()->registra(app.body(pdf, "ricevuta.pdf", "application/pdf"))),
                 EsitoScontrino{.ok = true});
        const QByteArray other("%PDF-1.4 un'altra ricevuta");
        QCOMPARE(runTask(app.api()->registra(app.body(other, "ricevuta.pdf", "application/pdf"))),
                 EsitoScontrino{.ok = true});

        const QMap<QString, Json> files = app.folder(kAddaFolder);
        QVERIFY(files.contains(QStringLiteral("ricevuta.pdf")));
        QVERIFY(files.contains(QStringLiteral("ricevuta (2).pdf")));
        QCOMPARE(app.download(kAddaFolder + QStringLiteral("/ricevuta.pdf")), pdf);
        QCOMPARE(app.download(kAddaFolder + QStringLiteral("/ricevuta (2).pdf")), other);

        std::vector<Rec> added;
        for (const Rec& receipt : app.month(0)) {
            if (receipt.s("descrizione") == QLatin1String(" Viti e tasselli "))
                added.push_back(receipt);
        }
        QCOMPARE(added.size(), size_t(2));
        const Rec& first = added.front();
        QCOMPARE(first.s("onedrivePath"), kAddaFolder + QStringLiteral("/ricevuta.pdf"));
        QCOMPARE(added.back().s("fileName"), QStringLiteral("ricevuta (2).pdf"));
        QCOMPARE(first.i("connectorId"), qint64(3));
        QCOMPARE(
            first.s("onedriveItemId"),
            QString::fromStdString(files[QStringLiteral("ricevuta.pdf")]["id"].get<std::string>()));
        QCOMPARE(first.s("mimeType"), QStringLiteral("application/pdf"));
        QCOMPARE(first.dbl("importo"), 12.5);
        QVERIFY(first.raw("categoria").is_null());
        QVERIFY(!scontrino::rimborsabile(first));
        QVERIFY(!scontrino::daFattura(first) && !scontrino::suGoogleDrive(first));
        QVERIFY(scontrino::haFile(first));
        QVERIFY(first.id() > 130);
    }

    // A client or site name a drive cannot hold as a folder name is written without the
    // characters it refuses.
    void folderNamesAreCleaned() {
        ServiceApp app;
        QVERIFY(app.start());
        app.month(0);  // the demo receipts filed first, under the client's old name
        for (Json& cliente : app.store("anagrafiche")["clienti"]) {
            if (cliente["id"] == 3)
                cliente["nome_ragione_sociale"] = "Adda/Bianchi: \"lotto\"";
        }
        QVERIFY(runTask(app.api()->registra(app.body("x", "../../foto.jpg", "image/jpeg"))).ok);
        const QMap<QString, Json> files = app.folder(QStringLiteral(
            "Clienti/Adda-Bianchi- -lotto-/Commesse/Palazzina Viale Piave - lotto B/Scontrini"));
        QCOMPARE(files.keys(), QStringList{QStringLiteral("..-..-foto.jpg")});
    }

    void refusals_data() {
        QTest::addColumn<Json>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("no client") << Json{{"clienteId", nullptr}} << "Seleziona un cliente.";
        QTest::newRow("unknown client") << Json{{"clienteId", 999}} << "Seleziona un cliente.";
        QTest::newRow("a site of another client")
            << Json{{"cantiereId", 1}} << "Seleziona una commessa del cliente.";
        QTest::newRow("no site") << Json{{"cantiereId", nullptr}}
                                 << "Seleziona una commessa del cliente.";
        QTest::newRow("no amount")
            << Json{{"importo", nullptr}} << "Indica l'importo dello scontrino.";
        QTest::newRow("amount as text")
            << Json{{"importo", "12,50"}} << "Indica l'importo dello scontrino.";
        QTest::newRow("no date") << Json{{"data", ""}} << "Data non valida.";
        QTest::newRow("no file") << Json{{"fileBase64", ""}}
                                 << "Allega la foto o il PDF dello scontrino.";
        QTest::newRow("not base64")
            << Json{{"fileBase64", "%%%="}} << "Allega la foto o il PDF dello scontrino.";
        QTest::newRow("no file name")
            << Json{{"fileName", "  "}} << "Allega la foto o il PDF dello scontrino.";
    }
    // Refused with the service's sentence; nothing recorded, nothing filed.
    void refusals() {
        QFETCH(Json, change);
        QFETCH(QString, error);
        ServiceApp app;
        QVERIFY(app.start());
        const size_t before = app.month(0).size();
        Json body = app.body("%PDF-1.4", "ricevuta.pdf", "application/pdf");
        body.update(change);
        QCOMPARE(runTask(app.api()->registra(body)), (EsitoScontrino{.ok = false, .error = error}));
        QCOMPARE(app.month(0).size(), before);
        QVERIFY(!app.folder(kAddaFolder).contains(QStringLiteral("ricevuta.pdf")));
    }

    // A file past the cap is refused whole; one without a Microsoft 365 account has nowhere
    // to go.
    void tooLargeOrNowhereToFile() {
        ServiceApp app;
        QVERIFY(app.start());
        const QByteArray big(20 * 1024 * 1024 + 1, 'x');
        // Some 28 MB travel to the service: longer than an ordinary request takes.
        QCOMPARE(runTask(app.api()->registra(app.body(big, "enorme.jpg", "image/jpeg")), 60'000),
                 (EsitoScontrino{.ok = false,
                                 .error = QStringLiteral("Il file supera il limite di 20 MB.")}));
        app.store("connectors")["microsoft365"]["accounts"]["1"] = Json::array();
        QCOMPARE(
            runTask(app.api()->registra(app.body("x", "foto.jpg", "image/jpeg"))),
            (EsitoScontrino{.ok = false,
                            .error = QStringLiteral("Nessun account Microsoft 365 collegato.")}));
        QVERIFY(app.folder(kAddaFolder).size() == 3);  // the demo receipts' files alone
    }

    // A OneDrive file linked to a receipt that had none: the receipt now points at it (and
    // not at Google Drive); a file that is not where the body says, or an account that is not
    // the user's, is refused and changes nothing.
    void linkAFile() {
        ServiceApp app;
        QVERIFY(app.start());
        QVERIFY(!scontrino::haFile(*byId(app.month(0), 105)));
        const QString path = kAddaFolder + QStringLiteral("/ricevuta-materiali.pdf");
        const std::string itemId =
            app.folder(kAddaFolder)[QStringLiteral("ricevuta-materiali.pdf")]["id"];
        const Json link{{"connectorId", 3},
                        {"onedriveItemId", itemId},
                        {"onedriveWebUrl", nullptr},
                        {"onedrivePath", path.toStdString()},
                        {"fileName", "ricevuta-materiali.pdf"},
                        {"mimeType", nullptr}};

        const auto refused = [&](Json change, const QString& error) {
            Json body = link;
            body.update(change);
            return runTask(app.api()->collegaFile(105, body)) ==
                   EsitoScontrino{.ok = false, .error = error};
        };
        QVERIFY(
            refused({{"connectorId", 99}}, QStringLiteral("Account Microsoft 365 non trovato.")));
        QVERIFY(refused({{"onedrivePath", "Altrove/ricevuta-materiali.pdf"}},
                        QStringLiteral("File non trovato su OneDrive.")));
        QVERIFY(refused({{"onedriveItemId", "01ALTRO"}},
                        QStringLiteral("File non trovato su OneDrive.")));
        QVERIFY(!scontrino::haFile(*byId(app.month(0), 105)));

        QCOMPARE(runTask(app.api()->collegaFile(105, link)), EsitoScontrino{.ok = true});
        const std::vector<Rec> list = app.month(0);
        const Rec* linked = byId(list, 105);
        QVERIFY(linked && scontrino::haFile(*linked) && !scontrino::suGoogleDrive(*linked));
        QCOMPARE(linked->s("onedrivePath"), path);
        QCOMPARE(linked->s("fileName"), QStringLiteral("ricevuta-materiali.pdf"));
        QVERIFY(linked->raw("mimeType").is_null());

        // A Google Drive receipt linked on OneDrive is a OneDrive receipt from then on.
        QVERIFY(runTask(app.api()->collegaFile(104, link)).ok);
        QVERIFY(!scontrino::suGoogleDrive(*byId(app.month(0), 104)));

        try {
            runTask(app.api()->collegaFile(9999, link));
            QFAIL("an unknown receipt was linked");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(404));
        }
    }

    // A deleted receipt leaves the month and its OneDrive file goes to the account's bin,
    // from where OneDrive can put it back; a Google Drive file is left where it is.
    void deleteSendsTheFileToTheBin() {
        ServiceApp app;
        QVERIFY(app.start());
        runTask(app.api()->elimina(101));
        QVERIFY(!byId(app.month(0), 101));
        QVERIFY(!app.folder(kAddaFolder).contains(QStringLiteral("scontrino-gasolio.jpg")));
        const Json& bin = app.store("onedrive")["bins"]["3"];
        QCOMPARE(bin.front()["name"].get<std::string>(), std::string("scontrino-gasolio.jpg"));
        QCOMPARE(QString::fromStdString(bin.front()["parentPath"].get<std::string>()), kAddaFolder);

        const auto googleFile = [&] {
            for (const Json& item : app.store("google_drive")["drives"]["7"]) {
                if (item["id"] == "1gFotoIngresso1")
                    return item;
            }
            return Json();
        };
        runTask(app.api()->elimina(104));
        QVERIFY(!byId(app.month(0), 104));
        QVERIFY(googleFile().is_object() && !googleFile().value("trashed", false));

        try {
            runTask(app.api()->elimina(101));
            QFAIL("a receipt was deleted twice");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(404));
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestScontriniService)
#include "tst_scontrini_service.moc"
