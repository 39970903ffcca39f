#include "core/update_check.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

const QByteArray kArchiveUrl = "https://download.example.it/linux/Vellutara-1.0.5.zip";

UpdateFeedSettings testFeed(const QUrl& url = {}) {
    UpdateFeedSettings feed;
    feed.url = url;
    feed.platform = QStringLiteral("linux");
    feed.runningBuild = 5;
    feed.allowLoopbackHttp = true;
    return feed;
}

// The feeds below are written with single quotes, which read better in C++ strings.
QByteArray withArchive(QByteArray json) {
    // Replaces every single quote, so a feed text here cannot hold an apostrophe. The match is
    // case-sensitive: the key 'url' stays as it is and the value 'URL' becomes the archive's
    // address.
    return json.replace('\'', '"').replace("URL", kArchiveUrl);
}

}  // namespace

class TestFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceFixture> service_;
    struct Answer {
        int status = 200;
        QByteArray body;
        bool drop = false;
        bool hang = false;
    };
    // Shared with the route's handler, which holds its own copy of the pointer: tests write
    // through it, for a new object put here would never reach the handler.
    std::shared_ptr<Answer> answer_;
    std::shared_ptr<QList<QByteArray>> cacheControl_;
    // Responders kept here unanswered hold their requests open, which is how a hanging server is
    // played.
    QList<service::Responder> hanging_;

