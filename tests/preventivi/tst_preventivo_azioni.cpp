// The quote editor's actions on a saved quote, pressed as a person does on the editor page over
// the stand-in: the status moves (made, refused, failed, with unsaved edits kept), acceptance
// (saving first, each refusal), number and year, deletion with its confirmation, and the
// preview with the e-mail that carries the quote's PDF and moves a draft to "inviato".

#include "../widgets/pointer_window.h"
#include "../widgets/registry_screens_app.h"
#include "controls/v_menu.h"
#include "controls/v_text_field.h"
#include "core/preventivo_pdf.h"
#include "screens/preventivi/preventivo_azioni.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <QTest>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

// The rules and request checks below spell this id as the literal "101" in their paths, so a new
// value here has to be carried into each of those strings as well.
constexpr qint64 kInviato = 101;          // with a payment plan
constexpr qint64 kSenzaPiano = 104;       // "inviato", no plan
constexpr qint64 kSenzaAnagrafica = 106;  // "bozza", a typed client name

// The editor's timers never fire: no poll or autosave runs under a test.
class StillClock final : public EditorClock {
public:
    // A constant time means that two readings never differ, so no elapsed time can build up
    // between the steps of a test.
    qint64 nowMs() const override { return 1'796'000'000'000; }
    // The callback is an unnamed parameter, dropped when this returns, so nothing is left that
    // could call it. The caller still gets a real timer object to own and release.
    std::unique_ptr<EditorTimer> start(qint64, bool, std::function<void()>) override {
        return std::make_unique<EditorTimer>();
    }
};

// Ends with a slash, so a path is this prefix, the id, then an action that brings its own slash:
// "101" and "/stato" give "/api/webchat/preventivi/101/stato".
const QString kQuotes = QStringLiteral("/api/webchat/preventivi/");

