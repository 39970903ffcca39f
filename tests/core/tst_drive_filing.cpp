// Filing generated forms on the stand-in's fake drives: the folder tree of each kind with and
// without a site, existing client folders under another spelling, fresh drives, the choice of
// drive and account, Google's older copies, and every way a save fails.

#include "core/api_client.h"
#include "core/drive_filing.h"
#include "service_fixture.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QMultiMap>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// Google items form a flat list where a folder is told from a file only by this type, so tree()
// compares against it and exactClientFolderWins() plants a folder with it.
const QString kGoogleFolder = QStringLiteral("application/vnd.google-apps.folder");

// A stored file's bytes as uploaded, or "sample:<kind>" for a demo file made on demand.
QByteArray storedBytes(const Json& file) {
    // An upload carries contentBase64 and is decoded to its exact bytes, so a test can compare it
    // directly with what it sent.
    if (file.contains("contentBase64"))
        return QByteArray::fromBase64(
            QByteArray::fromStdString(file["contentBase64"].get<std::string>()));
    // The prefix keeps demo files apart from uploads: a demo PDF reads as "sample:pdf". An item
    // with neither field, such as a Google folder passed in by tree(), gives a bare "sample:".
    return "sample:" + QByteArray::fromStdString(file.value("sample", std::string()));
}

// Every item of a OneDrive tree by its path: folders end in "/", files map to their bytes.
void walkOneDrive(const Json& children, const QString& parent,
                  QMultiMap<QString, QByteArray>& out) {
    // Each level passes its own path down as the parent, so "Clienti/" and then "Rossi Marco/"
    // build up "Clienti/Rossi Marco/". The top level starts from an empty parent.
    for (const Json& entry : children) {
        const QString path = parent + QString::fromStdString(entry.value("name", std::string()));
        // A generated folder has no children until its drive is first read.
        if (!entry.contains("file")) {
            // The folder itself is recorded before its children, so an empty folder still shows
            // up. Its value is empty because only the key matters for folders.
            out.insert(path + QLatin1Char('/'), {});
            walkOneDrive(entry.value("children", Json::array()), path + QLatin1Char('/'), out);
        } else {
            out.insert(path, storedBytes(entry));
        }
    }
}

// The id is fixed because the tests here tell clients apart by name alone.
Cliente cliente(const QString& name) {
    return Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", name.toStdString()}});
}

// An empty name stands for a form without a site, which lets the data tables say "no site" with a
// plain empty string.
std::optional<Cantiere> cantiere(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    return Cantiere::of(Json{{"id", 2}, {"nome", name.toStdString()}});
}

// The expected result of a failed save: a message and no path. Tests compare the whole struct, so
// a path left beside an error would not match.
DriveSaveResult failure(const QString& message) {
    return {.error = message, .ok = false, .path = std::nullopt};
}

// The expected result of a good save. Since error must be empty too, a save that succeeds with a
// warning would not match.
DriveSaveResult success(const QString& path) {
    return {.error = std::nullopt, .ok = true, .path = path};
}

}  // namespace

