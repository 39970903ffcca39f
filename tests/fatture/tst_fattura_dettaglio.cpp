// The invoice detail panel in a module page, against the stand-in service: the names and texts
// made of an invoice (instalment numbers, missing client, names with a slash), the lines, the
// views (loading, a failed read in each of its ways, a failed PDF, a sale with the advice for
// each action, a purchase with a linked receipt, candidates or none), the actions (download,
// print, drive, the e-mail composer's prefill, corrections with one, two or no drafts, linking
// and unlinking a receipt once), answers that come after the panel has gone, onChanged once,
// and pictures.

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/file_helpers.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "drive_window.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "read_faults.h"
#include "screens/fatture/fattura_dettaglio.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_view.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

using namespace vellutara;
using test::runTask;
using test::waitUntil;
using vellutara::kit::AnimationDriver;
using Action = service::ControlRule::Action;
using View = FatturaDetailDialog::View;

// Drives the invoice detail panel against the demo service and checks three things: what it shows,
// which requests reach the service, and what the page behind it hears back. Each case gets a fresh
// session from init, adds any rules that answer, fail or delay a route, and only then builds a
// Page and opens an invoice, because the panel starts reading at once. Animations run on a manual
// clock, so waiting goes through Page, whose polls move that clock while replies arrive. The
// service's log of received requests is the shared evidence; tests that count only later requests
// clear it first.
Q_DECLARE_METATYPE(FatturaDetailDialog::View)

namespace {

// The tail is appended as it stands, so it brings its own slash: pathOf(505, "/pdf") gives
// /api/webchat/fatture/505/pdf. The id goes in first, and its digits cannot form a new place
// marker for the second argument.
QString pathOf(qint64 id, const char* tail = "") {
    return QStringLiteral("/api/webchat/fatture/%1%2").arg(id).arg(QLatin1String(tail));
}

// The dialog's entry time with three frames to spare, so that one advance of this length carries a
// dialog past its entrance.
constexpr int kDialogOpened = 3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;

// A page frame in a window under the service's client, where the panel opens; it counts the
// list's callbacks.
struct Page {
    // Declared first, so it is destroyed after the other members. A panel still open when a test
    // ends therefore goes after Page has let go of its counters.
    QWidget window;
    // Both pointers are borrowed: the layouts give these widgets to their parents in the window's
    // tree, and Page never deletes them.
    VThemeScope* scope;
    ModuleScaffold* frame;
    // Shared, because the panel's callbacks hold their own copies. A panel destroyed together with
    // the window can still call back and find a live counter, which a plain int member would no
    // longer be.
    std::shared_ptr<int> changed = std::make_shared<int>(0);
    std::shared_ptr<std::vector<qint64>> drafts = std::make_shared<std::vector<qint64>>();

    // The session must outlive the Page, since the provider is given a raw pointer to its client.
    // The tests keep to this by making Page a local, while cleanup drops the session only after
    // the test function has returned.
    Page(test::ServiceSession& session, const VTokens& tokens = VTokens::light(),
         QSize size = QSize(1100, 760)) {
        // Installed before the window has any content, so whatever is built beneath it finds the
        // session's client when it looks up the provider.
        kit::ProviderScope::installRoot(
            &window, {apiClientProvider.overrideWithValue(session.client.get())});
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scope = new VThemeScope(tokens);
        outer->addWidget(scope);
        auto* backdrop = new test::Backdrop;
        auto* column = new QVBoxLayout(backdrop);
        column->setContentsMargins(12, 12, 12, 12);
        // An empty widget takes the place of the invoice list; the panel needs only the frame
        // around it.
        frame = new ModuleScaffold({.title = QStringLiteral("Fatture"), .child = new QWidget});
        column->addWidget(frame);
        scope->setChild(backdrop);
        window.resize(size);
        // The window has to be shown, because isVisible is false for every descendant of a hidden
        // window and many checks below rely on it.
        window.show();
        advance(0);
    }

    // Moves the animations, lets pending events run, then carries out deferred deletions. The last
    // step is explicit because deleteLater waits for control to return to an event loop, which
    // does not happen in the middle of a test function; without it a closed panel would still be
    // found by panel(). It is static because the animation driver is one shared instance.
    static void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        test::settle(0, 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // As the list opens it: the panel is made without a parent and placed by the frame.
    FatturaDetailDialog* open(qint64 id) {
        // The builder captures copies of the shared counters and not the Page itself, so the
        // callbacks do not depend on Page's lifetime.
        ModulePanel::open(frame->content(),
                          [id, changed = changed, drafts = drafts](QWidget*, const auto&) {
                              return new FatturaDetailDialog(
                                  id, [changed] { ++*changed; },
                                  [drafts](qint64 draft) { drafts->push_back(draft); });
                          });
        // One step as long as the panel's entrance, so the panel has arrived when its pointer is
        // returned. The result is null if the frame holds no detail panel.
        advance(ModuleScaffold::kPanelInMs);
        return panel();
    }
    // Looked up afresh on each call, never stored, so it turns null once the panel has been
    // deleted; closed() depends on that.
    FatturaDetailDialog* panel() const {
        return frame->panel() ? frame->panel()->findChild<FatturaDetailDialog*>() : nullptr;
    }
    // Each poll feeds both sources of progress: 16 ms of animation time and a turn of the event
    // loop, through which replies arrive. Waiting without the advance would leave fades and slides
    // frozen. The result is false when the condition never came true in time, so callers verify
    // it.
    bool waitFor(const std::function<bool()>& done) {
        return waitUntil([&] {
            advance(16);
            return done();
        });
    }
    // The invoice, its PDF (or its failure) and the box's answer have all come.
    bool loaded(FatturaDetailDialog* dialog) {
        return waitFor([&] {
                   // A PDF that failed counts as settled, just as one that arrived, so tests of a
                   // broken PDF can wait here too.
                   if (!dialog->fattura() || (!dialog->pdf() && !dialog->errorePdf()))
                       return false;
                   // A purchase waits for its receipts and a sale for its correction advice. A
                   // sale whose advice read fails never gets a value here, so such a test has to
                   // wait on something else. The client's e-mail address is not covered either and
                   // needs its own wait.
                   return dialog->fattura()->isAcquisto() ? dialog->scontrino().has_value()
                                                          : dialog->correzione().has_value();
               }) &&
               settleViews();
    }
    // Every fade played out, so what is on show is visible.
    bool settleViews() {
        // Thirty steps of 16 ms make 480 ms. Small steps, unlike one jump, also play an animation
        // that starts only when an earlier one ends. The constant true lets the call close an &&
        // chain.
        for (int i = 0; i < 30; ++i) advance(16);
        return true;
    }
    bool closed() {
        // Both conditions matter: the frame may report itself closed while the panel widget still
        // exists, and tests count onChanged right after this returns.
        return waitFor([&] { return !frame->isPanelOpen() && !panel(); });
    }
    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : window.findChildren<VToast*>()) {
            // Errors are marked with a leading "!", so one comparison checks both wording and
            // kind: an error toast "Conto bloccato." is listed as "!Conto bloccato.". Toasts that
            // are no longer shown are skipped.
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
    }
    // Null while no dialog is open, or while the open one holds no picker, so callers can poll it.
    DriveFolderPicker* picker() const {
        VDialogRoute* route = test::openDialog(&window);
        return route ? route->page()->findChild<DriveFolderPicker*>() : nullptr;
    }
};

// Calls the button's handler directly, without a mouse event, so position and overlap play no
// part. A missing button, or one with an empty handler, gives false, and nodiscard makes the
// caller look at that. The frame advanced afterwards lets the panel react before the next check.
[[nodiscard]] bool press(VButton* button) {
    if (!button || !button->options().onPressed)
        return false;
    button->options().onPressed();
    Page::advance(16);
    return true;
}

VButton* button(const QWidget* root, const QString& label) {
    return test::labelled<VButton>(root, label);
}

// An empty onPressed is what these tests take as a disabled button. A null pointer counts as
// disabled too, so a negative check that must also prove the button exists has to test the pointer
// separately, as pdfFailure does.
bool buttonEnabled(const VButton* button) {
    return button && bool(button->options().onPressed);
}

// Lays the given fields over a complete sale. A null removes the key and is not stored as null, so
// {"cliente_nome": null} tests an invoice that lacks the field. An empty object leaves the sale as
// listed here.
Fattura fatturaOf(const Json& fields) {
    Json object{{"id", 9},
                {"numero", "12/2024"},
                {"tipo", "vendita"},
                {"importo", 1220.5},
                {"stato", "emessa"},
                {"cliente_nome", "Rossi Marco"},
                {"cliente_id", 2},
                {"data_emissione", "2024-03-05"},
                {"data_scadenza", "2024-04-04"}};
    for (const auto& [key, value] : fields.items()) {
        if (value.is_null())
            object.erase(key);
        else
            object[key] = value;
    }
    return Fattura::fromJson(object);
}

// Reads the first page only, and gives an empty string when the data does not load as a document
// with pages. The buffer is declared before the document, so it is still there when the document
// that reads from it is destroyed.
QString pdfText(const QByteArray& pdf) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.pageCount() > 0 ? document.getAllText(0).text() : QString();
}

