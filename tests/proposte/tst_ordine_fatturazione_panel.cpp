// The order mail to the accountant in its dialog: the draft loaded once from the service, the
// states it can show (loading, not found, already handled, editable), what enables "Invia al
// commercialista", attachments taken out before sending, the exact mail the service gets, and
// failures that keep what was typed.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "proposte_app.h"
#include "screens/proposte/ordine_fatturazione_panel.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

// Drives the order mail dialog inside a test application, with the service's answers either taken
// from its demo data or set by the test. open() creates the application, lets the test install
// answers, then opens the dialog; the order matters because opening it starts the load. loaded()
// waits for that load to end, after which tests type and click through app_ and check the panel,
// the recorded requests, the toasts and the stored proposals. cleanup() destroys the application,
// so edits don't pass from one test to the next. The metatype lets Stato be a column in the test
// tables.
Q_DECLARE_METATYPE(vellutara::OrdineFatturazionePanel::Stato)

namespace {

const QString kOrdineType = QStringLiteral("ordine_fatturazione_proposta");

// Without an action this is the address the draft is loaded from; with one, the action becomes the
// last segment: ordinePath(21, "send") gives /api/webchat/ordini-fatturazione/21/send.
QString ordinePath(qint64 id, const char* action = nullptr) {
    QString p = QStringLiteral("/api/webchat/ordini-fatturazione/%1").arg(id);
    if (action)
        p += QLatin1Char('/') + QLatin1String(action);
    return p;
}

using Stato = OrdineFatturazionePanel::Stato;

}  // namespace

class TestOrdineFatturazionePanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProposteApp> app_;

    // Gives nullptr when the application doesn't start or the dialog doesn't open, so callers
    // verify the pointer before using it. The panel lives inside app_ and must not be used once
    // app_ is reset or replaced.
    OrdineFatturazionePanel* open(Json payload,
                                  std::function<void(test::ProposteApp&)> before = {}) {
        app_ = std::make_unique<test::ProposteApp>();
        if (!app_->start())
            return nullptr;
        // Runs after the start, when the application can take answers, and before the dialog sends
        // its request. An answer installed later could miss the load.
        if (before)
            before(*app_);
        if (!app_->open(kOrdineType, std::move(payload)))
            return nullptr;
        return app_->panel<OrdineFatturazionePanel>();
    }

    // Leaving the loading state is all this waits for: failed and done count as loaded too, so a
    // test that needs the editable form still checks stato().
    bool loaded(OrdineFatturazionePanel* panel) {
        return app_->waitFor([&] { return panel->stato() != Stato::loading; });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // QtTest runs this after every test function and every data row, also when a check ended the
    // test early.
    void cleanup() { app_.reset(); }

    // What the answer to the load makes of the dialog.
    void states_data() {
        QTest::addColumn<Json>("payload");
        // Zero means no answer is installed and the demo data replies; the "answer" column is then
        // ignored.
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<Stato>("stato");
        QTest::addColumn<QString>("text");

        const QString notFound =
            QStringLiteral("Bozza non trovata: potrebbe essere già stata gestita.");
        const QString dismissed = QStringLiteral("Questa proposta è già stata scartata.");
        QTest::newRow("demo draft")
            << Json{{"proposalId", 21}} << 0 << Json() << Stato::editable << QString();
        QTest::newRow("demo sent") << Json{{"proposalId", 22}} << 0 << Json() << Stato::done
                                   << QStringLiteral("Questa proposta è già stata inviata.");
        // A successful reply without a proposal counts as already dismissed, not as a failed load.
        QTest::newRow("no proposal")
            << Json{{"proposalId", 21}} << 200 << Json::object() << Stato::done << dismissed;
        // A proposal with draft fields but no status must not open for editing: only "pending" is
        // shown to do so in these tests.
        QTest::newRow("no status")
            << Json{{"proposalId", 21}} << 200 << Json{{"proposal", {{"draft_to", "a@b.it"}}}}
            << Stato::done << dismissed;
        QTest::newRow("other status")
            << Json{{"proposalId", 21}} << 200 << Json{{"proposal", {{"status", "archiviata"}}}}
            << Stato::done << dismissed;
        QTest::newRow("missing") << Json{{"proposalId", 99}} << 0 << Json() << Stato::failed
                                 << notFound;
        QTest::newRow("server error")
            << Json{{"proposalId", 21}} << 500 << Json::object() << Stato::failed << notFound;
        // Status 200 alone isn't enough: a body that is an array ends in the same state as a
        // server error.
        QTest::newRow("not an object")
            << Json{{"proposalId", 21}} << 200 << Json::array() << Stato::failed << notFound;
        QTest::newRow("no id: nothing asked")
            << Json::object() << 0 << Json() << Stato::failed << notFound;
    }
    void states() {
        QFETCH(Json, payload);
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(Stato, stato);
        QFETCH(QString, text);
        // The answer is tied to proposal 21, so a row with a nonzero status must carry that id in
        // its payload, or its answer would go unused.
        auto* panel = open(payload, [&](test::ProposteApp& app) {
            if (status)
                app.answer(QStringLiteral("GET"), ordinePath(21), answer, status);
        });
        QVERIFY(panel);
        QVERIFY(loaded(panel));
        QCOMPARE(panel->stato(), stato);
        QCOMPARE(panel->stateText(), text);
        QCOMPARE(panel->actions()->isVisible(), stato == Stato::editable);
        // The key is tested first because reading it from a payload without it would give null,
        // and get<qint64>() throws on null. The other rows expect exactly one request for their
        // own id, so a repeated load fails too.
        if (!payload.contains("proposalId"))
            QCOMPARE(app_->sent(QStringLiteral("GET"), ordinePath(21)).size(), 0);
        else
            QCOMPARE(
                app_->sent(QStringLiteral("GET"), ordinePath(payload["proposalId"].get<qint64>()))
                    .size(),
                1);
    }

    // "Carico la bozza..." until the answer comes; the subtitle keeps its leading space.
    void loadingAndSubtitle() {
        // The last argument holds the answer back for 300 ms, which leaves time to check the
        // loading state before any waiting is done.
        auto* panel = open(Json{{"proposalId", 21}}, [](test::ProposteApp& app) {
            app.answer(QStringLiteral("GET"), ordinePath(21),
                       Json{{"proposal", {{"status", "pending"}}}}, 200, 300);
        });
        QVERIFY(panel);
        QCOMPARE(panel->stato(), Stato::loading);
        QCOMPARE(panel->stateText(), QStringLiteral("Carico la bozza..."));
        QVERIFY(!panel->actions()->isVisible());
        QCOMPARE(panel->subtitle(), QStringLiteral(" Puoi modificare la mail prima di inviarla."));
        QVERIFY(loaded(panel));
        // The reply held only a status, so missing recipient, subject and attachments don't keep
        // the form from becoming editable.
        QCOMPARE(panel->stato(), Stato::editable);
    }

    // The draft as loaded; emptying "A" or "Oggetto" or taking out every attachment disables
    // sending, an empty body and edits of the body do not.
    void sendRule() {
        auto* panel = open(Json{{"proposalId", 21}});
        QVERIFY(panel);
        QVERIFY(loaded(panel));
        QCOMPARE(panel->toField()->text(), QStringLiteral("studio@commercialistabonfanti.it"));
        QCOMPARE(panel->attachments().size(), 2u);
        // An empty onPressed is how a disabled button is recognised here; the checks below read it
        // after each edit.
        QVERIFY(panel->sendButton()->options().onPressed);

        app_->type(panel->toField(), QString());
        QVERIFY(!panel->sendButton()->options().onPressed);
        // The recipient is filled again before the subject is emptied, so each check has a single
        // cause.
        app_->type(panel->toField(), QStringLiteral("altro@studio.it"));
        QVERIFY(panel->sendButton()->options().onPressed);

        app_->type(panel->subjectField(), QString());
        QVERIFY(!panel->sendButton()->options().onPressed);
        app_->type(panel->subjectField(), QStringLiteral("Ordine"));

        app_->type(panel->bodyField(), QString());
        QVERIFY(panel->sendButton()->options().onPressed);
        QVERIFY(panel->dismissButton()->options().onPressed);

        // Two attachments take two passes. The button is searched for afresh each time, since the
        // click removes the attachment it belonged to.
        for (int left = 2; left > 0; --left) {
            VIconButton* remove =
                test::RegistryScreensApp::iconButton(panel, QStringLiteral("Togli allegato"));
            QVERIFY(remove);
            app_->click(remove);
            app_->advance(0);
        }
        QVERIFY(panel->attachments().empty());
        // Recipient and subject are both filled by now, so the missing attachments alone disable
        // the button.
        QVERIFY(!panel->sendButton()->options().onPressed);
        auto* warning = panel->findChild<ToneText*>(QStringLiteral("nessun-allegato"));
        QVERIFY(warning && warning->isVisibleTo(panel));
        QCOMPARE(warning->text(),
                 QStringLiteral("Nessun allegato: l'ordine deve essere allegato."));
    }

    // The mail goes as typed, with the attachments left, as the service gave them; the
    // proposal is sent and the page told.
    void send() {
        auto* panel = open(Json{{"proposalId", 21}});
        QVERIFY(panel);
        QVERIFY(loaded(panel));
        // Copied before the removal, because taking out index 0 moves this attachment from index 1
        // to index 0.
        const Json second = panel->attachments()[1];
        panel->removeAttachment(0);
        app_->type(panel->toField(), QStringLiteral(" studio@bonfanti.it; altro "));
        app_->type(panel->bodyField(), QStringLiteral("Testo nuovo"));
        QVERIFY(app_->press(panel->sendButton()));
        QVERIFY(app_->dialogClosed());
        // The spaces and the semicolon in "to" must arrive untouched: the panel neither trims nor
        // splits the recipients. The subject wasn't edited, so the draft's own is expected.
        COMPARE_JSON(app_->sentBody(QStringLiteral("POST"), ordinePath(21, "send")),
                     (Json{{"to", " studio@bonfanti.it; altro "},
                           {"subject", "Ordine n. 58/2026 — Immobiliare Adda S.r.l. da fatturare"},
                           {"body", "Testo nuovo"},
                           {"attachments", Json::array({second})}}));
        QVERIFY(app_->toasts().contains(QStringLiteral("Mail inviata al commercialista.")));
        QCOMPARE(app_->changes, 1);
        COMPARE_JSON(app_->store("proposals")["ordiniFatturazione"][0]["status"], Json("inviata"));
    }

    // Failures show their fixed text and keep the edited mail.
    void failures_data() {
        // The action serves twice: as the last segment of the request's address and to choose
        // which button is pressed.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("send") << "send"
                              << "Invio non riuscito.";
        QTest::newRow("dismiss") << "dismiss"
                                 << "Impossibile scartare.";
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(QString, toast);
        auto* panel = open(Json{{"proposalId", 21}});
        QVERIFY(panel);
        QVERIFY(loaded(panel));
        app_->type(panel->subjectField(), QStringLiteral("Oggetto corretto"));
        // Leaves one attachment of two, so a form reset to the loaded draft would show up as a
        // count of 2.
        panel->removeAttachment(1);
        // Installed after the load, for the POST alone. The temporary from toLatin1() lives until
        // the end of this statement, long enough for ordinePath to copy its characters.
        app_->answer(QStringLiteral("POST"), ordinePath(21, action.toLatin1().constData()),
                     Json{{"message", "Servizio di posta non disponibile"}}, 502);
        QVERIFY(app_->press(action == QLatin1String("send") ? panel->sendButton()
                                                            : panel->dismissButton()));
        // The leading "!" marks a failure toast in this list, as in "!Invio non riuscito."; the
        // service's own message isn't what is expected.
        QVERIFY(app_->waitFor([&] { return app_->toasts().contains(QLatin1Char('!') + toast); }));
        QVERIFY(!panel->isBusy());
        QCOMPARE(panel->stato(), Stato::editable);
        // Both the panel's value and the field's text are compared, since one could be reset
        // without the other.
        QCOMPARE(panel->subject(), QStringLiteral("Oggetto corretto"));
        QCOMPARE(panel->subjectField()->text(), QStringLiteral("Oggetto corretto"));
        QCOMPARE(panel->attachments().size(), 1u);
        QVERIFY(panel->sendButton()->options().onPressed);
        QCOMPARE(app_->changes, 0);
    }

    // Dismissing sends no body and leaves the draft unsent on the service.
    void dismiss() {
        auto* panel = open(Json{{"proposalId", 21}});
        QVERIFY(panel);
        QVERIFY(loaded(panel));
        QVERIFY(app_->press(panel->dismissButton()));
        QVERIFY(app_->dialogClosed());
        // last() needs a recorded request, so this comes after the press and the closing of the
        // dialog have been verified.
        QVERIFY(
            app_->sent(QStringLiteral("POST"), ordinePath(21, "dismiss")).last().body.isEmpty());
        QVERIFY(app_->toasts().contains(QStringLiteral("Proposta scartata.")));
        COMPARE_JSON(app_->store("proposals")["ordiniFatturazione"][0]["status"], Json("scartata"));
    }

    // An answer that comes after the dialog was closed is dropped.
    void closedWhileLoading() {
        auto* panel = open(Json{{"proposalId", 21}}, [](test::ProposteApp& app) {
            app.answer(QStringLiteral("GET"), ordinePath(21),
                       Json{{"proposal", {{"status", "pending"}}}}, 200, 300);
        });
        QVERIFY(panel);
        // QPointer turns null when the panel is destroyed, so it can be tested afterwards where
        // the raw pointer could not.
        const QPointer<OrdineFatturazionePanel> watched(panel);
        app_->openDialog()->dismiss();
        QVERIFY(app_->dialogClosed());
        QVERIFY(app_->waitFor([&] { return !watched; }));
        // Past the answer's delay: it finds no panel, and nothing is shown or reopened.
        QElapsedTimer elapsed;
        elapsed.start();
        // The 700 ms start after the dialog has gone, well beyond the 300 ms delay counted from
        // the request. Waiting through the application lets the late answer be delivered
        // meanwhile.
        QVERIFY(app_->waitFor([&] { return elapsed.elapsed() > 700; }));
        QCOMPARE(app_->sent(QStringLiteral("GET"), ordinePath(21)).size(), 1);
        QVERIFY(!app_->openDialog() || !app_->openDialog()->isOpen());
        QVERIFY(app_->toasts().isEmpty());
    }
};

VELLUTARA_TEST_MAIN(TestOrdineFatturazionePanel)
#include "tst_ordine_fatturazione_panel.moc"