private Q_SLOTS:
    void init() {
        service_ = std::make_unique<test::ServiceFixture>();
        answer_ = std::make_shared<Answer>();
        cacheControl_ = std::make_shared<QList<QByteArray>>();
        service_->service().router().get(
            "/desktop/latest.json",
            [this, answer = answer_, seen = cacheControl_](const service::HttpRequest& request,
                                                           service::Responder responder) {
                // Noted before the answer is chosen, so a dropped or hanging request counts as
                // asked too.
                seen->append(request.headerValue("cache-control"));
                if (answer->drop)
                    responder.drop();
                else if (answer->hang)
                    hanging_.append(responder);
                else
                    responder.send(answer->status, answer->body, "application/json");
            });
    }
    void cleanup() {
        hanging_.clear();
        service_.reset();
    }

    // The feed's keys, read as the table of keys says: the build's own object first, the top
    // level where it has nothing, and no offer without the own object and its archive.
    void readsTheFeed_data() {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("sha256");

        const auto none = [](const char* name, QByteArray feed) {
            QTest::newRow(name) << withArchive(feed) << false << QString() << QString() << false
                                << QString();
        };
        const auto offer = [](const char* name, QByteArray feed, const char* version,
                              const char* notes, bool mandatory, const char* sha256) {
            QTest::newRow(name) << withArchive(feed) << true << QString::fromUtf8(version)
                                << QString::fromUtf8(notes) << mandatory
                                << QString::fromUtf8(sha256);
        };
        none("build 5 is the running one", "{'linux':{'build':5,'url':'URL'}}");
        offer("build 6 is newer",
              "{'linux':{'build':6,'url':'URL','version':'1.0.5','notes':'Novità',"
              "'mandatory':true,'sha256':'AB12'}}",
              "1.0.5", "Novità", true, "AB12");
        // Build 6 comes from the top and the url from the platform's object: a build may fall
        // back, an archive address may not, as the row with the url at the top shows.
        offer("build only at the top level", "{'build':6,'version':'1.0.5','linux':{'url':'URL'}}",
              "1.0.5", "", false, "");
        none("no key of this platform, every key at the top",
             "{'build':9,'url':'URL','version':'2','notes':'n','mandatory':true,'sha256':'ab'}");
        none("another platform's key", "{'macos':{'build':9,'url':'URL'}}");
        none("no url", "{'linux':{'build':9,'version':'2'}}");
        none("url only at the top level", "{'url':'URL','linux':{'build':9}}");
        none("no build anywhere", "{'linux':{'url':'URL','version':'2'}}");
        none("build given as text", "{'linux':{'build':'9','url':'URL'}}");
        // The top's build 1 would offer nothing against 5, so an offer here proves that the
        // platform's 6 was taken.
        offer("the platform's values win",
              "{'version':'alto','notes':'alto','mandatory':false,'build':1,"
              "'linux':{'build':6,'url':'URL','version':'1.0.5','notes':'sue','mandatory':true}}",
              "1.0.5", "sue", true, "");
        offer("null in the platform falls back to the top",
              "{'build':6,'version':'1.0.5','notes':'n',"
              "'linux':{'build':null,'version':null,'url':'URL'}}",
              "1.0.5", "n", false, "");
        // An offer without a digest still stands, with sha256 left empty.
        offer("sha256 is never read from the top",
              "{'sha256':'ab','linux':{'build':6,'url':'URL'}}", "", "", false, "");
        offer("mandatory only when true", "{'linux':{'build':6,'url':'URL','mandatory':'true'}}",
              "", "", false, "");
        none("platform entry not an object", "{'linux':'URL','build':9}");
        none("a list", "[{'linux':{'build':9,'url':'URL'}}]");
        none("not JSON", "<html>Servizio non disponibile</html>");
        // A reader that recursed once per bracket could run out of stack here; the feed has to end
        // as no offer instead.
        none("notes nested 100 000 deep",
             "{'linux':{'build':6,'url':'URL','notes':" + QByteArray(100'000, '[') +
                 QByteArray(100'000, ']') + "}}");
        none("empty body", "");
        // Refused although testFeed allows plain http, since that allowance covers loopback
        // addresses alone.
        none("archive over plain http", "{'linux':{'build':6,'url':'http://example.it/a.zip'}}");
        none("archive address empty", "{'linux':{'build':6,'url':''}}");
    }
    void readsTheFeed() {
        QFETCH(QByteArray, feed);
        QFETCH(bool, offered);
        const std::optional<AppRelease> release = releaseFromFeed(feed, testFeed());
        QCOMPARE(release.has_value(), offered);
        if (!release)
            return;
        QFETCH(QString, version);
        QFETCH(QString, notes);
        QFETCH(bool, mandatory);
        QFETCH(QString, sha256);
        QCOMPARE(release->version, version);
        QCOMPARE(release->notes, notes);
        QCOMPARE(release->mandatory, mandatory);
        QCOMPARE(release->url, QString::fromUtf8(kArchiveUrl));
        QCOMPARE(release->sha256, sha256);
    }

    void asksTheFeedWithoutCache() {
        answer_->body = withArchive("{'linux':{'build':7,'url':'URL','version':'1.0.6'}}");
        const QUrl url = service_->url("/desktop/latest.json");
        const std::optional<AppRelease> release = runTask(checkForUpdate(testFeed(url)));
        QVERIFY(release);
        QCOMPARE(release->version, QStringLiteral("1.0.6"));
        // Comparing the whole list settles two things at once: one request was made, and it
        // carried no-cache.
        QCOMPARE(*cacheControl_, QList<QByteArray>{"no-cache"});
    }

    // Whatever goes wrong, the check answers "no update" and never throws.
    void failuresGiveNoUpdate_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("hang");
        QTest::newRow("server error") << 500 << false << false;
        QTest::newRow("not found") << 404 << false << false;
        QTest::newRow("connection dropped") << 200 << true << false;
        QTest::newRow("no answer within the receive time") << 200 << false << true;
    }
    void failuresGiveNoUpdate() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, hang);
        // A body that would offer a build, so only the failure can explain "no update".
        *answer_ = {status, withArchive("{'linux':{'build':9,'url':'URL'}}"), drop, hang};
        UpdateFeedSettings feed = testFeed(service_->url("/desktop/latest.json"));
        feed.receiveTimeoutMs = 300;
        QVERIFY(!runTask(checkForUpdate(feed)).has_value());
        // The feed was asked (a dropped GET is asked again once by Qt).
        QVERIFY(!cacheControl_->isEmpty());
    }

    void unsafeFeedAddressesAreNotAsked() {
        answer_->body = withArchive("{'linux':{'build':9,'url':'URL'}}");
        UpdateFeedSettings feed = testFeed(service_->url("/desktop/latest.json"));
        // Each half breaks one condition: first a loopback address without the allowance, then the
        // allowance with an address that is not loopback. The served body would offer build 9, so
        // an empty result means a refusal.
        feed.allowLoopbackHttp = false;
        QVERIFY(!runTask(checkForUpdate(feed)).has_value());
        feed.allowLoopbackHttp = true;
        feed.url = QUrl(QStringLiteral("http://example.it/latest.json"));
        QVERIFY(!runTask(checkForUpdate(feed)).has_value());
        QVERIFY(cacheControl_->isEmpty());
    }

    void buildSettingsDescribeThisPlatform() {
        const UpdateFeedSettings feed = UpdateFeedSettings::fromBuild();
        QCOMPARE(feed.platform, QStringLiteral("linux"));
        // Compared with 5.0 because the field is a floating-point number and QCOMPARE wants both
        // sides of one type. The value comes from the build's own settings and has to follow them.
        QCOMPARE(feed.runningBuild, 5.0);
        QVERIFY(isAllowedUpdateUrl(feed.url));
        QVERIFY(!feed.allowLoopbackHttp);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestFeed)
#include "tst_feed.moc"
