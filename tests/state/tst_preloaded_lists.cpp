// The lists the splash gate preloads, against the stand-in service with a real ApiClient:
// what each requests, how it reads the answer, and how a failed or malformed answer fails it.

#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "demo_accounts.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "state/fatture_list.h"
#include "state/preventivi_lists.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

const QString kPreloadPassword = demo::kPassword;
const QString kPreloadAccount = demo::kOfficeEmail;  // password alone

// The status defaults to 200, so the same helper shapes both refusals (a 500 with a message) and
// successful answers with an unusual body, such as an object without its list key. The body is a
// Json value here, so what it describes is well-formed JSON.
Json answerRule(const char* path, Json body, int status = 200) {
    return Json{{"method", "GET"},
                {"path", path},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

// The body travels as text, not as a Json value, so it can be something no Json value could hold,
// such as {"clienti": [ cut off before its end. It also serves for valid JSON of the wrong shape,
// such as [1,2].
Json rawRule(const char* path, const char* raw) {
    return Json{{"method", "GET"}, {"path", path}, {"action", "malformed"}, {"rawBody", raw}};
}

// What the failed provider raised: "ApiError <status>", "DataError" or "none".
template <class T>
QString failureKind(kit::ProviderContainer& container, const kit::FutureProvider<T>& provider) {
    // The provider's future is awaited and its exception turned into a text, so a data row can
    // name the failure it expects. Exceptions of other types are not caught here and leave the
    // function.
    try {
        runTask(container.future(provider));
    } catch (const ApiError& error) {
        // An ApiError that carries no status is written "ApiError 0", which matches no row of the
        // table below.
        return QStringLiteral("ApiError %1").arg(error.status().value_or(0));
    } catch (const DataError&) {
        return QStringLiteral("DataError");
    }
    // Reached when the read succeeded. A provider that swallows the failure therefore gives "none"
    // and fails the comparison with the expected kind.
    return QStringLiteral("none");
}

}  // namespace

// Each test reads the providers through the session's container and then looks at two things: the
// values that came back and, through sent(), the requests the service received for them.
class TestPreloadedLists : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // Requests come back in the order in which the service lists them. The path must match exactly
    // and the query is held apart from it, so both fatture requests match one path, while
    // "/api/webchat/notifications" does not take in "/api/webchat/notifications/summary".
    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : session_->service.received()) {
            if (request.path == path)
                matching << request;
        }
        return matching;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row. A new session each
    // time keeps the rules added, the lists already read and the requests recorded by one row from
    // reaching the next.
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(kPreloadAccount));
    }
    void cleanup() { session_.reset(); }

    // The counts and first entries are those of the demo data, so a change to that data has to be
    // matched here.
    void listsReadTheDemoData() {
        const std::vector<Cliente> clienti = runTask(session_->container->future(clientiProvider));
        QCOMPARE(int(clienti.size()), 40);
        QCOMPARE(clienti.front().nome(), QStringLiteral("Condominio Le Betulle"));
        QCOMPARE(clienti.front().citta(), std::optional<QString>(QStringLiteral("Treviglio")));

        // The provider takes the kind of invoice as an argument, and the two kinds are two
        // separate reads, each with a request of its own.
        const auto vendite =
            runTask(session_->container->future(fattureListProvider(QStringLiteral("vendita"))));
        const auto acquisti =
            runTask(session_->container->future(fattureListProvider(QStringLiteral("acquisto"))));
        QCOMPARE(int(vendite->size()), 11);
        QCOMPARE(int(acquisti->size()), 5);
        QCOMPARE(acquisti->front().numero, QStringLiteral("2026-00874"));
        // The reads above were awaited one after the other, so index 0 is the request for
        // "vendita" and index 1 the one for "acquisto". The size is compared first because
        // QCOMPARE leaves the test on failure, which keeps the indexing within range.
        const auto fatture = sent(QStringLiteral("/api/webchat/fatture"));
        QCOMPARE(fatture.size(), 2);
        QCOMPARE(fatture[0].queryValue(QStringLiteral("tipo")),
                 std::optional<QString>(QStringLiteral("vendita")));
        QCOMPARE(fatture[1].queryValue(QStringLiteral("tipo")),
                 std::optional<QString>(QStringLiteral("acquisto")));

        QCOMPARE(int(runTask(session_->container->future(preventiviProvider)).size()), 7);
        // The list of work in progress holds 2 entries against the 7 of the full list, and both
        // must carry the flag.
        const std::vector<PreventivoInElenco> lavori =
            runTask(session_->container->future(lavoroInCorsoProvider));
        QCOMPARE(int(lavori.size()), 2);
        QVERIFY(lavori[0].b("lavoro_in_corso") && lavori[1].b("lavoro_in_corso"));
    }

    void notificationRequestsAndAnswers() {
        // Taken before the first request, so that the time sent as "_t", in milliseconds, cannot
        // be smaller than this value.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto mails = runTask(session_->container->future(mailNotificationsProvider));
        const auto all = runTask(session_->container->future(systemNotificationsProvider));
        const auto summary = runTask(session_->container->future(notificationsSummaryProvider));

        // Three providers were read, but the summary has a path of its own, so two requests
        // remain: mail first, then the full list.
        const auto requests = sent(QStringLiteral("/api/webchat/notifications"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].queryValue(QStringLiteral("category")),
                 std::optional<QString>(QStringLiteral("mail")));
        // The raw query is compared, which fixes the order of the parameters too: category first,
        // then the time. It also proves that "_t" is present before the next line dereferences its
        // value.
        QVERIFY(requests[0].query.startsWith(QStringLiteral("category=mail&_t=")));
        QVERIFY(requests[0].queryValue(QStringLiteral("_t"))->toLongLong() >= before);
        // The list of every category carries the time alone.
        QVERIFY(requests[1].query.startsWith(QStringLiteral("_t=")));
        QCOMPARE(requests[1].queryValue(QStringLiteral("category")), std::nullopt);

        QCOMPARE(int(mails.size()), 3);
        for (const AppNotification& mail : mails) QCOMPARE(mail.category, QStringLiteral("mail"));
        QCOMPARE(int(all.size()), 8);
        // A payload without a subject reads as an empty text here and so fails the comparison.
        QCOMPARE(mails.front().payload.json().value("subject", std::string()),
                 std::string("Varianti lotto B"));

        // Whole maps are compared, so a category too many fails the test just as a wrong count
        // does.
        const std::map<QString, qint64> expected{{QStringLiteral("mail"), 2},
                                                 {QStringLiteral("gestione"), 3},
                                                 {QStringLiteral("errore"), 1}};
        QCOMPARE(summary, expected);
    }

    // The rule is stored as its JSON text and parsed again in the test, because a column's type
    // must be known to Qt's meta-type system, as QByteArray already is. The path column picks the
    // provider to read.
    void failuresReachTheProvider_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* path, const Json& rule,
                            const char* expected) {
            QTest::newRow(name) << QByteArray(path) << QByteArray::fromStdString(rule.dump())
                                << QString::fromLatin1(expected);
        };
        row("clienti 500", "/api/webchat/clienti",
            answerRule("/api/webchat/clienti", {{"message", "Errore"}}, 500), "ApiError 500");
        row("clienti list", "/api/webchat/clienti", rawRule("/api/webchat/clienti", "[1,2]"),
            "DataError");
        // The key is present but holds a number. That is an error, whereas a missing key gives an
        // empty list (see absentListKeysGiveEmptyLists).
        row("clienti not a list", "/api/webchat/clienti",
            rawRule("/api/webchat/clienti", R"({"clienti": 3})"), "DataError");
        // Text that does not parse must also arrive as a DataError. The JSON library's own
        // exception would not be caught by failureKind.
        row("clienti cut off", "/api/webchat/clienti",
            rawRule("/api/webchat/clienti", R"({"clienti": [)"), "DataError");
        row("preventivi 403", "/api/webchat/preventivi",
            answerRule("/api/webchat/preventivi", {{"message", "No"}}, 403), "ApiError 403");
        row("notifications not an object", "/api/webchat/notifications",
            rawRule("/api/webchat/notifications", "\"testo\""), "DataError");
        // The nested braces build a list with one object, {"type": "x"}. One notification without
        // an id fails the whole list.
        row("notification without id", "/api/webchat/notifications",
            answerRule("/api/webchat/notifications",
                       {{"notifications", Json::array({{{"type", "x"}}})}}),
            "DataError");
        row("summary value not a number", "/api/webchat/notifications/summary",
            answerRule("/api/webchat/notifications/summary", {{"summary", {{"mail", "due"}}}}),
            "DataError");
    }

    void failuresReachTheProvider() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, rule);
        QFETCH(QString, expected);
        // The rule goes in after the sign-in done by init() and before the provider is first read,
        // so the provider's request meets it.
        session_->service.addRule(Json::parse(rule.toStdString()));
        QString kind;
        // A path not named in these branches falls through to the summary provider, so a row for a
        // further path needs a branch of its own.
        if (path == "/api/webchat/clienti")
            kind = failureKind(*session_->container, clientiProvider);
        else if (path == "/api/webchat/preventivi")
            kind = failureKind(*session_->container, preventiviProvider);
        else if (path == "/api/webchat/notifications")
            kind = failureKind(*session_->container, systemNotificationsProvider);
        else
            kind = failureKind(*session_->container, notificationsSummaryProvider);
        QCOMPARE(kind, expected);
    }

    // The three answers are well-formed objects in which the expected key is absent or null. Those
    // count as "nothing to show" and not as failures, unlike a key that holds a value of the wrong
    // type.
    void absentListKeysGiveEmptyLists() {
        session_->service.addRule(answerRule("/api/webchat/clienti", Json::object()));
        session_->service.addRule(
            answerRule("/api/webchat/notifications", {{"notifications", nullptr}}));
        session_->service.addRule(answerRule("/api/webchat/notifications/summary", {{"other", 1}}));
        QVERIFY(runTask(session_->container->future(clientiProvider)).empty());
        QVERIFY(runTask(session_->container->future(systemNotificationsProvider)).empty());
        QVERIFY(runTask(session_->container->future(notificationsSummaryProvider)).empty());
    }

    void notificationFields_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("createdMs");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("emptyPayload");
        // 1765701000 s and 1765701000000 ms are the same moment.
        QTest::newRow("seconds") << QByteArray(R"({"id": 1, "created_at": 1765701000})")
                                 << qint64(1765701000000) << false << true;
        QTest::newRow("milliseconds")
            << QByteArray(R"({"id": 2, "created_at": 1765701000000, "payload": {"a": 1}})")
            << qint64(1765701000000) << false << false;
        // The 5 is taken as seconds and gives 5000 ms. The list given as payload is dropped for an
        // empty object, and the presence of read_at is enough to mark the notification as read.
        QTest::newRow("read, payload not an object")
            << QByteArray(R"({"id": 3, "created_at": 5, "read_at": 6, "payload": [1]})")
            << qint64(5000) << true << true;
        // Without created_at the time is the epoch itself, 0 ms. A null read_at counts as absent,
        // so the notification is unread.
        QTest::newRow("no time") << QByteArray(R"({"id": 4, "read_at": null})") << qint64(0)
                                 << false << true;
    }

    void notificationFields() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, createdMs);
        QFETCH(bool, read);
        QFETCH(bool, emptyPayload);
        const AppNotification notification =
            AppNotification::fromJson(Json::parse(json.toStdString()));
        // Milliseconds since the epoch do not depend on the machine's time zone, so the rows hold
        // anywhere, although the next line requires the time to be held as local time.
        QCOMPARE(notification.createdAt.toMSecsSinceEpoch(), createdMs);
        QCOMPARE(notification.createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(notification.readAt.has_value(), read);
        QCOMPARE(notification.payload.json().empty(), emptyPayload);
        // Holds in each row, also when the answer gave a list or no payload: code that looks up
        // keys in the payload always has an object before it.
        QVERIFY(notification.payload.json().is_object());
        QCOMPARE(notification.type, QString());
    }

    void signedOutListsAre401() {
        // The logout is awaited before either list is read for the first time, so both requests go
        // out without a session. A plain provider and one that takes an argument must fail alike.
        runTask(session_->container->notifier(authProvider).logout());
        QCOMPARE(failureKind(*session_->container, clientiProvider),
                 QStringLiteral("ApiError 401"));
        QCOMPARE(failureKind(*session_->container, fattureListProvider(QStringLiteral("vendita"))),
                 QStringLiteral("ApiError 401"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included at
// its end.
VELLUTARA_TEST_GUILESS_MAIN(TestPreloadedLists)
#include "tst_preloaded_lists.moc"
