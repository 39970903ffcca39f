// The OneDrive organisation proposal in its dialog: by type, the sentence, the confirm label
// and when it may be pressed; the site chosen for a receipt and the "cantiereId" always sent
// (null but for a receipt); the preview only with both account and path; the service's own
// refusal and the request's failure keeping the dialog open; and what a success refreshes.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "core/registro_api.h"
#include "core/scontrini_api.h"
#include "proposte_app.h"
#include "screens/proposte/onedrive_organization_proposal_panel.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/drive_file_preview.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kOrganizationType = QStringLiteral("onedrive_organization_proposta");

// Used both for scripting answers and for finding requests. organizationPath(13, "apply") gives
// "/api/webchat/onedrive-organization-proposals/13/apply".
QString organizationPath(qint64 id, const char* action) {
    return QStringLiteral("/api/webchat/onedrive-organization-proposals/%1/%2")
        .arg(id)
        .arg(QLatin1String(action));
}

// Gives the explanation's texts joined by "|", so that one string can pin both their wording and
// their order. A panel without an explanation gives an empty string, which is what the unknown
// type expects.
QString explanationText(OnedriveOrganizationProposalPanel* panel) {
    if (!panel->explanation())
        return {};
    QStringList texts;
    // findChildren() does not return the widget it is called on, so an explanation that is itself
    // a text has to be read separately.
    if (auto* own = qobject_cast<ToneText*>(panel->explanation()))
        texts << own->text();
    for (ToneText* text : panel->explanation()->findChildren<ToneText*>())
        if (text->isVisibleTo(panel))
            texts << text->text();
    return texts.join(QLatin1Char('|'));
}

// Tests pick by row: row 0 is site 1, row 1 is site 2, and row 2 is the entry without an id.
Json sites() {
    return Json::parse(R"([{"id": 1, "nome": "Facciata nord Le Betulle"},
                           {"id": 2, "nome": "Tetto box auto"},
                           {"nome": "Senza id"}])");
}

}  // namespace

