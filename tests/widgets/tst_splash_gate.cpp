// The splash gate on the manual animation clock, with a session and an update check that the
// test drives: when it finishes, what it shows meanwhile, the fade that lets the pointer
// through and removes the splash, the update overlay hook, and the phrases of the splash.

#include "controls/typing_text.h"
#include "core/box_shadow.h"
#include "core/theme.h"
#include "core/update_check.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"
#include "kit/provider_scope.h"
#include "manual_clock.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/splash_gate.h"
#include "widgets/splash_parts.h"

#include <QMouseEvent>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <map>

using namespace vellutara;
using splash::Splash;
using vellutara::kit::AnimationDriver;
using vellutara::test::kFrameMs;

namespace {

// A splash alone, at a phone's size.
struct PhoneSplash {
    // A phone-sized splash needs no gate: the theme scope is both its parent and its window.
    // Showing it is left to the test, since some tests care about what happens before the first
    // frame.
    explicit PhoneSplash(const VTokens& tokens = VTokens::light())
        : scope(tokens), screen(new Splash(&scope)) {
        scope.setChild(screen);
        scope.resize(402, 860);
    }
    // Declared before the splash, which is built with this scope as its parent, and so constructed
    // first. The tests unpack the struct with `auto& [scope, screen]`, which goes by declaration
    // order, so a member added or moved here changes those bindings too.
    VThemeScope scope;
    Splash* screen;
};

// The session, set by the test.
class SettableAuth : public AuthController {
public:
    void set(AuthState next) { setState(std::move(next)); }

protected:
    // The session starts as unknown, so a gate has nothing to go on until the test calls set().
    AuthState build() override { return AuthState::loading(); }
};

AuthState someoneSignedIn() {
    return AuthState::authenticated(Me{1, QStringLiteral("a@b.it"), QStringLiteral("A")}, {},
                                    std::nullopt);
}

// Runs what is queued, and what that queues in turn: the container's flush, then the
// gate's reaction after it, then deferred deletions.
void runQueued() {
    test::settle();
}

}  // namespace

// The update feed, answered by the test when it likes.
class UpdateFeed : public QObject {
    Q_OBJECT
public:
    // Read when the answer arrives, not when the check starts, so a test may fill it in at any
    // time before it emits answer(). Left empty, the answer means there is no newer build.
    std::optional<AppRelease> release;
    int asked = 0;

    UpdateCheck check() {
        // The captured `this` lives in the lambda object and not in the coroutine's frame, so the
        // UpdateCheck has to outlive a check that is still waiting.
        return [this]() -> QCoro::Task<std::optional<AppRelease>> {
            // Counted before the wait, so a check that is never answered still shows that the gate
            // asked.
            ++asked;
            // Waits for the next emission; one sent before the check has started is lost. Tests
            // therefore build the window first and emit answer() afterwards.
            co_await qCoro(this, &UpdateFeed::answer);
            co_return release;
        };
    }

Q_SIGNALS:
    void answer();
};

namespace {

// Counts the presses that reach the page under the gate.
class PressCountingPage : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A gate over a counting page, in its own provider container and window. Times are counted from
// the moment the gate was shown, and every helper that changes something runs the queue before it
// returns, so a test can look at the gate straight away.
struct GateWindow {
    VThemeScope scope;
    PressCountingPage* page = new PressCountingPage;
    SplashGate* gate = nullptr;
    qint64 start = 0;

    // The feed is used through a pointer for as long as a check waits, so it must outlive the
    // window. The overlay builder is handed over before the window is shown, so it is in place
    // before any answer can come.
    GateWindow(UpdateFeed& feed, QSize size = QSize(1440, 900),
               SplashGate::UpdateOverlayBuilder builder = {})
        : scope(VTokens::light()) {
        // The container is installed before the gate joins the scope, so the gate finds the test's
        // session and feed there and not the real ones.
        kit::ProviderScope::installRoot(
            &scope, {authProvider.overrideWith([] { return std::make_unique<SettableAuth>(); }),
                     updateCheckProvider.overrideWithValue(feed.check())});
        gate = new SplashGate(page);
        gate->setUpdateOverlayBuilder(std::move(builder));
        scope.setChild(gate);
        scope.resize(size);
        scope.show();
        // The manual clock stands still between advances, so this is the time at which the gate
        // appeared, although it is read after show().
        start = AnimationDriver::instance().now();
        runQueued();
    }