class AzioniApp : public RegistryScreensApp {
public:
    // The page holds a pointer to the clock and callbacks that capture this object, so it has to
    // go while the members still exist, which is the case in the destructor's body. A test that
    // deletes the page itself must set it to null, which makes this delete do nothing.
    ~AzioniApp() {
        delete page;
        test::settle(30, 1);
    }
    // The record as the stand-in holds it.
    Json& record(qint64 id) {
        // Iterates by reference and returns the element itself, so assigning to a field of the
        // result changes what the service holds. A copy would leave the store as it was.
        for (Json& quote :
             service.service().store().area(QStringLiteral("preventivi"))["preventivi"])
            if (quote.value("id", 0) == id)
                return quote;
        // qFail records the failure but the function still has to return a reference. The static
        // value outlives the call, so a caller that writes to it touches valid memory and no
        // quote.
        QTest::qFail("no such quote", __FILE__, __LINE__);
        static Json none;
        return none;
    }
    // Returns true only when the page can be acted on. Tests stop here on false, since state() and
    // the helpers built on it need a page that exists.
    bool open(qint64 id) {
        if (!start(
                [this, id] {
                    return new PreventivoEditorPage({.id = id, .mode = QuoteMode::edit},
                                                    {.onClose = [this] { ++closed; },
                                                     .onOpen =
                                                         [this](QuoteMode, std::optional<qint64>) {
                                                             ++opened;
                                                         }},
                                                    preventivoAzioni(), &clock);
                },
                QSize(1400, 900)))
            return false;
        // Loaded, locked, and the form laid out.
        return waitUntil([this] {
            // Each turn of the wait moves the interface on by one frame, so loading and layout can
            // progress while the conditions are polled.
            advance(kFrame);
            if (!editor() || !editor()->state() || !editor()->state()->loaded())
                return false;
            // The lock path is built from the id the editor's state holds, not from the argument,
            // so the wait ends only when the lock was requested for the quote that was really
            // loaded.
            const QString lock = kQuotes +
                                 QString::number(editor()->state()->quoteId().value_or(0)) +
                                 QStringLiteral("/lock");
            // A field with an empty size has not been laid out and could not be clicked or typed
            // into, so its existence alone is not enough.
            auto* title = test::labelled<VTextField>(page, QStringLiteral("Titolo / oggetto"));
            return !sent("POST", lock).isEmpty() && title && !title->size().isEmpty();
        });
    }
    // The cast is unchecked: the page must be the one built by open(). A null page stays null
    // through it, which the wait in open() relies on, but state() dereferences the result at once.
    PreventivoEditorPage* editor() const { return static_cast<PreventivoEditorPage*>(page); }
    PreventivoEditorState* state() const { return editor()->state(); }
    VButton* button(const QString& label) const { return test::labelled<VButton>(page, label); }
    // Presses the button once it is laid out and can be pressed; false when it never can.
    bool pressButton(const QString& label) {
        VButton* found = nullptr;
        // The result of the wait is ignored on purpose of the flow: the outcome is that of press()
        // on whatever the last turn found. The button is looked up again on each turn, so one
        // rebuilt in the meantime is not held by a stale pointer.
        waitUntil(
            [&] {
                advance(kFrame);
                found = button(label);
                return found && found->options().onPressed && !found->size().isEmpty();
            },
            1500);
        return press(found);
    }
    // Opens "Altro" and taps one of its items.
    bool menu(const QString& label) {
        auto* altro = test::labelled<QWidget>(page, QStringLiteral("Altro"));
        if (!altro)
            return false;
        click(altro);
        VMenuItem* item = nullptr;
        if (!waitUntil([&] {
                advance(kFrame);
                // Items are searched under the scope, not under the page, and must be visible as
                // well as carry the label, so an item that exists but is not on show is passed
                // over.
                for (VMenuItem* each : scope->findChildren<VMenuItem*>())
                    if (each->isVisible() && each->options().label == label)
                        item = each;
                return item != nullptr;
            }))
            return false;
        // The opening of the menu is played to its end before the click, so that the item is
        // pressed where it comes to rest.
        playOut();
        click(item);
        return true;
    }
    // Compares with the complete message. The expected texts of refusals and failures start with
    // "!", those of successes do not, so the mark tells the two kinds of toast apart.
    bool toastShown(const QString& message) {
        return waitUntil([&] {
            settle();
            return toasts().contains(message);
        });
    }
    // The editor has finished with the service.
    bool idle() {
        // This is also true before an action has begun, so callers first wait for a sign that it
        // started, such as its toast, its request or the busy state. Called straight after a press
        // it could return too early.
        return waitUntil([&] {
            settle();
            return !state()->busy() && !state()->saving();
        });
    }
    void typeTitle(const QString& title) {
        type(test::labelled<VTextField>(page, QStringLiteral("Titolo / oggetto")), title);
    }
    QList<service::ReceivedRequest> posted(qint64 id, const char* action) const {
        return sent("POST", kQuotes + QString::number(id) + QLatin1String(action));
    }
    // Null until the preview has been opened, because findChild finds nothing before then. Waits
    // therefore test the pointer before they ask for the PDF.
    PdfMailPanel* panel() const { return page->findChild<PdfMailPanel*>(); }

    StillClock clock;
    int closed = 0;
    int opened = 0;
};