namespace QTest {
// QCOMPARE uses this specialisation to print both results when they differ; without it a mismatch
// would be reported without the values.
template <>
char* toString(const DriveSaveResult& result) {
    // Qt Test frees the returned text with delete[], which is why it is copied with qstrdup. The
    // copy is made before the temporary UTF-8 buffer dies at the end of the statement. A missing
    // error or path prints as "-".
    return qstrdup(QStringLiteral("{error: %1, ok: %2, path: %3}")
                       .arg(result.error.value_or(QStringLiteral("-")),
                            result.ok ? QStringLiteral("true") : QStringLiteral("false"),
                            result.path.value_or(QStringLiteral("-")))
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// Tests follow one pattern: link() decides which accounts exist, saveModulo() files a form through
// the client, then tree(), folders() and requests() show what reached the drives and in what
// order. The session is the shared state, replaced around each test run, so nothing filed by one
// run is seen by the next.
class TestDriveFiling : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;
    // The contents need not be a valid PDF, since the tests only check that the same bytes come
    // back from the drive.
    const QByteArray pdf_ = QByteArray("%PDF-1.4 modulo di prova");

    // Returns a reference into the service's own data, so tests can both plant accounts or folders
    // before a save and read the outcome after it.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }

    // The accounts the signed-in user has linked on each provider.
    void link(const QList<qint64>& google, const QList<qint64>& microsoft) {
        // Accounts keep the order of the ids given, which matters where the first usable one is
        // chosen. Each is given the status "attivo", so a test needing another status writes the
        // list itself.
        Json googleAccounts = Json::array();
        for (const qint64 id : google) googleAccounts.push_back({{"id", id}, {"status", "attivo"}});
        Json microsoftAccounts = Json::array();
        for (const qint64 id : microsoft)
            microsoftAccounts.push_back({{"id", id}, {"status", "attivo"}});
        // Both lists are replaced, not extended. An empty list therefore unlinks that provider, as
        // registroGoesUnderYearAndMonth() does halfway through. The "4" is the key the signed-in
        // user's accounts are stored under.
        store("connectors")["googleDrive"]["accounts"]["4"] = googleAccounts;
        store("connectors")["microsoft365"]["accounts"]["4"] = microsoftAccounts;
    }

    // The drive as the user would see it, by path: folders end in "/", files map to their
    // bytes; Google files in the bin are listed under "[bin] " and their path.
    QMultiMap<QString, QByteArray> tree(bool google, qint64 account) {
        // A multimap keeps two items with the same path as two entries. This is what lets a test
        // notice a second copy by comparing values() with a list of one.
        QMultiMap<QString, QByteArray> out;
        const std::string key = std::to_string(account);
        if (!google) {
            Json& drives = store("onedrive")["drives"];
            // The key is looked up before it is indexed, because indexing a mutable JSON object
            // with a missing key would add that key to the store. A drive not yet in the store
            // reads as an empty tree.
            if (drives.contains(key))
                walkOneDrive(drives[key], QString(), out);
            return out;
        }
        Json& drives = store("google_drive")["drives"];
        if (!drives.contains(key))
            return out;
        const Json& items = drives[key];
        // The pointers refer to elements of the drive's own array, so they hold only while that
        // array is left unchanged, as it is for the rest of this method.
        QMap<std::string, const Json*> byId;
        for (const Json& item : items) byId.insert(item.value("id", std::string()), &item);
        for (const Json& item : items) {
            // The path is built from the end: the item's own name first, then each parent's name
            // put in front of it.
            QStringList names{QString::fromStdString(item.value("name", std::string()))};
            bool trashed = item.value("trashed", false);
            // Only the first parent is followed, so each item must have a non-empty parents list,
            // including any item a test plants.
            std::string parent = item["parents"].front().get<std::string>();
            // The climb ends at "root" or at a parent that is not in the list. A file in "Marzo
            // 2025" under "Clienti" gathers "Marzo 2025" and then "Clienti" before it stops.
            while (parent != "root" && byId.contains(parent)) {
                const Json& folder = *byId.value(parent);
                names.prepend(QString::fromStdString(folder.value("name", std::string())));
                // An item counts as binned when it or any folder above it is trashed, even if its
                // own flag is not set.
                trashed = trashed || folder.value("trashed", false);
                parent = folder["parents"].front().get<std::string>();
            }
            QString path = names.join(QLatin1Char('/'));
            if (QString::fromStdString(item.value("mimeType", std::string())) == kGoogleFolder)
                path += QLatin1Char('/');
            // The mark goes in front of the whole path, so looking up a plain path finds live
            // copies only, and the binned ones need "[bin] " added to the key.
            if (trashed)
                path.prepend(QStringLiteral("[bin] "));
            out.insert(path, storedBytes(item));
        }
        return out;
    }

    // The list comes out sorted by path, not in order of creation, and a folder that exists twice
    // appears twice. Binned Google folders are included under their "[bin] " path.
    QStringList folders(bool google, qint64 account) {
        QStringList found;
        const auto items = tree(google, account);
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it.key().endsWith(QLatin1Char('/')))
                found << it.key();
        }
        return found;
    }

