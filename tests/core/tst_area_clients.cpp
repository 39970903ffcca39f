// The area clients where they do more than send a request: clearing notifications category by
// category (what the answers' counts add up to, and where a failure stops it), and the shape
// check of the user's own page, both against the stand-in service.

#include "core/api_client.h"
#include "core/my_stuff_api.h"
#include "core/notifiche_api.h"
#include "service_fixture.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

const QByteArray kClear = "/api/webchat/notifications/clear";

// The answer is parsed here, so even a row about a wrong shape must be well-formed JSON: [1,2]
// will do, a cut-off text will not.
service::ControlRule answerOnce(const QByteArray& method, const QByteArray& path,
                                const QByteArray& answer, int status = 200) {
    return {.method = method,
            .path = path,
            .action = service::ControlRule::Action::Status,
            .status = status,
            .body = Json::parse(answer.toStdString())};
}

// What the call gave or raised: its text, "ApiError <status>" or "DataError".
QString outcomeOf(const std::function<QString()>& run) {
    // Turning exceptions into text lets one "expected" column hold both results and failures.
    // Exceptions of other types pass through and are not mistaken for an outcome.
    try {
        return run();
    } catch (const ApiError& error) {
        // An error without a status reads "ApiError 0", which keeps it apart from a real answer
        // such as "ApiError 500".
        return QStringLiteral("ApiError %1").arg(error.status().value_or(0));
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
}

}  // namespace

// Each test sets rules on the service, calls one area client taken from the session's container,
// and compares the outcome as text. The session is shared between the helpers and the tests
// through one pointer, valid only between init() and cleanup().
class TestAreaClients : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // The categories of the clear requests the service received, in order.
    QStringList clearedCategories() const {
        QStringList categories;
        // Filtering by path leaves out the other requests of the session. A body without a
        // category adds an empty string, so the comparison with the expected list still shows it.
        for (const service::ReceivedRequest& request : session_->service.received()) {
            if (request.path == QString::fromLatin1(kClear))
                categories << QString::fromStdString(
                    Json::parse(request.body.toStdString()).value("category", std::string()));
        }
        return categories;
    }

private Q_SLOTS:
    // Qt Test runs this before each data row, so rules and received requests never carry over from
    // one row to the next.
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn());
    }
    void cleanup() { session_.reset(); }

    // Two categories; each row gives the two answers in turn.
    void clearingAddsTheRemovedCounts_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("sent");
        const QStringList both{QStringLiteral("gestione"), QStringLiteral("errore")};
        // 3 + 4 gives 7, and both categories are sent in the order they were passed.
        QTest::newRow("both counted") << QByteArray(R"({"removed":3})") << 200
                                      << QByteArray(R"({"removed":4})") << "7" << both;
        // The text "tre" adds 0 and raises nothing, so the total is the second answer's 2.
        QTest::newRow("a count that is not a number is none")
            << QByteArray(R"({"removed":"tre"})") << 200 << QByteArray(R"({"removed":2})") << "2"
            << both;
        // An object without the key and an array both add 0, and the first does not keep the
        // second category from being sent.
        QTest::newRow("no count, or no object, is none")
            << QByteArray(R"({"ok":true})") << 200 << QByteArray(R"([1,2])") << "0" << both;
        // 5.0 adds 5 and null adds 0.
        QTest::newRow("a whole number written with a point counts")
            << QByteArray(R"({"removed":5.0})") << 200 << QByteArray(R"({"removed":null})") << "5"
            << both;
        // The 500 is raised to the caller, so the second answer's 1 is never asked for and only
        // the first category appears among the sent ones.
        QTest::newRow("a failure stops before the next category")
            << QByteArray(R"({"message":"No"})") << 500 << QByteArray(R"({"removed":1})")
            << "ApiError 500" << QStringList{QStringLiteral("gestione")};
    }
    void clearingAddsTheRemovedCounts() {
        QFETCH(QByteArray, first);
        QFETCH(int, firstStatus);
        QFETCH(QByteArray, second);
        QFETCH(QString, expected);
        QFETCH(QStringList, sent);
        // Both rules match the same method and path, so the test relies on the service using them
        // in turn: the first for "gestione", the second for "errore".
        session_->service.addRule(answerOnce("POST", kClear, first, firstStatus));
        session_->service.addRule(answerOnce("POST", kClear, second));
        const auto api = session_->container->read(notificheApiProvider);
        const QString outcome = outcomeOf([&] {
            // An empty optional gets a text of its own, so it cannot pass for a total of 0.
            const std::optional<qint64> removed =
                runTask(api->svuota({QStringLiteral("gestione"), QStringLiteral("errore")}));
            return removed ? QString::number(*removed) : QStringLiteral("client gone");
        });
        QCOMPARE(outcome, expected);
        QCOMPARE(clearedCategories(), sent);
    }

    // The page reads these lists and the drafts' ids; an answer it could not draw fails here.
    void myStuffChecksWhatThePageReads_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // No key is required: a missing "drafts" reads as a list of size 0.
        QTest::newRow("lists absent are empty") << QByteArray("{}") << "0 drafts";
        QTest::newRow("drafts with ids")
            << QByteArray(R"({"drafts":[{"id":4},{"id":9}],"activeLocks":[]})") << "2 drafts";
        // One bad id is enough to refuse the whole answer; the draft is not skipped or counted.
        QTest::newRow("a draft id that is no number")
            << QByteArray(R"({"drafts":[{"id":"quattro"}]})") << "DataError";
        QTest::newRow("locks not a list")
            << QByteArray(R"({"activeLocks":{"id":1}})") << "DataError";
        // Here the list itself is fine, but its element 1 is not a record, so the check has to
        // look inside the list.
        QTest::newRow("unread not a list of records")
            << QByteArray(R"({"notificationsUnread":[1]})") << "DataError";
        QTest::newRow("answer not an object") << QByteArray(R"(["drafts"])") << "DataError";
    }
    void myStuffChecksWhatThePageReads() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        session_->service.addRule(answerOnce("GET", "/api/webchat/my-stuff", answer));
        const auto api = session_->container->read(myStuffApiProvider);
        // Only the number of drafts is compared. In the failing rows the call raises DataError
        // before the count is reached, and outcomeOf turns that into the expected text.
        QCOMPARE(outcomeOf([&] {
                     const Rec stuff = runTask(api->mieCose());
                     return QStringLiteral("%1 drafts").arg(stuff.l("drafts").size());
                 }),
                 expected);
    }
};

VELLUTARA_TEST_MAIN(TestAreaClients)
#include "tst_area_clients.moc"
