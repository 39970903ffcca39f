// The document-deadline register over the stand-in: the count of documents still in analysis,
// the filters, the cells each record gets, the row actions and what they send, the date
// correction, deletion after asking, and the new-deadline dialog.

#include "controls/v_checkbox.h"
#include "core/app_fonts.h"
#include "scadenze_app.h"
#include "screens/scadenze/scadenzario_screen.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "shots.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// Drives the deadline page from the outside: each test builds its own ScadenzarioApp, opens the
// page, acts on its widgets and then compares what is on show with the requests the service
// received. Canned answers go in through documentiAnswer and must be added before the request they
// are meant for; tests that add none for the list run against the demo register. Since the page
// answers clicks and replies over time, checks that follow an action mostly wait for a condition
// first. The record ids used in paths, such as 1, 3, 8 and 9, belong to that demo register.
const QString kDocumenti = QStringLiteral("/api/webchat/documenti-scadenze");

// Builds one service rule that answers a method and path with a fixed status and body. The path
// must match the request's own, so changes to one record take app.path(id), not the bare list
// path.
Json documentiAnswer(const char* method, const QString& path, int status, Json body) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

class ScadenzarioApp : public test::ScadenzeApp {
public:
    // Starts the page and waits until its body is ready. A test that expects the empty state calls
    // start() itself and waits for that state instead.
    bool open() {
        return ScadenzeApp::open([] { return new ScadenzarioScreen; },
                                 [this] { return ready(screen()->body()); });
    }
    // The cast is unchecked: it holds because the page is made as a ScadenzarioScreen, and it is
    // of use only once the page has been started.
    ScadenzarioScreen* screen() const { return static_cast<ScadenzarioScreen*>(page); }
    // The address of one record, where its changes and its deletion are sent: id 8 gives
    // "/api/webchat/documenti-scadenze/8".
    QString path(qint64 id) const { return kDocumenti + QLatin1Char('/') + QString::number(id); }
};