    SettableAuth& auth() {
        // The cast holds because the constructor overrides authProvider with a SettableAuth;
        // without that override it would be undefined behaviour.
        return static_cast<SettableAuth&>(kit::ProviderScope::of(&scope).notifier(authProvider));
    }
    void setSession(AuthState state) {
        auth().set(std::move(state));
        runQueued();
    }
    qint64 elapsed() const { return AnimationDriver::instance().now() - start; }
    // Moves the clock on to `ms` after the gate appeared.
    void at(qint64 ms) {
        // The argument is a moment and not a step: at(300) followed by at(4000) advances the clock
        // by 3700 ms. Moments must not decrease, or the step would be negative.
        AnimationDriver::instance().advance(ms - elapsed());
        runQueued();
    }
};

class TestSplashGate : public QObject {
    Q_OBJECT

    QByteArray savedTest_;
    // Made anew before each test and each data row. The windows are locals of the test functions,
    // so they are gone before their feed is replaced.
    std::unique_ptr<UpdateFeed> feed_;

    // Call this before building the gate: whether the update check is asked for is settled as the
    // window comes up, as timing() verifies right after construction.
    void setTestRun(bool on) {
        if (on)
            qputenv("VN_TEST", "1");
        else
            qunsetenv("VN_TEST");
    }

private Q_SLOTS:
    void init() {
        savedTest_ = qgetenv("VN_TEST");
        // From here on time moves when a test advances it. Setting it for every test also brings
        // the manual clock back after a test that turned it off.
        AnimationDriver::instance().setManualClock(true);
        feed_ = std::make_unique<UpdateFeed>();
    }
    void cleanup() {
        // Deletions and reactions left by the test run now, while the clock is still manual, so
        // they don't spill into the next test.
        runQueued();
        AnimationDriver::instance().setManualClock(false);
        qputenv("VN_TEST", savedTest_);
    }

    // The rows fit a bar that runs from 6 % to 96 % as services load: three of eight give 6 + 90 ×
    // 3/8 = 39.75, shown as 40. Signed out there is nothing to load, so the bar goes straight to
    // 96. The last 4 % are kept for the ready state.
    void shownByState_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        const int loading = int(AuthStatus::loading);
        const int out = int(AuthStatus::unauthenticated);
        const int in = int(AuthStatus::authenticated);
        QTest::newRow("session loading")
            << loading << false << 0 << "" << 6 << "Controllo l’accesso…";
        QTest::newRow("signed out, waiting")
            << out << false << 0 << "" << 96 << "Sto caricando i servizi…";
        QTest::newRow("signed in, nothing yet")
            << in << false << 0 << "" << 6 << "Sto caricando i servizi…";
        QTest::newRow("signed in, three loaded") << in << false << 3 << "Lavori da recuperare" << 40
                                                 << "Sto caricando i servizi… Lavori da recuperare";
        QTest::newRow("signed in, all loaded") << in << false << 8 << "Avvisi di sistema" << 96
                                               << "Sto caricando i servizi… Avvisi di sistema";
        // Ready overrides everything else: the session status, the loaded count and the label no
        // longer matter.
        QTest::newRow("ready wins over loading")
            << loading << true << 0 << "" << 100 << "Tutto pronto";
        QTest::newRow("ready, signed in")
            << in << true << 2 << "Preventivi" << 100 << "Tutto pronto";
    }

