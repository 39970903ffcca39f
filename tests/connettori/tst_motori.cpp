// The rules of the connectors page that need no window: which engines are offered and which
// may be chosen, the sign-in countdown, the lines of an installation and of a usage window,
// the engine routes, and which addresses reach the browser.

#include "fake_channels.h"
#include "kit/async_value.h"
#include "screens/connettori/motori.h"
#include "screens/connettori/open_url.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;

namespace {

using Installations = kit::AsyncValue<std::vector<Rec>>;

// Wraps a JSON array as an answer that has come in, in the same record form the rules read.
Installations arrived(const Json& list) {
    return Installations::data(Rec::list(list));
}

// A first read that failed, with no earlier list behind it. The re-read case in linkedRule uses
// withError on a loaded list instead.
Installations failed() {
    return Installations::failure(std::make_exception_ptr(std::runtime_error("500")));
}

// One linked account beside a new one: a single signed-in entry is enough, and it need not be the
// first.
const Json kLinkedList = Json::parse(R"([{"id":1,"status":"nuovo"},{"id":2,"status":"linked"}])");
const Json kUnlinkedList = Json::parse(R"([{"id":1,"status":"error"}])");

// 2026-03-05 09:07:30 local time, in milliseconds.
qint64 localMillis() {
    // Built from local date and time, so the expected texts below hold in any time zone. The 30
    // seconds do not appear in them, because the lines stop at the minute.
    return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 30)).toMSecsSinceEpoch();
}

}  // namespace