// These proposals open in a dialog and not in the page's panel, so the tests wait with
// dialogClosed(). The fixture's panel() finds the widget in either place.
class TestOnedriveOrganizationPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProposteApp> app_;

    // Replaces the application, which destroys the one before it together with its panel. A test
    // that calls this twice must be done with the first pointer by then. Null means that a step
    // failed.
    OnedriveOrganizationProposalPanel* open(Json payload) {
        app_ = std::make_unique<test::ProposteApp>();
        if (!app_->start() || !app_->open(kOrganizationType, std::move(payload)))
            return nullptr;
        return app_->panel<OnedriveOrganizationProposalPanel>();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs after every data row, also after a failed check, so that no open dialog is left for the
    // next one.
    void cleanup() { app_.reset(); }

    void types_data() {
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("sentence");

        QTest::newRow("new site")
            << Json{{"proposalId", 11},
                    {"proposalType", "nuovo_cantiere"},
                    {"clienteNome", "Immobiliare Adda S.r.l."},
                    {"cartellaNome", "Sede Via Roma"}}
            << "Conferma" << true
            << QStringLiteral(
                   "Confermando, la commessa \"Sede Via Roma\" viene censita in "
                   "anagrafica per Immobiliare Adda S.r.l. — nessun file viene "
                   "spostato, la cartella resta dov'è.");
        QTest::newRow("document")
            << Json{{"proposalId", 12},
                    {"proposalType", "riclassifica_documento"},
                    {"fileName", "Preventivo.pdf"},
                    {"cantiereSuggeritoNome", "Lotto B"}}
            << "Conferma" << true
            << QStringLiteral(
                   "Confermando, \"Preventivo.pdf\" viene spostato dentro la Commessa "
                   "\"Lotto B\".");
        // The only folder row with a usable confirm button: removal needs "isEmpty" to be there
        // and true.
        QTest::newRow("empty folder")
            << Json{{"proposalId", 14},
                    {"proposalType", "cartella_fuori_posto"},
                    {"cartellaNome", "Vecchia"},
                    {"isEmpty", true}}
            << "Rimuovi cartella" << true
            << QStringLiteral(
                   "La cartella \"Vecchia\" è vuota — confermando viene spostata nel "
                   "cestino di OneDrive (recuperabile).");
        // Shared by the two rows below, because a folder whose emptiness is not told is treated
        // like one that still has files.
        const QString full = QStringLiteral(
            "La cartella \"Vecchia\" contiene ancora dei file — sistemala a mano da OneDrive, poi "
            "scarta questa proposta (non può essere rimossa automaticamente finché non è "
            "vuota).");
        QTest::newRow("folder with files") << Json{{"proposalId", 15},
                                                   {"proposalType", "cartella_fuori_posto"},
                                                   {"cartellaNome", "Vecchia"},
                                                   {"isEmpty", false}}
                                           << "Rimuovi cartella" << false << full;
        QTest::newRow("folder, emptiness not told")
            << Json{{"proposalId", 15},
                    {"proposalType", "cartella_fuori_posto"},
                    {"cartellaNome", "Vecchia"}}
            << "Rimuovi cartella" << false << full;
        // Two texts are expected, the question and the note, joined by the "|" of
        // explanationText(). With no site to choose, confirming stays impossible even though the
        // proposal has its id.
        QTest::newRow("receipt without sites")
            << Json{{"proposalId", 13},
                    {"proposalType", "riclassifica_scontrino"},
                    {"fileName", "scontrino.jpg"},
                    {"cantieriDisponibili", Json::array()}}
            << "Conferma" << false
            << QStringLiteral(
                   "A quale commessa appartiene \"scontrino.jpg\"?|Nessuna commessa "
                   "censita per questo cliente.");
        // There is no explanation to read, hence the empty string, yet the proposal can still be
        // confirmed under the default label.
        QTest::newRow("unknown type: common parts only")
            << Json{{"proposalId", 16}, {"proposalType", "archivia_tutto"}} << "Conferma" << true
            << QString();
        // The sentence does not depend on the id. Only the buttons do, and here both are disabled.
        QTest::newRow("new site without an id")
            << Json{{"proposalType", "nuovo_cantiere"}, {"cartellaNome", "X"}, {"clienteNome", "Y"}}
            << "Conferma" << false
            << QStringLiteral(
                   "Confermando, la commessa \"X\" viene censita in anagrafica per Y "
                   "— nessun file viene spostato, la cartella resta dov'è.");
    }
    void types() {
        QFETCH(Json, payload);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(QString, sentence);
        auto* panel = open(payload);
        QVERIFY(panel);
        QCOMPARE(panel->confirmButton()->options().label, label);
        // An empty onPressed is how a disabled button shows itself, so the callback is reduced to
        // a bool for the comparison.
        QCOMPARE(bool(panel->confirmButton()->options().onPressed), enabled);
        QCOMPARE(explanationText(panel), sentence);
        // Dismissing needs only the proposal's id.
        QCOMPARE(bool(panel->dismissButton()->options().onPressed), payload.contains("proposalId"));
    }

    // The title and the subtitle, with and without the service's texts.
    void frameTexts() {
        // The message is a number on purpose: only a text becomes the subtitle, so 42 must give an
        // empty one and not "42".
        auto* panel = open(Json{{"proposalId", 11}, {"message", 42}});
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("Ordine cartelle OneDrive — "));
        QCOMPARE(panel->subtitle(), QString());
        // This second open() destroys the first application, so `panel` must not be used below.
        // The payload has no id, and the title and subtitle come out all the same.
        auto* named = open(Json{{"clienteNome", "Adda"}, {"message", "Cartella fuori posto."}});
        QVERIFY(named);
        QCOMPARE(named->title(), QStringLiteral("Ordine cartelle OneDrive — Adda"));
        QCOMPARE(named->subtitle(), QStringLiteral("Cartella fuori posto."));
    }

    // The preview only with both account and path; without a name it is "file".
    void preview_data() {
        // An empty `name` means that no preview is expected. It cannot be confused with a nameless
        // file, which is shown as "file".
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("name");
        QTest::newRow("both") << Json{{"accountId", 3},
                                      {"path", "/Documenti/a.pdf"},
                                      {"fileName", "a.pdf"}}
                              << "a.pdf";
        QTest::newRow("no name") << Json{{"accountId", 3}, {"path", "/Documenti/a.pdf"}} << "file";
        QTest::newRow("no account") << Json{{"path", "/Documenti/a.pdf"}} << QString();
        QTest::newRow("no path") << Json{{"accountId", 3}, {"fileName", "a.pdf"}} << QString();
    }
    void preview() {
        QFETCH(Json, payload);
        QFETCH(QString, name);
        // The rows leave out the proposal type, so the preview is shown to depend on account and
        // path alone.
        payload["proposalId"] = 12;
        auto* panel = open(payload);
        QVERIFY(panel);
        QCOMPARE(panel->preview() != nullptr, !name.isEmpty());
        // Two of the four rows expect no preview, and for them the check above is the whole test.
        if (panel->preview()) {
            QCOMPARE(panel->preview()->fileName(), name);
            QCOMPARE(panel->preview()->accountId(), 3);
            QCOMPARE(panel->preview()->path(), QStringLiteral("/Documenti/a.pdf"));
        }
    }

    // A receipt's site: chosen by tapping, a site without id offered as 0; the apply body
    // carries the chosen number. Other types always send null.
    void appliedBodies_data() {
        // `pick` is the row to tap among the sites, or -1 for the types that offer none.
        QTest::addColumn<Json>("payload");
        QTest::addColumn<int>("pick");
        QTest::addColumn<Json>("body");
        const Json receipt{{"proposalId", 13},
                           {"proposalType", "riclassifica_scontrino"},
                           {"fileName", "Getto solaio 14-03.jpg"},
                           {"cantieriDisponibili", sites()}};
        // Row 1 is the second site, whose id is 2. The body must carry that id and not the row
        // number.
        QTest::newRow("receipt, second site") << receipt << 1 << Json{{"cantiereId", 2}};
        QTest::newRow("new site") << Json{{"proposalId", 11}, {"proposalType", "nuovo_cantiere"}}
                                  << -1 << Json{{"cantiereId", nullptr}};
        QTest::newRow("document") << Json{{"proposalId", 12},
                                          {"proposalType", "riclassifica_documento"}}
                                  << -1 << Json{{"cantiereId", nullptr}};
    }
    void appliedBodies() {
        QFETCH(Json, payload);
        QFETCH(int, pick);
        QFETCH(Json, body);
        auto* panel = open(payload);
        QVERIFY(panel);
        if (pick >= 0) {
            QVERIFY(panel->siteRadios());
            // Checked before the tap: a receipt cannot be confirmed until its site is known.
            QVERIFY(!panel->confirmButton()->options().onPressed);
            app_->click(panel->siteRadios()->row(pick));
            // The radios hold texts while the body holds numbers. For site 2 the chosen value is
            // "2" here and the request further down carries 2.
            QCOMPARE(panel->siteRadios()->value(),
                     std::optional<QString>(jsonText(body["cantiereId"])));
        }
        const qint64 id = payload["proposalId"].get<qint64>();
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        // The key has to be there even without a site: a body of {} would not equal {"cantiereId":
        // null}.
        COMPARE_JSON(app_->sentBody(QStringLiteral("POST"), organizationPath(id, "apply")), body);
        QCOMPARE(app_->changes, 1);
    }

    // A site without "id" is offered as "0", and 0 is what the service gets.
    void siteWithoutId() {
        auto* panel = open(Json{{"proposalId", 13},
                                {"proposalType", "riclassifica_scontrino"},
                                {"cantieriDisponibili", sites()}});
        QVERIFY(panel);
        // An option is a pair of value and label. The extra parentheses keep its comma from
        // splitting the macro's arguments.
        QCOMPARE(panel->siteRadios()->options()[2],
                 (ProposalRadios::Option{QStringLiteral("0"), QStringLiteral("Senza id")}));
        app_->answer(QStringLiteral("POST"), organizationPath(13, "apply"), Json{{"ok", true}});
        app_->click(panel->siteRadios()->row(2));
        // Zero is a real choice and differs from having none. Code that tested the number itself
        // for truth would leave the confirm button disabled, and the press below would fail.
        QCOMPARE(panel->cantiereId(), std::optional<qint64>(0));
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        COMPARE_JSON(app_->sentBody(QStringLiteral("POST"), organizationPath(13, "apply")),
                     (Json{{"cantiereId", 0}}));
    }

    // The service's refusal shows its own text; a failed request the fixed one. The dialog
    // stays open, the site stays chosen and the buttons work again.
    void refusals_data() {
        // The toasts are written without the "!" that marks a failure. The test adds it when it
        // looks for them.
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("toast");
        // The request itself succeeds here: the refusal is told by "ok" in the body, not by the
        // status.
        QTest::newRow("refused") << 200 << Json{{"ok", false}, {"error", "Commessa chiusa."}}
                                 << "Commessa chiusa.";
        QTest::newRow("refused without text")
            << 200 << Json{{"ok", false}} << "Impossibile applicare la proposta.";
        // Only the boolean true counts as success. The text "yes" is a refusal, and its "error" is
        // still the one shown.
        QTest::newRow("ok not true") << 200 << Json{{"ok", "yes"}, {"error", "No."}} << "No.";
        // The "message" of a failed request is not shown to the user, unlike the "error" of a
        // refusal.
        QTest::newRow("server error")
            << 500 << Json{{"message", "Errore"}} << "Impossibile applicare la proposta.";
        // A body that is no object has neither "ok" nor "error" to read, so it must end in the
        // fixed text like a failed request.
        QTest::newRow("not an object")
            << 200 << Json::array({1, 2}) << "Impossibile applicare la proposta.";
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(QString, toast);
        auto* panel = open(Json{{"proposalId", 13},
                                {"proposalType", "riclassifica_scontrino"},
                                {"cantieriDisponibili", sites()}});
        QVERIFY(panel);
        // Row 0 is site 1, the value looked for again after the refusal.
        app_->click(panel->siteRadios()->row(0));
        // Has to come before the press, since the rule answers the next request on this path.
        app_->answer(QStringLiteral("POST"), organizationPath(13, "apply"), answer, status);
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->waitFor([&] { return app_->toasts().contains(QLatin1Char('!') + toast); }));
        QVERIFY(!panel->isBusy());
        // The first half also guards the second, as openDialog() may give null.
        QVERIFY(app_->openDialog() && app_->openDialog()->isOpen());
        QCOMPARE(panel->cantiereId(), std::optional<qint64>(1));
        QVERIFY(panel->confirmButton()->options().onPressed);
        QCOMPARE(app_->changes, 0);
    }

    // The demo's receipt proposal against the stand-in: the service's message is the toast,
    // the receipt now belongs to the chosen site, and a month of receipts already read is read
    // again.
    void appliedReceipt() {
        auto* panel = open(Json{{"proposalId", 13},
                                {"proposalType", "riclassifica_scontrino"},
                                {"cantieriDisponibili", sites()}});
        QVERIFY(panel);
        // The provider is keyed by month, so the same key has to be used for both reads.
        const QString month = _keyOf(QDate::currentDate());
        // Reads the month once before the proposal is applied. Without a first read there would be
        // nothing held that the success could make stale.
        test::runTask(app_->container().future(scontriniMeseProvider(month)));
        // Counted after that first read, so whatever it requested is already part of the baseline.
        const qsizetype reads =
            app_->sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/scontrini")).size();
        app_->click(panel->siteRadios()->row(1));
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        QVERIFY(app_->toasts().contains(QStringLiteral("Scontrino assegnato alla commessa.")));
        // Asks for the same month again. A result still held would be returned without a request,
        // so the one extra GET counted below shows that applying the proposal discarded it.
        test::runTask(app_->container().future(scontriniMeseProvider(month)));
        QCOMPARE(app_->sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/scontrini")).size(),
                 reads + 1);
        const Json& receipts = app_->store("fatture")["scontrini"];
        const auto four = std::find_if(receipts.begin(), receipts.end(),
                                       [](const Json& r) { return r.value("id", 0) == 4; });
        // Guards the dereference below in case the receipt is not in the store.
        QVERIFY(four != receipts.end());
        COMPARE_JSON((*four)["cantiereId"], Json(2));
    }

    // A new site is registered and the sites of every client are read again.
    void appliedNewSite() {
        auto* panel = open(Json{{"proposalId", 11}, {"proposalType", "nuovo_cantiere"}});
        QVERIFY(panel);
        // The empty optional asks for the sites of all clients. Reading them first makes the
        // provider hold a list that the success has to discard.
        const std::vector<Cantiere> before =
            test::runTask(app_->container().future(cantieriProvider(std::nullopt)));
        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        QVERIFY(app_->toasts().contains(
            QStringLiteral("Commessa \"Ristrutturazione sede Via Roma\" censita in anagrafica.")));
        // The same provider is read again. A list still held from before would have the old size,
        // so the extra site proves a new read.
        const std::vector<Cantiere> after =
            test::runTask(app_->container().future(cantieriProvider(std::nullopt)));
        QCOMPARE(after.size(), before.size() + 1);
        // The new site is expected at the end of the list. Its name comes from the service,
        // because the payload opened above has none.
        QCOMPARE(after.back().s("nome"), QStringLiteral("Ristrutturazione sede Via Roma"));
    }

    // Dismissing: no body, its toast, the page told; a failure keeps the dialog open.
    void dismiss() {
        // Without "isEmpty" this folder cannot be removed, yet it can be dismissed, which is what
        // the panel's sentence tells the user to do.
        auto* panel = open(Json{{"proposalId", 15}, {"proposalType", "cartella_fuori_posto"}});
        QVERIFY(panel);
        app_->answer(QStringLiteral("POST"), organizationPath(15, "dismiss"), Json::object(), 500);
        QVERIFY(app_->press(panel->dismissButton()));
        QVERIFY(app_->waitFor([&] {
            return app_->toasts().contains(QStringLiteral("!Impossibile scartare la proposta."));
        }));
        // Pressing again also shows that the failure left the button usable.
        QVERIFY(app_->press(panel->dismissButton()));
        QVERIFY(app_->dialogClosed());
        QVERIFY(app_->toasts().contains(QStringLiteral("Proposta scartata.")));
        // Two requests have gone out by now, and last() is the one that succeeded.
        QVERIFY(app_->sent(QStringLiteral("POST"), organizationPath(15, "dismiss"))
                    .last()
                    .body.isEmpty());
        // One and not two: the failed attempt must not have told the page anything.
        QCOMPARE(app_->changes, 1);
    }
};

VELLUTARA_TEST_MAIN(TestOnedriveOrganizationPanel)
#include "tst_onedrive_organization_panel.moc"
