// The connectors page over the stand-in: the choice of the chat engine and which engines it
// offers, the personal engine routes, and the accounts of the two outside engines with their
// sign-in in the browser, rename, removal and Claude Code's usage windows.

#include "controls/common_blocks.h"
#include "controls/reveal.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "registry_screens_app.h"
#include "screens/connettori/chat_engine_settings.h"
#include "screens/connettori/connettori_parts.h"
#include "screens/connettori/connettori_screen.h"
#include "screens/connettori/engine_routes_section.h"
#include "screens/connettori/engine_section.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using service::ControlRule;
using test::waitUntil;

namespace {

// Read with GET and set with POST on the same path, so the tests tell the two apart by method when
// they count requests or look at a body.
const QString kEngine = QStringLiteral("/api/webchat/profile/chat-engine");
const QString kClaude = QStringLiteral("/api/webchat/profile/claude-code/installations");
const QString kAntigravityPath = QStringLiteral("/api/webchat/profile/antigravity/installations");
// The code the stand-in's sign-in page shows (service/demo/engines.json).
const QString kSignInCode = QStringLiteral("VELL-7Q2K-93XD");

// Appended to the name of an engine whose row is not linked. Row texts are compared whole, so the
// leading space and the dash count.
const QString kLinkFirst = QStringLiteral(" — collega prima un account");

ControlRule answer(const char* method, const QString& path, int status,
                   std::optional<service::Json> body = std::nullopt) {
    ControlRule rule;
    rule.method = method;
    rule.path = path.toUtf8();
    rule.action = ControlRule::Action::Status;
    rule.status = status;
    rule.body = std::move(body);
    return rule;
}

// Drives the page for one test. Each test that needs the page builds its own, so rules, accounts
// and recorded requests do not carry over. A rule meant for the page's first reads has to be added
// before start(), one meant for a later action can be added after it.
class ConnettoriApp : public test::RegistryScreensApp {
public:
    // Signs in as `email` and shows the page with every section settled.
    bool start(const QString& email = demo::kOwnerEmail, const QString& code = demo::kTotpCode,
               QSize size = QSize(1200, 900)) {
        // The base start builds the page from this factory. A false result ends up in the caller's
        // QVERIFY, so a failed sign-in stops the test there.
        if (!RegistryScreensApp::start([] { return new ConnettoriScreen; }, size, email, code))
            return false;
        // Waits for the engine choice to show and for both account sections to settle. The routes
        // and the usage windows are not part of this wait, so tests on those wait for them
        // separately. Where the engine choice stays hidden, or a section must be seen while
        // loading, the base start has to be called instead.
        return waitUntil([&] {
            advance(50);
            return screen()->chatEngine()->isVisible() && ready(screen()->claudeCode()) &&
                   ready(screen()->antigravity());
        });
    }
    // Settled means that the spinner is gone, the body has left its waiting state, and no fade or
    // entrance is still running. An error state counts as settled too, which lets start() succeed
    // when a list cannot be read.
    static bool ready(EngineSection* section) {
        // The search is recursive, so entrances nested deep inside the section are included. A
        // section with no entrances passes, as none_of is true on an empty list.
        const QList<Reveal*> entrances = section->findChildren<Reveal*>();
        return !section->spinner()->isVisible() &&
               section->body()->shown() != StatusViewBase::Shown::waiting &&
               !section->body()->isFading() &&
               std::none_of(entrances.begin(), entrances.end(),
                            [](const Reveal* entrance) { return entrance->isPlaying(); });
    }
    // The cast holds because start() gives the base a factory that returns a ConnettoriScreen. The
    // page exists only once a start has run, so none of these accessors may be used before it.
    ConnettoriScreen* screen() const { return static_cast<ConnettoriScreen*>(page); }
    EngineSection* claude() const { return screen()->claudeCode(); }
    EngineSection* antigravity() const { return screen()->antigravity(); }
    EngineRow* row(const QString& engine) const { return screen()->chatEngine()->row(engine); }

    // Runs until `done`, moving the clock so that fades and re-reads land.
    bool until(const std::function<bool()>& done) {
        // The clock moves 50 ms before each check, so the condition is tested on the state after
        // that step and the first check already comes one step later.
        return waitUntil([&] {
            advance(50);
            return done();
        });
    }
    void tap(QWidget* control) {
        // The click goes to the middle of the control in the control's own coordinates, then
        // settle() runs, so callers look at the state after the click was handled.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        settle();
    }
    bool toasted(const QString& message) {
        // The whole message has to match, not a part of it. A leading "!" in the expected text
        // marks an error toast. A message that is already in the list satisfies the wait at once.
        return until([&] { return toasts().contains(message); });
    }
    // A running count of the reads sent so far. To prove that a list is read again, a test takes
    // the count before its action and waits for it to grow.
    int reads(const QString& path) const { return sent(QStringLiteral("GET"), path).size(); }

