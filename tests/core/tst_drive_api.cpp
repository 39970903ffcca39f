// The drive client: how listings and quotas of both providers are read (tables of answers),
// the paths a folder trail gives, and every request it makes, against the stand-in's fake
// drives, with what those requests change there.

#include "core/api_client.h"
#include "core/drive_api.h"
#include "service_fixture.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QSet>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// One item as "id|name|mime|folder or file|size|thumbnail", "-" for what is absent.
QString describe(const DItem& item) {
    // Seventeen significant digits keep a double exact without trailing zeros, so 12345 prints as
    // "12345" and 2.5 as "2.5". Only size and thumbnail have a "-"; an empty id, name or type
    // leaves its field blank, as in "42|||file|-|-".
    return QStringList{item.id,
                       item.name,
                       item.mimeType,
                       item.isFolder ? QStringLiteral("folder") : QStringLiteral("file"),
                       item.size ? QString::number(*item.size, 'g', 17) : QStringLiteral("-"),
                       item.thumbUrl.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

// The listing read from `answer`, one line per item, or "DataError".
QStringList listing(const QByteArray& answer, bool google) {
    // The error replaces the lines, so a table row can show that one bad element costs the whole
    // listing and not just its own line.
    try {
        QStringList lines;
        for (const DItem& item : readDriveListing(Json::parse(answer.toStdString()), google))
            lines << describe(item);
        return lines;
    } catch (const DataError&) {
        return {QStringLiteral("DataError")};
    }
}

// A listing answer whose "value" holds these elements.
QByteArray values(std::initializer_list<const char*> elements) {
    // The elements are pasted in as they are, so a row can hold any JSON, including shapes a drive
    // would not send.
    QByteArrayList joined;
    for (const char* element : elements) joined << QByteArray(element);
    return "{\"value\":[" + joined.join(',') + "]}";
}

// Pairs run from the outermost folder inwards, so the last one is the folder being looked at.
DriveCrumbs crumbs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    DriveCrumbs trail;
    for (const auto& [id, name] : pairs)
        trail.push_back({QString::fromUtf8(id), QString::fromUtf8(name)});
    return trail;
}

// A trail written as "id|name" pairs.
DriveCrumbs trailOf(const QStringList& pairs) {
    // The id is the part before the first bar and the name is all the rest, so "x|/Loghi/" gives
    // the id x and the name /Loghi/.
    DriveCrumbs trail;
    for (const QString& pair : pairs)
        trail.push_back({pair.section(QLatin1Char('|'), 0, 0), pair.section(QLatin1Char('|'), 1)});
    return trail;
}

// What the call raised: "ApiError <status>", "DataError", or "ok".
template <class T>
QString driveOutcome(QCoro::Task<T> task) {
    // The task is run to its end and its result dropped. Errors of other types are not caught and
    // would end the test. An ApiError that carries no status reads "ApiError 0", which no row
    // expects.
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const ApiError& error) {
        return QStringLiteral("ApiError %1").arg(error.status().value_or(0));
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
}

// Order and repeats are kept, so callers can compare whole lists or count a name that occurs
// twice.
QStringList itemNames(const std::vector<DItem>& items) {
    QStringList found;
    for (const DItem& item : items) found << item.name;
    return found;
}

// The pointer leads into the vector passed in, so it is valid only while that vector lives. Called
// on the result of runTask() it may be used within the same expression, but not stored. Where a
// name repeats, the first item is returned.
const DItem* named(const std::vector<DItem>& items, const QString& name) {
    for (const DItem& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its table. A row
// therefore starts with a new session, the demo's drives as they were and an empty record of drive
// requests, and rows may change the drives without regard to one another.
class TestDriveApi : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // This is a reference into the running service's own data, so writing through it changes what
    // the service answers next.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    // Taking the backend from the session's container gives the tests the one set up by
    // driveBackendProvider(), with the session behind it, instead of one built by hand.
    std::shared_ptr<const DriveBackend> backend(bool google) const {
        return session_->container->read(driveBackendProvider(google));
    }
    // The drive requests the service received, as "METHOD path?key=value&..." with the query
    // decoded, and each one's body.
    QStringList driveRequests(QStringList* bodies = nullptr, QStringList* types = nullptr) const {
        // The optional lists are filled in step with the lines, so the same index in all three
        // belongs to the same request.
        QStringList lines;
        for (const service::ReceivedRequest& request : session_->service.received()) {
            // Requests outside the connectors are left out, so that those a session makes for
            // other reasons don't disturb the exact comparison in requestShapes().
            if (!request.path.startsWith(QStringLiteral("/api/webchat/connectors/")))
                continue;
            QStringList query;
            // Decoding first lets the tables show names as a user would write them, with spaces,
            // plus signs and slashes, and tests the escaping at the same time: a wrongly escaped
            // name would not come back the same.
            for (const auto& [key, value] : service::parseFormQuery(request.query.toLatin1()))
                query << key + QLatin1Char('=') + value;
            // The question mark is added only when there are parameters, so a request without a
            // query ends with its path.
            lines << request.method + QLatin1Char(' ') + request.path +
                         (query.isEmpty() ? QString() : QLatin1Char('?') + query.join('&'));
            if (bodies)
                *bodies << request.body;
            if (types)
                *types << request.header(QStringLiteral("content-type"));
        }
        return lines;
    }

private Q_SLOTS:
    // A failed check in here makes Qt Test skip the test function, so the tests can rely on a
    // signed-in session.
    void init() {
        // The session has to exist before store() is called, which reaches through the pointer.
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn());
        // The signed-in user gets the demo's OneDrive account 3 and Google account 7.
        store("connectors")["microsoft365"]["accounts"]["4"] =
            Json::array({Json{{"id", 3}, {"label", "Ufficio tecnico"}, {"status", "attivo"}}});
        // Assigning a whole array replaces what the list held, so 3 and 7 are the only accounts
        // under this key. The tests use these two numbers throughout, and 99 as one that does not
        // exist.
        store("connectors")["googleDrive"]["accounts"]["4"] =
            Json::array({Json{{"id", 7}, {"config", {{"email", "archivio.edilferri@gmail.com"}}}}});
    }
    // Destroying the session also ends its service, so changes to the drives and recorded requests
    // don't reach the next row.
    void cleanup() { session_.reset(); }
    // The two providers are read by different rules. Google's sizes may be texts or numbers and
    // its folders are known by their type, while OneDrive's sizes have to be numbers and a folder
    // is an item with a "folder" object.
    void listings_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("expected");

        // The answers write "/" as "\/": moc reads no raw strings and would take "//" for a
        // comment.
        QTest::newRow("google: sizes as text, folders and documents without")
            << true
            << values(
                   {R"({"id":"a","name":"Computo.pdf","mimeType":"application/pdf","size":"12345"})",
                    R"({"id":"b","name":"Cantieri","mimeType":"application/vnd.google-apps.folder"})",
                    R"({"id":"c","name":"Offerta","mimeType":"application/vnd.google-apps.document"})",
                    R"({"id":"d","name":"Nota.txt","mimeType":"text/plain","size":" 2.5 "})",
                    R"({"id":"e","name":"Vuoto","mimeType":"text/plain","size":""})",
                    R"({"id":"f","name":"Strano","mimeType":"text/plain","size":"dodici"})",
                    R"({"id":"g","name":"Numero","mimeType":"text/plain","size":1024})"})
            << QStringList{"a|Computo.pdf|application/pdf|file|12345|-",
                           "b|Cantieri|application/vnd.google-apps.folder|folder|-|-",
                           "c|Offerta|application/vnd.google-apps.document|file|-|-",
                           "d|Nota.txt|text/plain|file|2.5|-",
                           "e|Vuoto|text/plain|file|-|-",
                           "f|Strano|text/plain|file|-|-",
                           "g|Numero|text/plain|file|1024|-"};
        // An id that is a number becomes text, and a null name becomes empty. The null element is
        // not an error here: it gives an item with nothing in it, while a text among the elements
        // is refused further down.
        QTest::newRow("google: texts of other values, absent ones empty, thumbnails ignored")
            << true
            << QByteArray(
                   R"({"value":[{"id":42,"name":null,"thumbnails":[{"small":{"url":"https:\/\/x/t.png"}}]}, null]})")
            << QStringList{"42|||file|-|-", "|||file|-|-"};
        // A folder keeps the size OneDrive reports. A null "folder" does not make one, and a
        // "file" that isn't an object just leaves the type empty. The thumbnail is the "small" one
        // of the first entry; where that or its url is absent, as in the last two items, there is
        // none.
        QTest::newRow("onedrive: files, folders, thumbnails")
            << false
            << values(
                   {R"({"id":"1","name":"Foto.jpg","file":{"mimeType":"image/jpeg"},"size":2048,"thumbnails":[{"small":{"url":"https:\/\/x/s.jpg"},"large":{}}]})",
                    R"({"id":"2","name":"Clienti","folder":{"childCount":3},"size":2048})",
                    R"({"id":"3","name":"Mezzo.bin","file":{},"size":10.5,"thumbnails":[]})",
                    R"({"id":"4","name":"Strano","file":"pdf","folder":null,"size":null})",
                    R"({"id":"5","name":"Senza piccola","file":{"mimeType":"a/b"},"thumbnails":[{"medium":{"url":"u"}}]})",
                    R"({"id":"6","name":"Senza url","thumbnails":[{"small":{}}]})"})
            << QStringList{"1|Foto.jpg|image/jpeg|file|2048|https://x/s.jpg",
                           "2|Clienti||folder|2048|-",
                           "3|Mezzo.bin||file|10.5|-",
                           "4|Strano||file|-|-",
                           "5|Senza piccola|a/b|file|-|-",
                           "6|Senza url||file|-|-"};
        // A "value" that is missing and one that is null both mean an empty folder; one of another
        // type is an error, as the rows below show.
        QTest::newRow("no value lists nothing") << false << QByteArray("{}") << QStringList{};
        QTest::newRow("no value lists nothing, google")
            << true << QByteArray(R"({"value":null})") << QStringList{};
        // The rows that use this expect the listing to fail as a whole. In "an element not an
        // object" the first element could be read, yet it is not returned either.
        const QStringList fails{QStringLiteral("DataError")};
        QTest::newRow("answer not an object") << true << QByteArray("[]") << fails;
        QTest::newRow("value not a list") << true << QByteArray(R"({"value":{}})") << fails;
        QTest::newRow("an element not an object")
            << false << QByteArray(R"({"value":[{"id":"1"},"2"]})") << fails;
        // The same text would be read as a size for Google. For OneDrive it is an error, and item
        // 1, with its proper size, is lost along with item 2.
        QTest::newRow("onedrive size as text fails the whole listing")
            << false << QByteArray(R"({"value":[{"id":"1","size":1},{"id":"2","size":"1"}]})")
            << fails;
        // From here on, each row breaks one level of the path thumbnails, first entry, small, url.
        // A level of the wrong type is an error, whereas an absent one only means no thumbnail.
        QTest::newRow("thumbnails not a list")
            << false << QByteArray(R"({"value":[{"id":"1","thumbnails":{"small":{}}}]})") << fails;
        QTest::newRow("first thumbnail not an object")
            << false << QByteArray(R"({"value":[{"id":"1","thumbnails":["s"]}]})") << fails;
        QTest::newRow("small not an object")
            << false << QByteArray(R"({"value":[{"id":"1","thumbnails":[{"small":"u"}]}]})")
            << fails;
        QTest::newRow("url not a text")
            << false << QByteArray(R"({"value":[{"id":"1","thumbnails":[{"small":{"url":3}}]}]})")
            << fails;
    }
    // An error also arrives as a list of one line, so a single comparison serves good and bad
    // answers.
    void listings() {
        QFETCH(bool, google);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, expected);
        QCOMPARE(listing(answer, google), expected);
    }

    // Unlike a listing, a quota that can't be read raises nothing: the result is empty. The rows
    // separate that case from a quota whose numbers count as 0.
    void quotas_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");  // "used/total", or "none"
        // The blanks around 4096 are ignored, as they are in Google's item sizes.
        QTest::newRow("google as text")
            << true << QByteArray(R"({"storageQuota":{"usage":"1024","limit":" 4096 "}})")
            << "1024/4096";
        QTest::newRow("google as numbers")
            << true << QByteArray(R"({"storageQuota":{"usage":1.5e9,"limit":16106127360}})")
            << "1500000000/16106127360";
        // A missing limit gives a total of 0 and still counts as a quota, so code that divides by
        // the total has to allow for 0.
        QTest::newRow("google without limit")
            << true << QByteArray(R"({"storageQuota":{"usage":"1073741824"}})") << "1073741824/0";
        // Once storageQuota is there, values that make no sense count as 0. Without storageQuota,
        // as in the row after this, there is no quota at all.
        QTest::newRow("google unreadable counts as 0")
            << true << QByteArray(R"({"storageQuota":{"usage":"molto","limit":[1]}})") << "0/0";
        QTest::newRow("google without storageQuota") << true << QByteArray("{}") << "none";
        QTest::newRow("onedrive") << false
                                  << QByteArray(R"({"used":41875931136,"total":1099511627776})")
                                  << "41875931136/1099511627776";
        QTest::newRow("onedrive missing counts as 0")
            << false << QByteArray(R"({"total":100})") << "0/100";
        // A missing number counts as 0, but one of the wrong type voids the whole quota, even
        // though the total can be read.
        QTest::newRow("onedrive as text cannot be read")
            << false << QByteArray(R"({"used":"1","total":2})") << "none";
        QTest::newRow("not an object") << false << QByteArray("[1,2]") << "none";
        QTest::newRow("not an object, google") << true << QByteArray(R"("pieno")") << "none";
    }
    void quotas() {
        QFETCH(bool, google);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        const std::optional<DriveQuota> quota =
            readDriveQuota(Json::parse(answer.toStdString()), google);
        // Fixed notation without decimals writes large values in full: 1.5e9 becomes 1500000000
        // and not 1.5e+09.
        QCOMPARE(quota ? QStringLiteral("%1/%2").arg(QString::number(quota->used, 'f', 0),
                                                     QString::number(quota->total, 'f', 0))
                       : QStringLiteral("none"),
                 expected);
    }

    // Every operation of both providers: the request it sends, and that the fake drive takes it.
    void requestShapes_data() {
        // Items named in these rows have to exist on the fake drives, because the test expects the
        // service to accept the request as well as the client to send it.
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("trail");
        QTest::addColumn<QString>("argument");  // the item "id|name", a name, or an entry id
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("body");

        // The prefixes end before the account number. The accounts request has none, and the
        // others go on with /7/drive for Google or /3/onedrive for OneDrive.
        const QString g = QStringLiteral("/api/webchat/connectors/google-drive");
        const QString o = QStringLiteral("/api/webchat/connectors/microsoft365");
        const QStringList top;
        // A crumb carries an id and a name because the providers need different halves of it:
        // Google is asked by the id, OneDrive by the path made of the names.
        const QStringList documenti{QStringLiteral("01GF7DOC|Documenti")};
        const QStringList cantieri{QStringLiteral("1gCantieri|Cantieri")};
        // The return type has to be spelled out. A deduced one would drop the reference and try to
        // copy the QTestData, which can't be copied.
        const auto row = [](const char* name) -> QTestData& {
            return QTest::newRow(name);
        };

        row("google accounts") << true << "accounts" << top << ""
                               << "GET " + g + "/accounts"
                               << "";
        row("onedrive accounts") << false << "accounts" << top << ""
                                 << "GET " + o + "/accounts"
                                 << "";
        // Google's top folder has a fixed name, "root", that stands in when the trail is empty.
        row("google items at the top") << true << "items" << top << ""
                                       << "GET " + g + "/7/drive?folderId=root"
                                       << "";
        row("google items in a folder") << true << "items" << cantieri << ""
                                        << "GET " + g + "/7/drive?folderId=1gCantieri"
                                        << "";
        row("onedrive items at the top sends an empty path") << false << "items" << top << ""
                                                             << "GET " + o + "/3/onedrive?path="
                                                             << "";
        row("onedrive items in a folder") << false << "items" << documenti << ""
                                          << "GET " + o + "/3/onedrive?path=Documenti"
                                          << "";
        row("google quota") << true << "quota" << top << ""
                            << "GET " + g + "/7/drive/quota"
                            << "";
        row("onedrive quota") << false << "quota" << top << ""
                              << "GET " + o + "/3/onedrive/quota"
                              << "";
        row("google rename") << true << "rename" << top << "1gNote|note sopralluogo.txt"
                             << "POST " + g + "/7/drive/rename"
                             << R"({"fileId":"1gNote","name":"Nuovo nome"})";
        // An item's path is the folder's path, a slash and the name. At the top the folder's path
        // is empty, which leaves "/Note riunione.txt"; inside Documenti there is no slash in
        // front.
        row("onedrive rename at the top")
            << false << "rename" << top << "01GF7ROOTNOTE|Note riunione.txt"
            << "POST " + o + "/3/onedrive/rename"
            << R"({"path":"/Note riunione.txt","name":"Nuovo nome"})";
        row("onedrive rename in a folder")
            << false << "rename" << documenti << "01GF7DOCVISURA|Visura camerale.pdf"
            << "POST " + o + "/3/onedrive/rename"
            << R"({"path":"Documenti/Visura camerale.pdf","name":"Nuovo nome"})";
        row("google download") << true << "download" << top << "1gNote|note sopralluogo.txt"
                               << "GET " + g + "/7/drive/download?fileId=1gNote"
                               << "";
        row("onedrive download at the top")
            << false << "download" << top << "01GF7ROOTLOGO|logo.png"
            << "GET " + o + "/3/onedrive/download?path=/logo.png"
            << "";
        row("onedrive download in a folder")
            << false << "download" << documenti << "01GF7DOCVISURA|Visura camerale.pdf"
            << "GET " + o + "/3/onedrive/download?path=Documenti/Visura camerale.pdf"
            << "";
        row("google delete") << true << "delete" << top << "1gNote|note sopralluogo.txt"
                             << "POST " + g + "/7/drive/delete"
                             << R"({"fileId":"1gNote"})";
        // Deleting sends the id, the name and the path, while a rename on the same drive is done
        // by the path alone.
        row("onedrive delete")
            << false << "delete" << documenti << "01GF7DOCVISURA|Visura camerale.pdf"
            << "POST " + o + "/3/onedrive/delete"
            << R"({"itemId":"01GF7DOCVISURA","name":"Visura camerale.pdf","path":"Documenti/Visura camerale.pdf"})";
        // The plus sign and the blanks are there on purpose. In a form query a bare plus stands
        // for a blank, so the name comes back unchanged only if the plus was escaped. The body
        // "JPEG" is a mark for the test to compare raw bytes instead of JSON.
        row("google upload") << true << "upload" << cantieri << "Foto + prova.jpg"
                             << "POST " + g +
                                    "/7/drive/upload?folderId=1gCantieri&name=Foto + prova.jpg"
                             << "JPEG";
        row("onedrive upload at the top")
            << false << "upload" << top << "Foto + prova.jpg"
            << "POST " + o + "/3/onedrive/upload?path=/Foto + prova.jpg"
            << "JPEG";
        row("onedrive upload in a folder")
            << false << "upload" << documenti << "Foto + prova.jpg"
            << "POST " + o + "/3/onedrive/upload?path=Documenti/Foto + prova.jpg"
            << "JPEG";
        // The accented letter shows that names outside ASCII pass through the JSON body unchanged.
        row("google new folder at the top") << true << "newFolder" << top << "Contabilità"
                                            << "POST " + g + "/7/drive/folder"
                                            << R"({"folderId":"root","name":"Contabilità"})";
        // The parent folder is sent here, not the path of the new folder, so at the top the path
        // is empty instead of a single slash.
        row("onedrive new folder at the top") << false << "newFolder" << top << "Contabilità"
                                              << "POST " + o + "/3/onedrive/folder"
                                              << R"({"path":"","name":"Contabilità"})";
        row("onedrive new folder in a folder") << false << "newFolder" << documenti << "Contabilità"
                                               << "POST " + o + "/3/onedrive/folder"
                                               << R"({"path":"Documenti","name":"Contabilità"})";
        row("google bin") << true << "trash" << top << ""
                          << "GET " + g + "/7/drive/trash"
                          << "";
        row("onedrive bin") << false << "trash" << top << ""
                            << "GET " + o + "/3/onedrive/trash"
                            << "";
        // A restore names nothing but the entry in the bin; the account is in the address, and no
        // target folder is sent.
        row("google restore") << true << "restore" << top << "1gCestino1"
                              << "POST " + g + "/7/drive/restore"
                              << R"({"fileId":"1gCestino1"})";
        row("onedrive restore") << false << "restore" << top << "01GF7BIN1"
                                << "POST " + o + "/3/onedrive/restore"
                                << R"({"itemId":"01GF7BIN1"})";
    }
    void requestShapes() {
        QFETCH(bool, google);
        QFETCH(QString, operation);
        QFETCH(QStringList, trail);
        QFETCH(QString, argument);
        QFETCH(QString, request);
        QFETCH(QString, body);
        const auto drive = backend(google);
        // Guards the table itself: with the providers mixed up, the rows would test the wrong
        // drive.
        QCOMPARE(drive->google(), google);
        // These are the accounts that init() gives the signed-in user.
        const qint64 account = google ? 7 : 3;
        const DriveCrumbs crumbs = trailOf(trail);
        // An argument without a bar becomes the id and leaves the name empty. That does no harm,
        // as the operations with such arguments use the argument directly and not the item.
        const DItem item{argument.section(QLatin1Char('|'), 0, 0),
                         argument.section(QLatin1Char('|'), 1)};
        const QByteArray jpeg("dati della foto");
        // Stays empty if a row names an operation that no branch knows, so the check for "ok"
        // below fails instead of passing silently.
        QString outcome;
        if (operation == u"accounts") {
            outcome = driveOutcome(drive->accounts());
        } else if (operation == u"items") {
            outcome = driveOutcome(drive->items(account, crumbs));
        } else if (operation == u"quota") {
            // quota() turns a failure into an empty result, so driveOutcome() would report "ok"
            // either way. The value itself has to be checked.
            QVERIFY(runTask(drive->quota(account)).has_value());
            outcome = QStringLiteral("ok");
        } else if (operation == u"rename") {
            outcome =
                driveOutcome(drive->rename(account, crumbs, item, QStringLiteral("Nuovo nome")));
        } else if (operation == u"download") {
            outcome = driveOutcome(drive->download(account, crumbs, item));
        } else if (operation == u"delete") {
            outcome = driveOutcome(drive->deleteItem(account, crumbs, item));
        } else if (operation == u"upload") {
            outcome = driveOutcome(
                drive->upload(account, crumbs, argument, jpeg, QStringLiteral("image/jpeg")));
        } else if (operation == u"newFolder") {
            outcome = driveOutcome(drive->newFolder(account, crumbs, argument));
        } else if (operation == u"trash") {
            outcome = driveOutcome(drive->trash(account));
        } else if (operation == u"restore") {
            outcome = driveOutcome(drive->restore(account, argument));
        }
        QCOMPARE(outcome, QStringLiteral("ok"));
        QStringList bodies;
        QStringList types;
        // The whole list is compared, so an operation that sent a second request, such as a
        // listing after a change, would fail here.
        QCOMPARE(driveRequests(&bodies, &types), QStringList{request});
        if (body == u"JPEG") {
            // The service keeps a body as text; going back through Latin-1 gives the bytes to
            // compare with those sent.
            QCOMPARE(bodies.first().toLatin1(), jpeg);
            QCOMPARE(types.first(), QStringLiteral("image/jpeg"));
        } else if (!body.isEmpty()) {
            // Parsing and dumping levels out spacing only. The keys stay in the order they were
            // sent, so {"path":...,"name":...} in a row also fixes that order. Rows with an empty
            // body skip the check.
            QCOMPARE(QString::fromStdString(Json::parse(bodies.first().toStdString()).dump()),
                     body);
        }
    }

    // What each change does to the next listing, the bin and the bytes, on both drives.
    void changesShowInTheNextListings_data() {
        QTest::addColumn<bool>("google");
        QTest::newRow("google") << true;
        QTest::newRow("onedrive") << false;
    }
    // Walks one file through its whole life: new folder, upload, download, rename, delete,
    // restore. Each step works with what the listing before it returned, so a change that the
    // drive accepted but did not carry out shows up in the next step.
    void changesShowInTheNextListings() {
        QFETCH(bool, google);
        const auto drive = backend(google);
        const qint64 account = google ? 7 : 3;
        const QString folderName = QStringLiteral("Cantiere Via Tasso");

        runTask(drive->newFolder(account, {}, folderName));
        const DItem* folder = nullptr;
        std::vector<DItem> top = runTask(drive->items(account, {}));
        // The pointer leads into top, which is why that listing is kept in a variable of its own
        // until the trail is built.
        folder = named(top, folderName);
        // Both halves of the crumb come from the listing: a Google folder's id is given by the
        // service and can't be known beforehand.
        QVERIFY(folder && folder->isFolder && !folder->id.isEmpty());
        const DriveCrumbs inside{{folder->id, folder->name}};

        const QByteArray bytes("%PDF-1.4 verbale");
        runTask(drive->upload(account, inside, QStringLiteral("Verbale.pdf"), bytes,
                              QStringLiteral("application/pdf")));
        std::vector<DItem> listed = runTask(drive->items(account, inside));
        QCOMPARE(itemNames(listed), QStringList{QStringLiteral("Verbale.pdf")});
        // The size is that of the bytes sent, 16 here, read back through the listing.
        QCOMPARE(listed.front().size, std::optional<double>(bytes.size()));
        QCOMPARE(listed.front().mimeType, QStringLiteral("application/pdf"));
        QCOMPARE(runTask(drive->download(account, inside, listed.front())), bytes);

        // The item still has its old name at this point, and for OneDrive that name is part of the
        // path that finds the file.
        runTask(drive->rename(account, inside, listed.front(), QStringLiteral("Verbale 1.pdf")));
        // The listing has to be read again before the delete: a path built from the old item would
        // lead to Verbale.pdf, which no longer exists.
        listed = runTask(drive->items(account, inside));
        QCOMPARE(itemNames(listed), QStringList{QStringLiteral("Verbale 1.pdf")});

        runTask(drive->deleteItem(account, inside, listed.front()));
        QVERIFY(runTask(drive->items(account, inside)).empty());
        const std::vector<Rec> bin = runTask(drive->trash(account));
        // Must come before front(), which is undefined on an empty vector.
        QVERIFY(!bin.empty());
        // The demo's bins already hold entries, so this also shows that the latest deletion comes
        // first.
        QCOMPARE(bin.front().s("name"), QStringLiteral("Verbale 1.pdf"));
        // The time of deletion is checked for OneDrive alone. A minute's margin allows for a slow
        // run while still telling a fresh time from a fixed one.
        if (!google) {
            const QDateTime deleted =
                QDateTime::fromString(bin.front().s("deletedAt"), Qt::ISODate);
            QVERIFY(deleted.isValid());
            QVERIFY(qAbs(deleted.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        }

        // The bin entry's own id is what a restore takes. The listing that follows shows the file
        // back in the folder it was deleted from, under its new name.
        runTask(drive->restore(account, bin.front().s("id")));
        QCOMPARE(itemNames(runTask(drive->items(account, inside))),
                 QStringList{QStringLiteral("Verbale 1.pdf")});
        // The demo's own entries stay in the bin, so the test looks for the one name instead of
        // expecting the bin to be empty.
        for (const Rec& entry : runTask(drive->trash(account)))
            QVERIFY(entry.s("name") != QStringLiteral("Verbale 1.pdf"));
    }

    // Both forms of a OneDrive item path name the same file, in any case of its name.
    void oneDrivePathsWithAndWithoutSlash() {
        // The requests go through the client directly, because the backend builds just one form of
        // path for a given trail.
        ApiClient& api = *session_->client;
        const QString download = drivePaths::drive(false, 3, QStringLiteral("/download"));
        const auto bytesAt = [&](const char* path) {
            return runTask(
                api.bytes(download, {{QStringLiteral("path"), QString::fromUtf8(path)}}));
        };
        const QByteArray top = bytesAt("/logo.png");
        // A PNG file starts with the byte 89 followed by the letters PNG.
        QVERIFY(top.startsWith("\x89PNG"));
        QCOMPARE(bytesAt("logo.png"), top);
        const QByteArray nested = bytesAt("Loghi/2024/logo.png");
        QVERIFY(!nested.isEmpty());
        QCOMPARE(bytesAt("/Loghi/2024/logo.png"), nested);
        QCOMPARE(bytesAt("loghi/2024/LOGO.png"), nested);
        // OneDrive folders are found by name, so the id x can be made up. The name "/Loghi/" gives
        // a path with slashes at both ends, which has to list as many items as the plain one.
        QCOMPARE(runTask(backend(false)->items(3, trailOf({QStringLiteral("x|/Loghi/")}))).size(),
                 runTask(backend(false)->items(3, trailOf({QStringLiteral("x|Loghi")}))).size());
    }

    // Google's own documents download as PDF, XLSX and PPTX; an Office file on OneDrive comes
    // as a PDF when asked for one, and what OneDrive cannot convert is refused.
    void exportsAndRenditions() {
        const auto google = backend(true);
        // An id is enough to download from Google, so the trail is empty and the item has no name.
        const auto exported = [&](const char* id) {
            return runTask(google->download(7, {}, DItem{QString::fromUtf8(id)}));
        };
        QVERIFY(exported("1gOfferta").startsWith("%PDF"));
        // XLSX and PPTX files are both ZIP archives, which begin with PK. The check tells them
        // from a PDF, not from each other.
        QVERIFY(exported("1gCosti").startsWith("PK"));
        QVERIFY(exported("1gPresentazione").startsWith("PK"));
        QCOMPARE(driveOutcome(google->download(7, {}, DItem{QStringLiteral("1gModulo")})),
                 QStringLiteral("ApiError 400"));

        // The format parameter is not among those the backend sends for a download, so the request
        // is made by hand.
        ApiClient& api = *session_->client;
        const QString download = drivePaths::drive(false, 3, QStringLiteral("/download"));
        const QByteArray pdf = runTask(
            api.bytes(download, {{QStringLiteral("path"),
                                  QStringLiteral("Documenti/Offerta Condominio Le Betulle.docx")},
                                 {QStringLiteral("format"), QStringLiteral("pdf")}}));
        // The document reads from the buffer, so the buffer is declared first and thus destroyed
        // last. Its data is set before it is opened, since setData() has no effect on an open
        // buffer.
        QBuffer buffer;
        buffer.setData(pdf);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QPdfDocument document;
        document.load(&buffer);
        // load() returns nothing when it reads from a device; whether the PDF could be read shows
        // in the status.
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);
        // The page carries the name of the file it was made from, which proves that the right file
        // was converted.
        QVERIFY(document.getAllText(0).text().contains(
            QStringLiteral("Offerta Condominio Le Betulle.docx")));
        QCOMPARE(
            driveOutcome(api.bytes(download, {{QStringLiteral("path"), QStringLiteral("/logo.png")},
                                              {QStringLiteral("format"), QStringLiteral("pdf")}})),
            QStringLiteral("ApiError 400"));
    }

    // The demo bins: OneDrive's entries carry their time of deletion, and the one that has left
    // OneDrive's bin for good stays listed but cannot come back.
    void binsOfTheDemo() {
        const std::vector<Rec> oneDrive = runTask(backend(false)->trash(3));
        QStringList entries;
        for (const Rec& entry : oneDrive)
            entries << entry.s("name") + QLatin1Char('@') + entry.s("deletedAt");
        // The order is part of the check: the latest deletion comes first, from March 2026 back to
        // November 2025.
        QCOMPARE(entries, (QStringList{"Preventivo 2024-029.pdf@2026-03-05T13:07:09Z",
                                       "Foto vecchio ingresso.jpg@2026-02-26T08:41:52Z",
                                       "Bozza contratto.docx@2025-11-12T16:20:00Z"}));
        QCOMPARE(driveOutcome(backend(false)->restore(3, QStringLiteral("01GF7BIN3"))),
                 QStringLiteral("ApiError 404"));
        // The refused restore must not take the entry out of the bin. This has to be counted
        // before the next restore, which does remove one.
        QCOMPARE(runTask(backend(false)->trash(3)).size(), size_t(3));
        QCOMPARE(driveOutcome(backend(false)->restore(3, QStringLiteral("01GF7BIN2"))),
                 QStringLiteral("ok"));
        // Finding the photo in Foto cantiere shows that a restore puts an item back in its folder
        // and not at the top.
        QVERIFY(named(runTask(backend(false)->items(3, trailOf({"01GF7FOTO|Foto cantiere"}))),
                      QStringLiteral("Foto vecchio ingresso.jpg")));

        QStringList google;
        for (const Rec& entry : runTask(backend(true)->trash(7))) google << entry.s("id");
        QCOMPARE(google, (QStringList{"1gCestino1", "1gCestino2"}));
        // Makes sure the file is not there beforehand; otherwise finding it after the restore
        // would prove nothing.
        QVERIFY(
            !named(runTask(backend(true)->items(7, {})), QStringLiteral("Preventivo vecchio.pdf")));
        runTask(backend(true)->restore(7, QStringLiteral("1gCestino1")));
        QVERIFY(
            named(runTask(backend(true)->items(7, {})), QStringLiteral("Preventivo vecchio.pdf")));
    }

    // Unknown accounts, items and folders are 404, a missing parameter 400, a name already
    // taken on OneDrive 409; every one of them reaches the caller as its ApiError.
    void serviceErrors_data() {
        // The operation column names a case, not a method: serviceErrors() picks a call for it
        // that makes the service refuse.
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("another user's account") << true << "account 99"
                                                << "ApiError 404";
        QTest::newRow("onedrive account of nobody") << false << "account 99"
                                                    << "ApiError 404";
        QTest::newRow("google folder unknown") << true << "folder"
                                               << "ApiError 404";
        QTest::newRow("onedrive folder unknown") << false << "folder"
                                                 << "ApiError 404";
        QTest::newRow("google item unknown") << true << "item"
                                             << "ApiError 404";
        QTest::newRow("onedrive item unknown") << false << "item"
                                               << "ApiError 404";
        // An empty path stands for the top folder, as requestShapes() shows, but a missing
        // parameter is an error.
        QTest::newRow("google listing without folderId") << true << "no query"
                                                         << "ApiError 400";
        QTest::newRow("onedrive listing without path") << false << "no query"
                                                       << "ApiError 400";
        // The new folder is called "loghi" and the existing one "Loghi", so the row also shows
        // that OneDrive compares names without regard to case. Google accepts a second Cantieri
        // beside the first.
        QTest::newRow("onedrive name taken") << false << "taken"
                                             << "ApiError 409";
        QTest::newRow("google names may repeat") << true << "taken"
                                                 << "ok";
    }
    void serviceErrors() {
        QFETCH(bool, google);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        const auto drive = backend(google);
        const qint64 account = google ? 7 : 3;
        // Neither the id nor the name exists, so the one crumb serves both providers: Google fails
        // on the id, OneDrive on the path.
        const DriveCrumbs missing{{QStringLiteral("1gNessuna"), QStringLiteral("Nessuna")}};
        QString outcome;
        if (operation == u"account 99") {
            outcome = driveOutcome(drive->items(99, {}));
        } else if (operation == u"folder") {
            outcome = driveOutcome(drive->items(account, missing));
        } else if (operation == u"item") {
            // The id x fails for Google and the path /x.pdf for OneDrive.
            outcome = driveOutcome(
                drive->rename(account, {}, DItem{QStringLiteral("x"), QStringLiteral("x.pdf")},
                              QStringLiteral("y.pdf")));
        } else if (operation == u"no query") {
            // Asked through the client, because the backend's listing sends its folder parameter
            // even at the top.
            outcome = driveOutcome(session_->client->get(drivePaths::drive(google, account)));
        } else if (operation == u"taken") {
            outcome = driveOutcome(drive->newFolder(
                account, {}, google ? QStringLiteral("Cantieri") : QStringLiteral("loghi")));
        }
        QCOMPARE(outcome, expected);
    }

    // A failed listing or bin read says so; only the quota turns a failure into no quota.
    void failuresRaiseExceptTheQuota() {
        for (const bool google : {true, false}) {
            const QByteArray base = drivePaths::drive(google, google ? 7 : 3).toLatin1();
            // The pattern covers the listing, the quota and the bin of one account. The rule lasts
            // for three answers, exactly the three calls below, so it is used up when the round
            // ends. Adding or removing a call in the loop means changing this number too, or the
            // quotas read after it would meet a different state.
            session_->service.addRule({.path = base + "*", .status = 500, .times = 3});
            const auto drive = backend(google);
            QCOMPARE(runTask(drive->quota(google ? 7 : 3)), std::nullopt);
            QCOMPARE(driveOutcome(drive->items(google ? 7 : 3, {})),
                     QStringLiteral("ApiError 500"));
            QCOMPARE(driveOutcome(drive->trash(google ? 7 : 3)), QStringLiteral("ApiError 500"));
        }
        // With the failures used up, the same calls give the real figures. The total comes first
        // and the used bytes second, the other way round from the "used/total" texts in quotas().
        QCOMPARE(runTask(backend(true)->quota(7)),
                 (std::optional<DriveQuota>(DriveQuota{16106127360., 11811160064.})));
        QCOMPARE(runTask(backend(false)->quota(3)),
                 (std::optional<DriveQuota>(DriveQuota{1099511627776., 41875931136.})));
        // This time the service answers, but with something that can't be read; that also has to
        // end as no quota instead of an error.
        session_->service.addRule(
            {.path = drivePaths::drive(false, 3, QStringLiteral("/quota")).toLatin1(),
             .action = service::ControlRule::Action::Malformed});
        QCOMPARE(runTask(backend(false)->quota(3)), std::nullopt);
    }

    // OneDrive lists images with a small thumbnail on the service's own origin, which loads
    // without the session; a changed address loads nothing.
    void oneDriveThumbnails() {
        // The names of the two crumbs make the path Loghi/2024; for OneDrive the ids play no part
        // in it.
        const std::vector<DItem> loghi =
            runTask(backend(false)->items(3, trailOf({"01GF7LOGHI|Loghi", "01GF7LOGHI2024|2024"})));
        const DItem* logo = named(loghi, QStringLiteral("logo.png"));
        // Both checks guard the line after, which reads through the item and its optional address.
        QVERIFY(logo && logo->thumbUrl);
        const QUrl url(*logo->thumbUrl);
        // With path and query taken off, scheme, host and port are left, and these must be the
        // service's own.
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery),
                 session_->service.baseUrl().adjusted(QUrl::RemovePath | QUrl::StripTrailingSlash));
        // A text file is listed without a thumbnail. The listing is a temporary that lives to the
        // end of the expression, so reading through the pointer is allowed here.
        QVERIFY(!named(runTask(backend(false)->items(3, {})), QStringLiteral("Note riunione.txt"))
                     ->thumbUrl);

        QNetworkAccessManager network;  // no cookie of the session
        // The reply belongs to the unique_ptr and is deleted when the lambda returns, so status
        // and data are read out before that.
        const auto fetch = [&](const QUrl& address) {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
            test::waitUntil([&] { return reply->isFinished(); });
            return std::make_pair(
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll());
        };
        const auto [status, image] = fetch(url);
        QCOMPARE(status, 200);
        QVERIFY(!QImage::fromData(image).isNull());
        // setQuery() replaces the whole query and leaves the path as it was, so the 404 comes from
        // the changed query alone.
        QUrl forged = url;
        forged.setQuery(QStringLiteral("sig=0000"));
        QCOMPARE(fetch(forged).first, 404);
    }

    // The archive folders of the demo: 5 000 generated files on each drive, of many kinds, and
    // on Google names that repeat.
    void demoArchivesAndDuplicates() {
        const std::vector<DItem> oneDrive = runTask(
            backend(false)->items(3, trailOf({"01GF7DOC|Documenti", "01GF7DOCARCH|Archivio"})));
        const std::vector<DItem> google = runTask(
            backend(true)->items(7, trailOf({"1gCantieri|Cantieri", "1gArchivio|Archivio"})));
        // The two listings are visited by address, which spares copying 5000 items each.
        for (const std::vector<DItem>* archive : {&oneDrive, &google}) {
            QCOMPARE(archive->size(), size_t(5000));
            QSet<QString> extensions;
            QSet<QString> ids;
            for (const DItem& item : *archive) {
                // The extension is what follows the last dot, so other dots in a name don't
                // matter. A name without a dot would count as a kind of its own.
                extensions << item.name.section(QLatin1Char('.'), -1);
                ids << item.id;
                QVERIFY(item.size && *item.size > 0);
            }
            QVERIFY(extensions.size() >= 8);
            // A set drops repeats, so 5000 entries left mean that no id occurs twice, even where
            // names do.
            QCOMPARE(ids.size(), 5000);
        }
        const std::vector<DItem> viaRoma = runTask(
            backend(true)->items(7, trailOf({"1gCantieri|Cantieri", "1gViaRoma|Via Roma 12"})));
        // Two files share this name in one folder, so on Google an item can be told apart only by
        // its id.
        QCOMPARE(itemNames(viaRoma).count(QStringLiteral("Foto ingresso.jpg")), 2);
        // JPEG data starts with the bytes FF D8. The trail is empty because the id finds the file
        // without it.
        QVERIFY(runTask(backend(true)->download(7, {}, DItem{QStringLiteral("1gFotoIngresso1")}))
                    .startsWith("\xFF\xD8"));
    }

    // What a folder trail gives each provider.
    void trailPaths() {
        // No client is passed: working out a folder or a path from a trail has to do without a
        // request.
        const DriveBackend google(nullptr, true);
        const DriveBackend oneDrive(nullptr, false);
        QCOMPARE(google.folderOf({}), QStringLiteral("root"));
        // The empty path means the top for a listing, while an item there gets a leading slash, as
        // the next check shows.
        QCOMPARE(oneDrive.path({}), QString());
        QCOMPARE(oneDriveItemPath({}, QStringLiteral("a.pdf")), QStringLiteral("/a.pdf"));

        const DriveCrumbs trail = crumbs({{"1gClienti", "Clienti"}, {"1gRossi", "Rossi & C."}});
        // Google needs just the last crumb, whereas OneDrive joins the names of the whole trail
        // with slashes. The ampersand and the blanks in "Rossi & C." stay as they are in the path.
        QCOMPARE(google.folderOf(trail), QStringLiteral("1gRossi"));
        QCOMPARE(oneDrive.path(trail), QStringLiteral("Clienti/Rossi & C."));
        QCOMPARE(oneDriveItemPath(trail, QStringLiteral("a.pdf")),
                 QStringLiteral("Clienti/Rossi & C./a.pdf"));
    }
};

// The class above declares its slots with Q_OBJECT inside a .cpp file, so the moc output included
// last has to see the full class first.
VELLUTARA_TEST_MAIN(TestDriveApi)
#include "tst_drive_api.moc"
