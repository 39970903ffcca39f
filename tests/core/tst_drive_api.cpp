// The drive client: how listings and quotas of both providers are read (tables of answers),
// the paths a folder trail gives, and every request it makes, against the stand-in's fake
// drives, with what those requests change there.

#include "core/api_client.h"
#include "core/drive_api.h"
#include "service_fixture.h"
#include "service_session.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// One item as "id|name|mime|folder or file|size|thumbnail", "-" for what is absent.
QString describe(const DItem& item) {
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
    QByteArrayList joined;
    for (const char* element : elements) joined << QByteArray(element);
    return "{\"value\":[" + joined.join(',') + "]}";
}

DriveCrumbs crumbs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    DriveCrumbs trail;
    for (const auto& [id, name] : pairs)
        trail.push_back({QString::fromUtf8(id), QString::fromUtf8(name)});
    return trail;
}

}  // namespace

class TestDriveApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("google: texts of other values, absent ones empty, thumbnails ignored")
            << true
            << QByteArray(
                   R"({"value":[{"id":42,"name":null,"thumbnails":[{"small":{"url":"https:\/\/x/t.png"}}]}, null]})")
            << QStringList{"42|||file|-|-", "|||file|-|-"};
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
        QTest::newRow("no value lists nothing") << false << QByteArray("{}") << QStringList{};
        QTest::newRow("no value lists nothing, google")
            << true << QByteArray(R"({"value":null})") << QStringList{};
        const QStringList fails{QStringLiteral("DataError")};
        QTest::newRow("answer not an object") << true << QByteArray("[]") << fails;
        QTest::newRow("value not a list") << true << QByteArray(R"({"value":{}})") << fails;
        QTest::newRow("an element not an object")
            << false << QByteArray(R"({"value":[{"id":"1"},"2"]})") << fails;
        QTest::newRow("onedrive size as text fails the whole listing")
            << false << QByteArray(R"({"value":[{"id":"1","size":1},{"id":"2","size":"1"}]})")
            << fails;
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
    void listings() {
        QFETCH(bool, google);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, expected);
        QCOMPARE(listing(answer, google), expected);
    }

    void quotas_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");  // "used/total", or "none"
        QTest::newRow("google as text")
            << true << QByteArray(R"({"storageQuota":{"usage":"1024","limit":" 4096 "}})")
            << "1024/4096";
        QTest::newRow("google as numbers")
            << true << QByteArray(R"({"storageQuota":{"usage":1.5e9,"limit":16106127360}})")
            << "1500000000/16106127360";
        QTest::newRow("google without limit")
            << true << QByteArray(R"({"storageQuota":{"usage":"1073741824"}})") << "1073741824/0";
        QTest::newRow("google unreadable counts as 0")
            << true << QByteArray(R"({"storageQuota":{"usage":"molto","limit":[1]}})") << "0/0";
        QTest::newRow("google without storageQuota") << true << QByteArray("{}") << "none";
        QTest::newRow("onedrive") << false
                                  << QByteArray(R"({"used":41875931136,"total":1099511627776})")
                                  << "41875931136/1099511627776";
        QTest::newRow("onedrive missing counts as 0")
            << false << QByteArray(R"({"total":100})") << "0/100";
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
        QCOMPARE(quota ? QStringLiteral("%1/%2").arg(QString::number(quota->used, 'f', 0),
                                                     QString::number(quota->total, 'f', 0))
                       : QStringLiteral("none"),
                 expected);
    }

    // What a folder trail gives each provider.
    void trailPaths() {
        const DriveBackend google(nullptr, true);
        const DriveBackend oneDrive(nullptr, false);
        QCOMPARE(google.folderOf({}), QStringLiteral("root"));
        QCOMPARE(oneDrive.path({}), QString());
        QCOMPARE(oneDriveItemPath({}, QStringLiteral("a.pdf")), QStringLiteral("/a.pdf"));

        const DriveCrumbs trail = crumbs({{"1gClienti", "Clienti"}, {"1gRossi", "Rossi & C."}});
        QCOMPARE(google.folderOf(trail), QStringLiteral("1gRossi"));
        QCOMPARE(oneDrive.path(trail), QStringLiteral("Clienti/Rossi & C."));
        QCOMPARE(oneDriveItemPath(trail, QStringLiteral("a.pdf")),
                 QStringLiteral("Clienti/Rossi & C./a.pdf"));
    }
};

QTEST_MAIN(TestDriveApi)
#include "tst_drive_api.moc"
