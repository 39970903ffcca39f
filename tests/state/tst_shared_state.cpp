// The shared server state against the stand-in service with a real ApiClient: what each
// provider asks and reads, the self-refresh on the manual clock, marking a mail read, and the
// session data cleared by a change of company or user.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "layout/nav_items.h"
#include "read_faults.h"
#include "service_fixture.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "state/refresh_timer.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using test::runTask;
using test::waitUntil;

namespace {

const QString kAccountPassword = demo::kPassword;
const QString kTwoCompanies = demo::kOwnerEmail;  // two companies, code
const QString kOneCompany = demo::kOfficeEmail;   // one company, no accounts

// Builds a rule for addRule(). With times left at 1 only the first matching request is affected,
// so a "hang" rule holds up one read and lets the next be answered.
Json actionRule(const char* method, const char* path, const char* action, int times = 1) {
    return Json{{"method", method}, {"path", path}, {"action", action}, {"times", times}};
}

}  // namespace

// Every test gets its own service, cookie folder and client from init(), then calls start()
// itself, because the overrides differ from test to test. The container holds a plain pointer to
// the client, so it must be created after the client and destroyed before it.
class TestSharedState : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceFixture> service_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ApiClient> client_;
    std::unique_ptr<kit::ProviderContainer> container_;

    // Adds the override of the API client to those the test passes in. The pointer is taken at the
    // time of the call, so a test that replaces client_ has to do it before calling start().
    void start(std::vector<kit::Override> overrides = {}) {
        overrides.push_back(apiClientProvider.overrideWithValue(client_.get()));
        container_ = std::make_unique<kit::ProviderContainer>(std::move(overrides));
    }
    AuthController& auth() { return container_->notifier(authProvider); }
    // Signs in by whichever way the service answers: a LoginTotp result carries a pending id that
    // is finished with the code, while any other result must already be LoginOk. Callers need not
    // know which kind of account they use.
    void signIn(const QString& email) {
        const LoginResult result = runTask(auth().login(email, kAccountPassword));
        if (const auto* code = std::get_if<LoginTotp>(&result)) {
            QVERIFY(std::holds_alternative<LoginOk>(
                runTask(auth().loginTotp(code->pendingId, demo::kTotpCode, false))));
        } else {
            QVERIFY(std::holds_alternative<LoginOk>(result));
        }
        // The requests of the sign-in are dropped here, so the counts a test takes with sent()
        // begin at zero after this call.
        service_->clearReceived();
    }
    // Compares the path alone; the query is a separate field of the request. Two providers that
    // differ only in their query are therefore counted together. The order of received() is kept,
    // so front() and last() can be used on the result.
    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : service_->received()) {
            if (request.path == path)
                matching << request;
        }
        return matching;
    }
    // Lets queued recomputations run and their requests reach the service.
    void settle() { test::settle(0, 2); }
    // Waits for the provider's future without holding a watch on it, so afterwards nothing here
    // keeps an auto-released provider alive.
    template <class T>
    T value(const kit::FutureProvider<T>& provider) {
        return runTask(container_->future(provider));
    }

    // One refreshing provider: a request one period after the previous, none once released
    // (auto-released) or only on the next use (kept).
    template <class T>
    void checkRefresh(const kit::FutureProvider<T>& provider, const QString& path, qint64 periodMs,
                      bool kept) {
        auto& clock = AnimationDriver::instance();
        {
            // The callback does nothing; the handle is what counts. While it lives the provider is
            // watched, and the end of this block is the release that the second half of the check
            // depends on.
            auto watch = container_->listen(provider, [](const auto&, const auto&) {});
            QVERIFY(waitUntil([&] { return watch.read().hasValue(); }));
            QCOMPARE(sent(path).size(), 1);
            // Stops one millisecond short: with a period of 15 000 the clock moves 14 999 and the
            // count must stay 1, then the single millisecond below brings the second request.
            clock.advance(periodMs - 1);
            settle();
            QCOMPARE(sent(path).size(), 1);
            clock.advance(1);
            QVERIFY(waitUntil([&] { return sent(path).size() == 2; }));
            // The second answer must be in before the watch ends, otherwise the release would fall
            // in the middle of a read and the counts below would describe another case.
            QVERIFY(waitUntil([&] { return !watch.read().isLoading(); }));
        }
        settle();
        // Two whole periods pass with nobody watching. A timer still running would send at least
        // one more request, so the count staying at 2 shows that it stopped.
        clock.advance(periodMs * 2);
        settle();
        QCOMPARE(sent(path).size(), 2);
        // A kept value is only stale: read again at its next use.
        QCOMPARE(container_->read(provider).hasValue(), kept);
        // The plain read above and this future together add one request, so both kinds of provider
        // go from 2 to 3, although only the kept one still had a value to show.
        value(provider);
        QCOMPARE(sent(path).size(), 3);
    }

