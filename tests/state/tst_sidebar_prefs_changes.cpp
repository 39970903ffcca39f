// The stand-in service's sidebar preferences as the provider reads them after the settings
// page's changes: an order that names only some entries or unknown keys, a visibility change
// that leaves the default list of other users alone, and requests it refuses.

#include "core/api_client.h"
#include "service_session.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

const QString kOrder = QStringLiteral("/api/webchat/sidebar-nav-prefs/order");
const QString kVisibility = QStringLiteral("/api/webchat/sidebar-nav-prefs/visibility");

// Sorts a copy by the order field, so the result does not depend on how the reply lists its
// entries. The sort is stable: entries with equal orders keep their places from the reply.
QStringList keysOf(const std::vector<SidebarNavPref>& prefs) {
    std::vector<SidebarNavPref> sorted = prefs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    QStringList keys;
    for (const SidebarNavPref& pref : sorted) keys << pref.key;
    return keys;
}

Json keyList(const QStringList& keys) {
    // Starts as an explicit array, because a default Json is null and an empty key list would then
    // be posted as null instead of [].
    Json list = Json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    return list;
}

}  // namespace

class TestSidebarPrefsChanges : public QObject {
    Q_OBJECT

    std::vector<SidebarNavPref> read(test::ServiceSession& session) {
        // The tests post through the client, which the provider does not notice. Without this the
        // container could hand back the list it already holds.
        session.container->invalidate(sidebarNavPrefsProvider);
        return runTask(session.container->future(sidebarNavPrefsProvider));
    }

private Q_SLOTS:
    void order_data() {
        QTest::addColumn<QStringList>("posted");
        QTest::addColumn<QStringList>("first");
        // Only two keys are posted. The third expected one, /fornitori, comes from the entries not
        // named, which follow in their old order.
        QTest::newRow("every key, two swapped")
            << QStringList{QStringLiteral("/clienti"), QStringLiteral("/")}
            << QStringList{QStringLiteral("/clienti"), QStringLiteral("/"),
                           QStringLiteral("/fornitori")};
        // /nessuna is dropped and the second /mail ignored, so /mail leads once and the old
        // beginning, / and /clienti, moves down behind it.
        QTest::newRow("unknown and repeated keys passed over")
            << QStringList{QStringLiteral("/nessuna"), QStringLiteral("/mail"),
                           QStringLiteral("/mail")}
            << QStringList{QStringLiteral("/mail"), QStringLiteral("/"),
                           QStringLiteral("/clienti")};
        QTest::newRow("nothing named keeps the order")
            << QStringList()
            << QStringList{QStringLiteral("/"), QStringLiteral("/clienti"),
                           QStringLiteral("/fornitori")};
    }

    // Named keys come first in the order given; the rest follow in their previous order.
    void order() {
        QFETCH(QStringList, posted);
        QFETCH(QStringList, first);
        test::ServiceSession session;
        QVERIFY(session.signIn());
        // Taken before the post, as the reference for the set of keys that must survive the new
        // order.
        const QStringList before = keysOf(read(session));
        QCOMPARE(before.size(), 17);
        runTask(session.client->post(kOrder, Json{{"orderedKeys", keyList(posted)}}));
        const std::vector<SidebarNavPref> after = read(session);
        const QStringList keys = keysOf(after);
        // Compares just the beginning, as long as the expected list; the rest is covered by the
        // checks below.
        QCOMPARE(keys.mid(0, first.size()), first);
        // A set would hide a repeated key, so the number of entries is checked as well. Together
        // they show that none was lost, added or doubled.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 QSet<QString>(before.begin(), before.end()));
        QCOMPARE(int(after.size()), 17);
        // Orders are renumbered, so no two entries share one.
        QSet<qint64> orders;
        for (const SidebarNavPref& pref : after) orders << pref.order;
        QCOMPARE(orders.size(), 17);
    }

    void visibilityIsTheUsersOwn() {
        test::ServiceSession office;
        QVERIFY(office.signIn());
        const Json hide{{"key", "/tariffario"}, {"visible", false}};
        runTask(office.client->post(kVisibility, hide));
        const std::vector<SidebarNavPref> mine = read(office);
        const auto tariffario = std::find_if(
            mine.begin(), mine.end(), [](const auto& pref) { return pref.key == u"/tariffario"; });
        QVERIFY(tariffario != mine.end());
        QVERIFY(!tariffario->visible);
        const auto hidden = [](const SidebarNavPref& pref) {
            return !pref.visible;
        };
        // Exactly one entry is hidden, so the change touched no other entry of this user.
        QCOMPARE(std::count_if(mine.begin(), mine.end(), hidden), 1);

        // The list others start from is left as it was.
        const service::Json& area =
            office.service.service().store().area(QStringLiteral("sidebar_prefs"));
        for (const service::Json& entry : area.at("default")) {
            // An entry without "visible" counts as shown, hence the fallback to true.
            QVERIFY(entry.value("visible", true));
        }
    }

    // A body of the wrong shape is answered with 400, a well-formed one naming an unknown entry
    // with 404. Unknown keys in an order are not refused, as the rows of order_data() show.
    void refusedRequests_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("visibility without a truth value")
            << kVisibility << QByteArray(R"({"key":"/mail","visible":"no"})") << 400;
        QTest::newRow("visibility of an unknown entry")
            << kVisibility << QByteArray(R"({"key":"/nessuna","visible":false})") << 404;
        QTest::newRow("order that is not a list")
            << kOrder << QByteArray(R"({"orderedKeys":"/mail"})") << 400;
        QTest::newRow("order with a number")
            << kOrder << QByteArray(R"({"orderedKeys":[1]})") << 400;
    }

    void refusedRequests() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        test::ServiceSession session;
        QVERIFY(session.signIn());
        const std::vector<SidebarNavPref> before = read(session);
        try {
            // The request must throw; if it returns, the next line ends the test as failed.
            runTask(session.client->post(path, Json::parse(body.toStdString())));
            QFAIL("the request was taken");
        } catch (const ApiError& error) {
            // The status is optional, so an error without one does not pass for a refusal.
            QCOMPARE(error.status(), std::optional<int>(status));
        }
        // A refused request must leave no partial change behind.
        QCOMPARE(read(session), before);
    }
};

VELLUTARA_TEST_MAIN(TestSidebarPrefsChanges)
#include "tst_sidebar_prefs_changes.moc"