class TestScadenzario : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails, so no page is
    // built without the bundled fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The count line beside the table, its words agreeing with the count; an empty register
    // is the empty state whatever the queue holds.
    void queue_data() {
        QTest::addColumn<Json>("documenti");
        QTest::addColumn<Json>("inCoda");
        QTest::addColumn<QString>("line");
        // One active record keeps the register from being empty, so the rows differ only in the
        // count.
        const Json one = Json::array({{{"id", 1},
                                       {"titolo", "DURC"},
                                       {"stato", "attivo"},
                                       {"data_scadenza", "2030-01-01"}}});
        QTest::newRow("one") << one << Json(1) << "1 documento ancora in analisi…";
        QTest::newRow("two") << one << Json(2) << "2 documenti ancora in analisi…";
        QTest::newRow("none") << one << Json(0) << "";
        // A null Json stands for a missing field here: queue() then leaves "inCoda" out of the
        // body rather than sending null.
        QTest::newRow("absent") << one << Json() << "";
    }
    void queue() {
        QFETCH(Json, documenti);
        QFETCH(Json, inCoda);
        QFETCH(QString, line);
        ScadenzarioApp app;
        Json body{{"documenti", documenti}};
        if (!inCoda.is_null())
            body["inCoda"] = inCoda;
        // Added before the page opens, so that its first read already gets this answer.
        app.service.addRule(documentiAnswer("GET", kDocumenti, 200, body));
        QVERIFY(app.open());
        bool anyLine = false;
        // Looks for the ending alone, so a line with an unexpected number, such as "0 documenti
        // ancora in analisi…", also fails the rows that expect none.
        for (const QString& text : app.texts())
            anyLine = anyLine || text.endsWith(QStringLiteral(" ancora in analisi…"));
        QCOMPARE(anyLine, !line.isEmpty());
        if (!line.isEmpty())
            QVERIFY(app.shows(line));
    }
    void emptyWithQueue() {
        ScadenzarioApp app;
        app.service.addRule(
            documentiAnswer("GET", kDocumenti, 200, {{"documenti", Json::array()}, {"inCoda", 4}}));
        // Uses start() because this page comes to rest on its empty state, not on a table.
        QVERIFY(app.start([] { return new ScadenzarioScreen; }));
        auto* screen = static_cast<ScadenzarioScreen*>(app.page);
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::empty));
        QVERIFY(app.shows(QStringLiteral("Nessuna scadenza ancora")));
        QVERIFY(!app.shows(QStringLiteral("4 documenti ancora in analisi…")));
    }

    // The demo register: renewed and archived records show only once asked for, by a click on
    // the row of the checkbox; a category with nothing left says so in the card.
    void filters() {
        ScadenzarioApp app;
        QVERIFY(app.open());
        QVERIFY(app.shows(QStringLiteral("3 documenti ancora in analisi…")));
        QVERIFY(app.shows(QStringLiteral("Polizza RCT/RCO cantieri")));
        QVERIFY(!app.shows(QStringLiteral("Assicurazione furgone Iveco Daily")));
        // The label's widget is clicked rather than the checkbox itself, which proves that the
        // whole row toggles it.
        QWidget* toggle = test::labelled(app.page, QStringLiteral("Mostra rinnovati/archiviati"));
        QVERIFY(toggle);
        app.click(toggle);
        // Both state names must appear as well as the hidden record, so showing only one of the
        // two kinds is not enough.
        QVERIFY(app.waitFor([&] {
            return app.shows(QStringLiteral("Assicurazione furgone Iveco Daily")) &&
                   app.shows(QStringLiteral("Rinnovato")) &&
                   app.shows(QStringLiteral("Archiviato"));
        }));
        // The screen's filter and the checkbox's own value are checked apart, as one could change
        // without the other.
        QVERIFY(app.screen()->anchePassati());
        QVERIFY(app.page->findChild<VCheckbox*>()->value());

        // Past records are switched off again first, so the category filter is judged on the
        // current ones alone.
        app.screen()->setAnchePassati(false);
        app.screen()->setCategoria(QStringLiteral("altro"));
        QVERIFY(app.waitFor(
            [&] { return app.shows(QStringLiteral("Nessun documento con questi filtri.")); }));
        // With no row left the message takes the table's place, and table() gives null.
        QVERIFY(!app.screen()->table());
    }

    // What a row shows: "—" for no holder, no second line for an empty note, "da verificare"
    // under every date but a declared or confirmed one, the raw key of an unknown category.
    void cells() {
        ScadenzarioApp app;
        // Makes a record from shared defaults. The extra fields are merged last and win:
        // "Confermata" starts as "corso" and ends as "collaudo", while an empty object leaves the
        // defaults alone.
        const auto doc = [](int id, const char* titolo, const char* fonte, Json extra) {
            Json record{{"id", id},
                        {"titolo", titolo},
                        {"categoria", "corso"},
                        {"data_scadenza", "2030-01-01"},
                        {"stato", "attivo"},
                        {"fonte_scadenza", fonte}};
            record.update(extra);
            return record;
        };
        app.service.addRule(documentiAnswer(
            "GET", kDocumenti, 200,
            {{"documenti",
              {doc(1, "Dichiarata", "documento", {{"intestatario", ""}, {"note", ""}}),
               doc(2, "Confermata", "manuale", {{"categoria", "collaudo"}}),
               doc(3, "Stimata", "stimata", {{"intestatario", "Gru GT-02"}}),
               doc(4, "Senza fonte", "", Json::object())}}}));
        QVERIFY(app.open());
        const auto row = [&](const char* titolo) {
            return app.rowOf(QString::fromUtf8(titolo));
        };
        // The list is searched for a whole text, so the words must stand as a text of their own in
        // that row.
        const auto verifica = [&](const char* titolo) {
            return app.allTexts(row(titolo)).contains(QStringLiteral("da verificare"));
        };
        QVERIFY(!verifica("Dichiarata"));
        QVERIFY(!verifica("Confermata"));
        QVERIFY(verifica("Stimata"));
        // An empty source counts as unconfirmed, just like "stimata"; only "documento" and
        // "manuale" go without the mark.
        QVERIFY(verifica("Senza fonte"));
        QVERIFY(app.allTexts(row("Dichiarata")).contains(QStringLiteral("—")));
        // An empty entry among the row's texts would be a second line drawn for the empty note.
        QVERIFY(!app.allTexts(row("Dichiarata")).contains(QString()));
        // This record has no holder field at all, whereas "Dichiarata" has an empty one; both must
        // give the dash.
        QVERIFY(app.allTexts(row("Senza fonte")).contains(QStringLiteral("—")));
        QVERIFY(app.allTexts(row("Confermata")).contains(QStringLiteral("collaudo")));
        QVERIFY(app.allTexts(row("Stimata")).contains(QStringLiteral("Gru GT-02")));
    }

    // Each row action sends its state, without a toast; deletion asks first and a cancelled
    // question sends nothing.
    void rowActions_data() {
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("stato");
        // The casts are needed because Qt Test wants the value's type to equal the column's, and a
        // plain 1 is an int. The label pressed and the state sent can differ: "Archivia" sends
        // "archiviato".
        QTest::newRow("renewed") << "Polizza RCT/RCO cantieri" << qint64(1) << "Rinnovato"
                                 << "rinnovato";
        QTest::newRow("archived") << "Polizza RCT/RCO cantieri" << qint64(1) << "Archivia"
                                  << "archiviato";
        QTest::newRow("reactivated")
            << "Assicurazione furgone Iveco Daily" << qint64(9) << "Riattiva"
            << "attivo";
    }
    void rowActions() {
        QFETCH(QString, titolo);
        QFETCH(qint64, id);
        QFETCH(QString, action);
        QFETCH(QString, stato);
        ScadenzarioApp app;
        QVERIFY(app.open());
        // The van's record is hidden by default, so without this the "reactivated" row would find
        // nothing to click.
        app.screen()->setAnchePassati(true);
        QVERIFY(app.waitFor([&] { return app.ready(app.screen()->body()) && app.rowOf(titolo); }));
        QWidget* row = app.rowOf(titolo);
        // Some actions are icons and others are buttons with text; the icon is tried first and the
        // text button is the fallback.
        if (VIconButton* icon = app.iconButton(row, action))
            app.click(icon);
        else
            QVERIFY(app.press(app.button(row, action)));
        QVERIFY(app.waitFor([&] { return app.sent("PATCH", app.path(id)).size() == 1; }));
        // The whole body is compared, so any field sent besides "stato" fails the test.
        COMPARE_JSON(app.sentBody("PATCH", app.path(id)), Json({{"stato", stato.toStdString()}}));
        // Leaves time for a late toast to appear before checking that there is none.
        app.advance(300);
        QVERIFY(app.toasts().isEmpty());
    }

    void remove() {
        ScadenzarioApp app;
        QVERIFY(app.open());
        QWidget* row = app.rowOf(QStringLiteral("Corso primo soccorso"));
        QVERIFY(row);
        app.click(app.iconButton(row, QStringLiteral("Elimina")));
        QVERIFY(app.answerDialog(false));
        QCOMPARE(app.sent("DELETE", app.path(8)).size(), 0);
        // The same row pointer is used again, which relies on the cancelled question leaving the
        // table as it was.
        app.click(app.iconButton(row, QStringLiteral("Elimina")));
        const QStringList asked = app.question();
        QVERIFY2(asked.contains(QStringLiteral("Eliminare \"Corso primo soccorso\" dallo "
                                               "scadenzario? (il file non viene toccato)")),
                 qPrintable(asked.join(u'|')));
        QVERIFY(app.answerDialog(true));
        QVERIFY(app.waitFor([&] { return !app.shows(QStringLiteral("Corso primo soccorso")); }));
        // Counts from the start of the test, so it covers the cancelled attempt too: one deletion
        // in all.
        QCOMPARE(app.sent("DELETE", app.path(8)).size(), 1);
    }

    // A click on the date opens the correction with the record's date; saving closes at once
    // and the toast follows the service's answer. A failed change says so and keeps the table.
    void correction() {
        ScadenzarioApp app;
        QVERIFY(app.open());
        QWidget* date = test::labelled(app.page, QStringLiteral("Correggi la scadenza 28/12/2026"));
        QVERIFY(date);
        app.click(date);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(app.allTexts(dialog).contains(
            QStringLiteral("Corso lavori in quota — aggiornamento quinquennale — Stimata — da "
                           "verificare")));
        auto* form = dialog->findChild<CorreggiDocumentoDialog*>();
        QVERIFY(form);
        // Saved without touching the date, so the body checked below shows that the form opened
        // with the record's own: 28/12/2026 on the page, "2026-12-28" when sent.
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.waitFor([&] {
            return app.toasts().contains(
                QStringLiteral("Data aggiornata: i promemoria ripartono da questa scadenza."));
        }));
        COMPARE_JSON(app.sentBody("PATCH", app.path(3)), Json({{"dataScadenza", "2026-12-28"}}));

        // Only record 1 is made to fail, which is the one whose "Rinnovato" button is pressed
        // next.
        app.service.addRule(documentiAnswer("PATCH", app.path(1), 500, {{"message", "guasto"}}));
        QVERIFY(app.press(app.button(app.rowOf(QStringLiteral("Polizza RCT/RCO cantieri")),
                                     QStringLiteral("Rinnovato"))));
        // The leading "!" is part of what toasts() gives for this failure; the success message
        // above has none.
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("!Operazione non riuscita.")); }));
        QVERIFY(app.shows(QStringLiteral("Polizza RCT/RCO cantieri")));
    }

    // The register reads as a calendar, as the service lists it however the records were filed,
    // renewed and archived records shown too; a deadline added by hand takes its place by date, not the end.
    void rowsByDueDate() {
        ScadenzarioApp app;
        QVERIFY(app.open());
        VERIFY_SHOT(app.orderFault(app.datesInTable(app.screen()->table())));
        app.click(test::labelled(app.page, QStringLiteral("Mostra rinnovati/archiviati")));
        QVERIFY(app.waitFor([&] { return app.shows(QStringLiteral("DURC")); }));
        VERIFY_SHOT(app.orderFault(app.datesInTable(app.screen()->table())));

        QVERIFY(app.press(app.button(app.page, QStringLiteral("Nuova scadenza"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovoDocumentoDialog*>();
        QVERIFY(form);
        // Only the title is typed, so the deadline keeps the date the form starts with, which
        // newDeadline shows to be today's.
        app.type(app.textField(dialog, QStringLiteral("Titolo")),
                 QStringLiteral("Iscrizione albo gestori"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.waitFor([&] { return app.shows(QStringLiteral("Iscrizione albo gestori")); }));
        // The title may show before the table is at rest, so time passes before the dates are read
        // for the last check.
        app.advance(600);
        VERIFY_SHOT(app.orderFault(app.datesInTable(app.screen()->table())));
    }

    // A title of blanks counts; the holder is sent only when typed.
    void newDeadline() {
        ScadenzarioApp app;
        QVERIFY(app.open());
        QVERIFY(app.press(app.button(app.page, QStringLiteral("Nuova scadenza"))));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovoDocumentoDialog*>();
        QVERIFY(form);
        // A button without an onPressed handler is off, so this checks that an empty title cannot
        // be saved.
        QVERIFY(!form->saveButton()->options().onPressed);
        app.type(app.textField(dialog, QStringLiteral("Titolo")), QStringLiteral("   "));
        QVERIFY(form->saveButton()->options().onPressed);
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.waitFor(
            [&] { return app.toasts().contains(QStringLiteral("Scadenza aggiunta.")); }));
        // Compared as text, so key order counts as well. The blanks go out untrimmed, the category
        // is the form's initial "corso", and no holder key appears because none was typed.
        QCOMPARE(
            QString::fromStdString(app.sentBody("POST", kDocumenti).dump()),
            QStringLiteral("{\"titolo\":\"   \",\"categoria\":\"corso\",\"dataScadenza\":\"%1\"}")
                .arg(app.today()));
        QVERIFY(app.dialogClosed());
    }
};

}  // namespace

// The Q_OBJECT class lives in this .cpp, so its moc output has to be included here, after the
// class is defined.
VELLUTARA_TEST_MAIN(TestScadenzario)
#include "tst_scadenzario.moc"