// Platform and session are made anew for each test row, so links, drafts and rules from one row
// cannot reach the next. The folder for saved files is shared by the whole run.
class TestFatturaDettaglio : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<test::ServiceSession> session_;
    QTemporaryDir saves_;

    // The receipts the stand-in holds linked to no invoice, the month's demo receipts too.
    int unlinkedReceipts() {
        // A receipt without the fatturaId key counts as unlinked, just like one holding null,
        // because the default handed to value() is itself null. The count is taken from the store
        // at the moment of the call, so it follows links made and undone during a test.
        int unlinked = 0;
        for (const Json& receipt :
             session_->service.service().store().area(QStringLiteral("fatture"))["scontrini"])
            unlinked += receipt.value("fatturaId", Json()).is_null();
        return unlinked;
    }
    // A reference into the live store: a change made through it changes what the service answers
    // from then on.
    Json& fatture() {
        return session_->service.service().store().area(QStringLiteral("fatture"))["fatture"];
    }
    Json& bozze() {
        return session_->service.service().store().area(QStringLiteral("fatture"))["bozze"];
    }
    // Returns the stored row itself, so erasing a key here changes the service's data; take a copy
    // to alter an invoice for one answer only. An unknown id throws, since there is no row to
    // refer to.
    Json& fattura(qint64 id) {
        for (Json& row : fatture()) {
            if (row.value("id", Json()) == Json(id))
                return row;
        }
        throw std::logic_error("no such invoice");
    }
    // The path has to match exactly, without its query, which is read through queryValue instead.
    // An empty method matches any. Results keep the order of arrival and reach back to the last
    // clearReceived.
    QList<service::ReceivedRequest> sent(const QString& path, const QString& method = {}) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received()) {
            if (request.path == path && (method.isEmpty() || request.method == method))
                found << request;
        }
        return found;
    }
    void answer(const char* method, const QString& path, int status, const Json& body,
                int delayMs = 0) {
        // A rule serves one request and is then spent: in savingToADrive a single failing rule
        // stops the first upload, and the second goes through with nothing removed in between. Add
        // the rule before the action that sends the request.
        session_->service.addRule(Json{{"method", method},
                                       {"path", path.toStdString()},
                                       {"action", "status"},
                                       {"status", status},
                                       {"ms", delayMs},
                                       {"body", body}});
    }
    void fail(const char* method, const QString& path, int status, const char* message) {
        answer(method, path, status, Json{{"message", message}});
    }
    // Holds the service's own answer back for a while, where answer() replaces it. Tests use this
    // to keep a request under way long enough to press again, close the panel or look at the busy
    // state.
    void delay(const char* method, const QString& path, int ms) {
        session_->service.addRule(Json{
            {"method", method}, {"path", path.toStdString()}, {"action", "delay"}, {"ms", ms}});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        QVERIFY(saves_.isValid());
        // From here on animations move only when a test advances them. The driver is shared by the
        // whole process, so cleanupTestCase gives the normal clock back.
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() {
        // The platform is in place before the session, and cleanup drops them in the reverse
        // order, so the session never runs without it.
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>(std::vector<kit::Override>{},
                                                          test::kHungReadTimeoutMs);
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() {
        session_.reset();
        platform_.reset();
    }

    // Every name and text made of an invoice: the title keeps the whole number, files use the
    // number without its instalment and with dashes, the mail uses it with its slashes; a
    // missing client reads "Cliente" in the mail and is left out of the drive name; a client
    // with a slash in its name never makes a folder.
    void texts_data() {
        QTest::addColumn<QString>("fields");  // JSON: keys replaced, null removes
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("allegato");
        QTest::addColumn<QString>("oggetto");
        QTest::addColumn<QString>("testo");
        // The baseline the other rows vary: 1220.5 is written 1.220,50 €, ISO dates become
        // day/month/year, and the slash of the number turns into a dash in file names only.
        QTest::newRow("plain") << "{}"
                               << "Fattura 12/2024 — Rossi Marco"
                               << "Fattura 12-2024.pdf"
                               << "Fattura 12-2024 - Rossi Marco.pdf"
                               << "Fattura 12-2024 - Rossi Marco.pdf"
                               << "Fattura n. 12/2024 — Rossi Marco"
                               << "In allegato la fattura n. 12/2024 del 05/03/2024 di "
                                  "1.220,50 €, con scadenza 04/04/2024.";
        // The raw string needs its own delimiter, because the number ends in a bracket followed by
        // a quote, which would close a plain R"( literal early. The instalment stays in the title
        // alone.
        QTest::newRow("instalment, no due date")
            << R"j({"numero": "12/2024 (Rata 1/3)", "data_scadenza": null})j"
            << "Fattura 12/2024 (Rata 1/3) — Rossi Marco"
            << "Fattura 12-2024.pdf"
            << "Fattura 12-2024 - Rossi Marco.pdf"
            << "Fattura 12-2024 - Rossi Marco.pdf"
            << "Fattura n. 12/2024 — Rossi Marco"
            << "In allegato la fattura n. 12/2024 del 05/03/2024 di 1.220,50 €.";
        // The title keeps its dash with nothing after it, the drive name drops the client part,
        // and the attachment and the mail fall back to "Cliente". The download name never carries
        // a client, so it does not change.
        QTest::newRow("no client name") << R"({"cliente_nome": null})"
                                        << "Fattura 12/2024 — "
                                        << "Fattura 12-2024.pdf"
                                        << "Fattura 12-2024.pdf"
                                        << "Fattura 12-2024 - Cliente.pdf"
                                        << "Fattura n. 12/2024 — Cliente"
                                        << "In allegato la fattura n. 12/2024 del 05/03/2024 di "
                                           "1.220,50 €, con scadenza 04/04/2024.";
        // The expected names go through the same cleaning helper as the panel's, so this row does
        // not fix which character replaces the slash. That no slash is left is checked separately
        // at the end of texts().
        QTest::newRow("a slash in the client's name")
            << R"({"cliente_nome": "Edil A/B S.r.l."})"
            << "Fattura 12/2024 — Edil A/B S.r.l."
            << "Fattura 12-2024.pdf" << nomePulitoOf("Fattura 12-2024 - Edil A/B S.r.l..pdf")
            << nomePulitoOf("Fattura 12-2024 - Edil A/B S.r.l..pdf")
            << "Fattura n. 12/2024 — Edil A/B S.r.l."
            << "In allegato la fattura n. 12/2024 del 05/03/2024 di "
               "1.220,50 €, con scadenza 04/04/2024.";
        // Only the title takes the supplier. The mail texts still say "Cliente", which a user does
        // not meet, because a purchase offers no mail button.
        QTest::newRow("purchase: the supplier in the title")
            << R"({"tipo": "acquisto", "cliente_nome": null, "fornitore_nome": "Ferramenta"})"
            << "Fattura 12/2024 — Ferramenta"
            << "Fattura 12-2024.pdf"
            << "Fattura 12-2024.pdf"
            << "Fattura 12-2024 - Cliente.pdf"
            << "Fattura n. 12/2024 — Cliente"
            << "In allegato la fattura n. 12/2024 del 05/03/2024 di "
               "1.220,50 €, con scadenza 04/04/2024.";
    }
    void texts() {
        QFETCH(QString, fields);
        const Fattura f = fatturaOf(Json::parse(fields.toStdString()));
        QTEST(FatturaDetailDialog::titolo(f), "titolo");
        QTEST(FatturaDetailDialog::nomeDownload(f), "download");
        QTEST(FatturaDetailDialog::nomeDrive(f), "drive");
        QTEST(FatturaDetailDialog::nomeAllegato(f), "allegato");
        QTEST(FatturaDetailDialog::oggettoMail(f), "oggetto");
        QTEST(FatturaDetailDialog::testoMail(f), "testo");
        // Holds for each row, whatever its expected values: a slash in any of these names would be
        // read as a folder separator.
        for (const QString& name :
             {FatturaDetailDialog::nomeDownload(f), FatturaDetailDialog::nomeDrive(f),
              FatturaDetailDialog::nomeAllegato(f)})
            QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
    }

    // The lines of "righe_json" and the text of each: a priced line with a quantity in plain
    // decimal notation (2.0 for a whole one), its unit and price; any other line its text
    // alone. Text that is not a list of objects gives no lines.
    void lines_data() {
        QTest::addColumn<QString>("righeJson");
        QTest::addColumn<QStringList>("texts");
        // A whole quantity is still written with a decimal, so 2 reads "2.0". A dot is used here,
        // while the price has a comma.
        QTest::newRow("priced, whole quantity")
            << R"([{"tipo":"voce","descrizione":"Posa","quantita":2,"unita":"ore","prezzo":35}])"
            << QStringList{QStringLiteral("Posa — 2.0 ore × 35,00 €")};
        // A line without a "tipo" is treated as priced. The missing unit leaves two spaces before
        // the multiplication sign, and the missing price reads as zero.
        QTest::newRow("fraction, no unit, no price")
            << R"([{"descrizione":"Tubo","quantita":7.25}])"
            << QStringList{QStringLiteral("Tubo — 7.25  × 0,00 €")};
        // Without a quantity the text leaves the price out as well; the amount shows up only in
        // the row's accessible name, as aSale checks for "Materiale di consumo".
        QTest::newRow("no quantity") << R"([{"tipo":"voce","descrizione":"A corpo","prezzo":100}])"
                                     << QStringList{QStringLiteral("A corpo")};
        QTest::newRow("text and art15 lines ignore numbers")
            << R"([{"tipo":"testo","descrizione":"SAL 3","quantita":1},{"tipo":"art15","descrizione":"Bolli"}])"
            << QStringList{QStringLiteral("SAL 3"), QStringLiteral("Bolli")};
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("not JSON") << "[{" << QStringList{};
        QTest::newRow("an object") << R"({"descrizione":"x"})" << QStringList{};
        // One element of the wrong kind empties the whole list: the good first line is dropped
        // too, so a partial list is never shown as if it were complete.
        QTest::newRow("a list with a number") << R"([{"descrizione":"x"}, 3])" << QStringList{};
        // The quantity is a word, not a number, and this also costs the whole list and not just
        // that line.
        QTest::newRow("a line of the wrong shape")
            << R"([{"descrizione":"x","quantita":"due"}])" << QStringList{};
    }
    void lines() {
        QFETCH(QString, righeJson);
        QFETCH(QStringList, texts);
        // The text is put in as a JSON string within the invoice, the form in which the service
        // sends it, so malformed text reaches the panel's own reading of the lines and does not
        // fail in the test's parser.
        const Fattura f = fatturaOf(Json{{"righe_json", righeJson.toStdString()}});
        QStringList shown;
        for (const FatturaRiga& riga : FatturaDetailDialog::righe(f))
            shown << FatturaDetailDialog::testoRiga(riga);
        QCOMPARE(shown, texts);
    }

    // A sale, fully read: the figures, every line, the actions enabled once the PDF is in, the
    // correction box the service advises and the client's first address kept for the mail.
    void aSale() {
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(510);
        QVERIFY(dialog);
        QVERIFY(page.loaded(dialog));
        QCOMPARE(dialog->view(), View::dettaglio);
        QCOMPARE(dialog->bar()->titleLabel()->accessibleName(),
                 QStringLiteral("Fattura FV 2026/123 — Condominio Villa Serena"));
        for (VButton* action :
             {dialog->scaricaButton(), dialog->stampaButton(), dialog->driveButton()})
            QVERIFY(buttonEnabled(action));
        QVERIFY(button(dialog, QStringLiteral("Invia per mail")));
        QVERIFY(test::labelled(dialog, QStringLiteral("Importo: 980,10 €")));
        // The expected day is taken from the store, so the test does not depend on which date the
        // demo data carries.
        const QString emissione =
            QString::fromStdString(fattura(510)["data_emissione"].get<std::string>());
        QVERIFY(test::labelled(dialog, QStringLiteral("Emissione: ") + dataIt(emissione)));
        QVERIFY(test::labelled(dialog, QStringLiteral("Stato: emessa")) ||
                test::labelled(dialog, QStringLiteral("Stato: incassata")));
        // No work period: no "Periodo lavori".
        for (QWidget* pair : dialog->findChildren<QWidget*>()) {
            // Goes through every widget of the panel, so the label is caught wherever it might
            // stand. The opposite case, an invoice with a work period, is in clientAddress.
            QVERIFY2(!pair->accessibleName().startsWith(QStringLiteral("Periodo lavori")),
                     qPrintable(pair->accessibleName()));
        }
        QStringList rows;
        for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("riga")))
            rows << row->accessibleName();
        // The name joins the line's text and its amount, quantity times price: 6.0 × 28,50 gives
        // 171,00 and 12.5 × 24,00 gives 300,00. A line priced without a quantity has its price as
        // the amount, and pure text lines have none. The order of the rows is checked as well.
        QCOMPARE(rows,
                 (QStringList{
                     QStringLiteral("Manutenzione straordinaria delle parti comuni, intervento di "
                                    "dicembre."),
                     QStringLiteral("Sostituzione del pluviale in facciata cortile — 6.0 ml × "
                                    "28,50 €, 171,00 €"),
                     QStringLiteral("Ripristino dell'intonaco del vano scala — 12.5 mq × 24,00 €, "
                                    "300,00 €"),
                     QStringLiteral("Tinteggiatura del vano scala e dei pianerottoli, due mani di "
                                    "idropittura traspirante — 30.0 mq × 7,20 €, 216,00 €"),
                     QStringLiteral("Manodopera — 6.0 ore × 35,00 €, 210,00 €"),
                     QStringLiteral("Materiale di consumo, 48,10 €"),
                     QStringLiteral("Trasporto e smaltimento — 1.0  × 35,00 €, 35,00 €"),
                     QStringLiteral("Spese anticipate in nome e per conto del cliente (art. 15 DPR "
                                    "633/72): nessuna."),
                 }));
        QVERIFY(dialog->findChild<PdfView*>());
        QVERIFY(test::labelled(dialog, QStringLiteral("Correggere questa fattura")));
        QVERIFY(buttonEnabled(button(dialog, QStringLiteral("Nota di credito + nuova fattura"))));
        QVERIFY(buttonEnabled(button(dialog, QStringLiteral("Solo nota di credito"))));
        // Receipts belong to purchases; a sale must not even ask for them.
        QVERIFY(sent(pathOf(510, "/scontrino")).isEmpty());
    }

    // The client's first address is kept for the mail.
    void clientAddress() {
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(505);
        QVERIFY(page.loaded(dialog));
        // The addresses come from a separate read that loaded() does not wait for, so checking at
        // once could find the address still empty.
        QVERIFY(page.waitFor([&] { return !dialog->clienteEmail().isEmpty(); }));
        QCOMPARE(dialog->clienteEmail(), QStringLiteral("contabilita@studiocolombo.it"));
        QVERIFY(test::labelled(
            dialog, QStringLiteral("Periodo lavori: ") +
                        QString::fromStdString(fattura(505)["periodo_lavori"].get<std::string>())));
    }

    // The correction box follows the service's "azione"; "attesa" shows the text alone and
    // "nessuna", no "azione" or a failed read show no box.
    void correctionAdvice_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("advice");  // JSON; empty: the stand-in's own
        QTest::addColumn<bool>("box");
        QTest::addColumn<QStringList>("buttons");
        // The first three rows use the service's own advice for three invoices in different
        // states. The last two replace the answer for invoice 505, which otherwise does get a box.
        QTest::newRow("rejected: resend")
            << qint64(507) << QString() << true
            << QStringList{QStringLiteral("Prepara il rinvio corretto")};
        QTest::newRow("delivered: credit note")
            << qint64(505) << QString() << true
            << QStringList{QStringLiteral("Nota di credito + nuova fattura"),
                           QStringLiteral("Solo nota di credito")};
        QTest::newRow("being sent: wait") << qint64(506) << QString() << true << QStringList{};
        QTest::newRow("nessuna") << qint64(505) << R"({"azione": "nessuna", "testo": "x"})" << false
                                 << QStringList{};
        QTest::newRow("no azione") << qint64(505) << R"({"testo": "x"})" << false << QStringList{};
    }
    void correctionAdvice() {
        QFETCH(qint64, id);
        QFETCH(QString, advice);
        QFETCH(bool, box);
        QFETCH(QStringList, buttons);
        // The rule has to be in place before open, because the panel asks for the advice while it
        // loads.
        if (!advice.isEmpty())
            answer("GET", pathOf(id, "/correzione"), 200, Json::parse(advice.toStdString()));
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(id);
        QVERIFY(page.loaded(dialog));
        QWidget* shown = dialog->findChild<QWidget*>(QStringLiteral("correzione"));
        // The box may be absent or merely hidden; both count as not shown.
        QCOMPARE(shown != nullptr && shown->isVisible(), box);
        if (!box)
            return;
        QStringList labels;
        for (VButton* b : shown->findChildren<VButton*>()) labels << b->options().label;
        // Compares the whole list, so an extra button or a changed order fails too. For "attesa"
        // the list has to be empty although the box is on show.
        QCOMPARE(labels, buttons);
        // The service's own explanation is shown.
        const QString testo = dialog->correzione()->s("testo");
        QVERIFY(!testo.isEmpty());
        QVERIFY(test::textsIn(shown).contains(testo));
    }

    // A failed advice read leaves the box out, silently.
    void adviceFailureIsSilent() {
        fail("GET", pathOf(507, "/correzione"), 500, "Guasto.");
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(507);
        // loaded() would run into its time limit here, because the failed read never gives the
        // advice a value. The PDF and the logged request are waited for instead, and the views are
        // then settled so that a late box or toast would have time to appear.
        QVERIFY(page.waitFor([&] { return dialog->pdf().has_value(); }));
        QVERIFY(page.waitFor([&] { return !sent(pathOf(507, "/correzione")).isEmpty(); }));
        page.settleViews();
        QVERIFY(!dialog->correzione());
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("correzione")));
        QVERIFY(page.toasts().isEmpty());
        QCOMPARE(dialog->view(), View::dettaglio);
    }

    // A purchase: no mail, no correction, the receipt box in its three states; "Scollega" only
    // for a receipt that was not made from this invoice.
    void purchaseReceipts_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("receipts");  // JSON; empty: the stand-in's own
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("candidates");  // -1: every receipt linked to no invoice
        QTest::addColumn<bool>("unlink");
        // This row uses the demo receipts, whose number is not fixed, so -1 has the test count the
        // unlinked ones in the store.
        QTest::newRow("candidates")
            << qint64(603) << QString()
            << "Esiste già uno scontrino con lo stesso importo: è la stessa spesa?" << -1 << false;
        // The link exists because the receipt was made from the invoice, so the text differs from
        // that of a link made by hand and "Scollega" is not offered.
        QTest::newRow("made from this invoice")
            << qint64(602) << QString()
            << "Scontrino creato da questa fattura del 07/12/2026 — 1.403,00 € — Noleggio "
               "miniescavatore"
            << 0 << false;
        QTest::newRow("linked by hand")
            << qint64(605) << R"({"collegato": {"id": 3, "data": "2026-12-11", "importo": 23.4,
                                 "descrizione": "Materiale di consumo"}})"
            << "Collegata allo scontrino del 11/12/2026 — 23,40 € — Materiale di consumo" << 0
            << true;
        // A missing amount is spelled out and not shown as zero, which would read as a real
        // figure.
        QTest::newRow("linked, filed without an amount")
            << qint64(605) << R"({"collegato": {"id": 3, "data": "2026-12-11", "importo": null,
                                 "descrizione": "Materiale di consumo"}})"
            << "Collegata allo scontrino del 11/12/2026 — importo non indicato — Materiale di "
               "consumo"
            << 0 << true;
        // Missing parts take their separators with them: without a day there is no "del", and
        // without a description no trailing dash.
        QTest::newRow("linked, filed without a day or a description")
            << qint64(605) << R"({"collegato": {"id": 3, "importo": 23.4}})"
            << "Collegata allo scontrino — 23,40 €" << 0 << true;
        QTest::newRow("a candidate filed without an amount")
            << qint64(605) << R"({"candidati": [{"id": 4, "data": "2026-12-11",
                                 "descrizione": "Ferramenta"}]})"
            << "11/12/2026 — importo non indicato — Ferramenta" << 1 << false;
        QTest::newRow("a candidate filed without a day or a description")
            << qint64(605) << R"({"candidati": [{"id": 4, "importo": 12.5}]})"
            << "12,50 €" << 1 << false;
        // A null link and no candidates at all: the box stays and explains what to do, with no
        // button in it.
        QTest::newRow("none")
            << qint64(605) << R"({"collegato": null})"
            << "Nessuno scontrino corrispondente. Se questa fattura sostituisce lo scontrino, "
               "crealo dal modulo Scontrini (la spesa esce dal conto una sola volta)."
            << 0 << false;
    }
    void purchaseReceipts() {
        QFETCH(qint64, id);
        QFETCH(QString, receipts);
        QFETCH(QString, text);
        QFETCH(int, candidates);
        QFETCH(bool, unlink);
        if (!receipts.isEmpty())
            answer("GET", pathOf(id, "/scontrino"), 200, Json::parse(receipts.toStdString()));
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(id);
        QVERIFY(page.loaded(dialog));
        QVERIFY(!button(dialog, QStringLiteral("Invia per mail")));
        QVERIFY(!dialog->mailButton());
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("correzione")));
        // The negative checks read the service's log, which shows that the panel did not ask, and
        // not merely that it hid the answer.
        QVERIFY(sent(pathOf(id, "/correzione")).isEmpty());
        QVERIFY(sent(QStringLiteral("/api/webchat/clienti/%1/emails").arg(id)).isEmpty());
        QWidget* box = dialog->findChild<QWidget*>(QStringLiteral("scontrino"));
        QVERIFY(box && box->isVisible());
        QStringList shown = test::textsIn(box);
        QVERIFY2(shown.contains(text), qPrintable(shown.join(QLatin1Char('|'))));
        // Worked out after the panel has loaded, from the same store the panel's answer came from.
        if (candidates < 0)
            candidates = unlinkedReceipts();
        const QList<QWidget*> rows = box->findChildren<QWidget*>(QStringLiteral("candidato"));
        QCOMPARE(rows.size(), candidates);
        // Each line is heard as it is shown, and its button names the receipt it links.
        for (const QWidget* row : rows) {
            // The row's accessible name has to be among the texts on show, so a screen reader says
            // what the eye sees, and each "Collega" can be told from its neighbours by the receipt
            // it names.
            QVERIFY2(shown.contains(row->accessibleName()), qPrintable(row->accessibleName()));
            const auto* link = row->findChild<VButton*>();
            QVERIFY(link);
            QCOMPARE(link->accessibleName(), QStringLiteral("Collega ") + row->accessibleName());
        }
        if (const auto* linked = box->findChild<QWidget*>(QStringLiteral("scontrino-collegato")))
            QCOMPARE(linked->accessibleName(), text);
        int collega = 0;
        // Compares the whole label, so "Scollega" is not counted as a "Collega". Together with the
        // row count this proves one button for each candidate and none elsewhere in the box.
        for (VButton* b : box->findChildren<VButton*>())
            collega += b->options().label == QLatin1String("Collega");
        QCOMPARE(collega, candidates);
        QCOMPARE(button(box, QStringLiteral("Scollega")) != nullptr, unlink);
    }

    // "Collega" sends the candidate's id once, however often it is pressed, and the other
    // candidates wait too; the invoice is read again and shows the link with "Scollega", which
    // undoes it. A refused link says why and can be tried again.
    void linkingAReceipt() {
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(603);
        QVERIFY(page.loaded(dialog));
        QWidget* box = dialog->findChild<QWidget*>(QStringLiteral("scontrino"));

        // This rule is used up by the first press, so the later attempt reaches the real link.
        fail("POST", pathOf(603, "/scontrino"), 409, "Lo scontrino è già collegato.");
        QVERIFY(press(button(box, QStringLiteral("Collega"))));
        QVERIFY(page.waitFor([&] { return !dialog->isLinking(); }));
        QVERIFY(page.toasts().contains(QStringLiteral("!Lo scontrino è già collegato.")));
        QVERIFY(!dialog->scontrino()->collegato);

        // Forgets the first load and the refused attempt, so the counts below belong to the second
        // attempt alone.
        session_->service.clearReceived();
        delay("POST", pathOf(603, "/scontrino"), 200);
        // The box is placed anew by the refusal; its buttons are on show a turn later.
        VButton* first = nullptr;
        QVERIFY(page.waitFor([&] {
            box = dialog->findChild<QWidget*>(QStringLiteral("scontrino"));
            first = button(box, QStringLiteral("Collega"));
            return first != nullptr;
        }));
        // The handler is copied while the button is still enabled. After the first press the
        // button loses its own, and calling the copy again stands for a second click that was
        // already on its way.
        const std::function<void()> pressFirst = first->options().onPressed;
        QVERIFY(pressFirst);
        pressFirst();
        Page::advance(16);
        // A second press on the same button, as a double click would give, and the others.
        pressFirst();
        // The box is looked up again, because the panel may have rebuilt it when the linking
        // began. While the request is under way no button in it may work.
        box = dialog->findChild<QWidget*>(QStringLiteral("scontrino"));
        for (VButton* other : box->findChildren<VButton*>())
            QVERIFY2(!buttonEnabled(other), qPrintable(other->options().label));
        QVERIFY(page.waitFor([&] {
            // The receipt state is checked for presence first, since it may be empty while the
            // invoice is being read again. The link alone is not enough either: isLinking has to
            // be over before the next press.
            return dialog->scontrino() && dialog->scontrino()->collegato && !dialog->isLinking();
        }));
        QCOMPARE(sent(pathOf(603, "/scontrino"), QStringLiteral("POST")).size(), 1);
        // The exact body shows that the id of the first candidate was sent and nothing else.
        QCOMPARE(sent(pathOf(603, "/scontrino"), QStringLiteral("POST")).first().body,
                 QStringLiteral(R"({"scontrinoId":1})"));
        QVERIFY(page.toasts().contains(QStringLiteral(
            "Fattura collegata allo scontrino: la spesa resta una sola nel conto.")));
        // Read again: the invoice, its PDF and the receipt state.
        QCOMPARE(sent(pathOf(603), QStringLiteral("GET")).size(), 1);
        QCOMPARE(sent(pathOf(603, "/pdf")).size(), 1);
        QCOMPARE(dialog->scontrino()->collegato->id, qint64(1));
        page.settleViews();

        box = dialog->findChild<QWidget*>(QStringLiteral("scontrino"));
        QVERIFY(press(button(box, QStringLiteral("Scollega"))));
        QVERIFY(
            page.waitFor([&] { return !dialog->isLinking() && !dialog->scontrino()->collegato; }));
        QCOMPARE(sent(pathOf(603, "/scontrino"), QStringLiteral("DELETE")).size(), 1);
        QVERIFY(page.toasts().contains(QStringLiteral("Collegamento rimosso.")));
        // The freed receipt is a candidate again, so the list matches every unlinked receipt in
        // the store.
        QCOMPARE(int(dialog->scontrino()->candidati.size()), unlinkedReceipts());
    }

    // A failed unlink says why and reads nothing again.
    void unlinkRefused() {
        answer("GET", pathOf(605, "/scontrino"), 200,
               Json{{"collegato", {{"id", 3}, {"data", "2026-12-11"}, {"importo", 23.4}}}});
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(605);
        QVERIFY(page.loaded(dialog));
        // Cleared after the load, so an empty log for the invoice's path below proves there was no
        // second read.
        session_->service.clearReceived();
        fail("DELETE", pathOf(605, "/scontrino"), 500, "Conto bloccato.");
        QVERIFY(press(button(dialog, QStringLiteral("Scollega"))));
        QVERIFY(page.waitFor([&] { return !dialog->isLinking(); }));
        QVERIFY(page.toasts().contains(QStringLiteral("!Conto bloccato.")));
        // Gives a second read time to be sent; checked at once, the log would be empty in any
        // case.
        Page::advance(200);
        QVERIFY(sent(pathOf(605)).isEmpty());
        QVERIFY(dialog->scontrino()->collegato);
        QVERIFY(buttonEnabled(button(dialog, QStringLiteral("Scollega"))));
    }

    // The invoice cannot be read, in each way a read fails: only "Indietro" and the reason;
    // nothing else is asked for.
    void loadFailure_data() { test::addReadFaultRows(); }
    void loadFailure() {
        QFETCH(Action, fault);
        // Only the invoice's own path fails. The PDF and the advice would still answer, so their
        // absence from the log below is the panel's own choice.
        session_->service.addRule(test::failedRead(pathOf(505).toUtf8(), fault));
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(505);
        QVERIFY(page.waitFor([&] { return dialog->view() == View::errore; }));
        page.settleViews();
        auto* failure = dialog->findChild<ToneText*>(QStringLiteral("errore-caricamento"));
        QVERIFY(failure && failure->isVisible());
        QVERIFY(failure->text().startsWith(QStringLiteral("Non riesco a caricare la fattura: ")));
        // The fixed opening is 34 characters long with its final space, so anything longer means a
        // reason follows it. The wording differs from fault to fault and is not checked here.
        QVERIFY(failure->text().size() > 34);
        QCOMPARE(dialog->bar()->titleLabel()->accessibleName(), QStringLiteral("Fattura"));
        QVERIFY(button(dialog, QStringLiteral("Indietro")));
        // With no invoice to act on, a second button of any kind would fail the test.
        QCOMPARE(dialog->findChildren<VButton*>().size(), 1);
        QVERIFY(sent(pathOf(505, "/pdf")).isEmpty());
        QVERIFY(sent(pathOf(505, "/correzione")).isEmpty());
        QVERIFY(press(button(dialog, QStringLiteral("Indietro"))));
        QVERIFY(page.closed());
        // The page is told when the panel goes, even though nothing was loaded or altered.
        QCOMPARE(*page.changed, 1);
    }

    // The service's message is what the failed read says.
    void loadFailureMessage() {
        fail("GET", pathOf(505), 404, "Fattura non trovata.");
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(505);
        QVERIFY(page.waitFor([&] { return dialog->view() == View::errore; }));
        // The stored reason is the service's message alone; the fixed opening seen in loadFailure
        // is added only where the text is displayed.
        QCOMPARE(*dialog->erroreCaricamento(), QStringLiteral("Fattura non trovata."));
    }

    // An opened invoice whose amount, a line's figure or a day no real invoice holds is not
    // shown as if it were: the panel says the answer cannot be read, and reads nothing more.
    void impossibleFiguresFailTheInvoice_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("1e16 euro") << QByteArray(R"({"importo":1e16})");
        QTest::newRow("1.23e29 euro") << QByteArray(R"({"importo":1.23e29})");
        // JSON has no NaN number, so the value arrives as text and has to be refused as an amount
        // all the same.
        QTest::newRow("NaN") << QByteArray(R"({"importo":"NaN"})");
        // Here the null is sent as null, because update() writes it over the key, whereas
        // fatturaOf would take the key out.
        QTest::newRow("no amount") << QByteArray(R"({"importo":null})");
        QTest::newRow("30 February") << QByteArray(R"({"data_emissione":"2026-02-30"})");
        QTest::newRow("month 13") << QByteArray(R"({"data_scadenza":"2026-13-45T99:99:99"})");
        // The lines travel as a JSON text inside the invoice.
        const auto lines = [](const Json& line) {
            // Dumped twice: the inner dump turns the list into text, and the outer one stores that
            // text as a string, as in {"righe_json":"[{...}]"}.
            return QByteArray::fromStdString(
                Json{{"righe_json", Json::array({line}).dump()}}.dump());
        };
        // Unlike a line of the wrong shape, which in lines_data only empties the list, an
        // impossible figure in a line makes the whole invoice unreadable.
        QTest::newRow("a line of 1e308 pieces")
            << lines({{"descrizione", "Posa"}, {"quantita", 1e308}, {"prezzo", 35}});
        QTest::newRow("a line priced NaN")
            << lines({{"descrizione", "Posa"}, {"quantita", 1}, {"prezzo", "NaN"}});
    }
    void impossibleFiguresFailTheInvoice() {
        QFETCH(QByteArray, fields);
        // A copy: the store keeps the good invoice, and only the single answer prepared below
        // carries the impossible field.
        Json impossible = fattura(505);
        impossible.update(Json::parse(fields.toStdString()));
        answer("GET", pathOf(505), 200, Json{{"fattura", impossible}});
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(505);
        QVERIFY(page.waitFor([&] { return dialog->view() == View::errore; }));
        QCOMPARE(*dialog->erroreCaricamento(), QStringLiteral("Risposta del server non valida."));
        // The service answered 200, yet the panel must treat this as a failed read and keep no
        // half-read invoice.
        QVERIFY(!dialog->fattura());
        QVERIFY(sent(pathOf(505, "/pdf")).isEmpty());
    }

    // The PDF cannot be read: its reason in the frame, the three document actions off, and the
    // composer never ready to send. One that arrives after "Invia per mail" makes it ready.
    void pdfFailure() {
        test::linkDemoDrives(*session_, true, false);
        fail("GET", pathOf(507, "/pdf"), 500, "Generatore fermo.");
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(507);
        QVERIFY(page.loaded(dialog));
        // The reason carries the HTTP status; the exact sentence is taken from the panel below, so
        // its wording can change without breaking this test.
        QVERIFY(dialog->errorePdf()->contains(QStringLiteral("500")));
        auto* failure = dialog->findChild<ToneText*>(QStringLiteral("pdf-errore"));
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("PDF non disponibile: ") + *dialog->errorePdf());
        QVERIFY(!dialog->findChild<PdfView*>());
        for (VButton* action :
             {dialog->scaricaButton(), dialog->stampaButton(), dialog->driveButton()})
            QVERIFY(action && !buttonEnabled(action));
        QVERIFY(press(dialog->mailButton()));
        QVERIFY(page.waitFor([&] { return dialog->composer() != nullptr; }));
        // With a recipient filled in and the drives set up as in mailBeforeThePdf, where the
        // composer does become ready, what still holds the sending back is the missing PDF.
        dialog->composer()->to()->setText(QStringLiteral("a@b.it"));
        page.settleViews();
        QVERIFY(!dialog->composer()->canSend());
    }

    void mailBeforeThePdf() {
        test::linkDemoDrives(*session_, true, false);
        delay("GET", pathOf(503, "/pdf"), 400);
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(503);
        // loaded() would wait for the PDF as well, and this test needs the moment before it
        // arrives, so only the view is waited for.
        QVERIFY(page.waitFor([&] { return dialog->view() == View::dettaglio; }));
        QVERIFY(!dialog->pdf());
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("pdf-attesa")));
        QVERIFY(!buttonEnabled(dialog->scaricaButton()));
        QVERIFY(press(dialog->mailButton()));
        QVERIFY(page.waitFor([&] { return dialog->composer() != nullptr; }));
        MailComposer* composer = dialog->composer();
        composer->to()->setText(QStringLiteral("a@b.it"));
        Page::advance(16);
        QVERIFY(!composer->canSend());
        QVERIFY(page.waitFor([&] { return dialog->pdf().has_value(); }));
        QVERIFY(page.waitFor([&] { return composer->canSend(); }));
        // The late PDF has to reach the composer already open. A rebuilt one would lose the
        // recipient typed above.
        QCOMPARE(dialog->composer(), composer);
        QVERIFY(dialog->split()->findChild<PdfView*>());
    }

    // The composer is filled from the invoice: the client's first address, the subject and body
    // with the number without its instalment, the attachment named with dashes. "Chiudi" brings
    // the detail back.
    void composerPrefill() {
        test::linkDemoDrives(*session_, true, false);
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(503);
        QVERIFY(page.loaded(dialog));
        // The composer takes its recipient from this address, so opening it before the address has
        // arrived would test a different case.
        QVERIFY(page.waitFor([&] { return !dialog->clienteEmail().isEmpty(); }));
        QVERIFY(press(button(dialog, QStringLiteral("Invia per mail"))));
        QVERIFY(page.waitFor([&] { return dialog->view() == View::composer; }));
        page.settleViews();
        MailComposer* composer = dialog->composer();
        QVERIFY(composer);
        QCOMPARE(composer->to()->text(), QStringLiteral("amministrazione@immobiliareadda.it"));
        QCOMPARE(composer->subject()->text(),
                 QStringLiteral("Fattura n. FV 2026/110 — Immobiliare Adda S.r.l."));
        QVERIFY(composer->body()->text().startsWith(
            QStringLiteral("In allegato la fattura n. FV 2026/110 del ")));
        QVERIFY(composer->body()->text().contains(QStringLiteral(", con scadenza ")));
        QVERIFY(composer->canSend());
        const QList<QWidget*> chips = composer->chips();
        QCOMPARE(chips.size(), 1);
        // Looked up in the composer's state, where the file's full name can be read. The two dots
        // are right: one ends the client's name, the other begins the extension.
        QVERIFY(composer->assistantState().dump().find("Fattura FV 2026-110 - Immobiliare Adda "
                                                       "S.r.l..pdf") != std::string::npos);
        QVERIFY(dialog->split()->findChild<PdfView*>());

        QVERIFY(press(composer->closeButton()));
        QVERIFY(page.waitFor([&] { return dialog->view() == View::dettaglio; }));
        page.settleViews();
        QVERIFY(!dialog->composer());
        QVERIFY(button(dialog, QStringLiteral("Invia per mail")));
        QVERIFY(dialog->findChild<PdfView*>());
    }

    // A sale without a client id asks for no addresses and opens the composer with no
    // recipient.
    void saleWithoutClient() {
        // Removed from the store itself, so the service really sends an invoice without the id.
        // The next test gets a new session and with it the full data.
        fattura(509).erase("cliente_id");
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(509);
        QVERIFY(page.loaded(dialog));
        QVERIFY(press(dialog->mailButton()));
        QVERIFY(page.waitFor([&] { return dialog->composer() != nullptr; }));
        QCOMPARE(dialog->composer()->to()->text(), QString());
        // Looks at every request whatever the client id in its path, since there is no id to build
        // an expected path from.
        for (const auto& request : session_->service.received())
            QVERIFY2(!request.path.endsWith(QLatin1String("/emails")), qPrintable(request.path));
    }

    // "Scarica" offers the number with dashes and no instalment and writes the PDF where the
    // user chose; cancelling says nothing; a file that cannot be written says why.
    void download() {
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(503);
        QVERIFY(page.loaded(dialog));

        // No path means that the user cancelled the save panel.
        platform_->filePanels->savePath = std::nullopt;
        QVERIFY(press(dialog->scaricaButton()));
        QVERIFY(page.waitFor([&] { return platform_->filePanels->saveRequests.size() == 1; }));
        QCOMPARE(platform_->filePanels->saveRequests.back().suggestedName,
                 QStringLiteral("Fattura FV 2026-110.pdf"));
        // Leaves time for a toast to appear before checking that there is none.
        Page::advance(100);
        QVERIFY(page.toasts().isEmpty());

        const QString path = saves_.filePath(QStringLiteral("fattura.pdf"));
        platform_->filePanels->savePath = path;
        QVERIFY(press(dialog->scaricaButton()));
        QVERIFY(page.waitFor(
            [&] { return page.toasts().contains(QStringLiteral("Salvato in ") + path); }));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), *dialog->pdf());

        // The folder "manca" is never created, so the file cannot be opened for writing. Only the
        // error mark is checked, not the wording of the reason.
        platform_->filePanels->savePath = saves_.filePath(QStringLiteral("manca/fattura.pdf"));
        QVERIFY(press(dialog->scaricaButton()));
        QVERIFY(page.waitFor([&] {
            for (const QString& shown : page.toasts()) {
                if (shown.startsWith(QLatin1Char('!')))
                    return true;
            }
            return false;
        }));
    }

    // "Stampa" hands the printer the PDF under the number with its slashes.
    void print() {
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(503);
        QVERIFY(page.loaded(dialog));
        QVERIFY(press(dialog->stampaButton()));
        QVERIFY(page.waitFor([&] { return platform_->printing->printed.size() == 1; }));
        // A job name is no file name, so the slash of the number stays, unlike in the download.
        QCOMPARE(platform_->printing->printed.front().jobName,
                 QStringLiteral("Fattura FV 2026/110"));
        QCOMPARE(platform_->printing->printed.front().pdf, *dialog->pdf());
        // Reads the text of the PDF to prove it belongs to this invoice, since the comparison
        // above only shows that the printer got what the panel holds.
        QVERIFY(pdfText(*dialog->pdf()).contains(QStringLiteral("FV 2026/110")));
    }

    // "Salva sul Drive": the picker offers the number and the client, the upload carries the
    // PDF; a failed upload says so in the one sentence.
    void savingToADrive() {
        test::linkDemoDrives(*session_, true, false);
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(505);
        QVERIFY(page.loaded(dialog));
        const auto chooseAndSave = [&] {
            QVERIFY(press(dialog->driveButton()));
            Page::advance(kDialogOpened);
            // The picker's target is waited for too, because the picker can be on screen before it
            // has one, and both the name check and save() need it.
            QVERIFY(page.waitFor([&] { return page.picker() && page.picker()->target(); }));
            QCOMPARE(page.picker()->target()->name,
                     QStringLiteral("Fattura FV 2026-118 - Condominio Le Betulle.pdf"));
            page.picker()->save();
        };
        const QString upload =
            QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/upload");

        // Spent by the first attempt, so the same steps succeed the second time without a new
        // setup.
        fail("POST", upload, 500, "Spazio esaurito.");
        chooseAndSave();
        QVERIFY(page.waitFor([&] {
            return page.toasts().contains(QStringLiteral("!Salvataggio sul Drive non riuscito."));
        }));

        chooseAndSave();
        QVERIFY(page.waitFor([&] {
            for (const QString& shown : page.toasts()) {
                // The folder's name stands between these two parts and is left open, so the check
                // does not depend on what the demo drive is called.
                if (shown.startsWith(QStringLiteral("Salvata in ")) &&
                    shown.endsWith(QStringLiteral(" / Fattura FV 2026-118 - Condominio Le "
                                                  "Betulle.pdf")))
                    return true;
            }
            return false;
        }));
        // The log also holds the failed upload, so the last entry is the one that succeeded.
        const service::ReceivedRequest sentUpload = sent(upload).last();
        QCOMPARE(sentUpload.header(QStringLiteral("content-type")),
                 QStringLiteral("application/pdf"));
        QCOMPARE(sentUpload.queryValue(QStringLiteral("path")),
                 QStringLiteral("Fattura FV 2026-118 - Condominio Le Betulle.pdf"));
    }

    // A correction: the mode sent for each button; with one draft the singular toast, with two
    // the plural; the panel closes (onChanged once) and the first draft is opened.
    void correction_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("toast");
        QTest::newRow("resend") << qint64(507) << "Prepara il rinvio corretto"
                                << "rinvia_scartata"
                                << "Bozza preparata: controllala e invia.";
        QTest::newRow("credit note and new") << qint64(505) << "Nota di credito + nuova fattura"
                                             << "nota_di_credito_e_nuova"
                                             << "Bozze preparate: nota di credito + nuova fattura.";
        QTest::newRow("credit note only") << qint64(505) << "Solo nota di credito"
                                          << "nota_di_credito"
                                          << "Bozza preparata: controllala e invia.";
    }
    void correction() {
        QFETCH(qint64, id);
        QFETCH(QString, label);
        QFETCH(QString, modo);
        QFETCH(QString, toast);
        // Keeps the request under way, so the busy state and the second press fall before the
        // answer.
        delay("POST", pathOf(id, "/correzione"), 150);
        // The drafts that exist beforehand, so the ones made by the correction can be told apart
        // afterwards by what is new.
        std::set<qint64> before;
        for (const Json& bozza : bozze()) before.insert(bozza["id"].get<qint64>());
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(id);
        QVERIFY(page.loaded(dialog));
        VButton* action = button(dialog, label);
        // Copied for the same reason as in linkingAReceipt: the button's own handler is gone once
        // the panel is busy, and the copy makes the second press possible.
        const std::function<void()> pressIt = action->options().onPressed;
        QVERIFY(pressIt);
        pressIt();
        Page::advance(16);
        QVERIFY(dialog->isBusy());
        for (VButton* b :
             dialog->findChild<QWidget*>(QStringLiteral("correzione"))->findChildren<VButton*>())
            QVERIFY(!buttonEnabled(b));
        pressIt();
        // From here on the dialog pointer no longer refers to a living panel, so everything below
        // reads the page, the log or the store.
        QVERIFY(page.closed());
        const auto posts = sent(pathOf(id, "/correzione"), QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().body, QStringLiteral(R"({"modo":"%1"})").arg(modo));
        QVERIFY(page.toasts().contains(toast));
        QCOMPARE(*page.changed, 1);
        // The first draft of the answer: the service makes them in order, with rising ids.
        std::vector<qint64> made;
        for (const Json& bozza : bozze()) {
            if (!before.count(bozza["id"].get<qint64>()))
                made.push_back(bozza["id"].get<qint64>());
        }
        std::sort(made.begin(), made.end());
        QCOMPARE(made.size(), std::size_t(modo == u"nota_di_credito_e_nuova" ? 2 : 1));
        // The recorded list must equal this single id: one draft was opened, once, and it was the
        // lowest of the new ones, even when the correction made two.
        QCOMPARE(*page.drafts, std::vector<qint64>{made.front()});
    }

    // A correction that prepared nothing, or that failed: the panel stays with its reason and
    // the buttons come back; no draft is opened.
    void correctionWithoutDraft_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("toast");
        // A successful status is not enough: without a draft to open, the panel treats the answer
        // as a failure and says so.
        QTest::newRow("no drafts") << 200 << R"({"bozze": []})"
                                   << "!Nessuna bozza preparata: la correzione non è stata creata.";
        QTest::newRow("refused") << 409 << R"({"message": "Termine scaduto."})"
                                 << "!Termine scaduto.";
    }
    void correctionWithoutDraft() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        answer("POST", pathOf(507, "/correzione"), status, Json::parse(body.toStdString()));
        Page page(*session_);
        FatturaDetailDialog* dialog = page.open(507);
        QVERIFY(page.loaded(dialog));
        QVERIFY(press(button(dialog, QStringLiteral("Prepara il rinvio corretto"))));
        QVERIFY(page.waitFor([&] { return page.toasts().contains(toast); }));
        QVERIFY(!dialog->isBusy());
        QVERIFY(buttonEnabled(button(dialog, QStringLiteral("Prepara il rinvio corretto"))));
        // The same object as before, so the panel was neither closed nor built again, and the page
        // has heard nothing.
        QVERIFY(page.panel() == dialog);
        QVERIFY(page.drafts->empty());
        QCOMPARE(*page.changed, 0);
    }

    // Closed while its reads are on their way: the answers change nothing and say nothing, and
    // onChanged runs once, when the panel goes.
    void closedBeforeTheAnswers() {
        delay("GET", pathOf(505), 200);
        Page page(*session_);
        // A guarded pointer, because the panel is deleted during the test; it turns null by
        // itself, which is what proves the deletion below.
        QPointer<FatturaDetailDialog> dialog = page.open(505);
        QCOMPARE(dialog->view(), View::caricamento);
        auto* spinner = dialog->findChild<QWidget*>(QStringLiteral("caricamento"));
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(press(dialog->bar()->backButton()));
        QVERIFY(page.closed());
        QVERIFY(!dialog);
        QCOMPARE(*page.changed, 1);
        Page::advance(400);
        // Makes sure the read really left. Without it the checks that nothing followed could pass
        // merely because nothing had been asked.
        QVERIFY(page.waitFor([&] { return !sent(pathOf(505)).isEmpty(); }));
        test::settle(0, 6);
        QVERIFY(sent(pathOf(505, "/pdf")).isEmpty());
        QVERIFY(page.toasts().isEmpty());
        QCOMPARE(*page.changed, 1);

        // A link answered while the panel leaves: no toast, nothing read again.
        dialog = page.open(603);
        // The same Page is used again, so its counter goes on from one and has to end at two.
        QVERIFY(page.loaded(dialog));
        session_->service.clearReceived();
        delay("POST", pathOf(603, "/scontrino"), 200);
        QVERIFY(press(button(dialog, QStringLiteral("Collega"))));
        // Closed from the page's side this time, not with the panel's back button, while the link
        // is still waiting for its answer.
        ModulePanel::close(page.frame->content());
        QVERIFY(page.closed());
        QVERIFY(page.waitFor([&] { return !sent(pathOf(603, "/scontrino")).isEmpty(); }));
        Page::advance(400);
        test::settle(0, 6);
        QVERIFY(page.toasts().isEmpty());
        QVERIFY(sent(pathOf(603), QStringLiteral("GET")).isEmpty());
        QCOMPARE(*page.changed, 2);
    }

    void pictures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        // Four kinds, two themes and two sizes make sixteen pictures. The row is named after its
        // choices, for example "vendita scuro telefono".
        for (const char* kind : {"vendita", "acquisto", "errore", "candidati"}) {
            for (const bool dark : {false, true}) {
                for (const bool phone : {false, true}) {
                    QTest::addRow("%s %s %s", kind, dark ? "scuro" : "chiaro",
                                  phone ? "telefono" : "desktop")
                        << QString::fromLatin1(kind) << dark << phone;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        const qint64 id = kind == u"acquisto" ? 603 : kind == u"candidati" ? 605 : 510;
        // Fails the invoice's own path only, so the PDF fetched directly below still arrives for
        // this kind too.
        if (kind == u"errore")
            fail("GET", pathOf(id), 500, "Il servizio delle fatture non risponde.");
        // Receipts like the invoice's: one filed without an amount, one without a day.
        if (kind == u"candidati") {
            answer("GET", pathOf(id, "/scontrino"), 200, Json::parse(R"({"candidati": [
                       {"id": 4, "data": "2026-12-11", "descrizione": "Ferramenta"},
                       {"id": 5, "importo": 23.4, "descrizione": "Materiale di consumo"}]})"));
        }
        if (kind == u"acquisto" || kind == u"candidati") {
            // A PDF for the receipt's invoice, which the demo service keeps without one.
            Json& senzaPdf = session_->service.service().store().area(
                QStringLiteral("fatture"))["pdfNonDisponibili"];
            senzaPdf = Json::array();
        }
        // Fetched outside the panel, before it opens, to make the page image that the fake
        // printing service hands to the PDF view.
        const QByteArray pdf = runTask(session_->container->read(fattureApiProvider)->pdf(id));
        QBuffer source;
        source.setData(pdf);
        source.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&source);
        const QSizeF points = document.pagePointSize(0);
        // Page sizes come in points, 72 to the inch, so the factor kDpi / 72 turns them into
        // pixels: at 144 dots an inch, 595 points would become 1190 pixels. The image has to be in
        // place before the panel opens and asks for it.
        platform_->printing->pages = {document.render(0, (points * PdfView::kDpi / 72.0).toSize())};
        session_->service.clearReceived();

        const bool candidati = kind == u"candidati";
        Page page(*session_, dark ? VTokens::darkTokens() : VTokens::light(),
                  phone ? QSize(390, candidati ? 844 : 780)
                        : (candidati ? QSize(1440, 900) : QSize(1100, 760)));
        FatturaDetailDialog* dialog = page.open(id);
        if (kind == u"errore")
            QVERIFY(page.waitFor([&] { return dialog->view() == View::errore; }));
        else
            QVERIFY(page.loaded(dialog));
        // The view can exist while its page is still being drawn; a picture taken then would not
        // show the document.
        if (auto* view = dialog->findChild<PdfView*>())
            QVERIFY(page.waitFor([&] { return !view->isLoading(); }));
        const QList<QWidget*> rows = dialog->findChildren<QWidget*>(QStringLiteral("candidato"));
        if (candidati) {
            QCOMPARE(rows.size(), 2);
            // Climbs from the first row to the nearest scroll area and brings the last row into
            // view with some space beneath it. On a small window the rows may lie below the fold,
            // and the checks further down need them inside the picture. The loop stops there, so
            // outer scroll areas are left alone.
            for (QWidget* at = rows.front()->parentWidget(); at; at = at->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
                    scroll->ensureWidgetVisible(rows.back(), 0, 120);
                    break;
                }
            }
        }
        // Plays out the scroll and any fade that is left; a half-faded text would fail the
        // contrast checks.
        Page::advance(500);
        const QImage shot = page.window.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark, test::placeIn(dialog->bar(), &page.window)));
        if (candidati) {
            for (const QWidget* row : rows) {
                const QRect place = test::placeIn(row, &page.window);
                // Checked before the picture is examined, because a row outside the window has no
                // pixels to judge.
                QVERIFY(page.window.rect().contains(place));
                VERIFY_SHOT(test::blankFault(shot, place));
                VERIFY_SHOT(test::contrastFault(shot, place, 3.0));
            }
        }
        VERIFY_SHOT(test::contrastFault(
            shot, test::placeIn(dialog->bar()->titleLabel(), &page.window), 3.0));
        // A failed invoice has no figures to look at, so its message takes their place in the
        // contrast check.
        if (kind == u"errore") {
            auto* failure = dialog->findChild<ToneText*>(QStringLiteral("errore-caricamento"));
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(failure, &page.window), 3.0));
        } else {
            QWidget* figures = dialog->findChild<QWidget*>(QStringLiteral("dati"));
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(figures, &page.window)));
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(figures, &page.window), 3.0));
            // Nothing of the panel spills out of the window.
            QVERIFY(test::insideParent(figures, dialog));
        }
        QVERIFY(test::saveShot(
            shot, QStringLiteral("fattura-dettaglio-%1-%2-%3.png")
                      .arg(kind, dark ? "dark" : "light", phone ? "phone" : "desktop")));
    }

private:
    // Builds the expected names in texts_data. The literals are UTF-8, so they are decoded as such
    // before the cleaning.
    static QString nomePulitoOf(const char* name) { return nomePulito(QString::fromUtf8(name)); }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFatturaDettaglio)
#include "tst_fattura_dettaglio.moc"
