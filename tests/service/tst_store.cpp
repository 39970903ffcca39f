// The store: demo data compiled in, another data folder, ids, the save file across runs, and
// each company's own records.

#include "demo_accounts.h"
#include "http_probe.h"
#include "service_fixture.h"
#include "store.h"
#include "suite_main.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <utility>

using namespace vellutara;
using service::Json;
using service::Store;
using service::StoreError;

namespace {

// Checks where the store's data comes from, how ids are handed out and what lasts from one run to
// the next. Most tests write a small seed folder, open a Store on it and, where a restart matters,
// destroy that Store and open another on the same save file. A store first loads its seed;
// useSaveFile then lets saved areas take over, changed writes the file, and reset goes back to the
// seed. The later tests repeat the restart with the whole service, either through SavedRun, which
// signs in and sends requests, or through the fixture alone.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A failed check leaves this helper alone: the calling test is marked as failed but goes on
    // running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope, so the full content is on disk
    // once the helper returns.
    file.write(content);
}

// Gives null when the file cannot be opened and a discarded value when it does not parse, so
// neither case throws here.
Json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// Bodies travel through the test-data columns as text, and the test parses them again.
QByteArray jsonText(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// The "id" of the record a create answered, under `key` or, for an empty key, the answer itself.
Json idOfCreated(const Json& answer, const std::string& key) {
    // For the key "cliente", {"cliente":{"id":5}} gives 5. An absent record or id gives null,
    // which the caller's integer check then catches. With a key, the answer has to be an object,
    // since value throws on other kinds of JSON.
    const Json record = key.empty() ? answer : answer.value(key, Json());
    return record.is_object() ? record.value("id", Json()) : Json();
}

// A run of the service from a save file, with the office signed in, as the App meets it.
class SavedRun {
public:
    // The service takes its options on construction, so the lambda fills in the save file inside
    // the initialiser list. It runs at once, which is why capturing by reference is enough.
    explicit SavedRun(const QString& saveFile)
        : service_([&saveFile] {
              service::StandInOptions options = test::ServiceFixture::defaultOptions();
              options.saveFile = saveFile;
              return options;
          }()),
          client_(service_) {}

    // Needed once per SavedRun before the lists and creates, because each run has a new client.
    bool signIn() { return client_.signIn(demo::kOfficeEmail); }

    test::HttpResult send(const QByteArray& method, const QByteArray& path, const Json& body) {
        return client_.send(method, path, body);
    }

    // The ids of the list `key` that GET `path` answers; nothing unless it answers 200.
    std::optional<QList<qint64>> listed(const QByteArray& path, const char* key) {
        const test::HttpResult answer = client_.send("GET", path);
        // Keeps a refused request apart from a list that is empty, which comes back as zero ids.
        if (answer.status != 200)
            return std::nullopt;
        QList<qint64> ids;
        // An answer without the key yields null, and looping over null does nothing, so the result
        // is then an empty list.
        for (const Json& row : answer.json().value(key, Json())) {
            if (row.is_object() && row.value("id", Json()).is_number_integer())
                ids << row["id"].get<qint64>();
        }
        return ids;
    }

private:
    // Declared before the client, which is built from it. Members are destroyed in reverse order,
    // so the client also goes first when a run ends.
    test::ServiceFixture service_;
    test::ServiceClient client_;
};

}  // namespace

class TestStore : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files stay from one test to the next. Tests that use a
    // save file therefore give it a name of their own; sharing one would load another test's data.
    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A seed folder with two areas and a file that is not data.
    QString makeSeed() {
        const QString seed = path(QStringLiteral("seed"));
        // Does nothing when the folder is already there, so several tests can call makeSeed; the
        // files are overwritten with the same content.
        QDir().mkpath(seed);
        writeFile(seed + "/auth.json", R"({"users":[{"id":4,"email":"a@b.it"}]})");
        // The ids leave a gap on purpose: with 2 and 9 the next id is 10, whereas counting the
        // records would give 3.
        writeFile(seed + "/clienti.json", R"({"clienti":[{"id":2,"nome":"Rossi"},{"id":9}]})");
        writeFile(seed + "/leggimi.txt", "not data");
        return seed;
    }

