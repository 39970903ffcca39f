// The receipt proposal in its dialog: the form filled from what the service read on the photo
// and when it is complete, the amount, day and description the service gets (the description
// as typed), the switch to linking offered only with client and site, the receipts without a
// photo loaded once as candidates, the link, dismissal, failures keeping the form, and the
// receipts months read again after a receipt is archived or linked.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_currency_field.h"
#include "controls/v_date_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/registro_api.h"
#include "core/scontrini_api.h"
#include "proposte_app.h"
#include "screens/proposte/scontrino_proposal_panel.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/drive_file_preview.h"

#include <QDate>
#include <QTest>
#include <QUrlQuery>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kScontrinoType = QStringLiteral("scontrino_proposta");
const QString kScontriniPath = QStringLiteral("/api/webchat/scontrini");

// The action is the last segment of the path and must be plain Latin-1. proposalPath(31, "link")
// gives /api/webchat/scontrini-proposals/31/link, the path the panel is expected to post to, so
// the tests find requests and plant failures by the same string.
QString proposalPath(qint64 id, const char* action) {
    return QStringLiteral("/api/webchat/scontrini-proposals/%1/%2")
        .arg(id)
        .arg(QLatin1String(action));
}

// The demo's proposal 31: a photo of Immobiliare Adda's Via Matteotti site, whose parking
// receipt was entered by hand without one.
Json demoPayload() {
    // The values come back in the tests' expectations: client 3 and site 5 in the candidates
    // query, 12.0 as "12,00" in the amount field, the path as the linked receipt's onedrivePath.
    // Each call builds a new object, so a row may erase keys from its own copy.
    return Json{{"proposalId", 31},
                {"clienteId", 3},
                {"cantiereId", 5},
                {"clienteNome", "Immobiliare Adda S.r.l."},
                {"cantiereNome", "Uffici Via Matteotti"},
                {"accountId", 3},
                {"path", "/Foto cantiere/Ponteggio lato nord.jpg"},
                {"fileName", "Ponteggio lato nord.jpg"},
                {"aiImporto", 12.0},
                {"aiData", "2026-12-11"},
                {"aiDescrizione", "Parcheggio Via Matteotti"}};
}

}  // namespace

// Each test opens the panel in a new app through open(), works it through its own controls, then
// checks three sides: what the panel shows, which requests the service received, and what the user
// is told in toasts. The app's count of changes tells whether the page was notified.
class TestScontrinoProposalPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProposteApp> app_;

    // Replaces the running app, so a test that opens twice must not touch the first panel
    // afterwards. Returns null when the app does not start or the dialog does not open, which is
    // why callers verify the pointer before using it.
    ScontrinoProposalPanel* open(Json payload) {
        app_ = std::make_unique<test::ProposteApp>();
        if (!app_->start() || !app_->open(kScontrinoType, std::move(payload)))
            return nullptr;
        return app_->panel<ScontrinoProposalPanel>();
    }

    // Waits for the load to end in either way: a list of candidates, or a note with a text other
    // than the loading one. A failed load ends as a note, so waiting for the list alone would run
    // out of time there. A true result therefore does not mean there are candidates to choose.
    bool candidatesShown(ScontrinoProposalPanel* panel) {
        return app_->waitFor([&] {
            return panel->candidates().has_value() ||
                   (panel->candidatesNote() &&
                    static_cast<ToneText*>(panel->candidatesNote())->text() !=
                        QStringLiteral("Carico..."));
        });
    }