// Qt Test runs each private slot as a test; a slot whose name ends in "_data" fills the table for
// the slot of the same name, which then runs once per row. Each run creates its own AzioniApp, so
// its page and counters start fresh.
class TestPreventivoAzioni : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each status move against the stand-in: made (toast with the label, badge follows,
    // unsaved edits stay), refused by the service (it moved elsewhere) and failed.
    void statusMoves_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("button");
        // A status written to the store after the editor has loaded; empty means that the store is
        // left alone. The last column, "after", is the status the editor shows, which can differ
        // from the one in the store.
        QTest::addColumn<QString>("behindItsBack");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("after");
        QTest::newRow("bozza to inviato")
            << "bozza"
            << "Segna come inviato" << QString() << false << "Stato aggiornato a \"Inviato\"."
            << "inviato";
        QTest::newRow("inviato to rifiutato")
            << "inviato"
            << "Segna rifiutato" << QString() << false << "Stato aggiornato a \"Rifiutato\"."
            << "rifiutato";
        // The editor loaded "bozza" and so still offers the move, but the store says "accettato"
        // when the request arrives. The refusal names the stored status, while the editor goes on
        // showing "bozza".
        QTest::newRow("moved elsewhere first")
            << "bozza"
            << "Segna come inviato"
            << "accettato" << false << "!Transizione non ammessa (stato attuale: accettato)."
            << "bozza";
        QTest::newRow("service fails")
            << "inviato"
            << "Segna rifiutato" << QString() << true << "!Impossibile aggiornare lo stato."
            << "inviato";
    }
    void statusMoves() {
        QFETCH(QString, before);
        QFETCH(QString, button);
        QFETCH(QString, behindItsBack);
        QFETCH(bool, fails);
        QFETCH(QString, toast);
        QFETCH(QString, after);
        AzioniApp app;
        // Set before open(), so the editor loads this status and offers the buttons that belong to
        // it.
        app.record(kInviato)["status"] = before.toStdString();
        QVERIFY(app.open(kInviato));
        app.typeTitle(QStringLiteral("Titolo non salvato"));
        QVERIFY(app.state()->dirty());
        // Set after open(), so only the service knows of it until the move is posted.
        if (!behindItsBack.isEmpty())
            app.record(kInviato)["status"] = behindItsBack.toStdString();
        if (fails)
            app.service.addRule(service::Json{{"method", "POST"},
                                              {"path", (kQuotes + "101/stato").toStdString()},
                                              {"action", "status"},
                                              {"status", 500}});
        QVERIFY(app.pressButton(button));
        QVERIFY(app.toastShown(toast));
        QVERIFY(app.idle());
        // One request in every row, the failing ones included: a refused or failed move is not
        // tried again.
        QCOMPARE(app.posted(kInviato, "/stato").size(), 1);
        QCOMPARE(
            QString::fromStdString(app.lastBody(kQuotes + "101/stato")["nuovoStato"]),
            button == u"Segna rifiutato" ? QStringLiteral("rifiutato") : QStringLiteral("inviato"));
        QCOMPARE(app.state()->stato(), after);
        // Unsaved edits were neither saved nor lost.
        QVERIFY(app.sent("PATCH", kQuotes + "101").isEmpty());
        QCOMPARE(app.state()->form().titolo, QStringLiteral("Titolo non salvato"));
        QVERIFY(app.state()->dirty());
        QVERIFY(test::labelled<QWidget>(app.page, QStringLiteral("Non salvato"))->isVisible());
    }

    // While a move waits for the service, the status buttons and the preview are off.
    void busyDisablesTheActions() {
        AzioniApp app;
        app.record(kInviato)["status"] = "bozza";
        QVERIFY(app.open(kInviato));
        // The delayed answer keeps the move in flight long enough for the wait below to see the
        // busy state. With an immediate answer, busy could come and go between two polls.
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", (kQuotes + "101/stato").toStdString()},
                                          {"action", "delay"},
                                          {"ms", 600}});
        QVERIFY(app.pressButton(QStringLiteral("Segna come inviato")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state()->busy();
        }));
        // False both for a button without a handler and for one that is not there. The two
        // negative checks accept either, while the positive ones after idle() need the button
        // present and active.
        const auto pressable = [&](const QString& label) {
            VButton* found = app.button(label);
            return found && bool(found->options().onPressed);
        };
        QVERIFY(!pressable(QStringLiteral("Segna come inviato")));
        QVERIFY(!pressable(QStringLiteral("Anteprima e invio")));
        QVERIFY(app.idle());
        QCOMPARE(app.posted(kInviato, "/stato").size(), 1);
        // The move has made the quote "inviato", so acceptance is now on offer, which shows that
        // the buttons follow the new status and do not merely come back on.
        QVERIFY(pressable(QStringLiteral("Accetta (crea commessa)")));
        QVERIFY(pressable(QStringLiteral("Anteprima e invio")));
    }

    // Acceptance: made (the work order named), refused without a plan, refused when already
    // accepted elsewhere, failing otherwise; the quote's status follows the service.
    void acceptance_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("behindItsBack");
        // The HTTP status to force on the acceptance request. Zero adds no rule, so the service
        // gives its own answer, as in the "no plan" and "already accepted" rows.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("after");
        QTest::newRow("made") << kInviato << QString() << 0
                              << "Preventivo accettato: creata la commessa \"Rifacimento "
                                 "facciata nord con cappotto termico\"."
                              << "accettato";
        QTest::newRow("no plan") << kSenzaPiano << QString() << 0
                                 << "!Imposta un piano pagamenti prima di accettare il "
                                    "preventivo."
                                 << "inviato";
        QTest::newRow("already accepted")
            << kInviato << "accettato" << 0
            << "!Questo preventivo è già stato accettato (commessa già creata)."
            << "inviato";
        QTest::newRow("service fails")
            << kInviato << QString() << 502 << "!Impossibile accettare il preventivo."
            << "inviato";
    }
    void acceptance() {
        QFETCH(qint64, id);
        QFETCH(QString, behindItsBack);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(QString, after);
        AzioniApp app;
        QVERIFY(app.open(id));
        if (!behindItsBack.isEmpty())
            app.record(id)["status"] = behindItsBack.toStdString();
        const QString path = kQuotes + QString::number(id) + QStringLiteral("/accetta");
        if (status)
            app.service.addRule(service::Json{{"method", "POST"},
                                              {"path", path.toStdString()},
                                              {"action", "status"},
                                              {"status", status}});
        QVERIFY(app.pressButton(QStringLiteral("Accetta (crea commessa)")));
        QVERIFY(app.toastShown(toast));
        QVERIFY(app.idle());
        // The request goes out even in the row without a payment plan, so that refusal comes from
        // the service and not from a check made in the editor beforehand.
        QCOMPARE(app.sent("POST", path).size(), 1);
        // No confirmation, nothing saved when nothing was changed.
        QVERIFY(!app.openDialog());
        QVERIFY(app.sent("PATCH", kQuotes + QString::number(id)).isEmpty());
        // Only rows where the store was left alone compare the status. In the other, the editor
        // loaded "inviato" while the store holds "accettato", and this test does not settle which
        // of them is shown.
        if (behindItsBack.isEmpty())
            QCOMPARE(app.state()->stato(), after);
    }

    // Unsaved edits are saved (silently) before accepting; a save that fails posts nothing.
    void acceptanceSavesFirst_data() {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails") << true;
    }
    void acceptanceSavesFirst() {
        QFETCH(bool, saveFails);
        AzioniApp app;
        QVERIFY(app.open(kInviato));
        app.typeTitle(QStringLiteral("Facciata nord"));
        if (saveFails)
            app.service.addRule(service::Json{{"method", "PATCH"},
                                              {"path", (kQuotes + "101").toStdString()},
                                              {"action", "status"},
                                              {"status", 500}});
        QVERIFY(app.pressButton(QStringLiteral("Accetta (crea commessa)")));
        // The save is the first visible step in both rows, so its request marks the start. Waiting
        // for idle() alone could succeed before the press had any effect.
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent("PATCH", kQuotes + "101").isEmpty();
        }));
        QVERIFY(app.idle());
        // One more round before counting, so that an acceptance posted late, after a failed save,
        // would still be caught by the zero expected below.
        app.settle();
        QCOMPARE(app.posted(kInviato, "/accetta").size(), saveFails ? 0 : 1);
        if (saveFails) {
            QVERIFY(app.toasts().contains(QStringLiteral("!Impossibile salvare le modifiche.")));
            QVERIFY(app.state()->dirty());
            return;
        }
        // The work order carries the title just typed, which the service can only know from the
        // save. The toast thus proves the order: save first, acceptance second.
        QVERIFY(app.toastShown(
            QStringLiteral("Preventivo accettato: creata la commessa \"Facciata nord\".")));
        QVERIFY(!app.toasts().contains(QStringLiteral("Preventivo salvato.")));
        const auto patches = app.sent("PATCH", kQuotes + "101");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(QString::fromStdString(Json::parse(patches[0].body.toStdString())["titolo"]),
                 QStringLiteral("Facciata nord"));
    }

    // "Modifica numero/anno": the dialog changes them on the service, the form takes the
    // reloaded values as saved, and an unsaved edit elsewhere stays unsaved.
    void numberAndYear() {
        AzioniApp app;
        QVERIFY(app.open(kInviato));
        app.typeTitle(QStringLiteral("Titolo in corso"));
        QVERIFY(app.menu(QStringLiteral("Modifica numero/anno")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<NumeroAnnoForm*>());
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Numero")),
                 QStringLiteral("2026/099"));
        QVERIFY(app.press(dialog->findChild<NumeroAnnoForm*>()->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state()->form().numero == u"2026/099";
        }));
        QCOMPARE(QString::fromStdString(app.lastBody(kQuotes + "101/numero")["numero"]),
                 QStringLiteral("2026/099"));
        QCOMPARE(app.state()->form().anno, QStringLiteral("2026"));
        // The form and the loaded record are separate, and both must take the new number. The year
        // was not touched in the dialog and stays 2026.
        QCOMPARE(app.state()->preventivo()->numero(), QStringLiteral("2026/099"));
        // Still unsaved: the title. Typing it back makes the form clean again.
        QVERIFY(app.state()->dirty());
        // Dirty is a comparison with the saved values, not a memory of having typed. Restoring the
        // stored title can only clear it if the new number was also taken as saved; otherwise the
        // form would still differ there.
        app.typeTitle(QString::fromStdString(app.record(kInviato)["titolo"]));
        QVERIFY(!app.state()->dirty());
    }

    // The quote read again after a save is the one "Modifica numero/anno" reads, a press
    // later: a year that is not a number fails that read, which the save reports, and the
    // press still opens the dialog over the quote as it was.
    void aRereadOfTheWrongTypeFailsTheSave() {
        AzioniApp app;
        QVERIFY(app.open(kInviato));
        // A copy, not a reference: the bad year goes only into the forced answer, and the store
        // keeps its numeric year for the comparison further down.
        Json reread = app.record(kInviato);
        reread["anno"] = "2026";
        // Added after open(), so the first load read the proper record and only later reads get
        // the year as text. The answer has status 200, so it is the content that makes the read
        // fail, not the transport.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", (kQuotes + QStringLiteral("101")).toStdString()},
                                 {"action", "status"},
                                 {"status", 200},
                                 {"body", {{"preventivo", reread}, {"lockStatus", Json::array()}}},
                                 {"times", 1000}});
        app.typeTitle(QStringLiteral("Titolo nuovo"));
        QVERIFY(app.pressButton(QStringLiteral("Salva")));
        QVERIFY(app.toastShown(QStringLiteral("!Impossibile salvare le modifiche.")));
        QVERIFY(app.idle());
        // The record from the first load is still in place: the failed read replaced nothing, and
        // the dialog has valid values to open with.
        QCOMPARE(app.state()->preventivo()->anno(), qint64(app.record(kInviato)["anno"]));
        QVERIFY(app.menu(QStringLiteral("Modifica numero/anno")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog && dialog->findChild<NumeroAnnoForm*>());
    }

    // "Elimina" asks first; confirmed, the quote goes, the editor closes and keeps no draft
    // nor gives a lock back; cancelled or failed, the editor stays.
    void deletion_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("fails");
        QTest::newRow("confirmed") << true << false;
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("fails") << true << true;
    }
    void deletion() {
        QFETCH(bool, confirm);
        QFETCH(bool, fails);
        AzioniApp app;
        QVERIFY(app.open(kInviato));
        // Leaves an unsaved edit in the editor, so that there would be something to keep as a
        // draft when it closes after the deletion.
        app.typeTitle(QStringLiteral("Modifica da perdere"));
        if (fails)
            app.service.addRule(service::Json{{"method", "DELETE"},
                                              {"path", (kQuotes + "101").toStdString()},
                                              {"action", "status"},
                                              {"status", 409}});
        QVERIFY(app.menu(QStringLiteral("Elimina")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        const QStringList texts = test::textsIn(dialog);
        QVERIFY(texts.contains(QStringLiteral("Eliminare questo preventivo?")));
        QVERIFY(texts.contains(QStringLiteral(
            "Operazione senza possibilità di annullamento (nessun cestino/undo per un "
            "preventivo già finalizzato).")));
        // The confirming button is found by its object name and its text is checked separately
        // through richLabel, while the cancelling one is found by its label.
        auto* button = confirm ? dialog->findChild<VButton*>(QStringLiteral("confirm"))
                               : test::labelled<VButton>(dialog, QStringLiteral("Annulla"));
        QVERIFY(button);
        if (confirm)
            QCOMPARE(button->options().richLabel, QStringLiteral("Elimina"));
        QVERIFY(app.press(button));
        QVERIFY(app.dialogClosed());
        if (!confirm) {
            app.settle();
            QVERIFY(app.sent("DELETE", kQuotes + "101").isEmpty());
            QCOMPARE(app.closed, 0);
            return;
        }
        if (fails) {
            QVERIFY(app.toastShown(QStringLiteral("!Impossibile eliminare il preventivo.")));
            QCOMPARE(app.closed, 0);
            // The editor still holds the quote's id after the refused deletion, so it goes on
            // working on an existing quote.
            QCOMPARE(app.state()->quoteId(), std::optional<qint64>(kInviato));
            return;
        }
        QVERIFY(app.toastShown(QStringLiteral("Preventivo eliminato.")));
        QCOMPARE(app.closed, 1);
        QCOMPARE(app.sent("DELETE", kQuotes + "101").size(), 1);
        // The host removes the editor on close: it keeps nothing and releases nothing.
        app.service.clearReceived();
        // The requests received so far were cleared just before, so whatever the checks below find
        // was sent by the destruction of the editor. The pointer is then set to null to keep the
        // fixture's destructor from deleting the page twice.
        delete app.page;
        app.page = nullptr;
        // Gives a late request time to arrive; without it the two checks for absence could pass
        // merely by looking too soon.
        test::settle(50, 2);
        QVERIFY(app.posted(kInviato, "/release").isEmpty());
        QVERIFY(app.posted(kInviato, "/draft").isEmpty());
    }

    // The preview saves first, shows the PDF under the quote's title, and its e-mail goes
    // to the registry client's address with the PDF attached; a draft then becomes "inviato".
    void previewAndMail() {
        AzioniApp app;
        app.record(kInviato)["status"] = "bozza";
        QVERIFY(app.open(kInviato));
        QVERIFY(app.pressButton(QStringLiteral("Anteprima e invio")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.panel() && app.panel()->pdfBytes();
        }));
        // Nothing was typed, yet one save is sent: the preview saves in any case, unlike
        // acceptance, which sends no PATCH for an unchanged quote.
        QCOMPARE(app.sent("PATCH", kQuotes + "101").size(), 1);
        QVERIFY(!app.toasts().contains(QStringLiteral("Preventivo salvato.")));
        const Preventivo record = *app.state()->preventivo();
        const QString fileName = nomeFilePreventivo(record);
        // The slash of the number becomes a hyphen in the file name, so 2026/041 gives "2026-041",
        // while the panel's heading keeps the slash and uses a long dash.
        QCOMPARE(fileName, QStringLiteral("Preventivo 2026-041 - Condominio Le Betulle.pdf"));
        QVERIFY(test::textsIn(app.panel())
                    .contains(QStringLiteral("Preventivo 2026/041 — Condominio Le Betulle")));
        // Keeps the bytes that were shown, to be compared later with those decoded from the
        // e-mail.
        const QByteArray pdf = *app.panel()->pdfBytes();
        QVERIFY(pdf.startsWith("%PDF-"));

        QVERIFY(app.press(app.panel()->mailButton()));
        QVERIFY(waitUntil([&] {
            app.advance(AzioniApp::kFrame);
            return app.panel()->split() && app.panel()->split()->composer() &&
                   app.panel()->split()->composer()->canSend();
        }));
        MailComposer* composer = app.panel()->split()->composer();
        QCOMPARE(composer->to()->text(), QStringLiteral("amministratore@lebetulle.it"));
        QCOMPARE(composer->subject()->text(),
                 QStringLiteral("Preventivo 2026/041 — Rifacimento facciata nord con cappotto "
                                "termico"));
        QCOMPARE(composer->body()->text(),
                 QStringLiteral("In allegato il preventivo n. 2026/041 (Rifacimento facciata "
                                "nord con cappotto termico). Resto a disposizione per "
                                "qualsiasi chiarimento."));
        app.playOut();
        QVERIFY(app.press(composer->sendButton()));
        // The change of status follows the sending, so waiting for this later toast means that the
        // one for the e-mail must already be there.
        QVERIFY(app.toastShown(QStringLiteral("Preventivo segnato come inviato.")));
        QVERIFY(app.toasts().contains(QStringLiteral("Preventivo inviato per email.")));
        service::ReceivedRequest mail;
        for (const auto& request : app.service.received())
            if (request.method == "POST" && request.path.endsWith(QStringLiteral("/mail/send")))
                mail = request;
        const Json body = Json::parse(mail.body.toStdString());
        QCOMPARE(body["attachments"].size(), std::size_t(1));
        const Json& attachment = body["attachments"][0];
        QCOMPARE(QString::fromStdString(attachment["name"]), fileName);
        // The attachment travels as base64 text. It is decoded and compared byte for byte with the
        // previewed PDF, so a document generated anew with other content would fail here.
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(attachment["contentBytes"].get<std::string>())),
                 pdf);
        QCOMPARE(QString::fromStdString(app.lastBody(kQuotes + "101/stato")["nuovoStato"]),
                 QStringLiteral("inviato"));
        QCOMPARE(app.state()->stato(), QStringLiteral("inviato"));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.panel()->isComposing();
        }));
    }

    // A quote already sent stays "inviato" after the e-mail; a client typed by name gets a
    // composer without recipient.
    void mailOfASentQuoteAndOfAnUnknownClient() {
        // Each turn builds a new fixture, which is destroyed at the end of the turn or at the
        // continue, so the second quote opens in an editor of its own.
        for (const qint64 id : {kInviato, kSenzaAnagrafica}) {
            AzioniApp app;
            QVERIFY(app.open(id));
            QVERIFY(app.pressButton(QStringLiteral("Anteprima e invio")));
            QVERIFY(waitUntil([&] {
                app.settle();
                return app.panel() && app.panel()->pdfBytes();
            }));
            QVERIFY(app.press(app.panel()->mailButton()));
            // Waits only for the composer to exist, not for it to be ready to send, since the
            // client typed by name leaves the recipient empty and that case ends without sending.
            QVERIFY(waitUntil([&] {
                app.settle();
                return app.panel()->split() && app.panel()->split()->composer();
            }));
            MailComposer* composer = app.panel()->split()->composer();
            if (id == kSenzaAnagrafica) {
                QCOMPARE(composer->to()->text(), QString());
                // No title: the subject is the number alone.
                QCOMPARE(composer->subject()->text(), QStringLiteral("Preventivo 2026/046"));
                continue;
            }
            composer->to()->setText(QStringLiteral("amministratore@example.it"));
            QVERIFY(waitUntil([&] {
                app.advance(AzioniApp::kFrame);
                return composer->canSend();
            }));
            app.playOut();
            QVERIFY(app.press(composer->sendButton()));
            QVERIFY(app.toastShown(QStringLiteral("Preventivo inviato per email.")));
            // The check that follows is for a request that must not come, so time is given for a
            // wrong one to show up.
            test::settle(50, 4);
            QVERIFY(app.posted(id, "/stato").isEmpty());
            QCOMPARE(app.state()->stato(), QStringLiteral("inviato"));
        }
    }

    // The e-mail's subject and body with and without a title.
    void mailTexts_data() {
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::newRow("no title") << QString() << QStringLiteral("Preventivo 12/2024")
                                  << QStringLiteral(
                                         "In allegato il preventivo n. 12/2024. Resto "
                                         "a disposizione per qualsiasi chiarimento.");
        QTest::newRow("title") << QStringLiteral("Bagno")
                               << QStringLiteral("Preventivo 12/2024 — Bagno")
                               << QStringLiteral(
                                      "In allegato il preventivo n. 12/2024 (Bagno). "
                                      "Resto a disposizione per qualsiasi "
                                      "chiarimento.");
    }
    // Builds the texts straight from a record, with no page or service. A title adds " — Bagno" to
    // the subject and " (Bagno)" to the body; without one, the dash and the brackets go too. The
    // number keeps its slash here.
    void mailTexts() {
        QFETCH(QString, titolo);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        const MailPreventivo mail =
            MailPreventivo::di(Preventivo::of(Json{{"numero", "12/2024"},
                                                   {"titolo", titolo.toStdString()},
                                                   {"cliente_nome", "Alfa Costruzioni"}}));
        QCOMPARE(mail.oggetto, subject);
        QCOMPARE(mail.corpo, body);
    }
};

}  // namespace

// The test class is declared in this .cpp with Q_OBJECT and inside an unnamed namespace, so its
// moc code has to be included here, after the class, where the type is visible.
VELLUTARA_TEST_MAIN(TestPreventivoAzioni)
#include "tst_preventivo_azioni.moc"
