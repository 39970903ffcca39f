// The client master-data proposal in the page's panel: creation mode with the proposed fields
// (empty ones left out, unknown keys labelled by themselves), discrepancy mode with one choice
// per field, the enabled rules of its three buttons, the bodies the service receives, the
// registry's client created or updated, and every failure (the conflict included) keeping the
// panel open with its choices.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "proposte_app.h"
#include "screens/proposte/cliente_anagrafica_proposal_panel.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// The fixture's open() writes this string into the notification's type, and the panel is picked by
// it. A type without a panel makes open() return false.
const QString kAnagraficaType = QStringLiteral("cliente_anagrafica_proposta");
const QString kBase = QStringLiteral("/api/webchat/cliente-anagrafica-proposals/");

// Serves both for scripting an answer and for looking up what was sent, so the two cannot drift
// apart. anagraficaPath(2, "resolve") gives "/api/webchat/cliente-anagrafica-proposals/2/resolve".
QString anagraficaPath(qint64 id, const char* action) {
    return kBase + QString::number(id) + QLatin1Char('/') + QLatin1String(action);
}

// The texts shown in `root`, in the order of the widget tree.
QStringList texts(const QWidget* root) {
    // Visibility is asked relative to `root`, so a text counts when nothing between it and `root`
    // is hidden, whatever the state of the window around it.
    QStringList shown;
    for (const ToneText* text : root->findChildren<ToneText*>()) {
        if (text->isVisibleTo(root))
            shown << text->text();
    }
    return shown;
}

// The order matters, because tests address the cards by index: radios()[0] is telefono, [1] via,
// [2] pec. They cover one candidate, two candidates of which the second repeats the registry's
// value, and none at all.
Json discrepancies() {
    return Json::parse(R"([
        {"field": "telefono", "label": "Telefono", "currentValue": "+39 0363 301122",
         "candidates": [{"value": "+39 0363 482190", "sourceFileName": "Contratto.pdf"}]},
        {"field": "via", "label": "Via", "currentValue": "Viale Piave 15",
         "candidates": [{"value": "Viale Piave 21", "sourceFileName": "Visura.pdf"},
                        {"value": "Viale Piave 15", "sourceFileName": "Fattura.pdf"}]},
        {"field": "pec", "label": "PEC", "currentValue": "immobiliareadda@legalmail.it",
         "candidates": []}
    ])");
}

}  // namespace