    void shownByState() {
        QFETCH(int, status);
        QFETCH(bool, ready);
        QFETCH(int, loaded);
        QFETCH(QString, label);
        QFETCH(int, percent);
        QFETCH(QString, text);
        // The total of 8 matches the number of names in serviceLabels().
        const SplashGate::Shown shown =
            SplashGate::shownFor(AuthStatus(status), ready, loaded, 8, label);
        QCOMPARE(shown.percent, percent);
        QCOMPARE(shown.status, text);
        // Until the gate is ready the bar may not look full, whatever has loaded.
        QVERIFY(shown.progress <= (ready ? 1.0 : 0.97));
        // The percentage is the rounded progress, so the text and the bar can't disagree: 0.3975
        // reads as 40.
        QCOMPARE(int(std::lround(shown.progress * 100)), percent);
    }

    void servicesInOrder() {
        // The order matters as well as the names: the label shown is that of the last service
        // loaded, so three loaded gives the third name and eight gives the last.
        QCOMPARE(SplashGate::serviceLabels(),
                 QStringList({"Clienti", "Preventivi", "Lavori da recuperare", "Fatture di vendita",
                              "Fatture di acquisto", "Notifiche", "Posta", "Avvisi di sistema"}));
    }

    // When the gate is done and when it is ready (and starts to fade), in ms after it
    // appeared; -1: that event never comes.
    void timing_data() {
        // Done is the later of 2800 ms and the moment the session is known, with 20000 ms as the
        // limit. Ready is the later of done and the update's answer, which is waited for until
        // 8000 ms at most; a test run doesn't wait for it. With the session known at 0 and an
        // answer at 6000, done is 2800 and ready is 6000.
        QTest::addColumn<bool>("testRun");
        QTest::addColumn<int>("signOutAt");
        QTest::addColumn<int>("updateAt");
        QTest::addColumn<int>("doneAt");
        QTest::addColumn<int>("readyAt");
        QTest::newRow("test run, signed out at once") << true << 0 << -1 << 2800 << 2800;
        QTest::newRow("test run, signed out after the minimum")
            << true << 5000 << -1 << 5000 << 5000;
        QTest::newRow("update answers within the minimum") << false << 0 << 1000 << 2800 << 2800;
        QTest::newRow("update answers after 6 s") << false << 0 << 6000 << 2800 << 6000;
        QTest::newRow("update given up at 8 s") << false << 0 << -1 << 2800 << 8000;
        // By 9000 the gate has been ready since 8000 and the splash has gone at 8480, so the
        // answer must change nothing.
        QTest::newRow("update after the time-out is late") << false << 0 << 9000 << 2800 << 8000;
        QTest::newRow("session never known") << true << -1 << -1 << 20000 << 20000;
        QTest::newRow("session never known, update at 6 s")
            << false << -1 << 6000 << 20000 << 20000;
    }

    void timing() {
        QFETCH(bool, testRun);
        QFETCH(int, signOutAt);
        QFETCH(int, updateAt);
        QFETCH(int, doneAt);
        QFETCH(int, readyAt);
        setTestRun(testRun);
        // Set in every row, so whether the gate ends up with a release depends on when the answer
        // comes and not on what it holds.
        feed_->release = AppRelease{.version = QStringLiteral("9.0")};
        GateWindow window(*feed_);
        QCOMPARE(feed_->asked, testRun ? 0 : 1);
        SplashGate& gate = *window.gate;

        // Both maps are keyed by milliseconds after the gate appeared. Actions and checks are kept
        // apart so that an event and its expected effect can share a moment, with the action run
        // first.
        std::map<int, std::vector<std::function<void()>>> actions;
        std::map<int, std::function<void()>> checks;
        if (signOutAt >= 0)
            actions[signOutAt].push_back([&] { window.setSession(AuthState::signedOut()); });
        if (updateAt >= 0)
            actions[updateAt].push_back([&] { Q_EMIT feed_->answer(); });
        // A second call for the same moment replaces the first. When done and ready coincide, the
        // calls below overlap but ask for the same values, so nothing is lost.
        const auto expect = [&](int ms, bool done, bool ready) {
            // The numbers are captured by value because the check runs long after this call has
            // returned.
            checks[ms] = [&gate, ms, done, ready] {
                QVERIFY2(gate.isDone() == done, qPrintable(QString::number(ms)));
                QVERIFY2(gate.isReady() == ready, qPrintable(QString::number(ms)));
            };
        };
        expect(doneAt - 1, false, false);
        expect(doneAt, true, doneAt >= readyAt);
        // One millisecond before ready, the gate is already done only if done came earlier: true
        // at 5999 for the 2800/6000 row, false at 2799 when both fall on 2800.
        expect(readyAt - 1, readyAt == doneAt ? false : true, false);
        expect(readyAt, true, true);
        std::vector<int> moments;
        for (const auto& entry : actions) moments.push_back(entry.first);
        for (const auto& entry : checks) moments.push_back(entry.first);
        moments.push_back(readyAt + SplashGate::kFadeMs - 1);
        moments.push_back(readyAt + SplashGate::kFadeMs);
        // The clock can't go back, so the moments are put in order, and one that holds both an
        // action and a check is visited once. The 2800/6000 row visits 2799, 2800, 5999, 6000,
        // 6479 and 6480.
        std::sort(moments.begin(), moments.end());
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());