    // The panel's second line, found by object name. It has to be present in the panel, as the
    // result is used directly.
    static QString line(const Installation* panel) {
        return panel->findChild<ToneText*>(QStringLiteral("installazione-stato"))->text();
    }
    // Folds the two kinds of badge into one string so that a single comparison covers kind, tone
    // and text. A VBadgeUi gives its text, with "!" in front when destructive, and a VBadge gives
    // "~" and its label: "collegato", "!errore" and "~da collegare" in panels().
    static QString badge(const Installation* panel) {
        QWidget* shown = panel->findChild<QWidget*>(QStringLiteral("installazione-badge"));
        // The cast tells the two kinds apart by giving null for anything that is not a VBadgeUi.
        // What remains is taken to be a VBadge, so a third kind would need its own branch here.
        if (auto* filled = qobject_cast<VBadgeUi*>(shown))
            return (filled->isDestructive() ? QStringLiteral("!") : QString()) + filled->text();
        return QStringLiteral("~") + static_cast<VBadge*>(shown)->options().label;
    }

    // Tests read urlOpener->opened to see which addresses were handed to the system, and set
    // systemAccepts to false to have the system turn one down.
    test::FakePlatform platform;
};

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with the values it fetches.
class TestConnettoriScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the tests; when it fails, Qt Test skips them all, so no test runs without the
    // bundled fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The owner: Claude Code signed in and current, Antigravity without an account: dimmed,
    // told to link first, and a tap sends nothing.
    void engineRows() {
        ConnettoriApp app;
        QVERIFY(app.start());
        const auto& rows = app.screen()->chatEngine()->rows();
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[0]->text(), QStringLiteral("Assistente Vellutara (predefinito)"));
        QCOMPARE(rows[1]->text(), QStringLiteral("Claude Code"));
        QCOMPARE(rows[2]->text(), QStringLiteral("Antigravity (Google)") + kLinkFirst);
        QVERIFY(rows[1]->isCurrent() && !rows[0]->isCurrent());
        QVERIFY(rows[0]->isLinked() && rows[1]->isLinked() && !rows[2]->isLinked());
        // The marker runs up to 1.0. The current row has it in full as soon as the page has
        // settled, with no animation to wait for.
        QCOMPARE(rows[1]->markerValue(), 1.0);
        // The accessible name carries the "link first" ending as well, so a screen reader also
        // tells why the row cannot be chosen.
        QCOMPARE(rows[2]->accessibleName(), rows[2]->text());
        // Drops the requests made while starting, so that the check below concerns the tap alone.
        app.service.clearReceived();
        app.tap(rows[2]);
        // Nothing can be waited for when no request is expected, so the clock moves on to give an
        // unwanted one time to appear.
        app.advance(200);
        QVERIFY(app.sent(QStringLiteral("POST"), kEngine).isEmpty());
    }

    // A tap on a linked row posts it, says so, and the marker moves once the service's next
    // answer names it; the current engine's row posts the same engine again.
    void chooseEngine_data() {
        // The column names have to match the QFETCH names in chooseEngine(). The first is the
        // identifier sent to the service, the second the name shown in the toast.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("label");
        QTest::newRow("built-in") << "mirasco"
                                  << "Assistente Vellutara (predefinito)";
        QTest::newRow("the current one") << "claude-code"
                                         << "Claude Code";
    }
    void chooseEngine() {
        QFETCH(QString, engine);
        QFETCH(QString, label);
        ConnettoriApp app;
        QVERIFY(app.start());
        // Taken before the tap, as the read that follows the post may come quickly and would
        // otherwise be counted in the starting value.
        const int before = app.reads(kEngine);
        app.tap(app.row(engine));
        QVERIFY(app.toasted(QStringLiteral("Motore chat impostato su \"") + label +
                            QStringLiteral("\".")));
        COMPARE_JSON(app.sentBody(QStringLiteral("POST"), kEngine),
                     (service::Json{{"engine", engine.toStdString()}}));
        // In the "current one" case the row is marked from the start, so the next check proves
        // nothing about a new answer there. The grown count is what shows that the preference was
        // read again.
        QVERIFY(app.until([&] { return app.reads(kEngine) > before; }));
        QVERIFY(app.until([&] { return app.row(engine)->isCurrent(); }));
        // The row can be current while its marker is still moving, so the animation is run to its
        // end before the value is compared.
        app.playOut();
        QCOMPARE(app.row(engine)->markerValue(), 1.0);
    }

    void chooseEngineFails() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // Added after start and for POST alone, so the reads of the preference still work and the
        // page knows its current engine.
        app.service.addRule(answer("POST", kEngine, 500));
        app.tap(app.row(QStringLiteral("mirasco")));
        QVERIFY(app.toasted(QStringLiteral("!Impossibile cambiare il motore chat.")));
        // Time for a late change of the marks. The choice must not move ahead of the service:
        // after a refused post the old row is still the current one.
        app.advance(300);
        QVERIFY(app.row(QStringLiteral("claude-code"))->isCurrent());
        QVERIFY(!app.row(QStringLiteral("mirasco"))->isCurrent());
    }

    // What the service offers decides the rows: their order, an engine outside the table by
    // its identifier, and the built-in engine marked when "engine" is missing.
    void offeredByService() {
        ConnettoriApp app;
        // Has to be in place before start(), because the list of engines is read while the page
        // opens. The answer leaves out "engine" on purpose, and also "claude-code", which
        // therefore gets no row.
        app.service.addRule(
            answer("GET", kEngine, 200,
                   service::Json::parse(R"({"engines":["antigravity","codex","mirasco"]})")));
        QVERIFY(app.start());
        QStringList texts;
        for (EngineRow* row : app.screen()->chatEngine()->rows()) texts << row->text();
        // Three identifiers give three rows in the same order. "codex" has no name of its own and
        // no account, so it reads "codex" plus the ending, while the built-in engine needs no
        // account and has none.
        QCOMPARE(texts, (QStringList{QStringLiteral("Antigravity (Google)") + kLinkFirst,
                                     QStringLiteral("codex") + kLinkFirst,
                                     QStringLiteral("Assistente Vellutara (predefinito)")}));
        QVERIFY(app.row(QStringLiteral("mirasco"))->isCurrent());
    }

    // Without the preference the section takes no room; the rest of the page is there.
    void preferenceFails() {
        ConnettoriApp app;
        ControlRule rule = answer("GET", kEngine, 500);
        // Enough repeats for the preference to keep failing through the whole test, even if the
        // page asks more than once.
        rule.times = 10;
        app.service.addRule(rule);
        // The base start, since the one of ConnettoriApp waits for the engine choice to be
        // visible, which must not happen here.
        QVERIFY(app.RegistryScreensApp::start([] { return new ConnettoriScreen; }));
        QVERIFY(app.until([&] { return ConnettoriApp::ready(app.claude()); }));
        // A moment more after the accounts have settled, so that the engine choice is shown to
        // stay hidden and not just to be late.
        app.advance(500);
        QVERIFY(!app.screen()->chatEngine()->isVisible());
        QVERIFY(app.claude()->isVisible());
        // The first section on show is the routes', at the top of the column.
        QCOMPARE(app.screen()->routes()->y(), 0);
    }

    // While Claude Code's accounts are still being read its row is dimmed and takes no tap,
    // although it is the current engine; once they arrive it can be chosen again.
    void claudeStillLoading() {
        ConnettoriApp app;
        ControlRule slow;
        slow.method = "GET";
        slow.path = kClaude.toUtf8();
        slow.action = ControlRule::Action::Delay;
        // Holds back the first read of the accounts by 1500 ms, long enough for the engine choice
        // to appear before them.
        slow.ms = 1500;
        app.service.addRule(slow);
        // The base start again: the one of ConnettoriApp would wait until the spinner is gone and
        // so miss the state under test.
        QVERIFY(app.RegistryScreensApp::start([] { return new ConnettoriScreen; }));
        QVERIFY(app.until([&] { return app.screen()->chatEngine()->isVisible(); }));
        EngineRow* claude = app.row(QStringLiteral("claude-code"));
        QCOMPARE(claude->text(), QStringLiteral("Claude Code") + kLinkFirst);
        // Being current, linked and active are separate: the row keeps its mark as the chosen
        // engine while it is unlinked and does not look active.
        QVERIFY(claude->isCurrent() && !claude->isLinked() && !claude->isActive());
        QVERIFY(app.claude()->spinner()->isVisible());
        // The same row pointer is used before and after the accounts arrive, so the row has to be
        // updated in place and not built anew.
        QVERIFY(app.until([&] { return claude->isLinked(); }));
        QCOMPARE(claude->text(), QStringLiteral("Claude Code"));
        QVERIFY(!app.claude()->spinner()->isVisible());
    }

    // A failed list says so with a way to read it again (rather than spinning on), and its
    // engine cannot be chosen meanwhile.
    void installationsFail() {
        ConnettoriApp app;
        app.service.addRule(answer("GET", kClaude, 500));
        // Succeeds although the list fails, because ready() accepts any state other than waiting.
        QVERIFY(app.start());
        StatusView<Listed<Rec>>* body = app.claude()->body();
        QVERIFY(app.until([&] { return body->shown() == StatusViewBase::Shown::error; }));
        QVERIFY(!app.claude()->spinner()->isVisible());
        QVERIFY(!app.row(QStringLiteral("claude-code"))->isLinked());
        app.tap(body->retryButton());
        QVERIFY(app.until([&] { return app.claude()->installation(11) != nullptr; }));
        QVERIFY(app.row(QStringLiteral("claude-code"))->isLinked());
    }

    void routes() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // start() does not wait for the routes, so they are waited for here.
        QVERIFY(app.until([&] { return !app.screen()->routes()->shownRoutes().isEmpty(); }));
        QCOMPARE(app.screen()->routes()->shownRoutes(),
                 (QStringList{QStringLiteral("Binario principale — anthropic/claude-sonnet-4"),
                              QStringLiteral("Binario riserva — openai/gpt-4.1-mini")}));
        // A tested route has a VBadgeUi and an untested one a VBadge. With two routes, one badge
        // of the first kind means that the other route is the untested one.
        QList<VBadgeUi*> tested = app.screen()->routes()->findChildren<VBadgeUi*>();
        QCOMPARE(tested.size(), 1);
        QCOMPARE(tested.first()->text(), QStringLiteral("testato"));
        QCOMPARE(app.screen()->routes()->findChild<VBadge*>()->options().label,
                 QStringLiteral("non testato"));
    }

    // A user with no accounts: the empty texts and no usage block; her one route is tested
    // by the number 1; no engine set reads as the built-in one.
    void officeUser() {
        ConnettoriApp app;
        // This user signs in without a second code, hence the empty string.
        QVERIFY(app.start(demo::kOfficeEmail, QString()));
        QVERIFY(app.until([&] { return !app.screen()->routes()->shownRoutes().isEmpty(); }));
        QCOMPARE(app.screen()->routes()->shownRoutes(),
                 QStringList{QStringLiteral("Binario principale — mistral/mistral-large")});
        QCOMPARE(app.screen()->routes()->findChild<VBadgeUi*>()->text(), QStringLiteral("testato"));
        QVERIFY(app.row(QStringLiteral("mirasco"))->isCurrent());
        for (EngineSection* section : {app.claude(), app.antigravity()}) {
            QVERIFY(section->installations().empty());
            QVERIFY(test::textsIn(section).contains(QStringLiteral("Nessun account collegato.")));
            QVERIFY(!section->limits()->isVisible());
        }
    }

    // A profile without routes, or one that cannot be read: the empty text.
    void routesEmpty_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("no list") << 200;
        QTest::newRow("failed") << 500;
    }
    void routesEmpty() {
        QFETCH(int, status);
        ConnettoriApp app;
        // The 200 case answers with an empty object, so the profile is readable but has no list of
        // routes. The 500 case sends no body. Both must end in the same empty text.
        ControlRule rule =
            answer("GET", QStringLiteral("/api/webchat/profile"), status,
                   status == 200 ? std::optional(service::Json::object()) : std::nullopt);
        rule.times = 10;
        app.service.addRule(rule);
        QVERIFY(app.start());
        // The routes are not covered by start(), so this leaves time for the answer to be handled
        // before the section is looked at.
        app.advance(300);
        QVERIFY(app.screen()->routes()->shownRoutes().isEmpty());
        QVERIFY(test::textsIn(app.screen()->routes()).contains(EngineRoutesSection::emptyText()));
    }

    // Each panel: its badge and second line from its state.
    void panels() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // Three accounts in three states: 11 is signed in, 12 has an expired token and 13 was
        // never linked. The other tests pick their account by these states.
        Installation* linked = app.claude()->installation(11);
        Installation* failing = app.claude()->installation(12);
        Installation* fresh = app.antigravity()->installation(13);
        QVERIFY(linked && failing && fresh);
        QCOMPARE(ConnettoriApp::badge(linked), QStringLiteral("collegato"));
        // Compared by its beginning, since a date follows that the test does not fix.
        QVERIFY(ConnettoriApp::line(linked).startsWith(
            QStringLiteral("giulia.ferri@ferri-costruzioni.it — dall'accesso del ")));
        QCOMPARE(ConnettoriApp::badge(failing), QStringLiteral("!errore"));
        QCOMPARE(ConnettoriApp::line(failing),
                 QStringLiteral("tecnico@ferri-costruzioni.it — Token scaduto: rifai il login per "
                                "continuare a usare questo account."));
        QCOMPARE(ConnettoriApp::badge(fresh), QStringLiteral("~da collegare"));
        QCOMPARE(ConnettoriApp::line(fresh), QStringLiteral("non ancora collegata"));
        // Signed in: "Rifai login"; otherwise the section's sign-in button.
        QVERIFY(test::labelled<VButton>(linked, QStringLiteral("Rifai login")));
        QVERIFY(!test::labelled<VButton>(linked, QStringLiteral("Accedi con Claude Code")));
        QVERIFY(test::labelled<VButton>(failing, QStringLiteral("Accedi con Claude Code")));
        QVERIFY(test::labelled<VButton>(fresh, QStringLiteral("Accedi con Google")));
        // The tap turns the panel to signing in again, which brings up the same button that the
        // unlinked panels show. A sign-in itself starts from that button.
        app.tap(test::labelled<VButton>(linked, QStringLiteral("Rifai login")));
        QVERIFY(linked->isReLogin());
        QVERIFY(test::labelled<VButton>(linked, QStringLiteral("Accedi con Claude Code")));
    }

    // Only Claude Code shows its usage windows, in the service's order, and only while one of
    // its accounts is signed in.
    void usageLimits() {
        ConnettoriApp app;
        QVERIFY(app.start());
        QVERIFY(!app.antigravity()->limits()->isVisible());
        // The windows are read separately from the accounts, so the block is waited for here. Each
        // window is one BorderedBox.
        QVERIFY(app.until([&] {
            return app.claude()->limits()->isVisible() &&
                   app.claude()->limits()->findChildren<BorderedBox*>().size() == 3;
        }));
        QStringList labels;
        // Same "!" convention as badge(). The first state has an Italian word, while the other two
        // are shown under the service's own names and in the destructive tone.
        for (VBadgeUi* badge : app.claude()->limits()->findChildren<VBadgeUi*>())
            labels << (badge->isDestructive() ? QStringLiteral("!") : QString()) + badge->text();
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("disponibile"), QStringLiteral("!allowed_warning"),
                              QStringLiteral("!rejected")}));
        const QStringList texts = test::textsIn(app.claude()->limits());
        QVERIFY(texts.contains(QStringLiteral("Limite di sessione (5 ore)")));
        // A window whose kind has no Italian name is shown by its identifier, unlike the session
        // window above.
        QVERIFY(texts.contains(QStringLiteral("opus_weekly")));
        // One window has no reset time: the first dash stands in its place and the second
        // separates it from the moment of reading.
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Si azzera: — — rilevato "));
        }));

        // The signed-in account removed: the block goes.
        app.tap(
            ConnettoriApp::iconButton(app.claude()->installation(11), QStringLiteral("Rimuovi")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(app.press(dialog->findChild<VButton*>(QStringLiteral("confirm"))));
        // Account 12 is still in the list, but in error, so it does not count as signed in. That
        // is why the usage block goes and the engine's row loses its link.
        QVERIFY(app.until([&] { return !app.claude()->installation(11); }));
        QVERIFY(!app.claude()->limits()->isVisible());
        // The current engine has no signed-in account now: still marked, dimmed, not chosen.
        EngineRow* claude = app.row(QStringLiteral("claude-code"));
        QVERIFY(app.until([&] { return !claude->isLinked(); }));
        QVERIFY(claude->isCurrent() && !claude->isActive());
    }

    // No figures yet is different from no account: with account 11 signed in the block stays
    // visible, without boxes and with a sentence in their place.
    void noLimitData() {
        ConnettoriApp app;
        app.service.addRule(answer("GET",
                                   QStringLiteral("/api/webchat/profile/claude-code/rate-limits"),
                                   200, service::Json{{"rateLimits", nullptr}}));
        QVERIFY(app.start());
        QVERIFY(app.until([&] { return app.claude()->limits()->isVisible(); }));
        QVERIFY(app.claude()->limits()->findChildren<BorderedBox*>().isEmpty());
        const QStringList texts = test::textsIn(app.claude()->limits());
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Nessun dato sui limiti ancora"));
        }));
    }

    // The whole sign-in: the address goes to the browser, the countdown starts full, blanks
    // keep "Conferma codice" off, a wrong code keeps the attempt, the right one (sent trimmed,
    // with the attempt's id as received) signs in, the list is read again and the engine can
    // now be chosen.
    void signIn() {
        ConnettoriApp app;
        QVERIFY(app.start());
        Installation* panel = app.antigravity()->installation(13);
        QVERIFY(!app.row(QStringLiteral("antigravity"))->isLinked());
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Google"))));
        // The attempt is pending once the service has answered the start, so the address and the
        // countdown can be read from here on.
        QVERIFY(app.until([&] { return panel->pending().has_value(); }));
        // The start goes without a body.
        QVERIFY(
            app.sent(QStringLiteral("POST"), kAntigravityPath + QStringLiteral("/13/login/start"))
                .last()
                .body.isEmpty());
        QCOMPARE(app.platform.urlOpener->opened.size(), 1);
        QCOMPARE(app.platform.urlOpener->opened.first().toString(), panel->pendingUrl());
        // Full: the attempt lasts ten minutes, and the answer may come within its first
        // millisecond.
        const QString countdown = panel->countdownLine();
        // With 600,000 ms left the line reads 10:00, and one millisecond less may already read
        // 9:59. The prefix "9:5" covers 9:50 to 9:59, so about ten seconds of delay on a slow
        // machine are accepted.
        QVERIFY2(countdown == QStringLiteral("Scade tra 10:00") ||
                     countdown.startsWith(QStringLiteral("Scade tra 9:5")),
                 qPrintable(countdown));
        QVERIFY(!panel->isExpired());

        VButton* confirm = test::labelled<VButton>(panel, QStringLiteral("Conferma codice"));
        // A button is off when its options hold no onPressed. The checks on this button read that
        // instead of a separate enabled flag.
        QVERIFY(confirm && !confirm->options().onPressed);
        VTextField* code = ConnettoriApp::textField(
            panel, QStringLiteral("Incolla qui il codice di autorizzazione mostrato da Google"));
        QVERIFY(code);
        QVERIFY(!code->isRegistered());
        app.type(code, QStringLiteral("   "));
        QVERIFY(!confirm->options().onPressed);

        const QString submit = kAntigravityPath + QStringLiteral("/13/login/submit-code");
        app.type(code, QStringLiteral(" SBAGLIATO "));
        QVERIFY(app.press(confirm));
        QVERIFY(
            app.toasted(QStringLiteral("!Codice non valido o scaduto — verifica di averlo "
                                       "copiato per intero e riprova.")));
        const service::Json wrong = app.sentBody(QStringLiteral("POST"), submit);
        COMPARE_JSON(wrong["code"], service::Json("SBAGLIATO"));
        // The id is compared in its raw JSON form with the one kept by the panel, so it has to go
        // back exactly as it came.
        COMPARE_JSON(wrong["loginId"], panel->pending()->raw("loginId"));
        QVERIFY(panel->pending().has_value());

        // Counted after the wrong code and before the right one, so the growth below belongs to
        // the completed sign-in.
        const int before = app.reads(kAntigravityPath);
        app.type(code, QStringLiteral("  ") + kSignInCode + QStringLiteral("\t"));
        // Typing replaces what the field held, so the text sent comes from this line: the code
        // with two spaces on each side. It is compared below with the bare code, which proves the
        // trimming.
        app.type(code, QStringLiteral("  ") + kSignInCode + QStringLiteral("  "));
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Conferma codice"))));
        QVERIFY(app.toasted(QStringLiteral("Accesso completato.")));
        COMPARE_JSON(app.sentBody(QStringLiteral("POST"), submit)["code"],
                     service::Json(kSignInCode.toStdString()));
        QVERIFY(app.until([&] { return app.reads(kAntigravityPath) > before; }));
        // The panel pointer is still used after the list was read again, so the section has to
        // keep the panel of an account that stays in the list.
        QVERIFY(app.until([&] { return ConnettoriApp::badge(panel) == u"collegato"; }));
        QVERIFY(!panel->pending());
        QVERIFY(test::labelled<VButton>(panel, QStringLiteral("Rifai login")));
        QVERIFY(ConnettoriApp::line(panel).startsWith(
            QStringLiteral("demo.antigravity@gmail.com — dall'accesso del ")));
        QVERIFY(app.until([&] { return app.row(QStringLiteral("antigravity"))->isLinked(); }));
    }

    // An address the browser may not open is said, and the box stays for "Apri il link".
    void refusedAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("systemAccepts");
        // The first two addresses are refused by their scheme although the system would accept
        // them. The third has a good scheme and is refused by the system.
        QTest::newRow("not https") << "http://accesso.example.com/login" << true;
        QTest::newRow("a local file") << "file:///home/utente/.bashrc" << true;
        QTest::newRow("system refuses") << "https://accesso.example.com/login" << false;
    }
    void refusedAddress() {
        QFETCH(QString, url);
        QFETCH(bool, systemAccepts);
        ConnettoriApp app;
        QVERIFY(app.start());
        app.platform.urlOpener->systemAccepts = systemAccepts;
        // The attempt itself is valid, with 300,000 ms or five minutes left, so the refused
        // address is the one thing that goes wrong.
        app.service.addRule(
            answer("POST", kClaude + QStringLiteral("/12/login/start"), 200,
                   service::Json{{"url", url.toStdString()},
                                 {"loginId", "abc"},
                                 {"expiresAt", QDateTime::currentMSecsSinceEpoch() + 300'000}}));
        // Account 12 is not signed in, so its panel offers the sign-in button directly. Account 11
        // would need "Rifai login" first.
        Installation* panel = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.until([&] {
            return std::any_of(app.toasts().cbegin(), app.toasts().cend(), [](const QString& t) {
                return t.startsWith(QStringLiteral("!Impossibile avviare l'accesso: "));
            });
        }));
        QVERIFY(panel->pending().has_value());
        // Tells where the refusal happened. An address refused by its scheme does not reach the
        // opener, so nothing is recorded, while one refused by the system is recorded once.
        QCOMPARE(app.platform.urlOpener->opened.size(), systemAccepts ? 0 : 1);
        QVERIFY(test::labelled<VButton>(panel, QStringLiteral("Apri il link")));
    }

    void startFails() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // The service's own message becomes the end of the toast. Unlike a refused address, a
        // failed start leaves no attempt behind and opens nothing.
        app.service.addRule(answer("POST", kClaude + QStringLiteral("/12/login/start"), 502,
                                   service::Json{{"message", "Motore non raggiungibile."}}));
        Installation* panel = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.toasted(
            QStringLiteral("!Impossibile avviare l'accesso: Motore non raggiungibile.")));
        QVERIFY(!panel->pending());
        QVERIFY(app.platform.urlOpener->opened.isEmpty());
    }

    // An attempt without "expiresAt" is over at once: the code cannot be typed or confirmed,
    // while "Annulla" still sends the attempt's id and clears the box.
    void expiredAtOnce() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // An object instead of a string, to show that the id is kept and sent back as whatever
        // JSON it is, without being turned into text.
        const service::Json loginId = service::Json::parse(R"({"n":7,"s":"x"})");
        app.service.addRule(
            answer("POST", kClaude + QStringLiteral("/12/login/start"), 200,
                   service::Json{{"url", "https://claude.example/login"}, {"loginId", loginId}}));
        Installation* panel = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.until([&] { return panel->pending().has_value(); }));
        QVERIFY(panel->isExpired());
        QCOMPARE(panel->countdownLine(), QStringLiteral("Tempo scaduto — riprova dall'inizio."));
        QVERIFY(!test::labelled<VButton>(panel, QStringLiteral("Conferma codice"))
                     ->options()
                     .onPressed);
        QVERIFY(!ConnettoriApp::textField(
                     panel, QStringLiteral("Incolla qui il codice mostrato dopo l'accesso"))
                     ->isEnabled());
        // The expired attempt blocks the code alone: the link can still be opened.
        QVERIFY(
            test::labelled<VButton>(panel, QStringLiteral("Apri il link"))->options().onPressed);

        const int before = app.reads(kClaude);
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Annulla"))));
        QVERIFY(app.until([&] { return !panel->pending(); }));
        // The object with its number and its string has to come back unchanged as the value of
        // "loginId".
        COMPARE_JSON(
            app.sentBody(QStringLiteral("POST"), kClaude + QStringLiteral("/12/login/cancel")),
            (service::Json{{"loginId", loginId}}));
        // Cancelling also reads the accounts again, and the panel returns to its sign-in button.
        QVERIFY(app.until([&] { return app.reads(kClaude) > before; }));
        QVERIFY(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code")));
    }

    // A moment far beyond what a clock can hold is the nearer end of time: one in the far past
    // is over at once, one in the far future keeps the code open, with its time left counted.
    void expiryBeyondTheRange_data() {
        QTest::addColumn<double>("expiresAt");
        QTest::addColumn<bool>("expired");
        // A finite double far outside a 64-bit count of milliseconds, which ends near 9.2e18.
        // Converting it to such an integer is undefined in C++, so the value has to be limited
        // before the conversion.
        QTest::newRow("far in the past") << -1e300 << true;
        QTest::newRow("far in the future") << 1e300 << false;
    }
    void expiryBeyondTheRange() {
        QFETCH(double, expiresAt);
        QFETCH(bool, expired);
        ConnettoriApp app;
        QVERIFY(app.start());
        app.service.addRule(answer("POST", kClaude + QStringLiteral("/12/login/start"), 200,
                                   service::Json{{"url", "https://claude.example/login"},
                                                 {"loginId", "abc"},
                                                 {"expiresAt", expiresAt}}));
        Installation* panel = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.until([&] { return panel->pending().has_value(); }));
        QCOMPARE(panel->isExpired(), expired);
        const QString line = panel->countdownLine();
        QVERIFY2(expired ? line == QStringLiteral("Tempo scaduto — riprova dall'inizio.")
                         : line.startsWith(QStringLiteral("Scade tra ")),
                 qPrintable(line));
        // The code box is shown on the turn after the answer: under load it may not be yet.
        VTextField* code = nullptr;
        QVERIFY(app.until([&] {
            // The assignment is the condition: the wait goes on while no box is found, and the
            // pointer is set when it ends.
            return (code = ConnettoriApp::textField(
                        panel, QStringLiteral("Incolla qui il codice mostrato dopo l'accesso")));
        }));
        QCOMPARE(code->isEnabled(), !expired);
    }

    // A failed cancel clears the box all the same.
    void cancelFails() {
        ConnettoriApp app;
        QVERIFY(app.start());
        Installation* panel = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(panel, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.until([&] { return panel->pending().has_value(); }));
        // Added once the attempt is pending, so the start goes through and the cancel is the
        // request that fails.
        app.service.addRule(answer("POST", kClaude + QStringLiteral("/12/login/cancel"), 500));
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Annulla"))));
        QVERIFY(app.until([&] { return !panel->pending(); }));
        // The failure is not announced either: there is no toast, or the first one is not an
        // error.
        QVERIFY(app.toasts().isEmpty() || !app.toasts().first().startsWith(QLatin1Char('!')));
    }

    // Renaming: blanks are not sent, the label goes trimmed; a failure keeps the editing.
    void rename() {
        ConnettoriApp app;
        QVERIFY(app.start());
        Installation* panel = app.claude()->installation(12);
        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rinomina")));
        QVERIFY(panel->isEditing());
        VTextField* field = panel->findChild<VTextField*>();
        QVERIFY(field && field->text() == QStringLiteral("Account Pro dell'ufficio tecnico"));
        const QString path = kClaude + QStringLiteral("/12");
        app.type(field, QStringLiteral("   "));
        VButton* save = test::labelled<VButton>(panel, QStringLiteral("Salva"));
        // press() gives false for a button that cannot be pressed, which is how the blank label is
        // shown to be refused.
        QVERIFY(!app.press(save));
        // Return in the field is a second way to save and has to refuse blanks as well, so both
        // are tried before looking for a request.
        QTest::keyClick(field->editor(), Qt::Key_Return);
        app.advance(200);
        QVERIFY(app.sent(QStringLiteral("PATCH"), path).isEmpty());

        // Good for one request: the first save fails and the second one below gets through.
        app.service.addRule(answer("PATCH", path, 500));
        app.type(field, QStringLiteral("  Ufficio tecnico  "));
        QVERIFY(app.press(save));
        QVERIFY(app.toasted(QStringLiteral("!Impossibile rinominare.")));
        QVERIFY(panel->isEditing());
        // The two spaces on each side of the typed label are gone in the request.
        COMPARE_JSON(app.sentBody(QStringLiteral("PATCH"), path),
                     (service::Json{{"label", "Ufficio tecnico"}}));

        // Nothing is typed again, so the label that is saved now is the one the failed attempt
        // left in the field.
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Salva"))));
        QVERIFY(app.until([&] {
            // Looked up at each check, and tested for null and for being visible, because the name
            // gives way to the field while editing and may not be back yet.
            auto* name = panel->findChild<ToneText*>(QStringLiteral("installazione-nome"));
            return !panel->isEditing() && name && name->isVisible() &&
                   name->text() == QStringLiteral("Ufficio tecnico");
        }));
    }

    void renameCancelled() {
        ConnettoriApp app;
        QVERIFY(app.start());
        Installation* panel = app.claude()->installation(11);
        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rinomina")));
        app.type(panel->findChild<VTextField*>(), QStringLiteral("Altro"));
        QVERIFY(app.press(test::labelled<VButton>(panel, QStringLiteral("Annulla"))));
        QVERIFY(!panel->isEditing());
        // Opening the editing again must start from the saved label and not from the abandoned
        // "Altro".
        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rinomina")));
        QCOMPARE(panel->findChild<VTextField*>()->text(),
                 QStringLiteral("Abbonamento Max di Giulia"));
        QVERIFY(app.sent(QStringLiteral("PATCH"), kClaude + QStringLiteral("/11")).isEmpty());
    }

    // Removing asks first (in the normal style); "Annulla" sends nothing, "Rimuovi" deletes,
    // says so and the panel goes with the list read again; a failure says so.
    void remove() {
        ConnettoriApp app;
        QVERIFY(app.start());
        const QString path = kAntigravityPath + QStringLiteral("/13");
        Installation* panel = app.antigravity()->installation(13);
        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rimuovi")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        // The question names the account by the label in its record, so the user sees which one is
        // about to go.
        QVERIFY(test::textsIn(dialog).contains(QStringLiteral("Rimuovere \"") +
                                               panel->record().s("label") + QStringLiteral("\"?")));
        VButton* confirm = dialog->findChild<VButton*>(QStringLiteral("confirm"));
        QVERIFY(confirm && confirm->options().richLabel == u"Rimuovi");
        // The confirm button has the normal variant, not a destructive one, although the action
        // deletes.
        QCOMPARE(confirm->options().variant, VVariant::primary);
        QVERIFY(app.press(test::labelled<VButton>(dialog, QStringLiteral("Annulla"))));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.sent(QStringLiteral("DELETE"), path).isEmpty());

        app.service.addRule(answer("DELETE", path, 500));
        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rimuovi")));
        // Each question opens its own dialog, so the pointer is fetched again before its button is
        // used.
        QVERIFY((dialog = app.dialog()));
        QVERIFY(app.press(dialog->findChild<VButton*>(QStringLiteral("confirm"))));
        QVERIFY(app.toasted(QStringLiteral("!Impossibile rimuovere.")));
        // A refused removal must leave the panel in the list, and the third try below works on
        // that same panel.
        QVERIFY(app.antigravity()->installation(13));

        app.tap(ConnettoriApp::iconButton(panel, QStringLiteral("Rimuovi")));
        QVERIFY((dialog = app.dialog()));
        QVERIFY(app.press(dialog->findChild<VButton*>(QStringLiteral("confirm"))));
        QVERIFY(app.toasted(QStringLiteral("Installazione rimossa.")));
        QVERIFY(app.until([&] { return !app.antigravity()->installation(13); }));
        // Three dialogs and two requests: the cancelled one sent nothing, the failed one and the
        // successful one sent one each.
        QCOMPARE(app.sent(QStringLiteral("DELETE"), path).size(), 2);
        QVERIFY(
            test::textsIn(app.antigravity()).contains(QStringLiteral("Nessun account collegato.")));
    }

    // "Aggiungi account" names the new account after its engine and lists it; a sign-in under
    // way on another panel survives the list being read again.
    void add() {
        ConnettoriApp app;
        QVERIFY(app.start());
        // Kept to be compared further down with the panel found after the list has changed.
        Installation* waiting = app.claude()->installation(12);
        QVERIFY(
            app.press(test::labelled<VButton>(waiting, QStringLiteral("Accedi con Claude Code"))));
        QVERIFY(app.until([&] { return waiting->pending().has_value(); }));
        VTextField* code = nullptr;
        QVERIFY(app.until([&] {
            return (code = ConnettoriApp::textField(
                        waiting, QStringLiteral("Incolla qui il codice mostrato dopo l'accesso")));
        }));
        app.type(code, QStringLiteral("ABC"));

        QVERIFY(
            app.press(test::labelled<VButton>(app.claude(), QStringLiteral("Aggiungi account"))));
        // The two accounts of the owner plus the new one.
        QVERIFY(app.until([&] { return app.claude()->installations().size() == 3; }));
        COMPARE_JSON(app.sentBody(QStringLiteral("POST"), kClaude),
                     (service::Json{{"label", "Account Claude Code"}}));
        QCOMPARE(app.claude()->installations().back()->record().s("label"),
                 QStringLiteral("Account Claude Code"));
        // The same object, not an equal one: the attempt and the half-typed code live in the
        // panel, so building it anew would lose both.
        QCOMPARE(app.claude()->installation(12), waiting);
        QVERIFY(waiting->pending().has_value());
        QCOMPARE(ConnettoriApp::textField(
                     waiting, QStringLiteral("Incolla qui il codice mostrato dopo l'accesso"))
                     ->text(),
                 QStringLiteral("ABC"));
    }

    // A failed add says nothing and changes nothing.
    void addFails() {
        ConnettoriApp app;
        QVERIFY(app.start());
        app.service.addRule(answer("POST", kAntigravityPath, 500));
        const int before = app.reads(kAntigravityPath);
        QVERIFY(app.press(
            test::labelled<VButton>(app.antigravity(), QStringLiteral("Aggiungi account"))));
        // Neither a toast nor a new read is expected, so time is let pass before checking that
        // both are missing.
        app.advance(500);
        QVERIFY(app.toasts().isEmpty());
        QCOMPARE(app.reads(kAntigravityPath), before);
        // Account 13 is still the only one, so no panel was added ahead of the service's answer.
        QCOMPARE(app.antigravity()->installations().size(), size_t(1));
    }
};

}  // namespace

// Gives the program its main function. The .moc file has to be included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
VELLUTARA_TEST_MAIN(TestConnettoriScreen)
#include "tst_connettori_screen.moc"