private Q_SLOTS:
    // When this check fails, QtTest skips the test function, so no test works with paths in a
    // folder that was not created.
    void init() { QVERIFY(dir_.isValid()); }

    void demoDataIsCompiledIn() {
        const Store store;
        QVERIFY(store.areas().contains("auth"));
        const Json& user = store.area("auth")["users"][0];
        // Ties the compiled-in data to the constant for the owner's address, so changing one
        // without the other fails here.
        QCOMPARE(user["email"], demo::kOwnerEmail);
        QVERIFY(user["password"].is_string());
        // Key order of the file survives loading.
        QCOMPARE(user.begin().key(), "id");
    }

    void anotherFolderReplacesTheDemo() {
        const Store store(makeSeed());
        // Areas are named after the .json files without their ending. The exact list also shows
        // that leggimi.txt was passed over and that no demo area was left beside the seed's own.
        QCOMPARE(store.areas(), (QStringList{"auth", "clienti"}));
        QCOMPARE(store.area("auth")["users"][0]["email"], "a@b.it");
        QCOMPARE(store.area("clienti")["clienti"].size(), 2u);
        QVERIFY(!store.hasArea("nessuna"));
        // On a const store an unknown area reads as empty instead of being an error, so callers
        // can look without asking hasArea first.
        QVERIFY(store.area("nessuna").empty());
    }

    void unreadableDataIsReported_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("mentioned");
        QTest::newRow("missing folder") << "manca"
                                        << "manca";
        QTest::newRow("file that is not JSON") << "rotto"
                                               << "fatture.json";
    }

    void unreadableDataIsReported() {
        QFETCH(QString, folder);
        QFETCH(QString, mentioned);
        // Made for both rows, though one uses it; the folder "manca" is never created, which is
        // what its row needs.
        QDir().mkpath(path("rotto"));
        writeFile(path("rotto/fatture.json"), R"({"fatture":[)");
        try {
            Store store(path(folder));
            QFAIL("the store loaded unreadable data");
        } catch (const StoreError& error) {
            // Caught by hand because the text matters too: it has to name the folder or file that
            // could not be read.
            QVERIFY2(QString::fromUtf8(error.what()).contains(mentioned), error.what());
        }
    }

    void nextIdIsNeverGivenTwice() {
        Store store(makeSeed());
        // The highest id in the seed is 9, so the first one given is 10.
        QCOMPARE(store.nextId("clienti", "clienti"), 10);
        // No record with id 10 was added in between, so the store remembers what it gave and does
        // not rely on the list alone.
        QCOMPARE(store.nextId("clienti", "clienti"), 11);
        store.area("clienti")["clienti"] = Json::array();
        // Emptying the list does not start the count again.
        QCOMPARE(store.nextId("clienti", "clienti"), 12);
        store.area("clienti")["clienti"].push_back(Json{{"id", 40}});
        // A record that came in with a higher id raises the count: the next id follows the larger
        // of the last one given and the highest in the list, here 40.
        QCOMPARE(store.nextId("clienti", "clienti"), 41);
        // A list that does not exist yet starts at 1, and so does one in an unknown area.
        QCOMPARE(store.nextId("clienti", "preventivi"), 1);
        QCOMPARE(store.nextId("nuova", "voci"), 1);

        // A list per company under one name; the count an older save file kept in the area
        // holds when it is a whole number, and is passed over when it is anything else.
        Json& area = store.area("registro");
        area["voci"] = Json{{"prima", Json::array({Json{{"id", 4}}})},
                            {"seconda", Json::array({Json{{"id", 12}}})}};
        area["ultimoId"] = "30";
        // The highest id over both companies' lists is 12, and the text "30" is ignored, which
        // gives 13.
        QCOMPARE(store.nextId("registro", "voci"), 13);
        area["ultimoId"] = 30;
        // As a number, 30 is above both the 12 in the lists and the 13 already given, so 31
        // follows.
        QCOMPARE(store.nextId("registro", "voci"), 31);
        // The old count is read but not moved on; the store keeps its own.
        QCOMPARE(store.area("registro")["ultimoId"], 30);
    }

    void saveFileKeepsChangesAcrossRunsUntilReset() {
        const QString seed = makeSeed();
        const QString saveFile = path("dati.json");
        {
            Store store(seed);
            store.useSaveFile(saveFile);
            // Naming a save file that does not exist yet writes nothing; the first changed call
            // creates it.
            QVERIFY(!QFile::exists(saveFile));
            const qint64 id = store.nextId("clienti", "clienti");
            store.area("clienti")["clienti"].push_back(Json{{"id", id}, {"nome", "Bianchi"}});
            store.changed();
            QVERIFY(QFile::exists(saveFile));
            // Read back while the store is still open, so changed has written at once: the two
            // seed clients and Bianchi.
            QCOMPARE(readJson(saveFile)["areas"]["clienti"]["clienti"].size(), 3u);
        }
        {
            Store store(seed);
            store.useSaveFile(saveFile);
            QCOMPARE(store.area("clienti")["clienti"].back()["nome"], "Bianchi");
            // Index 2 is Bianchi, the record with id 10, so the highest id left in the list is 9
            // again.
            store.area("clienti")["clienti"].erase(2);
            store.changed();
            QCOMPARE(store.nextId("clienti", "clienti"), 11);  // 10 stays used
            // Returns to the seed and forgets the ids given, so the next one is 10 and not 12.
            store.reset();
            QCOMPARE(store.area("clienti")["clienti"].size(), 2u);
            QCOMPARE(store.nextId("clienti", "clienti"), 10);
        }
        Store store(seed);
        // No changed call follows the reset, and yet this third run has to find two clients: the
        // reset must have reached the file as well.
        store.useSaveFile(saveFile);
        QCOMPARE(store.area("clienti")["clienti"].size(), 2u);
    }

    // A seed of two companies: the folder's own registry is the first one's; the second's
    // file names its clients and leaves the layouts to the first one's seed.
    QString makeCompaniesSeed() {
        const QString seed = path(QStringLiteral("aziende"));
        QDir().mkpath(seed + "/companies/seconda");
        // The first company listed here is the one that owns the files directly in the folder.
        writeFile(seed + "/auth.json",
                  R"({"companies":[{"id":1,"slug":"prima"},{"id":2,"slug":"seconda"}]})");
        writeFile(seed + "/anagrafiche.json",
                  R"({"clienti":[{"id":1,"nome":"Rossi"},{"id":2,"nome":"Verdi"}],)"
                  R"("module_ui_schemas":{"clienti":{"campi":3}}})");
        // Names no module_ui_schemas, so the second company's layouts have to come from the first
        // one's file.
        writeFile(seed + "/companies/seconda/anagrafiche.json",
                  R"({"clienti":[{"id":801,"nome":"Neri"}]})");
        return seed;
    }

    void eachCompanyHasItsOwnRecords() {
        Store store(makeCompaniesSeed());
        QCOMPARE(store.firstCompany(), std::string("prima"));
        const auto names = [&store](const std::string& company) {
            QStringList found;
            for (const Json& row : store.area("anagrafiche", company)["clienti"])
                found << QString::fromStdString(row["nome"].get<std::string>());
            return found;
        };
        QCOMPARE(names("prima"), (QStringList{"Rossi", "Verdi"}));
        // An empty company name means the first company.
        QCOMPARE(names(""), (QStringList{"Rossi", "Verdi"}));
        QCOMPARE(names("seconda"), QStringList{"Neri"});
        // A company the seed does not know (made later) has no records, and the layouts.
        QCOMPARE(names("nuova"), QStringList());
        for (const char* company : {"seconda", "nuova"})
            QCOMPARE(store.area("anagrafiche", company)["module_ui_schemas"]["clienti"]["campi"],
                     3);

        // area(name) reads the company in scope, and only for the areas kept per company.
        store.area("auth")["nota"] = "comune";
        {
            // Sets the company for calls that name none, until the scope object is destroyed at
            // the closing brace.
            const Store::CompanyScope scope(store, "seconda");
            QCOMPARE(store.area("anagrafiche")["clienti"].size(), 1u);
            // as_const picks the const overload, which has to follow the scope in the same way.
            QCOMPARE(std::as_const(store).area("anagrafiche")["clienti"][0]["nome"], "Neri");
            QCOMPARE(store.area("auth")["nota"], "comune");
            store.area("anagrafiche")["clienti"].push_back(Json{{"id", 802}, {"nome", "Gialli"}});
        }
        // Outside the scope the first company is read again, and Gialli, added inside it, went to
        // the second one.
        QCOMPARE(store.area("anagrafiche")["clienti"].size(), 2u);
        QCOMPARE(names("seconda"), (QStringList{"Neri", "Gialli"}));

        // An id is given once across the companies, so no two companies' records share it.
        QCOMPARE(store.nextId("anagrafiche", "clienti"), 803);
        {
            const Store::CompanyScope scope(store, "prima");
            // The first company's own highest id is 2; looking at the scoped list alone would give
            // 3.
            QCOMPARE(store.nextId("anagrafiche", "clienti"), 804);
        }
    }

    void companiesRecordsSurviveTheSaveFile() {
        const QString seed = makeCompaniesSeed();
        const QString saveFile = path("aziende.json");
        {
            Store store(seed);
            store.useSaveFile(saveFile);
            // Changes a company other than the first, whose records the save file has to hold
            // separately: after the reload this one has two clients and so has the first.
            store.area("anagrafiche", "seconda")["clienti"].push_back(Json{{"id", 900}});
            store.changed();
        }
        Store store(seed);
        store.useSaveFile(saveFile);
        QCOMPARE(store.area("anagrafiche", "seconda")["clienti"].size(), 2u);
        QCOMPARE(store.area("anagrafiche", "prima")["clienti"].size(), 2u);
        store.reset();
        QCOMPARE(store.area("anagrafiche", "seconda")["clienti"].size(), 1u);
    }

    void olderSaveFileKeepsNewSeedAreas() {
        const QString saveFile = path("vecchio.json");
        // Holds auth but no clienti, like a file saved before that area existed. The saved auth
        // wins even though its user list is empty, and clienti is filled from the seed.
        writeFile(saveFile, R"({"areas":{"auth":{"users":[]}},"ids":{}})");
        Store store(makeSeed());
        store.useSaveFile(saveFile);
        QVERIFY(store.area("auth")["users"].empty());
        QCOMPARE(store.area("clienti")["clienti"].size(), 2u);
    }

    // Each area's create after a restart from a save file: answered, listed, and still there
    // (with the next one) after one more restart.
    void everyAreaCreatesAfterARestart_data() {
        QTest::addColumn<QByteArray>("create");
        QTest::addColumn<QByteArray>("bodyText");
        // Needed as a column because the creates do not agree: an invoice draft answers 200, the
        // other rows 201.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answered");  // the record's key in the answer; "" for all of it
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("listed");
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
        // The work log and the bank account are listed for a period. Both records are dated today,
        // so a period from today to today has to include them.
        const QByteArray period = "?dataInizio=" + today + "&dataFine=" + today;
        QTest::newRow("clienti") << QByteArray("/api/webchat/clienti")
                                 << jsonText(Json{{"nomeRagioneSociale", "Idraulica Sala"}}) << 201
                                 << "cliente" << QByteArray("/api/webchat/clienti") << "clienti";
        QTest::newRow("fornitori")
            << QByteArray("/api/webchat/fornitori")
            << jsonText(Json{{"nomeRagioneSociale", "Laterizi Po"}}) << 201 << "fornitore"
            << QByteArray("/api/webchat/fornitori") << "fornitori";
        QTest::newRow("cantieri") << QByteArray("/api/webchat/cantieri")
                                  << jsonText(Json{{"nome", "Tetto via Roma"}, {"clienteId", 1}})
                                  << 201 << "cantiere" << QByteArray("/api/webchat/cantieri")
                                  << "cantieri";
        QTest::newRow("preventivi")
            << QByteArray("/api/webchat/preventivi")
            << jsonText(
                   Json{{"numero", "2026/901"}, {"anno", 2026}, {"clienteNome", "Idraulica Sala"}})
            << 201 << "preventivo" << QByteArray("/api/webchat/preventivi") << "preventivi";
        QTest::newRow("fatture-bozze")
            << QByteArray("/api/webchat/fatture-bozze")
            << jsonText(Json{{"clienteId", 1}, {"righe", Json::array()}}) << 200 << "bozza"
            << QByteArray("/api/webchat/fatture-bozze") << "bozze";
        QTest::newRow("tariffario")
            << QByteArray("/api/webchat/tariffario")
            << jsonText(Json{{"voce", "Scavo a mano"}, {"prezzo", 38.5}}) << 201 << "voce"
            << QByteArray("/api/webchat/tariffario") << "voci";
        QTest::newRow("registro-lavori")
            << QByteArray("/api/webchat/registro-lavori")
            << jsonText(Json{
                   {"clienteId", 1}, {"data", today}, {"oreLavoro", 7.5}, {"tariffaLavoro", 20}})
            << 201 << "voce"
            << "/api/webchat/registro-lavori" + period << "voci";
        QTest::newRow("documenti-scadenze")
            << QByteArray("/api/webchat/documenti-scadenze")
            << jsonText(Json{{"titolo", "Polizza furgone"}, {"dataScadenza", "2027-05-03"}}) << 201
            << "documento" << QByteArray("/api/webchat/documenti-scadenze") << "documenti";
        QTest::newRow("scadenze-fiscali")
            << QByteArray("/api/webchat/scadenze-fiscali")
            << jsonText(Json{{"descrizione", "Saldo IMU"},
                             {"importo", 412.5},
                             {"dataScadenza", "2027-06-16"}})
            << 201 << "scadenza" << QByteArray("/api/webchat/scadenze-fiscali") << "scadenze";
        // The answer is the record itself, hence the empty key. Module 11 is not made by the test,
        // so it has to exist in the data that the service starts with.
        QTest::newRow("custom-modules")
            << QByteArray("/api/webchat/custom-modules/11/records")
            << jsonText(Json{{"data", {{"operaio", "Luca Sala"}, {"ore", 8}}}}) << 201 << ""
            << QByteArray("/api/webchat/custom-modules/11/records") << "records";
        QTest::newRow("conto-bancario")
            << QByteArray("/api/webchat/conto-bancario")
            << jsonText(Json{{"data", today}, {"descrizione", "Versamento"}, {"importo", 150}})
            << 201 << "movimento"
            << "/api/webchat/conto-bancario" + period << "movimenti";
    }

    void everyAreaCreatesAfterARestart() {
        QFETCH(QByteArray, create);
        QFETCH(QByteArray, bodyText);
        Json body = Json::parse(bodyText.toStdString());
        QFETCH(int, status);
        QFETCH(QString, answered);
        QFETCH(QByteArray, list);
        QFETCH(QString, listed);
        const std::string answerKey = answered.toStdString();
        const QByteArray listKey = listed.toLatin1();
        // Named after the row, so each area begins without a save file instead of on the data of
        // the row before.
        const QString saveFile =
            path(QStringLiteral("riavvio-%1.json").arg(QTest::currentDataTag()));
        // As the App does: the page lists the records before one is added.
        {
            SavedRun first(saveFile);
            QVERIFY(first.signIn());
            QVERIFY(first.listed(list, listKey));
        }
        // The first run has ended with its block. It created no record and still has to leave a
        // file, or the second run would not be a restart from one.
        QVERIFY(QFile::exists(saveFile));

        qint64 made = 0;
        {
            SavedRun second(saveFile);
            QVERIFY(second.signIn());
            QVERIFY(second.listed(list, listKey));
            const test::HttpResult answer = second.send("POST", create, body);
            // Shows the service's answer when the status is wrong, since that usually says which
            // field was refused.
            QVERIFY2(answer.status == status, answer.body.constData());
            const Json id = idOfCreated(answer.json(), answerKey);
            QVERIFY2(id.is_number_integer(), answer.body.constData());
            made = id.get<qint64>();
            // A refused listing turns into an empty list here, so the check fails instead of
            // throwing.
            QVERIFY(second.listed(list, listKey).value_or(QList<qint64>()).contains(made));
        }
        // Reads what the second run saved when it ended; the record has to be listed before
        // anything new is added.
        SavedRun third(saveFile);
        QVERIFY(third.signIn());
        QList<qint64> ids = third.listed(list, listKey).value_or(QList<qint64>());
        QVERIFY(ids.contains(made));
        // A quote's number is its own.
        if (body.contains("numero"))
            body["numero"] = "2026/902";
        const test::HttpResult again = third.send("POST", create, body);
        QCOMPARE(again.status, status);
        const qint64 next = idOfCreated(again.json(), answerKey).get<qint64>();
        // A count that started again after the restart would give the same or a smaller id, and
        // the two records could then not be told apart.
        QVERIFY(next > made);
        ids = third.listed(list, listKey).value_or(QList<qint64>());
        QVERIFY(ids.contains(made) && ids.contains(next));
    }

    // One row is cut off in the middle; the other parses but has no "areas", so valid JSON alone
    // does not make a save file.
    void unreadableSaveFileIsReported_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"areas\":");
        QTest::newRow("JSON of something else") << QByteArray(R"({"users":[]})");
    }

    void unreadableSaveFileIsReported() {
        QFETCH(QByteArray, content);
        const QString saveFile = path("altro.json");
        writeFile(saveFile, content);
        Store store;
        QVERIFY_THROWS_EXCEPTION(StoreError, store.useSaveFile(saveFile));
        // Nothing was written over it.
        QFile file(saveFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even writing the same data in another layout would fail.
        QCOMPARE(file.readAll(), content);
    }

    void serviceSavesWhenItStops() {
        const QString saveFile = path("servizio.json");
        service::StandInOptions options = test::ServiceFixture::defaultOptions();
        options.saveFile = saveFile;
        {
            test::ServiceFixture fixture(options);
            // Changes the data in place without calling changed, so the new name can reach the
            // file only if the service saves by itself when the block ends.
            fixture.service().store().area("auth")["users"][0]["nome"] = "Marta";
        }
        QCOMPARE(readJson(saveFile)["areas"]["auth"]["users"][0]["nome"], "Marta");

        test::ServiceFixture again(options);
        QCOMPARE(again.service().store().area("auth")["users"][0]["nome"], "Marta");
        again.reset();
        // Giulia is the name in the compiled-in data. The file is read while the service is still
        // running, so the reset itself has to write it.
        QCOMPARE(readJson(saveFile)["areas"]["auth"]["users"][0]["nome"], "Giulia");
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