    // The connector requests received, as "METHOD path".
    QStringList requests() const {
        // The order of the received requests is kept, and
        // googleReplacesTheOlderCopyAfterUploading() depends on it to compare the positions of the
        // upload and the deletion.
        QStringList lines;
        for (const service::ReceivedRequest& request : session_->service.received()) {
            if (request.path.startsWith(QStringLiteral("/api/webchat/connectors/")))
                lines << request.method + QLatin1Char(' ') + request.path;
        }
        return lines;
    }

    // Runs the save task to its end and hands back its result, so callers can inspect the drives
    // on the next line. An empty site reaches the task as no Cantiere at all.
    DriveSaveResult saveModulo(const QString& kind, const QString& client, const QString& site,
                               const QString& period, const QByteArray& bytes) {
        return runTask(saveModuloToDrive(session_->client.get(), kind, cliente(client),
                                         cantiere(site), period, bytes));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every row starts from a
    // new session. If signing in fails, the row is not run.
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn());
    }
    // Runs after each row, even a failed one, so the old session is gone before init() builds the
    // next.
    void cleanup() { session_.reset(); }

    // The key is the name in lower case with spaces, punctuation and the legal form removed. The
    // first three rows spell one company in three ways and must all give "edilnord".
    void companyNameKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("dotted form") << "Edil Nord S.r.l."
                                     << "edilnord";
        QTest::newRow("capitals, no dots") << "EDIL NORD SRL"
                                           << "edilnord";
        QTest::newRow("spaced letters, no final dot") << "Edil Nord s. r. l"
                                                      << "edilnord";
        QTest::newRow("hyphen and spa") << "Edil-Costruzioni S.p.A."
                                        << "edilcostruzioni";
        QTest::newRow("snc with ampersand") << "Bianchi & Figli S.n.c."
                                            << "bianchifigli";
        QTest::newRow("sas") << "Verdi s.a.s."
                             << "verdi";
        // The legal form is dropped wherever it stands as a word of its own, not just at the end.
        QTest::newRow("form first") << "S.R.L. Costruzioni Rossi"
                                    << "costruzionirossi";
        // "Sassi" begins with the letters of the form "sas", so this row fails if forms are
        // matched as bare text and not as whole words.
        QTest::newRow("form inside a word stays") << "Sassi Costruzioni"
                                                  << "sassicostruzioni";
        QTest::newRow("srl glued to a word stays") << "Edilsrl"
                                                   << "edilsrl";
        // Accented letters are neither dropped as punctuation nor folded to plain ones: "à" stays
        // "à".
        QTest::newRow("accented letters kept") << "Società Edile Città S.r.l."
                                               << "societàedilecittà";
        QTest::newRow("other scripts and digits kept") << "Ελληνική 2000 SpA"
                                                       << "ελληνική2000";
        // A name made of the legal form alone leaves nothing, the same key as an empty name in the
        // next row.
        QTest::newRow("nothing but the form") << "S.r.l."
                                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void companyNameKey() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(normalizeCompanyName(name), key);
    }

    // Each row files one form and says which folders had to be made on the way; the others
    // must be found, in whatever case or spelling they are.
    void filesIntoTheTree_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("madeFolders");

        // Its key is "immobiliareadda", the same as that of the folder "IMMOBILIARE ADDA SRL", so
        // the rows using it must find that folder and not make a second one.
        const QString adda = QStringLiteral("Immobiliare Adda S.r.l.");
        // In these rows file is the full path as tree() lists it, while path is what the save
        // reports. On Google the report keeps the first two segments and the last two, with an
        // ellipsis between them; on OneDrive it is the full path.
        QString file = QStringLiteral(
            "Clienti/IMMOBILIARE ADDA SRL/Commesse/Palazzina Viale Piave - lotto B/Moduli Ore "
            "Mensili Compilati/Marzo 2025/Modulo Ore - Palazzina Viale Piave - lotto B - Marzo "
            "2025.pdf");
        // Of the six folders in the path only one is made. As a missing folder would leave
        // everything below it missing too, that one is the deepest, "Marzo 2025".
        QTest::newRow("google: client under another spelling, with a site")
            << true << qint64(7) << "ore" << adda << "Palazzina Viale Piave - lotto B" << file
            << QStringLiteral(
                   "Clienti/IMMOBILIARE ADDA SRL/\u2026/Marzo 2025/Modulo Ore - "
                   "Palazzina Viale Piave - lotto B - Marzo 2025.pdf")
            << 1;
        // Without a site the path has no "Commesse" level and the form's folder sits directly
        // under the client. Three of the four folders are found and only the month is made.
        file = QStringLiteral(
            "Clienti/Condominio Le Betulle/Modulo Scontrini Cliente/Marzo 2025/Modulo Scontrini - "
            "Condominio Le Betulle - Marzo 2025.pdf");
        QTest::newRow("google: receipts without a site")
            << true << qint64(7) << "scontrini"
            << "Condominio Le Betulle"
            << "" << file
            << QStringLiteral(
                   "Clienti/Condominio Le Betulle/\u2026/Marzo 2025/Modulo Scontrini - "
                   "Condominio Le Betulle - Marzo 2025.pdf")
            << 1;
        // The drive starts without any of these folders, so all six are made: Clienti, the client,
        // Commesse, the site, the form's folder and the month.
        file = QStringLiteral(
            "Clienti/Rossi Marco/Commesse/Bagno padronale Rossi/Moduli Ore Mensili Compilati/"
            "Marzo 2025/Modulo Ore - Bagno padronale Rossi - Marzo 2025.pdf");
        QTest::newRow("google: fresh drive")
            << true << qint64(8) << "ore"
            << "Rossi Marco"
            << "Bagno padronale Rossi" << file
            << QStringLiteral(
                   "Clienti/Rossi Marco/\u2026/Marzo 2025/Modulo Ore - Bagno "
                   "padronale Rossi - Marzo 2025.pdf")
            << 6;
        // A client named ".." has nothing usable left and becomes "senza nome", while the
        // backslash in the site's name becomes an underscore.
        file = QStringLiteral(
            "Clienti/senza nome/Commesse/a_b/Moduli Ore Mensili Compilati/Marzo 2025/Modulo Ore - "
            "a_b - Marzo 2025.pdf");
        QTest::newRow("google: hostile names stay one segment")
            << true << qint64(8) << "ore"
            << ".."
            << "a\\b" << file
            << QStringLiteral(
                   "Clienti/senza nome/\u2026/Marzo 2025/Modulo Ore - a_b - Marzo "
                   "2025.pdf")
            << 6;
        // Four folders are found and two are made, "Moduli Scontrini" and the month inside it.
        file = QStringLiteral(
            "Clienti/IMMOBILIARE ADDA SRL/Commesse/Uffici Via Matteotti/Moduli Scontrini/Marzo "
            "2025/Modulo Scontrini - uffici via matteotti - Marzo 2025.pdf");
        // The site's folder is found in any case; the file's label keeps the name as written.
        QTest::newRow("onedrive: client under another spelling, site folder in another case")
            << false << qint64(3) << "scontrini" << adda << "uffici via matteotti" << file << file
            << 2;
        // The client's folder loses its final dot, but the file name keeps it, because there the
        // dot is followed by more text. The four folders made are Clienti, the client, the form's
        // folder and the month.
        file = QStringLiteral(
            "Clienti/Bianchi & Figli S.n.c/Modulo Ore Cliente/Marzo 2025/Modulo Ore - Bianchi & "
            "Figli S.n.c. - Marzo 2025.pdf");
        QTest::newRow("onedrive: fresh drive, Clienti made too") << false << qint64(9) << "ore"
                                                                 << "Bianchi & Figli S.n.c."
                                                                 << "" << file << file << 4;
        // Slashes in a name must not open new levels: "a/b" becomes the single folder "a_b". If it
        // were split, seven folders would be made and not six.
        file = QStringLiteral(
            "Clienti/_x/Commesse/a_b/Moduli Ore Mensili Compilati/Marzo 2025/Modulo Ore - a_b - "
            "Marzo 2025.pdf");
        QTest::newRow("onedrive: hostile names stay one segment") << false << qint64(9) << "ore"
                                                                  << "../x"
                                                                  << "a/b" << file << file << 6;
    }
    void filesIntoTheTree() {
        QFETCH(bool, google);
        QFETCH(qint64, account);
        QFETCH(QString, kind);
        QFETCH(QString, client);
        QFETCH(QString, site);
        QFETCH(QString, file);
        QFETCH(QString, path);
        QFETCH(int, madeFolders);
        // Google rows also link a OneDrive account, so they show that Google is preferred when
        // both are there. OneDrive rows have no Google account, which is what sends the form to
        // OneDrive.
        if (google)
            link({account}, {3});
        else
            link({}, {account});
        // Taken before the save because some of these drives already hold folders, and only the
        // difference says how many were made.
        const QStringList before = folders(google, account);

        QCOMPARE(saveModulo(kind, client, site, QStringLiteral("Marzo 2025"), pdf_), success(path));
        const auto after = tree(google, account);
        // Comparing with a list of one checks the bytes and also that no second file of that name
        // lies beside it.
        QCOMPARE(after.values(file), QList<QByteArray>{pdf_});
        // A folder made again next to an existing one would raise this count even though the
        // file's path looked right.
        QCOMPARE(folders(google, account).size() - before.size(), madeFolders);
        // Nothing was filed on the other provider.
        for (const QString& request : requests()) {
            // Listing the other provider's accounts is allowed, since that changes nothing there;
            // any other request to it fails the test.
            QVERIFY2(!request.contains(google ? QStringLiteral("/microsoft365/")
                                              : QStringLiteral("/google-drive/")) ||
                         request.endsWith(QStringLiteral("/accounts")),
                     qPrintable(request));
        }
        // The upload says what it carries.
        for (const service::ReceivedRequest& request : session_->service.received()) {
            if (request.path.endsWith(QStringLiteral("/upload")))
                QCOMPARE(request.header(QStringLiteral("content-type")),
                         QStringLiteral("application/pdf"));
        }
    }

    // A folder of exactly the client's name is chosen over an earlier one that only
    // normalises the same.
    void exactClientFolderWins_data() {
        QTest::addColumn<bool>("google");
        QTest::newRow("google") << true;
        QTest::newRow("onedrive") << false;
    }
    void exactClientFolderWins() {
        QFETCH(bool, google);
        // The registry's name loses its final dot on a drive ("S.r.l" is the folder's name).
        const QString exact = QStringLiteral("Immobiliare Adda S.r.l");
        // Google's drive is a flat list linked by parent ids, so the planted folder is added to
        // the drive and points at the id of "Clienti". Being added last, it comes after the folder
        // that only normalises the same.
        if (google) {
            link({7}, {});
            store("google_drive")["drives"]["7"].push_back(
                {{"id", "1gCliAddaEsatto"},
                 {"name", exact.toStdString()},
                 {"mimeType", kGoogleFolder.toStdString()},
                 {"parents", {"1gClienti"}}});
        } else {
            // OneDrive's drive is nested, so here the planted folder has to go inside the children
            // of the "Clienti" entry, again after those already there.
            link({}, {3});
            for (Json& entry : store("onedrive")["drives"]["3"]) {
                if (entry["name"] == "Clienti")
                    entry["children"].push_back({{"id", "01GF7CLIESATTO"},
                                                 {"name", exact.toStdString()},
                                                 {"children", Json::array()}});
            }
        }
        const DriveSaveResult saved =
            saveModulo(QStringLiteral("ore"), QStringLiteral("Immobiliare Adda S.r.l."), {},
                       QStringLiteral("Aprile 2025"), pdf_);
        QVERIFY2(saved.ok, qPrintable(saved.error.value_or(QString())));
        // The folder is the planted one, without the final dot, while the file name carries the
        // client's name as the registry writes it.
        const QString file = QStringLiteral(
            "Clienti/Immobiliare Adda S.r.l/Modulo Ore Cliente/Aprile 2025/Modulo Ore - "
            "Immobiliare Adda S.r.l. - Aprile 2025.pdf");
        QCOMPARE(tree(google, google ? 7 : 3).values(file), QList<QByteArray>{pdf_});
        // The form's folder must not have been started under the other spelling either, which the
        // check on the file alone would not show.
        QVERIFY(!folders(google, google ? 7 : 3)
                     .contains(QStringLiteral("Clienti/IMMOBILIARE ADDA SRL/Modulo Ore Cliente/")));
    }

    // On Google Drive, filing the same form again leaves one file, the new one: the older copy
    // goes to the bin only after the upload, which comes before any deletion.
    void googleReplacesTheOlderCopyAfterUploading() {
        link({7}, {3});
        const QString file = QStringLiteral(
            "Clienti/IMMOBILIARE ADDA SRL/Commesse/Palazzina Viale Piave - lotto B/Moduli Ore "
            "Mensili Compilati/Febbraio 2025/Modulo Ore - Palazzina Viale Piave - lotto B - "
            "Febbraio 2025.pdf");
        const QByteArray demoFile = tree(true, 7).value(file);
        // Makes sure there is an older copy to replace. Without it the first round would have
        // nothing to delete and would prove nothing about the order.
        QCOMPARE(demoFile, QByteArray("sample:pdf"));

        // The first round replaces a demo file, the second a file uploaded by the first. Clearing
        // the received requests each time keeps the positions and counts below to the current
        // round.
        for (const QByteArray& bytes : {QByteArray("%PDF prima"), QByteArray("%PDF seconda")}) {
            session_->service.clearReceived();
            const DriveSaveResult saved =
                saveModulo(QStringLiteral("ore"), QStringLiteral("Immobiliare Adda S.r.l."),
                           QStringLiteral("Palazzina Viale Piave - lotto B"),
                           QStringLiteral("Febbraio 2025"), bytes);
            QVERIFY2(saved.ok && !saved.error, qPrintable(saved.error.value_or(QString())));
            QCOMPARE(tree(true, 7).values(file), QList<QByteArray>{bytes});
            const QStringList sent = requests();
            // indexOf gives -1 for a request that was not sent, so the check that upload is at
            // least 0 must come along with the comparison. A missing deletion fails too, as -1 is
            // not greater than upload.
            const qsizetype upload = sent.indexOf(
                QStringLiteral("POST /api/webchat/connectors/google-drive/7/drive/upload"));
            const qsizetype removal = sent.indexOf(
                QStringLiteral("POST /api/webchat/connectors/google-drive/7/drive/delete"));
            QVERIFY(upload >= 0);
            QVERIFY(removal > upload);
            // One deletion a round means that in the second round the copy already in the bin is
            // not deleted again.
            QCOMPARE(sent.count(QStringLiteral(
                         "POST /api/webchat/connectors/google-drive/7/drive/delete")),
                     1);
        }
        // After two rounds the bin holds the demo file and the first upload. They share one path,
        // so they are looked for by content and not by position.
        const QList<QByteArray> binned = tree(true, 7).values(QStringLiteral("[bin] ") + file);
        QCOMPARE(binned.size(), 2);
        QVERIFY(binned.contains(demoFile));
        QVERIFY(binned.contains(QByteArray("%PDF prima")));
    }

    // A refused upload on Google Drive loses nothing, and the form does not go to OneDrive.
    void googleUploadFailureKeepsTheOlderCopy() {
        // A OneDrive account is linked on purpose: a fallback would be possible, so its absence
        // below means something.
        link({7}, {3});
        const QString file = QStringLiteral(
            "Clienti/IMMOBILIARE ADDA SRL/Commesse/Palazzina Viale Piave - lotto B/Moduli Ore "
            "Mensili Compilati/Febbraio 2025/Modulo Ore - Palazzina Viale Piave - lotto B - "
            "Febbraio 2025.pdf");
        const QList<QByteArray> demoFile = tree(true, 7).values(file);
        QCOMPARE(demoFile.size(), 1);
        session_->service.addRule({.method = "POST",
                                   .path = "/api/webchat/connectors/google-drive/7/drive/upload",
                                   .status = 507,
                                   .body = Json{{"message", "Spazio di Google Drive esaurito."}}});
        // The message from the service's answer must reach the result word for word.
        QCOMPARE(saveModulo(QStringLiteral("ore"), QStringLiteral("Immobiliare Adda S.r.l."),
                            QStringLiteral("Palazzina Viale Piave - lotto B"),
                            QStringLiteral("Febbraio 2025"), pdf_),
                 failure(QStringLiteral("Spazio di Google Drive esaurito.")));
        QCOMPARE(tree(true, 7).values(file), demoFile);
        QVERIFY(tree(true, 7).values(QStringLiteral("[bin] ") + file).isEmpty());
        // This is stricter than in filesIntoTheTree(): once Google is in use, not even the
        // Microsoft account list may be asked for.
        for (const QString& request : requests()) {
            QVERIFY2(!request.contains(QStringLiteral("/delete")) &&
                         !request.contains(QStringLiteral("/microsoft365/")),
                     qPrintable(request));
        }
    }

    // Without a Google account that can be read, the form goes to OneDrive; with several, to
    // the first active one.
    void choiceOfDriveAndAccount() {
        link({}, {3});
        // The refused account list must not surface as an error, only turn the save to OneDrive.
        // The rule sets no repeat count, and the second save below needs the Google list to be
        // readable again.
        session_->service.addRule({.method = "GET",
                                   .path = "/api/webchat/connectors/google-drive/accounts",
                                   .status = 500});
        DriveSaveResult saved = saveModulo(QStringLiteral("ore"), QStringLiteral("Rossi Marco"), {},
                                           QStringLiteral("Marzo 2025"), pdf_);
        const QString oneDriveFile = QStringLiteral(
            "Clienti/Rossi Marco/Modulo Ore Cliente/Marzo 2025/Modulo Ore - Rossi Marco - Marzo "
            "2025.pdf");
        QCOMPARE(saved, success(oneDriveFile));
        QCOMPARE(tree(false, 3).values(oneDriveFile), QList<QByteArray>{pdf_});

        // The expired account comes first in the list, so taking the first entry without looking
        // at its status would file on drive 8. The last check of this test expects that drive to
        // stay empty.
        store("connectors")["googleDrive"]["accounts"]["4"] = Json::array(
            {Json{{"id", 8}, {"status", "scaduto"}}, Json{{"id", 7}, {"status", "attivo"}}});
        saved = saveModulo(QStringLiteral("ore"), QStringLiteral("Rossi Marco"), {},
                           QStringLiteral("Marzo 2025"), pdf_);
        QVERIFY(saved.ok);
        QCOMPARE(
            tree(true, 7).values(QStringLiteral("Clienti/Rossi Marco/Modulo Ore Cliente/Marzo "
                                                "2025/Modulo Ore - Rossi Marco - Marzo 2025.pdf")),
            QList<QByteArray>{pdf_});
        QVERIFY(tree(true, 8).isEmpty());
    }

    // An empty refused path means that no rule is added and the failure comes from the linked
    // accounts alone.
    void failuresBecomeTheResult_data() {
        QTest::addColumn<QList<qint64>>("google");
        QTest::addColumn<QList<qint64>>("microsoft");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QString>("error");
        const QByteArray base = "/api/webchat/connectors/";
        QTest::newRow("no account anywhere")
            << QList<qint64>{} << QList<qint64>{} << QByteArray() << QByteArray()
            << "Nessun account Microsoft 365 collegato.";
        // An unreadable Microsoft list ends the save with the service's message, unlike an
        // unreadable Google list, because there is no further drive to turn to.
        QTest::newRow("microsoft accounts unreadable")
            << QList<qint64>{} << QList<qint64>{3} << QByteArray("GET")
            << base + "microsoft365/accounts"
            << "Servizio non disponibile.";
        QTest::newRow("onedrive listing refused")
            << QList<qint64>{} << QList<qint64>{3} << QByteArray("GET")
            << base + "microsoft365/3/onedrive"
            << "Servizio non disponibile.";
        QTest::newRow("onedrive upload refused")
            << QList<qint64>{} << QList<qint64>{3} << QByteArray("POST")
            << base + "microsoft365/3/onedrive/upload"
            << "Servizio non disponibile.";
        // Drive 8 starts empty, so the save has to make a folder and meets the refusal there. The
        // linked OneDrive account must still be left alone.
        QTest::newRow("google folder creation refused, no fallback")
            << QList<qint64>{8} << QList<qint64>{3} << QByteArray("POST")
            << base + "google-drive/8/drive/folder"
            << "Servizio non disponibile.";
    }
    void failuresBecomeTheResult() {
        QFETCH(QList<qint64>, google);
        QFETCH(QList<qint64>, microsoft);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, refused);
        QFETCH(QString, error);
        link(google, microsoft);
        if (!refused.isEmpty()) {
            // The high repeat count keeps the refusal in force if the same request is sent more
            // than once during the save.
            session_->service.addRule({.method = method,
                                       .path = refused,
                                       .status = 503,
                                       .body = Json{{"message", error.toStdString()}},
                                       .times = 100});
        }
        QCOMPARE(saveModulo(QStringLiteral("scontrini"), QStringLiteral("Rossi Marco"), {},
                            QStringLiteral("Marzo 2025"), pdf_),
                 failure(error));
        // With a Google account linked, its failure is final, so no request at all may go to
        // Microsoft.
        if (!google.isEmpty()) {
            for (const QString& request : requests())
                QVERIFY2(!request.contains(QStringLiteral("/microsoft365/")), qPrintable(request));
        }
    }

    // The register goes to the first OneDrive account under the year and the month's name;
    // a second month reuses the year's folder.
    void registroGoesUnderYearAndMonth() {
        // Google is linked too, yet the register must go to OneDrive, and to account 3 because it
        // is listed before 9.
        link({7}, {3, 9});
        // The date gives the year and month folders, while the period text goes into the file
        // name. The 14th of March and the 1st of December both work, as the day appears nowhere in
        // the path.
        auto save = [this](QDate month, const QString& period) {
            return runTask(
                saveRegistroMensileToOnedrive(session_->client.get(), month, period, pdf_));
        };
        QCOMPARE(
            save(QDate(2025, 3, 14), QStringLiteral("Marzo 2025")),
            success(QStringLiteral("Registro Lavori/2025/Marzo/Registro Lavoro - Marzo 2025.pdf")));
        QCOMPARE(save(QDate(2025, 12, 1), QStringLiteral("Dicembre 2025")),
                 success(QStringLiteral(
                     "Registro Lavori/2025/Dicembre/Registro Lavoro - Dicembre 2025.pdf")));
        const auto drive = tree(false, 3);
        QCOMPARE(drive.value(QStringLiteral(
                     "Registro Lavori/2025/Dicembre/Registro Lavoro - Dicembre 2025.pdf")),
                 pdf_);
        QStringList made;
        for (const QString& folder : folders(false, 3)) {
            if (folder.startsWith(QStringLiteral("Registro Lavori/")))
                made << folder;
        }
        // The paths are in alphabetical order, so December comes before March though it was filed
        // later. The single "2025/" entry shows that the second month used the year folder of the
        // first.
        QCOMPARE(made, (QStringList{QStringLiteral("Registro Lavori/"),
                                    QStringLiteral("Registro Lavori/2025/"),
                                    QStringLiteral("Registro Lavori/2025/Dicembre/"),
                                    QStringLiteral("Registro Lavori/2025/Marzo/")}));
        QVERIFY(tree(false, 9).isEmpty());

        // Linking again replaces the earlier accounts, leaving Google alone, and the register does
        // not fall back to it.
        link({7}, {});
        QCOMPARE(save(QDate(2025, 3, 14), QStringLiteral("Marzo 2025")),
                 failure(QStringLiteral("Nessun account Microsoft 365 collegato.")));
        link({}, {3});
        // Added only after the two good saves above, as it would have refused the first of them.
        session_->service.addRule({.method = "POST",
                                   .path = "/api/webchat/connectors/microsoft365/3/onedrive/upload",
                                   .status = 500,
                                   .body = Json{{"message", "Caricamento non riuscito."}}});
        QCOMPARE(save(QDate(2025, 4, 1), QStringLiteral("Aprile 2025")),
                 failure(QStringLiteral("Caricamento non riuscito.")));
    }
};

// The include that follows is needed because the Q_OBJECT class is defined in a .cpp file: its
// generated meta-object code has to be compiled together with the class, or the test would not
// link.
VELLUTARA_TEST_MAIN(TestDriveFiling)
#include "tst_drive_filing.moc"