private Q_SLOTS:
    void init() {
        // Has to come before the container exists, so that refresh timers are driven by advance()
        // and no test waits for real periods of up to ten minutes.
        AnimationDriver::instance().setManualClock(true);
        service_ = std::make_unique<test::ServiceFixture>();
        folder_ = std::make_unique<QTemporaryDir>();
        // The cookie path lies in a folder made for this test, so no session is carried over from
        // the test before.
        client_ = test::clientOf(*service_, folder_->filePath(QStringLiteral("cookies")));
    }
    void cleanup() {
        // The order matters: the container goes first because it points to the client, and the
        // folder goes last because the client's cookie path is inside it.
        container_.reset();
        // Requests still running (a refresh, a read after sign-out) end with the service, so
        // no coroutine is left waiting on a reply that the client would delete unanswered.
        service_.reset();
        QVERIFY(waitUntil([&] {
            // The replies are looked up again on each try. With none left the condition holds at
            // once, so a test that ended with no open request is not delayed.
            const auto replies = client_->findChildren<QNetworkReply*>();
            return std::all_of(replies.begin(), replies.end(),
                               [](const QNetworkReply* reply) { return reply->isFinished(); });
        }));
        client_.reset();
        folder_.reset();
        // The driver is one instance for the whole process, so the mode is put back for whatever
        // runs next.
        AnimationDriver::instance().setManualClock(false);
    }

    void providersReadTheDemoData() {
        start();
        signIn(kTwoCompanies);

        const std::vector<ChatConversation> conversations = value(chatConversationsProvider);
        QCOMPARE(int(conversations.size()), 4);
        QCOMPARE(conversations.front(),
                 (ChatConversation{QStringLiteral("6650a1f2c3d4e5f601a2b3c4"),
                                   QStringLiteral("Preventivo rifacimento tetto via Dante")}));
        // sent() matched the path without its query, so the page parameter is checked on its own.
        QCOMPARE(sent(QStringLiteral("/api/v2/conversations")).front().query,
                 QStringLiteral("p=0"));

        const std::vector<CustomModuleInstance> expectedModules{
            {11, QStringLiteral("Presenze in cantiere")}, {12, QStringLiteral("Parco mezzi")}};
        QCOMPARE(value(customModulesProvider), expectedModules);

        // Commercialista and Le mie cose hidden, Commesse moved up, Documenti without
        // "visible".
        const QList<NavItem> shown = userNavItems(value(sidebarNavPrefsProvider));
        // Fifteen entries are shown, so index 14 below is the last one and index 1 is the place
        // right after the first.
        QCOMPARE(shown.size(), 15);
        QCOMPARE(shown[1].label, QStringLiteral("Commesse"));
        QCOMPARE(shown[14].label, QStringLiteral("Mail"));
        QVERIFY(std::none_of(shown.begin(), shown.end(), [](const NavItem& item) {
            return item.route == QStringLiteral("/commercialista");
        }));

        const auto types = value(notificationTypeMetaProvider);
        QCOMPARE(types.at(QStringLiteral("mail_ricevuta")),
                 (NotifTypeMeta{QStringLiteral("Nuova mail"), QStringLiteral("Mail")}));
        QCOMPARE(types.at(QStringLiteral("lock_richiesto")).label,
                 QStringLiteral("Richiesta di sblocco"));

        // The figures are 39 × 1024³ and 1024⁴, and those of the next check 11 × 1024³ and 15 ×
        // 1024³. Whole numbers of this size are exact in a double, so comparing for equality is
        // sound.
        QCOMPARE(value(onedriveQuotaProvider),
                 std::optional(Usage{41875931136.0, 1099511627776.0}));
        QCOMPARE(value(googleDriveQuotaProvider),
                 std::optional(Usage{11811160064.0, 16106127360.0}));
        // The id is the same 3 that stands in the quota path checked next: the quota request is
        // addressed with the account found here.
        QCOMPARE(value(ms365AccountIdProvider), std::optional<qint64>(3));
        QCOMPARE(
            sent(QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/quota")).size(),
            1);
        QCOMPARE(sent(QStringLiteral("/api/webchat/connectors/google-drive/7/drive/quota")).size(),
                 1);
        // The quota and the id were both read above, yet the account list was asked for once, so
        // the two share one answer.
        QCOMPARE(sent(QStringLiteral("/api/webchat/connectors/microsoft365/accounts")).size(), 1);

        QCOMPARE(value(openapiCreditoProvider), (OpenapiCredito{true, 37.42, std::nullopt}));
        QCOMPARE(value(serverStorageProvider), (Usage{3865470566.0, 10737418240.0}));
    }

    void withoutAnAccountNoQuotaIsAsked() {
        start();
        signIn(kOneCompany);
        QCOMPARE(value(onedriveQuotaProvider), std::nullopt);
        QCOMPARE(value(googleDriveQuotaProvider), std::nullopt);
        // The account list is still asked for, once; it is its answer that leads to an empty quota
        // instead of an error.
        QCOMPARE(sent(QStringLiteral("/api/webchat/connectors/microsoft365/accounts")).size(), 1);
        // Goes through every request by its ending, which covers both storage services without
        // naming an account id. A failure prints the path that was asked.
        for (const auto& request : service_->received())
            QVERIFY2(!request.path.endsWith(QStringLiteral("/quota")), qPrintable(request.path));
    }

    // The providers have different value types and cannot share a column, so each row carries a
    // name that the test maps to the provider. "mail" and "system" use the same path, which is no
    // trouble since a row watches just one of them.
    void refreshesEveryPeriodWhileWatched_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        // Qt Test compares the type of each streamed value with that of its column while running,
        // which is why the rows write qint64(15'000) and not a plain int.
        QTest::addColumn<qint64>("periodMs");
        QTest::addColumn<bool>("kept");
        QTest::newRow("summary") << QStringLiteral("summary")
                                 << QStringLiteral("/api/webchat/notifications/summary")
                                 << qint64(15'000) << false;
        QTest::newRow("mail") << QStringLiteral("mail")
                              << QStringLiteral("/api/webchat/notifications") << qint64(15'000)
                              << false;
        QTest::newRow("system") << QStringLiteral("system")
                                << QStringLiteral("/api/webchat/notifications") << qint64(15'000)
                                << false;
        QTest::newRow("conversations")
            << QStringLiteral("conversations") << QStringLiteral("/api/v2/conversations")
            << qint64(15'000) << false;
        QTest::newRow("openapi") << QStringLiteral("openapi")
                                 << QStringLiteral("/api/webchat/openapi/credito")
                                 << qint64(600'000) << true;
        QTest::newRow("storage") << QStringLiteral("storage")
                                 << QStringLiteral("/api/webchat/server/storage") << qint64(300'000)
                                 << true;
    }

    void refreshesEveryPeriodWhileWatched() {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QFETCH(qint64, periodMs);
        QFETCH(bool, kept);
        start();
        signIn(kTwoCompanies);
        if (provider == QLatin1String("summary"))
            checkRefresh(notificationsSummaryProvider, path, periodMs, kept);
        else if (provider == QLatin1String("mail"))
            checkRefresh(mailNotificationsProvider, path, periodMs, kept);
        else if (provider == QLatin1String("system"))
            checkRefresh(systemNotificationsProvider, path, periodMs, kept);
        else if (provider == QLatin1String("conversations"))
            checkRefresh(chatConversationsProvider, path, periodMs, kept);
        else if (provider == QLatin1String("openapi"))
            checkRefresh(openapiCreditoProvider, path, periodMs, kept);
        else
            checkRefresh(serverStorageProvider, path, periodMs, kept);
    }

    // Each request of the two lists has its own address.
    void everyNotificationRequestHasItsOwnTime() {
        // Shortens the notification period to 1000 ms, so one advance(1000) in the loop is exactly
        // one refresh.
        start({refreshPeriodsProvider.overrideWithValue(
            RefreshPeriods{.notifications = std::chrono::milliseconds(1000)})});
        signIn(kTwoCompanies);
        auto watch = container_->listen(mailNotificationsProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return watch.read().hasValue(); }));
        const QString path = QStringLiteral("/api/webchat/notifications");
        for (int i = 0; i < 2; ++i) {
            QVERIFY(waitUntil([&] { return !sent(path).isEmpty() && !watch.read().isLoading(); }));
            // The clock of "_t" is the wall clock, so a later request may carry the same
            // millisecond; wait for the next one before the next refresh.
            const qint64 stamp = sent(path).last().queryValue(QStringLiteral("_t"))->toLongLong();
            QVERIFY(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > stamp; }));
            AnimationDriver::instance().advance(1000);
            // The first request came from the watch itself, so round 0 waits for the second and
            // round 1 for the third. The checks below need all three.
            QVERIFY(waitUntil([&] { return sent(path).size() == i + 2; }));
        }
        const auto requests = sent(path);
        QCOMPARE(requests[0].queryValue(QStringLiteral("category")),
                 std::optional(QStringLiteral("mail")));
        QVERIFY(requests[0].queryValue(QStringLiteral("_t")) !=
                requests[1].queryValue(QStringLiteral("_t")));
        QVERIFY(requests[1].queryValue(QStringLiteral("_t")) !=
                requests[2].queryValue(QStringLiteral("_t")));
    }

    // On an injected short period: a failed read is tried again one period later, and the
    // timer goes with the last watcher.
    void failedReadIsTriedAgainAndTheTimerEndsWithTheWatch() {
        start({refreshPeriodsProvider.overrideWithValue(
            RefreshPeriods{.notifications = std::chrono::milliseconds(200)})});
        signIn(kTwoCompanies);
        const QString path = QStringLiteral("/api/webchat/notifications/summary");
        // Only the first summary read gets the 503. The read one period later is answered
        // normally, as the value checked further down shows.
        service_->addRule(Json{{"method", "GET"},
                               {"path", path.toStdString()},
                               {"action", "status"},
                               {"status", 503}});
        auto& clock = AnimationDriver::instance();
        {
            auto watch =
                container_->listen(notificationsSummaryProvider, [](const auto&, const auto&) {});
            QVERIFY(waitUntil([&] { return watch.read().hasError(); }));
            clock.advance(199);
            settle();
            QCOMPARE(sent(path).size(), 1);
            clock.advance(1);
            // A value alone is not enough here: the error of the first read must be gone as well.
            QVERIFY(waitUntil([&] { return watch.read().hasValue() && !watch.read().hasError(); }));
            QCOMPARE(watch.read().value()->at(QStringLiteral("mail")), qint64(2));
            QCOMPARE(sent(path).size(), 2);
        }
        settle();
        // Five periods of 200 ms at once; with the watch gone, the count must still be 2.
        clock.advance(1000);
        settle();
        QCOMPARE(sent(path).size(), 2);
    }

    // A read still waiting for its answer when its period ends is left to end, by its
    // answer or the client's time-out: restarted every period, with a period shorter than the
    // time-out (15 s to 120 s), a read that hangs would never end. The next starts as it ends.
    void aReadSlowerThanItsPeriodIsLeftToEnd_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        QTest::newRow("summary") << QStringLiteral("summary")
                                 << QStringLiteral("/api/webchat/notifications/summary");
        QTest::newRow("conversations")
            << QStringLiteral("conversations") << QStringLiteral("/api/v2/conversations");
    }
    void aReadSlowerThanItsPeriodIsLeftToEnd() {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        // Replaces the client made by init() with one that gives up sooner. This stands before
        // start(), which would otherwise hand the container a pointer to the client destroyed
        // here.
        client_ = test::clientOf(*service_, folder_->filePath(QStringLiteral("slow")),
                                 test::kHungReadTimeoutMs);
        // A fifth of the time-out, so the four periods advanced below add up to four fifths of it
        // and the read is long overdue by its period.
        constexpr int kPeriodMs = test::kHungReadTimeoutMs / 5;
        start({refreshPeriodsProvider.overrideWithValue(
            RefreshPeriods{.notifications = std::chrono::milliseconds(kPeriodMs),
                           .chatConversations = std::chrono::milliseconds(kPeriodMs)})});
        signIn(kTwoCompanies);
        // The rule applies once: the first read hangs and the one after the time-out is answered,
        // which lets the test finish with a value.
        service_->addRule(actionRule("GET", path.toUtf8().constData(), "hang"));
        auto& clock = AnimationDriver::instance();
        // A generic lambda, because the two providers have different value types.
        const auto check = [&](const auto& watched) {
            auto watch = container_->listen(watched, [](const auto&, const auto&) {});
            QVERIFY(waitUntil([&] { return sent(path).size() == 1; }));
            for (int period = 0; period < 4; ++period) {
                clock.advance(kPeriodMs);
                settle();
            }
            // Four period ends have gone by. A restart at each would have made five requests, and
            // the one request must also still be loading.
            QCOMPARE(sent(path).size(), 1);
            QVERIFY(watch.read().isLoading());
            // The client gives up; the period long past, the next read starts at once.
            QVERIFY(waitUntil([&] {
                // All three conditions together pass over the moment when the first read has ended
                // in an error and the next has not yet been answered.
                return !watch.read().isLoading() && watch.read().hasValue() &&
                       !watch.read().hasError();
            }));
            QCOMPARE(sent(path).size(), 2);
        };
        if (provider == QLatin1String("summary"))
            check(notificationsSummaryProvider);
        else
            check(chatConversationsProvider);
    }

    // The App's own clock: the timer is a QTimer, here on an injected short period.
    void refreshesOnTheRealClockToo() {
        // Takes back what init() set, and does so before the container and its timers exist.
        AnimationDriver::instance().setManualClock(false);
        start({refreshPeriodsProvider.overrideWithValue(
            RefreshPeriods{.notifications = std::chrono::milliseconds(20)})});
        signIn(kTwoCompanies);
        const QString path = QStringLiteral("/api/webchat/notifications/summary");
        auto watch =
            container_->listen(notificationsSummaryProvider, [](const auto&, const auto&) {});
        // Real time allows no exact count, so this asks for at least three: the first read and two
        // refreshes.
        QVERIFY(waitUntil([&] { return sent(path).size() >= 3; }));
    }

    // The rows differ in the mail id, the account and whether the service answers. An empty
    // readPath means that no connector request is expected at all.
    void markMailRead_data() {
        QTest::addColumn<QString>("mailId");
        QTest::addColumn<std::optional<qint64>>("account");
        QTest::addColumn<bool>("serviceDown");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<qint64>("mailCountAfter");
        QTest::newRow("with its account")
            << QStringLiteral("AAMkAGI2TG93AAA=") << std::optional<qint64>(3) << false
            << QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/AAMkAGI2TG93AAA%3D/read")
            << qint64(1);
        // A slash left as it is would split the id into two path segments. It has to arrive as
        // %2F, the plus as %2B and each equals sign as %3D. The mail count stays at 2 in this row.
        QTest::newRow("an id with / and +")
            << QStringLiteral("AAMkAGI2TG95AAA/Rz+1Bw==") << std::optional<qint64>(3) << false
            << QStringLiteral(
                   "/api/webchat/connectors/microsoft365/3/mail/AAMkAGI2TG95AAA%2FRz%2B1Bw%3D%3D/"
                   "read")
            << qint64(2);
        QTest::newRow("without an account")
            << QStringLiteral("AAMkAGI2TG94AAA=") << std::optional<qint64>() << false << QString()
            << qint64(1);
        QTest::newRow("service unreachable")
            << QStringLiteral("AAMkAGI2TG93AAA=") << std::optional<qint64>(3) << true
            << QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/AAMkAGI2TG93AAA%3D/read")
            << qint64(2);
    }

    void markMailRead() {
        QFETCH(QString, mailId);
        QFETCH(std::optional<qint64>, account);
        QFETCH(bool, serviceDown);
        QFETCH(QString, readPath);
        QFETCH(qint64, mailCountAfter);
        start();
        signIn(kTwoCompanies);
        auto summary =
            container_->listen(notificationsSummaryProvider, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return summary.read().hasValue(); }));
        QCOMPARE(summary.read().value()->at(QStringLiteral("mail")), qint64(2));
        // The network layer sends a dropped request once more: two drops for each of the two.
        if (serviceDown)
            service_->addRule(actionRule("POST", "/api/webchat/*", "drop", 4));
        // Drops the summary request made by the watch, so the single one expected at the end can
        // only be the new read after marking.
        service_->clearReceived();

        // The namespace is spelled out because this slot has the same name and would hide the free
        // function. A QCoro task starts running when it is called, so the id can be in the set
        // before anything waits for the task.
        QCoro::Task<> marking = vellutara::markMailRead(*container_, mailId, account);
        // Read here at once, before the service has answered.
        QVERIFY(container_->read(readMailIdsProvider).contains(mailId));
        runTask(std::move(marking));
        // Checked again after the task has ended: in the unreachable row the id stays marked
        // although both requests failed.
        QVERIFY(container_->read(readMailIdsProvider).contains(mailId));

        const auto marked = sent(QStringLiteral("/api/webchat/notifications/mark-read-by-mail"));
        // A dropped request is seen twice, once for itself and once for its repeat. Two for this
        // path and two for the connector path use up the four drops of the rule.
        QCOMPARE(marked.size(), serviceDown ? 2 : 1);
        QVERIFY(Json::parse(marked.front().body.toStdString()) ==
                Json({{"mailId", mailId.toStdString()}}));
        if (readPath.isEmpty()) {
            for (const auto& request : service_->received())
                QVERIFY(!request.path.startsWith(QStringLiteral("/api/webchat/connectors")));
        } else {
            // readPath is written in its encoded form and compared with the path as the service
            // recorded it, so a missing or doubled encoding gives an empty list here.
            const auto read = sent(readPath);
            QCOMPARE(read.size(), serviceDown ? 2 : 1);
            QVERIFY(Json::parse(read.front().body.toStdString()) == Json({{"isRead", true}}));
        }
        // The notification providers are read again either way.
        QVERIFY(waitUntil([&] {
            return sent(QStringLiteral("/api/webchat/notifications/summary")).size() == 1 &&
                   !summary.read().isLoading();
        }));
        // The drop rule covers POST only, so this GET is answered even in the unreachable row and
        // still gives 2, while a mail marked with success brings 2 down to 1.
        QCOMPARE(summary.read().value()->at(QStringLiteral("mail")), mailCountAfter);
    }

    void changeOfCompanyOrUserClearsTheSessionData() {
        start();
        signIn(kTwoCompanies);
        // These reads fill the providers for the first company. Without them the checks for
        // missing values further down would pass for providers that were simply never read.
        QCOMPARE(value(customModulesProvider).size(), size_t(2));
        QVERIFY(value(openapiCreditoProvider).configurato);
        value(serverStorageProvider);
        value(sidebarNavPrefsProvider);
        value(notificationTypeMetaProvider);
        value(onedriveQuotaProvider);
        value(googleDriveQuotaProvider);
        container_->notifier(readMailIdsProvider).add(QStringLiteral("AAMkAGI2TG93AAA="));

        // Records each state the watcher is told of, so that the first one after the switch can be
        // examined even if later ones follow quickly.
        std::vector<kit::AsyncValue<std::vector<CustomModuleInstance>>> seen;
        auto modules = container_->listen(
            customModulesProvider, [&](const auto&, const auto& next) { seen.push_back(next); });
        runTask(auth().setActiveCompany(QStringLiteral("ferri-restauri")));

        // Nothing of the first company stays on show meanwhile.
        QVERIFY(!seen.empty());
        // The first state after the switch must carry no value, not even the old one kept on while
        // loading.
        QVERIFY(!seen.front().hasValue());
        QVERIFY(container_->read(readMailIdsProvider).isEmpty());
        // A plain read does not wait for the service, so this and the next checks look at what a
        // page would show right after the switch.
        QVERIFY(!container_->read(serverStorageProvider).hasValue());
        QVERIFY(!container_->read(ms365AccountIdProvider).hasValue());
        QVERIFY(!container_->read(onedriveQuotaProvider).hasValue());
        QVERIFY(!container_->read(sidebarNavPrefsProvider).hasValue());
        QVERIFY(!container_->read(notificationTypeMetaProvider).hasValue());

        QVERIFY(waitUntil([&] { return modules.read().hasValue(); }));
        const std::vector<CustomModuleInstance> restauri{
            {21, QStringLiteral("Schede di restauro")}};
        QCOMPARE(*modules.read().value(), restauri);
        // The first company had configurato set and this one has not, so the old answer cannot
        // pass for the new one. The same goes for the storage figures below.
        QCOMPARE(value(openapiCreditoProvider),
                 (OpenapiCredito{false, std::nullopt, std::nullopt}));
        QCOMPARE(value(serverStorageProvider), (Usage{734003200.0, 5368709120.0}));

        // The switch emptied the set, so an id is added again to give the sign-out something to
        // clear.
        container_->notifier(readMailIdsProvider).add(QStringLiteral("AAMkAGI2TG94AAA="));
        runTask(auth().logout());
        QVERIFY(container_->read(readMailIdsProvider).isEmpty());
        QVERIFY(!container_->read(openapiCreditoProvider).hasValue());
        // Read again for nobody: the service refuses it.
        QVERIFY(waitUntil([&] { return container_->read(openapiCreditoProvider).hasError(); }));
    }
};

// The moc output is included after this line because the class with Q_OBJECT is defined in a
// source file and not in a header.
VELLUTARA_TEST_GUILESS_MAIN(TestSharedState)
#include "tst_shared_state.moc"
