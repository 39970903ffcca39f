// The splash gate's preload after sign-in, against the stand-in service with a real session:
// every service is asked for and counted, a failing one still counts, a hanging one is given
// up after 12 s, and the lists stay subscribed for 25 s, or until the gate closes.

#include "core/anagrafiche_api.h"
#include "core/theme.h"
#include "stand_in_app.h"
#include "state/preventivi_lists.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/splash_gate.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::settle;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

Json rule(const char* path, const char* action, int status = 500) {
    return Json{{"method", "GET"}, {"path", path}, {"action", action}, {"status", status}};
}

}  // namespace

// A window holding only the splash gate, its root scope over the stand-in's client.
class GateApp : public test::StandInApp {
public:
    GateApp() {
        makeWindow(VTokens::light());
        gate = new SplashGate(new QWidget);
        scope->setChild(gate);
        scope->resize(1024, 700);
        scope->show();
        start = AnimationDriver::instance().now();
        settle();
    }
    SplashGate* gate = nullptr;
    qint64 start = 0;
};

namespace {

class TestSplashPreload : public QObject {
    Q_OBJECT

    QByteArray savedTest_;
    std::unique_ptr<GateApp> app_;
    SplashGate* gate_ = nullptr;

    kit::ProviderContainer& container() { return app_->container(); }

    void at(qint64 ms) {
        auto& driver = AnimationDriver::instance();
        driver.advance(ms - (driver.now() - app_->start));
        settle();
    }
    void signIn() {
        QVERIFY(app_->signIn(demo::kOfficeEmail));
        settle();
    }
    int requestsTo(const QString& path) const { return int(app_->sent(path).size()); }

private Q_SLOTS:
    void init() {
        savedTest_ = qgetenv("VN_TEST");
        qputenv("VN_TEST", "1");
        app_ = std::make_unique<GateApp>();
        gate_ = app_->gate;
    }
    void cleanup() {
        app_->scope.reset();
        settle();
        app_.reset();
        qputenv("VN_TEST", savedTest_);
    }

    void loadsEveryServiceAfterSignIn() {
        QCOMPARE(gate_->splashScreen()->statusText(), QStringLiteral("Controllo l’accesso…"));
        QVERIFY(!gate_->preloadStarted());
        signIn();
        QVERIFY(gate_->preloadStarted());
        QCOMPARE(gate_->subscriptionCount(), 8);
        QVERIFY(waitUntil([&] { return gate_->loaded() == 8; }));

        QCOMPARE(requestsTo("/api/webchat/clienti"), 1);
        QCOMPARE(requestsTo("/api/webchat/preventivi"), 1);
        QCOMPARE(requestsTo("/api/webchat/preventivi/lavoro-in-corso"), 1);
        QCOMPARE(requestsTo("/api/webchat/fatture"), 2);
        QCOMPARE(requestsTo("/api/webchat/notifications/summary"), 1);
        QCOMPARE(requestsTo("/api/webchat/notifications"), 2);
        // The page that opens now finds its list already there.
        QCOMPARE(container().read(clientiProvider).value()->size(), size_t(40));

        // Counted while the splash still shows, before the minimum time.
        QVERIFY(!gate_->isDone());
        QVERIFY(SplashGate::serviceLabels().contains(gate_->currentLabel()));
        QCOMPARE(gate_->splashScreen()->statusText(),
                 QStringLiteral("Sto caricando i servizi… ") + gate_->currentLabel());
        QCOMPARE(gate_->splashScreen()->percentText(), QStringLiteral("96%"));
        at(SplashGate::kMinimumMs);
        QVERIFY(gate_->isReady());
    }

    // 25 s after the preload began the gate lets go; a list a page watches stays, the others
    // are released and read again when next wanted.
    void subscriptionsEndAfter25Seconds() {
        signIn();
        QVERIFY(waitUntil([&] { return gate_->loaded() == 8; }));
        auto page = container().listen(clientiProvider, [](const auto&, const auto&) {});
        at(SplashGate::kSubscriptionMs - 1);
        QCOMPARE(gate_->subscriptionCount(), 8);
        at(SplashGate::kSubscriptionMs);
        QCOMPARE(gate_->subscriptionCount(), 0);
        settle();
        app_->service.clearReceived();

        QVERIFY(container().read(clientiProvider).hasValue());
        QVERIFY(!container().read(preventiviProvider).hasValue());
        const auto preventivi = runTask(container().future(preventiviProvider));
        QCOMPARE(preventivi.size(), size_t(7));
        QCOMPARE(requestsTo("/api/webchat/preventivi"), 1);
        QCOMPARE(requestsTo("/api/webchat/clienti"), 0);
    }

    void closingTheGateLetsTheListsGo() {
        signIn();
        QVERIFY(waitUntil([&] { return gate_->loaded() == 8; }));
        QVERIFY(container().read(preventiviProvider).hasValue());
        delete gate_;
        gate_ = nullptr;
        settle();
        QVERIFY(!container().read(preventiviProvider).hasValue());
    }

    void failingServiceCountsHangingOneIsGivenUp() {
        app_->service.addRule(rule("/api/webchat/preventivi", "status", 500));
        app_->service.addRule(rule("/api/webchat/preventivi/lavoro-in-corso", "hang"));
        signIn();
        QVERIFY(waitUntil([&] { return gate_->loaded() == 7; }));
        QVERIFY(container().read(preventiviProvider).hasError());
        at(SplashGate::kMinimumMs);
        // Still waiting for the last service, up to 12 s.
        QVERIFY(!gate_->isDone());
        QCOMPARE(gate_->splashScreen()->percentText(), QStringLiteral("85%"));
        at(SplashGate::kPreloadWaitMs - 1);
        QVERIFY(!gate_->isDone());
        at(SplashGate::kPreloadWaitMs);
        QVERIFY(gate_->isReady());
        QCOMPARE(gate_->loaded(), 7);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestSplashPreload)
#include "tst_splash_preload.moc"