private Q_SLOTS:
    // The fonts are registered once, before the first test builds a widget; if that fails, no test
    // runs.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs after each test and each data row, failed ones included, so no app is left alive into
    // the next.
    void cleanup() { app_.reset(); }

    // The form as the payload fills it, and when "Conferma e archivia" may be pressed.
    void form_data() {
        // The column "complete" speaks of the three fields only. Whether the payload has an id is
        // worked out in form(), since a complete form without an id still cannot be sent.
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("complete");
        QTest::newRow("everything read") << demoPayload() << "12,00"
                                         << "2026-12-11" << true;
        // Without an amount the field stays empty rather than showing zero, and that alone makes
        // the form incomplete.
        QTest::newRow("no amount")
            << Json{{"proposalId", 31}, {"aiDescrizione", "Pranzo"}, {"aiData", "2026-12-01"}} << ""
            << "2026-12-01" << false;
        // A payload without a day falls back to today, so the day by itself never leaves the form
        // incomplete here. The whole number 5 is shown with its cents, "5,00".
        QTest::newRow("no day: today")
            << Json{{"proposalId", 31}, {"aiImporto", 5}, {"aiDescrizione", "Pranzo"}} << "5,00"
            << isoToday() << true;
        // Three spaces count as no description, although the spaces around a real one are kept
        // when it is sent.
        QTest::newRow("description of spaces")
            << Json{{"proposalId", 31}, {"aiImporto", 5}, {"aiDescrizione", "   "}} << "5,00"
            << isoToday() << false;
        // The form is complete but there is no proposal to act on: form() expects both buttons
        // disabled for this row.
        QTest::newRow("no id") << Json{{"aiImporto", 5}, {"aiDescrizione", "Pranzo"}} << "5,00"
                               << isoToday() << true;
    }
    void form() {
        QFETCH(Json, payload);
        QFETCH(QString, amount);
        QFETCH(QString, day);
        QFETCH(bool, complete);
        auto* panel = open(payload);
        QVERIFY(panel);
        QVERIFY(!panel->isLinkMode());
        QCOMPARE(panel->importoField()->textField()->text(), amount);
        QCOMPARE(panel->dataField()->value(), day);
        QCOMPARE(panel->isComplete(), complete);
        const bool id = payload.contains("proposalId");
        QCOMPARE(panel->confirmButton()->options().label, QStringLiteral("Conferma e archivia"));
        // A disabled button is one whose onPressed is empty, so the conversion to bool tells
        // whether it may be pressed. For "no id" the form is complete and the button still off, as
        // true && false is false.
        QCOMPARE(bool(panel->confirmButton()->options().onPressed), complete && id);
        // Dismissing needs the id alone: the row without an amount can be dismissed though it
        // cannot be archived.
        QCOMPARE(bool(panel->dismissButton()->options().onPressed), id);
    }

    // Typing completes the form; the description goes with its spaces, the amount in cents.
    void archive() {
        // The day is given, so just the amount and the description are left to type. The button is
        // checked after each step to show that neither is enough without the other.
        auto* panel = open(Json{{"proposalId", 31}, {"aiData", "2026-12-11"}});
        QVERIFY(panel);
        QVERIFY(!panel->confirmButton()->options().onPressed);
        // Three decimals on purpose: the request below must carry 18.46, which shows that 18,456
        // is rounded to cents and not cut to 18.45.
        app_->type(panel->importoField()->textField(), QStringLiteral("18,456"));
        QVERIFY(!panel->confirmButton()->options().onPressed);
        app_->type(panel->descrizioneField(), QStringLiteral("   "));
        QVERIFY(!panel->confirmButton()->options().onPressed);
        app_->type(panel->descrizioneField(), QStringLiteral(" Pranzo squadra "));
        QVERIFY(panel->confirmButton()->options().onPressed);

        const QString month = _keyOf(QDate(2026, 12, 1));
        // The month is read once before the receipt is archived. Without this first read, the one
        // after the archive would happen anyway and would prove nothing about the refresh.
        test::runTask(app_->container().future(scontriniMeseProvider(month)));
        // Taken after the month has loaded and before the confirmation, so that any further read
        // counted below was caused by the archive.
        const qsizetype reads = app_->sent(QStringLiteral("GET"), kScontriniPath).size();

        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        COMPARE_JSON(
            app_->sentBody(QStringLiteral("POST"), proposalPath(31, "apply")),
            (Json{
                {"importo", 18.46}, {"data", "2026-12-11"}, {"descrizione", " Pranzo squadra "}}));
        QVERIFY(app_->toasts().contains(QStringLiteral("Scontrino archiviato.")));
        // One successful action notifies the page once; the failing actions further down leave the
        // count at zero.
        QCOMPARE(app_->changes, 1);
        // The month already seen is read again, and holds the new receipt with its photo.
        const std::vector<Scontrino> after =
            test::runTask(app_->container().future(scontriniMeseProvider(month)))->scontrini;
        // Exactly one read more: the same count would mean the old month was served again, a
        // higher one that it was read repeatedly.
        QCOMPARE(app_->sent(QStringLiteral("GET"), kScontriniPath).size(), reads + 1);
        // The payload of this test names no file, so the photo's path on the new receipt can only
        // come from what the service itself holds for proposal 31.
        QVERIFY(std::any_of(after.begin(), after.end(), [](const Scontrino& r) {
            return r.s("descrizione") == QStringLiteral(" Pranzo squadra ") &&
                   r.s("onedrivePath") == QStringLiteral("/Foto cantiere/Ponteggio lato nord.jpg");
        }));
    }

    // The switch only with both client and site; the preview only with account and path, named
    // "scontrino" when the payload gives no name.
    void offered_data() {
        QTest::addColumn<Json>("payload");
        QTest::addColumn<bool>("modeSwitch");
        // An empty name stands for no preview at all; offered() maps a null preview to an empty
        // string to compare the two.
        QTest::addColumn<QString>("preview");
        QTest::newRow("demo") << demoPayload() << true << "Ponteggio lato nord.jpg";
        Json noSite = demoPayload();
        noSite.erase("cantiereId");
        QTest::newRow("no site") << noSite << false << "Ponteggio lato nord.jpg";
        Json noClient = demoPayload();
        // The key stays with a null value, where the row before removes its key: both must count
        // as absent. The file name is erased too, so the same row shows the fallback name.
        noClient["clienteId"] = nullptr;
        noClient.erase("fileName");
        QTest::newRow("null client, no name") << noClient << false << "scontrino";
        Json noPath = demoPayload();
        noPath.erase("path");
        // The path decides the preview alone: client and site are still there, so the switch
        // stays.
        QTest::newRow("no path") << noPath << true << QString();
    }
    void offered() {
        QFETCH(Json, payload);
        QFETCH(bool, modeSwitch);
        QFETCH(QString, preview);
        auto* panel = open(payload);
        QVERIFY(panel);
        QCOMPARE(panel->modeSwitch() != nullptr, modeSwitch);
        QCOMPARE(panel->preview() ? panel->preview()->fileName() : QString(), preview);
    }

    // The candidates: loaded on the first entry into link mode with the payload's client and
    // site, only those without a photo, labelled by day, description and amount; kept over
    // the switches with the choice, and linked by id.
    void link() {
        auto* panel = open(demoPayload());
        QVERIFY(panel);
        // Opening the dialog asks for no receipts; the load belongs to the first entry into link
        // mode.
        QCOMPARE(app_->sent(QStringLiteral("GET"), kScontriniPath).size(), 0);
        QCOMPARE(panel->modeSwitch()->options().label,
                 QStringLiteral("È già presente uno scontrino inserito a mano? Collegalo qui"));
        app_->click(panel->modeSwitch());
        QVERIFY(panel->isLinkMode());
        QCOMPARE(panel->modeSwitch()->options().label,
                 QStringLiteral("Annulla, crea invece un nuovo scontrino"));
        QVERIFY(candidatesShown(panel));
        const QList<service::ReceivedRequest> loads =
            app_->sent(QStringLiteral("GET"), kScontriniPath);
        QCOMPARE(loads.size(), 1);
        const QUrlQuery query(loads.first().query);
        QCOMPARE(query.queryItemValue(QStringLiteral("clienteId")), QStringLiteral("3"));
        QCOMPARE(query.queryItemValue(QStringLiteral("cantiereId")), QStringLiteral("5"));
        // No start day is sent, so the search is not held to the month of the proposal: a receipt
        // entered by hand may bear another day than the one read on the photo.
        QVERIFY(!query.hasQueryItem(QStringLiteral("dataInizio")));
        // 104 has its photo on Google Drive and is left out; the invoice's 2 and the hand-entered
        // 105 have none, and come in the service's order.
        QVERIFY(panel->candidateRadios());
        // Each option is a pair: the receipt's id as text, which the radios use as their value,
        // and the label shown.
        const QList<ProposalRadios::Option> options = panel->candidateRadios()->options();
        QCOMPARE(options.size(), 2);
        QCOMPARE(options[0].first, QStringLiteral("2"));
        QCOMPARE(options[0].second, QStringLiteral("07/12/2026 — Noleggio miniescavatore (") +
                                        eur(1403.0) + QStringLiteral(")"));
        QCOMPARE(options[1].first, QStringLiteral("105"));
        // Just the end of the label is compared, so the day in front of it is left open for this
        // receipt.
        QVERIFY(options[1].second.endsWith(QStringLiteral(" — Parcheggio Via Matteotti (") +
                                           eur(12.0) + QStringLiteral(")")));
        QCOMPARE(panel->confirmButton()->options().label, QStringLiteral("Collega"));
        // The archive form is complete at this point, yet the button is off: in link mode it
        // depends on the chosen receipt and not on the fields.
        QVERIFY(!panel->confirmButton()->options().onPressed);

        app_->click(panel->candidateRadios()->row(1));
        QCOMPARE(panel->scontrinoId(), std::optional<qint64>(105));
        // Out of link mode and back in. The checks below show that this neither loads the list
        // again nor loses the choice, both in the panel and in the radios.
        app_->click(panel->modeSwitch());
        app_->click(panel->modeSwitch());
        QCOMPARE(app_->sent(QStringLiteral("GET"), kScontriniPath).size(), 1);
        QCOMPARE(panel->scontrinoId(), std::optional<qint64>(105));
        QCOMPARE(panel->candidateRadios()->value(), std::optional<QString>(QStringLiteral("105")));

        QVERIFY(app_->press(panel->confirmButton()));
        QVERIFY(app_->dialogClosed());
        // The radios work with the text "105", but the body carries the number. The proposal's id
        // travels in the path.
        COMPARE_JSON(app_->sentBody(QStringLiteral("POST"), proposalPath(31, "link")),
                     (Json{{"scontrinoId", 105}}));
        QVERIFY(
            app_->toasts().contains(QStringLiteral("File collegato allo scontrino esistente.")));
        QCOMPARE(app_->changes, 1);
        // Reads the service's own data after the request, to see that receipt 105 really received
        // the photo and not just that the dialog closed.
        const Json& receipts = app_->store("fatture")["scontrini"];
        const auto linked = std::find_if(receipts.begin(), receipts.end(),
                                         [](const Json& r) { return r.value("id", 0) == 105; });
        QVERIFY(linked != receipts.end());
        COMPARE_JSON((*linked)["onedrivePath"], Json("/Foto cantiere/Ponteggio lato nord.jpg"));
    }

    // What stands in place of the candidates: none without a photo, a receipt without a day
    // or an amount, and a load that fails (told, and tried again on the next entry).
    void candidates_data() {
        // A row fills either the note or the label. An empty note means that a candidate is
        // expected, and candidates() then compares the label of the first one.
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("label");
        // A receipt with a connectorId counts as having its photo and is filtered out, which
        // leaves an empty list; the rows below set it to null to keep theirs.
        QTest::newRow("all with a photo")
            << 200 << Json{{"scontrini", {{{"id", 1}, {"connectorId", 3}}}}}
            << QStringLiteral(
                   "Nessuno scontrino senza foto trovato per Immobiliare Adda S.r.l. / "
                   "Uffici Via Matteotti.")
            << QString();
        // An answer without the "scontrini" key is treated as an empty list, not as a failure: the
        // note is the same as above.
        QTest::newRow("no list") << 200 << Json::object()
                                 << QStringLiteral(
                                        "Nessuno scontrino senza foto trovato per "
                                        "Immobiliare Adda S.r.l. / Uffici Via "
                                        "Matteotti.")
                                 << QString();
        QTest::newRow("no day, no amount")
            << 200
            << Json{{"scontrini", {{{"id", 7}, {"descrizione", "Viti"}, {"connectorId", nullptr}}}}}
            // Filed without an amount, not for nothing.
            << QString() << QStringLiteral("Viti (importo non indicato)");
        QTest::newRow("no day, no description")
            << 200
            << Json{{"scontrini", {{{"id", 8}, {"importo", 12.5}, {"connectorId", nullptr}}}}}
            << QString() << QStringLiteral("Scontrino senza data né descrizione (12,50 €)");
        QTest::newRow("failed") << 500 << Json::object()
                                << QStringLiteral("Impossibile caricare gli scontrini.")
                                << QString();
    }
    void candidates() {
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(QString, note);
        QFETCH(QString, label);
        auto* panel = open(demoPayload());
        QVERIFY(panel);
        // The answer is set before the switch is clicked, because that click starts the load.
        app_->answer(QStringLiteral("GET"), kScontriniPath, answer, status);
        app_->click(panel->modeSwitch());
        QVERIFY(candidatesShown(panel));
        if (note.isEmpty()) {
            QCOMPARE(panel->candidateRadios()->options()[0].second, label);
        } else {
            QVERIFY(panel->candidatesNote());
            QCOMPARE(static_cast<ToneText*>(panel->candidatesNote())->text(), note);
        }
        // No row has made a choice, so linking must stay disabled whether there is a list, a note
        // or an error.
        QVERIFY(!panel->confirmButton()->options().onPressed);
        // Only a failed load is asked again.
        app_->click(panel->modeSwitch());
        app_->click(panel->modeSwitch());
        QVERIFY(app_->waitFor([&] { return panel->candidatesNote() || panel->candidateRadios(); }));
        // Two clicks leave link mode and enter it again. After a 500 the count goes to 2; after a
        // 200 it stays at 1, even when the list was empty.
        QCOMPARE(app_->sent(QStringLiteral("GET"), kScontriniPath).size(), status == 500 ? 2 : 1);
    }

    // Failures show the fixed text and keep the form and the choice.
    void failures_data() {
        // The action is both the end of the request's path and the key by which failures() picks
        // the button and decides whether a receipt must be chosen first.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("archive") << "apply"
                                 << "Impossibile archiviare lo scontrino — verifica i campi.";
        QTest::newRow("link") << "link"
                              << "Impossibile collegare il file.";
        QTest::newRow("dismiss") << "dismiss"
                                 << "Impossibile scartare la proposta.";
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(QString, toast);
        auto* panel = open(demoPayload());
        QVERIFY(panel);
        // Edited so that it differs from the payload's text: after the failure, a form filled
        // again from the payload would be told apart from one that was kept.
        app_->type(panel->descrizioneField(), QStringLiteral("Parcheggio e pedaggio"));
        // Linking can be confirmed only with a receipt chosen; row 1 is receipt 105, as in link().
        if (action == QLatin1String("link")) {
            app_->click(panel->modeSwitch());
            QVERIFY(candidatesShown(panel));
            app_->click(panel->candidateRadios()->row(1));
        }
        // The service sends a message of its own, which must not reach the user: the toast
        // expected is the fixed one.
        app_->answer(QStringLiteral("POST"), proposalPath(31, action.toLatin1().constData()),
                     Json{{"message", "Il servizio dice altro"}}, 500);
        // Archive and link share the confirm button; the mode the panel is in decides which
        // request it sends.
        QVERIFY(app_->press(action == QLatin1String("dismiss") ? panel->dismissButton()
                                                               : panel->confirmButton()));
        // In this list the texts of error toasts begin with an exclamation mark.
        QVERIFY(app_->waitFor([&] { return app_->toasts().contains(QLatin1Char('!') + toast); }));
        // The panel must leave its busy state after a failure, and the button must be live again
        // below, so that the user can try once more.
        QVERIFY(!panel->isBusy());
        QCOMPARE(panel->descrizione(), QStringLiteral("Parcheggio e pedaggio"));
        QCOMPARE(panel->importo(), std::optional<double>(12.0));
        if (action == QLatin1String("link"))
            QCOMPARE(panel->scontrinoId(), std::optional<qint64>(105));
        QVERIFY(panel->confirmButton()->options().onPressed);
        QCOMPARE(app_->changes, 0);
    }

    // Dismissing sends no body and refreshes nothing but the page.
    void dismiss() {
        auto* panel = open(demoPayload());
        QVERIFY(panel);
        QVERIFY(app_->press(panel->dismissButton()));
        QVERIFY(app_->dialogClosed());
        QVERIFY(
            app_->sent(QStringLiteral("POST"), proposalPath(31, "dismiss")).last().body.isEmpty());
        QVERIFY(app_->toasts().contains(QStringLiteral("Proposta scartata.")));
        QCOMPARE(app_->changes, 1);
    }

    // The title and subtitle with and without the payload's names.
    void frameTexts() {
        // With nothing but an id, the title has no names after it and the subtitle quotes an empty
        // file name.
        auto* panel = open(Json{{"proposalId", 31}});
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("Nuovo scontrino"));
        QCOMPARE(panel->subtitle(),
                 QStringLiteral("Trovato \"\" nella cartella Scontrini di questo cliente/commessa. "
                                "Conferma importo, data e descrizione per archiviarlo — la foto "
                                "resta dove si trova, già su OneDrive."));
        QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("spiegazione")));
        // This starts a second app and ends the first, so from here on only the new panel may be
        // used.
        auto* full = open(demoPayload());
        QVERIFY(full);
        QCOMPARE(
            full->title(),
            QStringLiteral("Nuovo scontrino — Immobiliare Adda S.r.l. / Uffici Via Matteotti"));
    }
};

// The test class has Q_OBJECT and is declared in a source file, so its moc output is included
// below; without it the meta-object would be undefined at link time.
VELLUTARA_TEST_MAIN(TestScontrinoProposalPanel)
#include "tst_scontrino_proposal_panel.moc"