// Each test, and each data row, works on an application of its own held in `app_`. The panel
// pointers the tests use are borrowed from that application's widgets and must not outlive it.
class TestClienteAnagraficaPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProposteApp> app_;

    // Runs the whole way from a fresh application to a panel on show, and gives null as soon as
    // one step fails. Callers therefore check the pointer before anything else.
    ClienteAnagraficaProposalPanel* open(Json payload) {
        app_ = std::make_unique<test::ProposteApp>();
        // The fixture's `frame` is null until start() has built the page, and opening a panel
        // dereferences it, so a failed start has to end here.
        if (!app_->start())
            return nullptr;
        if (!app_->open(kAnagraficaType, std::move(payload)))
            return nullptr;
        // Advances the clock until the widget is found and then plays the animations out, so tests
        // begin with a settled panel. It gives null when the wait runs out.
        return app_->panel<ClienteAnagraficaProposalPanel>();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Qt Test calls this after every data row too, also when a check has returned early from the
    // test, so no application is carried into the next row.
    void cleanup() { app_.reset(); }

    // Which mode, title and body a payload gives.
    void modes_data() {
        // Entries of `shown` and `hidden` are compared with whole texts, not parts of them: a
        // label inside a longer sentence would not count as found.
        QTest::addColumn<Json>("payload");
        QTest::addColumn<bool>("discrepancy");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");

        // Three of the five fields survive, each giving a label and a value, hence six texts. The
        // cap is a JSON number and must still read "24047", while codiceAteco has no label of its
        // own and shows its key.
        QTest::newRow("fields: empty and null left out, a number by its text, unknown key")
            << Json{{"proposalId", 1},
                    {"clienteFolderName", "Colleoni"},
                    {"sourceFileName", "Visura.pdf"},
                    {"proposedFields",
                     {{"nomeRagioneSociale", "Colleoni Impianti S.r.l."},
                      {"telefono", ""},
                      {"email", nullptr},
                      {"cap", 24047},
                      {"codiceAteco", "43.22.01"}}}}
            << false << QStringLiteral("Dati anagrafici trovati — Colleoni")
            << QStringList{QStringLiteral("Ragione sociale"),
                           QStringLiteral("Colleoni Impianti S.r.l."),
                           QStringLiteral("CAP"),
                           QStringLiteral("24047"),
                           QStringLiteral("codiceAteco"),
                           QStringLiteral("43.22.01")}
            << QStringList{QStringLiteral("Telefono"), QStringLiteral("Email"),
                           QStringLiteral("Nessun campo estratto.")};
        // The title keeps its dash and the space after it when the folder name is missing, so the
        // expected string ends in a space.
        QTest::newRow("neither key: creation with nothing extracted, no folder name")
            << Json{{"proposalId", 1}} << false << QStringLiteral("Dati anagrafici trovati — ")
            << QStringList{QStringLiteral("Nessun campo estratto.")} << QStringList{};
        // The mode follows from the key being there and not null, not from the number of entries:
        // an empty array still gives discrepancy mode, with its own title and confirm label.
        QTest::newRow("empty discrepancies: the introduction and no cards")
            << Json{{"proposalId", 2},
                    {"discrepancies", Json::array()},
                    {"clienteFolderName", "IMMOBILIARE ADDA SRL"}}
            << true << QStringLiteral("Discrepanza dati anagrafici — IMMOBILIARE ADDA SRL")
            << QStringList{QStringLiteral(
                   "Questi campi hanno valori diversi tra l'anagrafica e uno o più documenti "
                   "trovati su OneDrive — scegli quale valore è quello corretto per ciascuno.")}
            << QStringList{QStringLiteral("Nessun campo estratto.")};
        QTest::newRow("null discrepancies count as absent")
            << Json{{"proposalId", 1}, {"discrepancies", nullptr}} << false
            << QStringLiteral("Dati anagrafici trovati — ")
            << QStringList{QStringLiteral("Nessun campo estratto.")} << QStringList{};
    }
    void modes() {
        QFETCH(Json, payload);
        QFETCH(bool, discrepancy);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        auto* panel = open(payload);
        QVERIFY(panel);
        QCOMPARE(panel->isDiscrepancy(), discrepancy);
        QCOMPARE(panel->title(), title);
        // The fixture's panel() also accepts a widget found in a dialog, so this check is what
        // ties the proposal to the page's panel.
        QVERIFY(panel->frame()->isPanel());
        QCOMPARE(panel->confirmButton()->options().label,
                 discrepancy ? QStringLiteral("Salva le scelte")
                             : QStringLiteral("Conferma e crea cliente"));
        const QStringList all = texts(panel);
        for (const QString& text : shown) QVERIFY2(all.contains(text), qPrintable(text));
        for (const QString& text : hidden) QVERIFY2(!all.contains(text), qPrintable(text));
        // A button without an onPressed callback is a disabled one, and the suites read the
        // enabled state from it. All rows carry a proposal id, so dismissing is possible in both
        // modes.
        QVERIFY(panel->dismissButton()->options().onPressed);
        // Creation needs nothing more; settling needs a choice first.
        QCOMPARE(bool(panel->confirmButton()->options().onPressed), !discrepancy);
        // This holds for the discrepancy row as well, since its list is empty and no card is
        // built.
        QVERIFY(panel->radios().isEmpty());
    }

    // Without a proposal id nothing can be sent: every button stays disabled.
    void withoutId() {
        // The discrepancies are given so that a choice can be made. With a choice in place, the
        // missing id is the one reason left for a disabled confirm button.
        auto* panel = open(Json{{"discrepancies", discrepancies()}});
        QVERIFY(panel);
        app_->click(panel->radios()[0]->row(1));
        // Proves that the click registered. Without it, the confirm button could be disabled
        // merely because nothing was chosen.
        QVERIFY(!panel->resolutions().empty());
        QVERIFY(!panel->dismissButton()->options().onPressed);
        QVERIFY(!panel->confirmButton()->options().onPressed);
    }

    // One choice of three enables saving and only that field is sent; equal values of the
    // registry and a file are selected together and send the same text. The service updates
    // the registry's client, the panel closes with its toast, and the page hears of it.
    void resolveOneOfThree() {
        auto* panel = open(Json{{"proposalId", 2}, {"discrepancies", discrepancies()}});
        QVERIFY(panel);
        // Every discrepancy gets a group of radios, also the pec, which has no candidate from a
        // file.
        QCOMPARE(panel->radios().size(), 3);
        ProposalRadios* via = panel->radios()[1];
        // One option for the registry's value plus one for each of the two candidates. Row 0 is
        // the registry's, and the candidates follow in payload order, so row 1 is Visura.pdf and
        // row 2 Fattura.pdf.
        QCOMPARE(via->options().size(), 3);
        QCOMPARE(via->options()[0].second,
                 QStringLiteral("Attuale in anagrafica: \"Viale Piave 15\""));
        QCOMPARE(via->options()[1].second, QStringLiteral("\"Viale Piave 21\" (da Visura.pdf)"));
        QVERIFY(!panel->confirmButton()->options().onPressed);

        app_->click(via->row(2));
        // The selection is drawn with an animation, so it has to finish before the values below
        // can be compared with exactly 0.0 and 1.0.
        app_->playOut();
        // The group's value is the text itself and not a row number. Clicking row 2 therefore
        // cannot be told from clicking row 0, as both stand for "Viale Piave 15".
        QCOMPARE(via->value(), std::optional<QString>(QStringLiteral("Viale Piave 15")));
        // The registry's option and the file's with the same value are both drawn selected.
        QCOMPARE(via->selection(0), 1.0);
        QCOMPARE(via->selection(1), 0.0);
        QCOMPARE(via->selection(2), 1.0);
        // An untouched group has no value at all, which is different from an empty text and keeps
        // its field out of the body sent further down.
        QCOMPARE(panel->radios()[0]->value(), std::nullopt);

        // Another choice moves the selection; the last one counts.
        app_->click(via->row(1));
        app_->playOut();
        QCOMPARE(via->selection(0), 0.0);
        QCOMPARE(via->selection(1), 1.0);

        QVERIFY(app_->press(panel->confirmButton()));
        // The request and the closing take time on the clock, so the body, the toasts and the
        // counter are read only after the panel has gone.
        QVERIFY(app_->panelClosed());
        // The fields left undecided must be absent, not sent as null. The extra parentheses keep
        // the commas inside the braces from splitting the macro's arguments.
        COMPARE_JSON(app_->sentBody(QStringLiteral("POST"), anagraficaPath(2, "resolve")),
                     (Json{{"resolutions", {{"via", "Viale Piave 21"}}}}));
        QVERIFY(app_->toasts().contains(
            QStringLiteral("Discrepanze risolte su \"Immobiliare Adda S.r.l.\".")));
        QCOMPARE(app_->changes, 1);
        const std::vector<Cliente> clienti =
            test::runTask(app_->container().read(anagraficheApiProvider)->clienti());
        const auto adda = std::find_if(clienti.begin(), clienti.end(),
                                       [](const Cliente& c) { return c.id() == 3; });
        // Guards the dereference below: a client missing from the list would leave the end
        // iterator.
        QVERIFY(adda != clienti.end());
        QCOMPARE(adda->s("via"), QStringLiteral("Viale Piave 21"));
    }

    // Creating sends no body; the new client is in the registry and named in the toast.
    void createClient() {
        // The name here differs on purpose from the one expected later. Since apply sends no body,
        // the created client comes from what the service holds for proposal 1, and the toast must
        // name that client, not the payload's.
        auto* panel = open(Json{
            {"proposalId", 1}, {"proposedFields", {{"nomeRagioneSociale", "Ignored by service"}}}});
        QVERIFY(panel);
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->panelClosed());
        const QList<service::ReceivedRequest> sent =
            app_->sent(QStringLiteral("POST"), anagraficaPath(1, "apply"));
        // Checked before first() is used, because first() on an empty list is not allowed.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.isEmpty());
        QVERIFY(app_->toasts().contains(
            QStringLiteral("Cliente \"Colleoni Impianti S.r.l.\" creato con questi dati.")));
        QCOMPARE(app_->changes, 1);
        const std::vector<Cliente> clienti =
            test::runTask(app_->container().read(anagraficheApiProvider)->clienti());
        QVERIFY(std::any_of(clienti.begin(), clienti.end(), [](const Cliente& c) {
            return c.nome() == QStringLiteral("Colleoni Impianti S.r.l.") &&
                   c.s("codice_fiscale_piva") == QStringLiteral("04127730163");
        }));
    }

    // Every failure keeps the panel open with the choice made and the buttons usable again;
    // "cliente_conflict" anywhere in the failure's text gives the conflict sentence, for any of
    // the three actions.
    void failures_data() {
        // `action` is the last part of the request's path and also decides which button is
        // pressed: "dismiss" the dismiss button, the other two the confirm button.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("toast");

        const Json conflict{{"error", "cliente_conflict"}};
        QTest::newRow("apply conflict")
            << "apply" << 409 << conflict << ClienteAnagraficaProposalPanel::conflictText();
        // Here the code sits inside a sentence under "message", while the other conflict rows have
        // it alone under "error". Both must lead to the same toast.
        QTest::newRow("resolve conflict in a message")
            << "resolve" << 409 << Json{{"message", "errore: cliente_conflict (id 3)"}}
            << ClienteAnagraficaProposalPanel::conflictText();
        QTest::newRow("dismiss conflict")
            << "dismiss" << 409 << conflict << ClienteAnagraficaProposalPanel::conflictText();
        QTest::newRow("apply fails") << "apply" << 500 << Json{{"message", "Errore interno"}}
                                     << QStringLiteral("Impossibile applicare la proposta.");
        QTest::newRow("resolve fails") << "resolve" << 500 << Json::object()
                                       << QStringLiteral("Impossibile risolvere la discrepanza.");
        QTest::newRow("dismiss fails") << "dismiss" << 503 << Json::object()
                                       << QStringLiteral("Impossibile scartare la proposta.");
        // Status 200 is not enough: "cliente" is a string here, and without an object to name the
        // action counts as failed.
        QTest::newRow("apply answer without a client object")
            << "apply" << 200 << Json{{"cliente", "Colleoni"}}
            << QStringLiteral("Impossibile applicare la proposta.");
        QTest::newRow("resolve answer without a client")
            << "resolve" << 200 << Json{{"ok", true}}
            << QStringLiteral("Impossibile risolvere la discrepanza.");
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(QString, toast);
        // Only resolving needs discrepancy mode. Without the discrepancies the panel opens in
        // creation mode, where the same confirm button sends "apply".
        const bool resolve = action == QLatin1String("resolve");
        Json payload{{"proposalId", 2}};
        if (resolve)
            payload["discrepancies"] = discrepancies();
        auto* panel = open(payload);
        QVERIFY(panel);
        // Saving is disabled until something is chosen, so a choice is needed for the press below
        // to work. Row 1 is the number found in Contratto.pdf.
        if (resolve)
            app_->click(panel->radios()[0]->row(1));
        // Taken before the request, so that the comparison after the failure shows the choices
        // were neither cleared nor altered.
        const Json chosen = panel->resolutions();
        // The rule has to be in place before the press, because it applies to the next request on
        // that path.
        app_->answer(QStringLiteral("POST"), anagraficaPath(2, action.toLatin1().constData()),
                     answer, status);
        QVERIFY(app_->press(action == QLatin1String("dismiss") ? panel->dismissButton()
                                                               : panel->confirmButton()));
        // The toast marks the end of the failure's handling, so the state below is read after it.
        // Failure texts are looked up with a leading "!", success texts without.
        QVERIFY(app_->waitFor([&] { return app_->toasts().contains(QLatin1Char('!') + toast); }));
        QVERIFY(!panel->isBusy());
        QVERIFY(app_->frame->isPanelOpen());
        COMPARE_JSON(panel->resolutions(), chosen);
        QVERIFY(panel->dismissButton()->options().onPressed);
        QVERIFY(panel->confirmButton()->options().onPressed);
        // A failed action changed nothing, so the page must not be told to refresh.
        QCOMPARE(app_->changes, 0);
    }

    // While a request runs no second action can start.
    void busy() {
        auto* panel = open(Json{{"proposalId", 1}});
        QVERIFY(panel);
        // Answering 400 ms later keeps the request running long enough for the checks below to see
        // the panel busy.
        app_->answer(QStringLiteral("POST"), anagraficaPath(1, "dismiss"), Json{{"ok", true}}, 200,
                     400);
        QVERIFY(app_->press(panel->dismissButton()));
        QVERIFY(panel->isBusy());
        QVERIFY(!panel->dismissButton()->options().onPressed);
        QVERIFY(!panel->confirmButton()->options().onPressed);
        QVERIFY(app_->panelClosed());
        QVERIFY(app_->toasts().contains(QStringLiteral("Proposta scartata.")));
        // One press must lead to one request, even though the button stayed on screen while the
        // answer was pending.
        QCOMPARE(app_->sent(QStringLiteral("POST"), anagraficaPath(1, "dismiss")).size(), 1);
        QCOMPARE(app_->changes, 1);
    }

    // Closing the panel while its request runs: no toast, but the page still hears of the
    // change the service made.
    void closedWhileRunning() {
        auto* panel = open(Json{{"proposalId", 1}});
        QVERIFY(panel);
        app_->answer(QStringLiteral("POST"), anagraficaPath(1, "dismiss"), Json{{"ok", true}}, 200,
                     400);
        QVERIFY(app_->press(panel->dismissButton()));
        // The panel is found from the same content widget it was opened with. From here on `panel`
        // may be gone, so the rest of the test asks only the application.
        ModulePanel::close(app_->frame->content());
        QVERIFY(app_->panelClosed());
        // The answer can arrive after the panel has closed, so the count is waited for. The
        // callback captures the fixture and not the panel, which lets it run without one.
        QVERIFY(app_->waitFor([&] { return app_->changes == 1; }));
        // Meaningful only after the change has been counted: earlier, the toast could be missing
        // simply because the answer had not come yet.
        QVERIFY(!app_->toasts().contains(QStringLiteral("Proposta scartata.")));
    }
};

VELLUTARA_TEST_MAIN(TestClienteAnagraficaPanel)
#include "tst_cliente_anagrafica_panel.moc"