// Most rules are checked as tables: a _data slot fills the rows and the slot of the same name runs
// once for each. The functions take plain values or records, so no screen is built.
class TestMotori : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offered_data() {
        QTest::addColumn<Json>("preference");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("current");
        // The fallback list, compared in order as well as in content.
        const QStringList three{"mirasco", "claude-code", "antigravity"};
        QTest::newRow("nothing") << Json::object() << three << "mirasco";
        QTest::newRow("empty list, null engine")
            << Json::parse(R"({"engine":null,"engines":[]})") << three << "mirasco";
        // A bare text is not taken as a list of one: although it names a real engine, all three
        // are still offered.
        QTest::newRow("not a list")
            << Json::parse(R"({"engine":"","engines":"claude-code"})") << three << "mirasco";
        // A filled list is used as it stands, in its own order: antigravity stays ahead of
        // mirasco, and claude-code is not added.
        QTest::newRow("as given")
            << Json::parse(R"({"engine":"antigravity","engines":["antigravity","mirasco"]})")
            << QStringList{"antigravity", "mirasco"} << "antigravity";
    }
    void offered() {
        QFETCH(Json, preference);
        QFETCH(QStringList, engines);
        QFETCH(QString, current);
        const Rec record = Rec::of(preference);
        QCOMPARE(motori::offeredEngines(record), engines);
        QCOMPARE(motori::currentEngine(record), current);
    }

    void labels() {
        QCOMPARE(motori::engineLabel(QStringLiteral("mirasco")),
                 QStringLiteral("Assistente Vellutara (predefinito)"));
        QCOMPARE(motori::engineLabel(QStringLiteral("claude-code")), QStringLiteral("Claude Code"));
        QCOMPARE(motori::engineLabel(QStringLiteral("antigravity")),
                 QStringLiteral("Antigravity (Google)"));
        // An engine without a label of its own shows its raw key, so a new one from the server
        // still has a name.
        QCOMPARE(motori::engineLabel(QStringLiteral("codex")), QStringLiteral("codex"));
    }

    // The built-in engine whatever the lists say; an outside one only with a signed-in account
    // in a list that has arrived; any unknown engine by the Antigravity list.
    void linkedRule() {
        // A default-made value holds no list and no error, which stands for a read still under
        // way.
        const Installations loading;
        const Installations linked = arrived(kLinkedList);
        const Installations unlinked = arrived(kUnlinkedList);
        // The Claude Code list is the second argument and the Antigravity list the third. Both
        // have failed here, yet the built-in engine stays available.
        QVERIFY(motori::linked(motori::kMirasco, failed(), failed()));
        QVERIFY(motori::linked(motori::kMirasco, loading, loading));
        // In these three refusals the other engine's list is linked, so reading the wrong list
        // would turn the answer to true and fail the test.
        QVERIFY(!motori::linked(motori::kClaudeCode, loading, linked));
        QVERIFY(!motori::linked(motori::kClaudeCode, failed(), linked));
        QVERIFY(!motori::linked(motori::kClaudeCode, unlinked, linked));
        QVERIFY(motori::linked(motori::kClaudeCode, linked, unlinked));
        QVERIFY(motori::linked(motori::kAntigravity, unlinked, linked));
        QVERIFY(!motori::linked(motori::kAntigravity, linked, unlinked));
        // The two codex cases swap the lists, which proves that the Antigravity one decides and
        // the Claude Code one has no say.
        QVERIFY(motori::linked(QStringLiteral("codex"), unlinked, linked));
        QVERIFY(!motori::linked(QStringLiteral("codex"), linked, unlinked));
        // While the list is read again the last one counts; a failed re-read does not.
        QVERIFY(motori::linked(motori::kClaudeCode, linked.toLoading(), loading));
        // The value started from a linked list, so this shows that the error outweighs whatever
        // was loaded before it.
        QVERIFY(!motori::linked(motori::kClaudeCode,
                                linked.withError(std::make_exception_ptr(std::runtime_error("x"))),
                                loading));
    }

    void countdown_data() {
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expired");
        // Part seconds are dropped, not rounded: 599,999 ms is 599 whole seconds, or 9:59.
        // Rounding up would show 10:00.
        QTest::newRow("a fresh attempt") << qint64(599'999) << "9:59" << false;
        QTest::newRow("ten minutes") << qint64(600'000) << "10:00" << false;
        QTest::newRow("a minute and a second") << qint64(61'000) << "1:01" << false;
        QTest::newRow("nine seconds") << qint64(9'000) << "0:09" << false;
        // The text already reads 0:00 while the attempt is still valid. Expiry goes by the
        // milliseconds, so it must not be worked out from the text.
        QTest::newRow("under a second") << qint64(999) << "0:00" << false;
        QTest::newRow("one millisecond") << qint64(1) << "0:00" << false;
        QTest::newRow("over") << qint64(0) << "0:00" << true;
    }
    void countdown() {
        QFETCH(qint64, remaining);
        QFETCH(QString, text);
        QFETCH(bool, expired);
        QCOMPARE(motori::countdownText(remaining), text);
        QCOMPARE(motori::isExpired(remaining), expired);
    }

    void remaining() {
        // The end moment comes first and the present one second: 10,000 - 4,000 leaves 6,000. With
        // the two swapped the difference is -6,000, which is held at 0.
        QCOMPARE(motori::remainingMs(10'000, 4'000), qint64(6'000));
        QCOMPARE(motori::remainingMs(4'000, 10'000), qint64(0));
        // An answer without "expiresAt" reads as 0: over at once.
        QVERIFY(motori::isExpired(motori::remainingMs(0, 1)));
    }

    void installationLine_data() {
        QTest::addColumn<Json>("installation");
        QTest::addColumn<QString>("line");
        const Json at = localMillis();
        QTest::newRow("linked") << Json{{"status", "linked"}, {"linkedAt", at}}
                                << "dall'accesso del 05/03/2026, 09:07";
        // The address goes in front, joined by a dash, and the rest of the line is the same as
        // without it.
        QTest::newRow("linked with address")
            << Json{{"status", "linked"}, {"linkedAt", at}, {"accountEmail", "a@b.it"}}
            << "a@b.it — dall'accesso del 05/03/2026, 09:07";
        // The status alone is not enough: without linkedAt there is no date to show, so the line
        // falls back to the not-connected text.
        QTest::newRow("linked without moment")
            << Json{{"status", "linked"}} << "non ancora collegata";
        // For an error the server's own text becomes the whole line.
        QTest::newRow("error with text")
            << Json{{"status", "error"}, {"lastError", "Token scaduto"}} << "Token scaduto";
        QTest::newRow("error without text")
            << Json{{"status", "error"}, {"lastError", ""}} << "non ancora collegata";
        QTest::newRow("new, empty address")
            << Json{{"status", "nuovo"}, {"accountEmail", ""}} << "non ancora collegata";
        // A record with no status at all is treated as not connected, but its address is still
        // shown.
        QTest::newRow("new with address")
            << Json{{"accountEmail", "x@y.it"}} << "x@y.it — non ancora collegata";
    }
    void installationLine() {
        QFETCH(Json, installation);
        QFETCH(QString, line);
        QCOMPARE(motori::installationLine(Rec::of(installation)), line);
    }

    void windows_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("badge");
        // resetsAt is given in seconds, with a fraction, while observedAt is in milliseconds. Both
        // come out as 09:07 only if each is read in its own unit; the extra quarter second stays
        // within the same minute.
        const double seconds = localMillis() / 1000.0 + 0.25;
        QTest::newRow("session allowed")
            << "five_hour"
            << Json{{"status", "allowed"}, {"resetsAt", seconds}, {"observedAt", localMillis()}}
            << "Limite di sessione (5 ore)"
            << "Si azzera: 05/03/2026, 09:07 — rilevato 05/03/2026, 09:07"
            << "disponibile";
        // A missing reset moment becomes a dash, which then stands next to the dash that separates
        // the two halves. The badge shows the status word unchanged, unlike allowed, which is
        // translated.
        QTest::newRow("week, no reset")
            << "seven_day" << Json{{"status", "rejected"}, {"observedAt", localMillis()}}
            << "Limite settimanale"
            << "Si azzera: — — rilevato 05/03/2026, 09:07"
            << "rejected";
        // With no observed moment either, both halves show a dash instead of a date from 1970.
        QTest::newRow("day, no status") << "daily" << Json{{"status", ""}} << "Limite giornaliero"
                                        << "Si azzera: — — rilevato —"
                                        << "sconosciuto";
        // A window key without a label is shown as it came, and a record with no fields still
        // gives a full line and badge.
        QTest::newRow("unknown window") << "opus_weekly" << Json::object() << "opus_weekly"
                                        << "Si azzera: — — rilevato —"
                                        << "sconosciuto";
    }
    void windows() {
        QFETCH(QString, key);
        QFETCH(Json, window);
        QFETCH(QString, label);
        QFETCH(QString, line);
        QFETCH(QString, badge);
        QCOMPARE(motori::windowLabel(key), label);
        QCOMPARE(motori::windowLine(Rec::of(window)), line);
        QCOMPARE(motori::windowBadge(Rec::of(window)), badge);
    }

    void routes_data() {
        QTest::addColumn<Json>("route");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tested");
        QTest::newRow("true")
            << Json::parse(R"({"binario":"a","provider":"p","model":"m","testedEndToEnd":true})")
            << "Binario a — p/m" << true;
        // The flag may come as a number, and 1 counts as true. The rows below set the limit: the
        // text "1" and the number 2 do not.
        QTest::newRow("number 1")
            << Json::parse(R"({"binario":"a","provider":"p","model":"m","testedEndToEnd":1})")
            << "Binario a — p/m" << true;
        QTest::newRow("text 1")
            << Json::parse(R"({"binario":"a","provider":"p","model":"m","testedEndToEnd":"1"})")
            << "Binario a — p/m" << false;
        // A numeric binario is written out as text. The missing provider leaves its side of the
        // slash bare, giving /m.
        QTest::newRow("number 2") << Json::parse(R"({"binario":2,"model":"m","testedEndToEnd":2})")
                                  << "Binario 2 — /m" << false;
        // Missing parts become empty text while the fixed signs stay, hence the two spaces before
        // the dash.
        QTest::newRow("nothing") << Json::object() << "Binario  — /" << false;
    }
    void routes() {
        QFETCH(Json, route);
        QFETCH(QString, text);
        QFETCH(bool, tested);
        QCOMPARE(motori::routeText(Rec::of(route)), text);
        QCOMPARE(motori::routeTested(Rec::of(route)), tested);
    }

    // Only https (and http to this machine) reaches the system; whatever the system refuses,
    // or no system service at all, answers false.
    void openAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("https") << "https://claude.ai/oauth/authorize?code=true&state=x" << true;
        // Plain http passes for this machine, by number or by name, and a port does not matter.
        // The same scheme to another host is refused below.
        QTest::newRow("http loopback") << "http://127.0.0.1:8123/__engine-login/1" << true;
        QTest::newRow("http localhost") << "http://localhost/accesso" << true;
        QTest::newRow("http elsewhere") << "http://example.com/login" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "vscode://open?x=1" << false;
        // The right scheme is not enough: an https address must also name a host.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not an address") << "ht tp://%%" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, handedOn);
        // openUrl takes no platform argument, so the fake has to exist before the call and stay
        // alive until the end of the row.
        test::FakePlatform platform;
        QCOMPARE(openUrl(address), handedOn);
        // The count shows that a refused address never got as far as the system opener, which a
        // false answer alone would not prove.
        QCOMPARE(platform.urlOpener->opened.size(), handedOn ? 1 : 0);
        if (!handedOn)
            return;
        // The same address that just passed is tried again with the opener turning it down, so the
        // false answer can come only from the system's refusal.
        platform.urlOpener->systemAccepts = false;
        QVERIFY(!openUrl(address));
    }

    void openWithoutSystem() {
        // Checks the ground first: no registry, or one without an opener. A fake left in place by
        // another test would otherwise answer the call below.
        QVERIFY(!platform::PluginRegistry::current() ||
                !platform::PluginRegistry::current()->find<platform::UrlOpener>());
        // The address itself is acceptable, so the missing service is the reason for false, and
        // the call must cope without one.
        QVERIFY(!openUrl(QStringLiteral("https://example.com/")));
    }
};

VELLUTARA_TEST_MAIN(TestMotori)
#include "tst_motori.moc"