        for (int moment : moments) {
            window.at(moment);
            for (auto& action : actions[moment]) action();
            runQueued();
            // Not every moment has a check, and calling the empty function that `checks[moment]`
            // would create throws.
            if (checks.count(moment))
                checks[moment]();
            // A failed QVERIFY2 inside the check returns from the lambda only, so the loop has to
            // stop by itself.
            if (QTest::currentTestFailed())
                return;
            // The splash stays until the fade has run its 480 ms.
            const bool gone = moment >= readyAt + SplashGate::kFadeMs;
            QCOMPARE(gate.isGone(), gone);
            QCOMPARE(gate.splashScreen() == nullptr, gone);
        }
        // Only an answer within the 8 s is kept.
        const bool answeredInTime = updateAt >= 0 && updateAt < SplashGate::kUpdateTimeoutMs;
        // An answer counts even when the session is what holds the gate up: at 6000 it is kept
        // although the gate is not ready until 20000.
        QCOMPARE(gate.release().has_value(), answeredInTime);
        QCOMPARE(gate.child(), window.page);
        QVERIFY(window.page->isVisible());
    }

    // A normal start: loading, signed out, waiting for the update, ready; with what the
    // splash shows at each step.
    void splashFollowsTheState() {
        setTestRun(false);
        GateWindow window(*feed_);
        Splash* screen = window.gate->splashScreen();
        QVERIFY(screen);
        // Compares the text and the percentage together, so a step that updates just one of them
        // fails.
        const auto shows = [screen](const QString& status, const QString& percent) {
            return screen->statusText() == status && screen->percentText() == percent;
        };
        QVERIFY(shows("Controllo l’accesso…", "6%"));
        window.at(300);
        window.setSession(AuthState::signedOut());
        QVERIFY(shows("Sto caricando i servizi…", "96%"));
        // Well past the minimum, so the gate is done and only the missing answer holds it back;
        // the splash must not claim to be ready yet.
        window.at(4000);
        QVERIFY(window.gate->isDone());
        QVERIFY(shows("Sto caricando i servizi…", "96%"));
        // The bar has moved to 96 % over its 520 ms.
        QCOMPARE(screen->bar()->shown(), 0.96);
        Q_EMIT feed_->answer();
        runQueued();
        QVERIFY(shows("Tutto pronto", "100%"));
        // The clock has not moved since the answer, so this checks the value the bar is heading
        // for, not the one it has drawn so far.
        QCOMPARE(screen->bar()->progress(), 1.0);
    }

    void clicksReachThePageOnceReady() {
        setTestRun(true);
        GateWindow window(*feed_);
        // The clicks below go through the native window, which has to exist and be exposed first.
        // Sending them to the page directly would bypass the splash that is being tested.
        QVERIFY(QTest::qWaitForWindowExposed(&window.scope));
        const QPoint centre(720, 450);
        window.setSession(AuthState::signedOut());
        window.at(1000);
        QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(window.page->presses, 0);
        // Halfway through the fade.
        window.at(SplashGate::kMinimumMs + SplashGate::kFadeMs / 2);
        QVERIFY(window.gate->splashScreen());
        QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        // Exactly one: the earlier click was swallowed by the splash, not held back and delivered
        // later.
        QCOMPARE(window.page->presses, 1);
    }

    void newerBuildLeavesTheOverlay() {
        setTestRun(false);
        feed_->release = AppRelease{.version = QStringLiteral("1.1.0"),
                                    .notes = QStringLiteral("Novità"),
                                    .url = QStringLiteral("https://example.it/v.zip")};
        std::function<void()> later;
        // Turns null when the overlay is deleted, which is how the end of the test sees that it is
        // gone.
        QPointer<QWidget> built;
        GateWindow window(*feed_, QSize(1440, 900),
                          [&](const AppRelease& release, std::function<void()> onLater) {
                              later = std::move(onLater);
                              built = new QWidget;
                              built->setObjectName(release.version);
                              return built.data();
                          });
        window.setSession(AuthState::signedOut());
        window.at(1000);
        Q_EMIT feed_->answer();
        runQueued();
        // The overlay is built as soon as the answer comes, at 1000 ms, while the splash is still
        // up.
        QVERIFY(built);
        QCOMPARE(window.gate->updateOverlay(), built.data());
        QCOMPARE(built->objectName(), QStringLiteral("1.1.0"));
        // A frame to spare: a long step meets the 2.8 s on the frame after it.
        window.at(SplashGate::kMinimumMs + SplashGate::kFadeMs + kFrameMs);
        QVERIFY(window.gate->isGone());
        // Over the page, covering it.
        QVERIFY(built->isVisible());
        QCOMPARE(built->geometry(), window.gate->rect());
        // Hit testing finds the overlay and not the page, so the page can't be used until the user
        // has chosen.
        QCOMPARE(window.gate->childAt(720, 450), built.data());

        // Choosing later both deletes the overlay and clears the release, and the page is
        // reachable again. The deletion is deferred, hence the queue run before the checks.
        later();
        runQueued();
        QVERIFY(!built);
        QVERIFY(!window.gate->release());
        QCOMPARE(window.gate->childAt(720, 450), window.page);
    }

    // With no builder set, the release stays available from the gate and does not keep it from
    // opening, even when it is marked mandatory.
    void releaseWithoutOverlayIsKept() {
        setTestRun(false);
        feed_->release = AppRelease{.version = QStringLiteral("2.0"), .mandatory = true};
        GateWindow window(*feed_);
        window.setSession(AuthState::signedOut());
        Q_EMIT feed_->answer();
        runQueued();
        // A frame to spare: a long step meets the 2.8 s on the frame after it.
        window.at(SplashGate::kMinimumMs + SplashGate::kFadeMs + kFrameMs);
        QVERIFY(window.gate->isGone());
        QCOMPARE(window.gate->release()->version, QStringLiteral("2.0"));
        QVERIFY(!window.gate->updateOverlay());
    }

    void signedInWhileShowingFollowsTheServices() {
        // A test run asks for no update, so the session and the minimum time alone decide when the
        // gate is ready.
        setTestRun(true);
        GateWindow window(*feed_);
        window.setSession(someoneSignedIn());
        QVERIFY(window.gate->preloadStarted());
        // Nothing answers here (no ApiClient): every service fails at once and counts.
        QTRY_COMPARE(window.gate->loaded(), 8);
        QCOMPARE(window.gate->currentLabel(), QStringLiteral("Avvisi di sistema"));
        QCOMPARE(window.gate->splashScreen()->statusText(),
                 QStringLiteral("Sto caricando i servizi… Avvisi di sistema"));
        // Having loaded everything is not enough; the splash still stays for its minimum time.
        QVERIFY(!window.gate->isDone());
        window.at(SplashGate::kMinimumMs);
        QVERIFY(window.gate->isReady());
        // Signing out and in again does not preload twice.
        window.setSession(AuthState::signedOut());
        window.setSession(someoneSignedIn());
        // Checked right after the second sign-in: a new preload would have started the count again
        // from 0.
        QCOMPARE(window.gate->loaded(), 8);
    }

    // The check never fails: one that throws is an answer without a newer build.
    void failingCheckIsNoUpdate() {
        setTestRun(false);
        VThemeScope scope(VTokens::light());
        const UpdateCheck throwing = []() -> QCoro::Task<std::optional<AppRelease>> {
            throw std::runtime_error("feed unreachable");
            // Never reached, but it makes the lambda a coroutine. The exception is then stored in
            // the task and comes out where the gate awaits it, instead of leaving the call itself.
            co_return std::nullopt;
        };
        kit::ProviderScope::installRoot(
            &scope, {authProvider.overrideWith([] { return std::make_unique<SettableAuth>(); }),
                     updateCheckProvider.overrideWithValue(throwing)});
        auto* gate = new SplashGate(new QWidget);
        scope.setChild(gate);
        scope.resize(800, 600);
        scope.show();
        runQueued();
        // True without any clock step: the failure counts as an answer at once and doesn't use up
        // the update time-out.
        QVERIFY(gate->updateChecked());
        QVERIFY(!gate->release());
        static_cast<SettableAuth&>(kit::ProviderScope::of(&scope).notifier(authProvider))
            .set(AuthState::signedOut());
        runQueued();
        AnimationDriver::instance().advance(SplashGate::kMinimumMs + kFrameMs);
        QVERIFY(gate->isReady());
    }

    // Outside tests the waits run on a plain timer, judged by the same clock.
    void clockTimerInRealTime() {
        AnimationDriver::instance().setManualClock(false);
        kit::ClockTimer timer;
        kit::ClockTimer stopped;
        int fired = 0;
        int stoppedFired = 0;
        timer.start(30, [&fired] { ++fired; });
        // Due before the other timer, so if stop() had no effect it would have fired by the time
        // that one does.
        stopped.start(10, [&stoppedFired] { ++stoppedFired; });
        stopped.stop();
        QVERIFY(timer.isActive());
        QVERIFY(test::waitUntil([&] { return fired == 1; }));
        QVERIFY(!timer.isActive());
        // Once, however long after.
        QVERIFY(!test::waitUntil([&] { return fired > 1 || stoppedFired > 0; }, 100));
        QCOMPARE(stoppedFired, 0);
    }

    void phrasesFollowEachOther() {
        PhoneSplash splash{VTokens::darkTokens()};
        auto& [scope, screen] = splash;
        TypingText* phrase = screen->phrase();
        const QStringList& phrases = Splash::phrases();
        QCOMPARE(phrases.size(), 7);
        QCOMPARE(phrase->params().text, phrases[0]);
        QVERIFY(!phrase->params().keepCursor);
        QCOMPARE(phrase->params().charDelayMs, 26);

        auto& driver = AnimationDriver::instance();
        while (!phrase->isFinished()) driver.advance(kFrameMs);
        QVERIFY(!phrase->cursorVisible());
        // One frame short of the pause the first phrase must still be up; the next frame brings
        // the second, starting again with nothing typed.
        driver.advance(Splash::kNextPhraseMs - kFrameMs);
        QCOMPARE(screen->phraseIndex(), 0);
        driver.advance(kFrameMs);
        QCOMPARE(screen->phraseIndex(), 1);
        QCOMPARE(phrase->params().text, phrases[1]);
        QCOMPARE(phrase->revealed(), 0);

        // Far more time than the remaining phrases need. The index stays on the last one instead
        // of going round, and only that phrase keeps its cursor.
        driver.advance(60'000);
        QCOMPARE(screen->phraseIndex(), 6);
        QCOMPARE(phrase->params().text, QStringLiteral("Ottimizzo tutto per la massima fluidità…"));
        QVERIFY(phrase->isFinished());
        QVERIFY(phrase->params().keepCursor);
        QVERIFY(phrase->cursorVisible());
    }

    void reducedMotionHoldsStill() {
        auto& driver = AnimationDriver::instance();
        // Set before the splash is made, so it is still from its first frame.
        driver.setReduceMotion(true);
        PhoneSplash splash;
        auto& [scope, screen] = splash;
        driver.advance(kFrameMs);
        const double breath = screen->breath();
        driver.advance(1000);
        // The driver is shared by all tests, and a failing QCOMPARE returns at once. Switching the
        // setting back before the comparisons keeps a failure here from affecting the tests that
        // follow.
        driver.setReduceMotion(false);
        QCOMPARE(screen->breath(), breath);
        QVERIFY(screen->phrase()->isFinished());
    }

    // The glow steps through some twenty blurred shadows as it breathes; held by the shared
    // cache they would outlive the splash by megabytes.
    void breathingLeavesTheSharedShadowsAlone() {
        PhoneSplash splash;
        auto& [scope, screen] = splash;
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        auto& driver = AnimationDriver::instance();
        driver.advance(Splash::kEntranceMs);
        // Paints once at rest, so the shadows that do belong in the shared cache are there before
        // it is counted.
        scope.repaint();
        const ShadowCache& shared = ShadowCache::shared();
        const std::size_t atRest = shared.count();
        const qsizetype bytesAtRest = shared.bytes();
        const double firstBreath = screen->breath();
        // Repaints on every frame, because it is drawing that asks for the shadows; advancing the
        // clock alone could leave the cache untouched and prove nothing.
        for (int ms = 0; ms < 2 * Splash::kBreathMs; ms += kFrameMs) {
            driver.advance(kFrameMs);
            scope.repaint();
        }
        // Makes sure the glow did move; otherwise an unchanged cache would say nothing.
        QVERIFY(screen->breath() != firstBreath);
        QCOMPARE(shared.count(), atRest);
        QCOMPARE(shared.bytes(), bytesAtRest);
    }

    void columnRisesIntoTheMiddle() {
        PhoneSplash splash;
        auto& [scope, screen] = splash;
        scope.show();
        // The column enters from the splash's first frame.
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        auto& driver = AnimationDriver::instance();
        driver.advance(kFrameMs);
        // Taken one frame into the entrance, when the column is still below its place, by no more
        // than kEntranceRise.
        const QRect early = screen->columnGeometry();
        driver.advance(Splash::kEntranceMs);
        const QRect placed = screen->columnGeometry();
        QVERIFY(early.top() > placed.top());
        QVERIFY(early.top() - placed.top() <= Splash::kEntranceRise);
        // Centred, 402 - 2 × 36 wide inside its glow margins.
        QCOMPARE(placed.left() + placed.width() / 2, 402 / 2);
        // At phone width the bar fills what the side spaces leave, 402 - 72 = 330. In the wide
        // window further down it stops at kMaxColumnWidth instead.
        QCOMPARE(screen->bar()->width(), 402 - 2 * Splash::kSideSpace);
        QCOMPARE(screen->phrase()->height(), Splash::kPhraseLineHeight);
        scope.resize(1440, 900);
        QTRY_COMPARE(screen->bar()->width(), Splash::kMaxColumnWidth);
    }

    // The time the App takes to be made before its first frame is not the column's: it is
    // still rising after that frame, however long the splash waited to be drawn.
    void columnEntersFromTheFirstFrame() {
        PhoneSplash splash;
        auto& [scope, screen] = splash;
        auto& driver = AnimationDriver::instance();
        // Twice the length of the entrance passes before the splash is shown. Had the entrance
        // started at construction, it would be over and both positions below would be equal.
        driver.advance(2 * Splash::kEntranceMs);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        driver.advance(kFrameMs);
        const QRect early = screen->columnGeometry();
        driver.advance(Splash::kEntranceMs);
        QVERIFY(early.top() > screen->columnGeometry().top());
    }
};

}  // namespace

// The moc include that follows is needed because the Q_OBJECT classes are defined in a .cpp file;
// it must come after them.
VELLUTARA_TEST_MAIN(TestSplashGate)
#include "tst_splash_gate.moc"
