// The building-sites page over the stand-in: the columns the preferences choose, the client
// names and statuses as drawn, the search over what the list shows, deletion at once with the
// service's refusal, the OneDrive folder, and the site dialog (what enables it, what it sends).

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_badge_ui.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "layout/module_scaffold.h"
#include "registry_screens_app.h"
#include "screens/cantieri/cantiere_form_dialog.h"
#include "screens/cantieri/cantieri_screen.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

// The list's path; one site's paths add a slash and its id, as in "/api/webchat/cantieri/2".
const QString kCantieri = QStringLiteral("/api/webchat/cantieri");

// Builds a rule that answers one method and path with a fixed status and body. A test that changes
// the list adds its rule before start(), since the first load must already meet it; rules for an
// action can follow later.
Json answer(const char* method, const QString& path, int status, Json body) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

class CantieriApp : public test::RegistryScreensApp {
public:
    // Gives false at the first step that does not come about, so tests wrap it in QVERIFY and
    // touch the screen only afterwards.
    bool start() {
        if (!RegistryScreensApp::start([] { return new CantieriScreen; }))
            return false;
        // The body can count as content before the client names have arrived or a row has its
        // buttons. Tests look for both straight away, so this waits for both; a rule that answered
        // with no clients or no sites would make start() fail.
        return until(screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
                   advance(100);
                   // The table builds its rows once it is laid out.
                   return !screen()->clienti().empty() &&
                          !screen()->findChildren<VIconButton*>().isEmpty();
               });
    }
    // The cast is unchecked and rests on start() having been given a factory that makes a
    // CantieriScreen.
    CantieriScreen* screen() const { return static_cast<CantieriScreen*>(page); }
    // The actions of the row whose site is called `name`.
    QWidget* actionsOf(const QString& name) {
        // Climbs from each icon button until an ancestor both shows `name` and holds exactly three
        // tooltips, which is one row with its three actions. The name must equal a whole text:
        // "Tetto" does not find "Tetto box auto".
        for (VIconButton* button : screen()->findChildren<VIconButton*>()) {
            QWidget* actions = button->parentWidget();
            for (QWidget* up = actions; up; up = up->parentWidget()) {
                if (test::textsIn(up).contains(name) && tooltips(up).size() == 3)
                    return up;
                // More than three tooltips means the ancestor already spans several rows, so a
                // name found there could belong to a neighbour.
                if (tooltips(up).size() > 3)
                    break;
            }
        }
        return nullptr;
    }
    QStringList texts() const { return test::textsIn(screen()); }
};

class TestCantieriScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs none of the test functions when this fails, so no text is measured or drawn
    // without the bundled fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // A client missing from the list shows as "#" and its id, and the search finds that text
    // as it finds the name, city and street; blanks alone filter nothing.
    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("listed");
        QTest::newRow("client name") << "rossi" << QList<qint64>{1};
        QTest::newRow("missing client by its number") << "#99" << QList<qint64>{2};
        QTest::newRow("street") << "VIA ROMA" << QList<qint64>{1};
        // The blanks at the ends are dropped and case is ignored, so this finds "Bergamo".
        QTest::newRow("city") << " bergamo " << QList<qint64>{2};
        // Site 2 has the province "BG", but none of its searched texts has "bg" in it: "Bergamo"
        // has letters between the two.
        QTest::newRow("province is not searched") << "bg" << QList<qint64>{};
        QTest::newRow("blanks only") << "   " << QList<qint64>{1, 2};
    }
    void search() {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, listed);
        // Only client 1 is in the list, so site 2, with client 99, has no name to fall back on.
        // Site 1 lacks a city and site 2 a street, which the search must get through as well.
        const std::vector<Cliente> clienti =
            Cliente::list(Json::array({{{"id", 1}, {"nome_ragione_sociale", "Famiglia Rossi"}}}));
        const std::vector<Cantiere> cantieri = Cantiere::list(
            Json::array({{{"id", 1}, {"nome", "Bagno"}, {"cliente_id", 1}, {"via", "Via Roma 3"}},
                         {{"id", 2},
                          {"nome", "Tetto"},
                          {"cliente_id", 99},
                          {"citta", "Bergamo"},
                          {"provincia", "BG"}}}));
        // The ids are gathered in the order returned, so the comparison also checks that filtering
        // keeps the list's order.
        QList<qint64> found;
        for (const Cantiere& c : CantieriScreen::_filtra(cantieri, clienti, search))
            found << c.id();
        QCOMPARE(found, listed);
        QCOMPARE(CantieriScreen::clienteNome(cantieri[1], clienti), QStringLiteral("#99"));
    }

    void folderLocation() {
        // The path has to stay a single query value. Left as it is, the "&" in "a&b" would end the
        // path at "a" and begin another parameter, so it becomes %26, as a slash becomes %2F and a
        // space %20.
        QCOMPARE(CantieriScreen::folderLocation(3, QStringLiteral("/Commesse/Via Roma 3/a&b")),
                 QStringLiteral("/onedrive?accountId=3&path=%2FCommesse%2FVia%20Roma%203%2Fa%26b"));
    }

    // The table as drawn for sites without a status, with a word the table does not know and
    // with a client that is not in the list; the footer keeps the plural for one row.
    void rows() {
        CantieriApp app;
        app.service.addRule(answer("GET", kCantieri, 200,
                                   {{"cantieri",
                                     {{{"id", 1}, {"nome", "Senza stato"}, {"cliente_id", 1}},
                                      {{"id", 2},
                                       {"nome", "Parola nuova"},
                                       {"cliente_id", 424242},
                                       {"stato", "in_attesa"},
                                       {"data_inizio_lavori", "2026-03-02"},
                                       {"citta", "Lecco"},
                                       {"via", ""}}}}}));
        QVERIFY(app.start());
        const QStringList texts = app.texts();
        QVERIFY(texts.contains(QStringLiteral("2 commesse totali.")));
        QVERIFY2(texts.contains(QStringLiteral("#424242")), qPrintable(texts.join(u"|")));
        // The service sends year, month, day; the table shows day first, so 2026-03-02 reads
        // 02/03/2026.
        QVERIFY(texts.contains(QStringLiteral("02/03/2026")));
        QVERIFY(texts.contains(QStringLiteral("Lecco")));
        QVERIFY(texts.contains(QStringLiteral("—")));
        QStringList filled, outlined;
        for (VBadgeUi* badge : app.screen()->findChildren<VBadgeUi*>()) filled << badge->text();
        for (VBadge* badge : app.screen()->findChildren<VBadge*>())
            outlined << badge->options().label;
        // A site without a status is drawn as "Attivo" in a filled badge, and an unknown word goes
        // unchanged into an outlined one. Comparing the whole lists also shows that the page has
        // no other badge of either kind.
        QCOMPARE(filled, QStringList{QStringLiteral("Attivo")});
        QCOMPARE(outlined, QStringList{QStringLiteral("in_attesa")});

        // "#4242" is the beginning of "#424242", so part of the number is enough. The wait asks
        // for the new footer and for the other row to be gone, as either could be redrawn first.
        app.screen()->setSearch(QStringLiteral("#4242"));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.texts().contains(QStringLiteral("1 commessa totale.")) &&
                   !app.texts().contains(QStringLiteral("Senza stato"));
        }));
    }

    // Without preferences the five columns in table order; a list with an unknown key shows
    // its known keys in its own order.
    void columns() {
        CantieriApp app;
        QVERIFY(app.start());
        QCOMPARE(app.screen()->columns(),
                 (QStringList{"data_inizio", "nome", "cliente", "localita", "stato"}));
        // Stores the choice through the API, past the screen, which has already read its
        // preferences. Invalidating the provider afterwards makes the screen read them again; done
        // before the write, it could fetch the old ones.
        runTask(kit::ProviderScope::of(app.screen())
                    .read(anagraficheApiProvider)
                    ->setModuleUiPref(QStringLiteral("cantieri"), QStringLiteral("fields"),
                                      Json::array({"stato", "ignota", "nome"})));
        kit::ProviderScope::of(app.screen())
            .invalidate(moduleUiProvider(QStringLiteral("cantieri")));
        QVERIFY(waitUntil([&] {
            app.settle();
            // "stato" comes before "nome" here although the table has them the other way round, so
            // the stored order wins; "ignota" is dropped without leaving a gap.
            return app.screen()->columns() == QStringList({"stato", "nome"});
        }));
    }

    // "Elimina" deletes at once; a site with work days or price-list rows is refused with
    // the service's sentence and stays.
    void remove_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<qint64>("id");
        // A leading "!" marks an error toast. remove() also reads it to tell whether the row
        // should still be there.
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << "Tetto box auto" << qint64(2) << "Commessa eliminata.";
        QTest::newRow("work days") << "Facciata nord Le Betulle" << qint64(1)
                                   << "!La commessa ha giornate di lavoro o righe di tariffario "
                                      "collegate: non può essere eliminata.";
        QTest::newRow("price list") << "Capannone Calcinate" << qint64(6)
                                    << "!La commessa ha giornate di lavoro o righe di tariffario "
                                       "collegate: non può essere eliminata.";
    }
    void remove() {
        QFETCH(QString, site);
        QFETCH(qint64, id);
        QFETCH(QString, toast);
        CantieriApp app;
        QVERIFY(app.start());
        QWidget* actions = app.actionsOf(site);
        QVERIFY(actions);
        app.click(app.iconButton(actions, QStringLiteral("Elimina")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(toast);
        }));
        // Exactly one request, for a refusal too: the click is not sent twice and a refused
        // deletion is not tried again.
        QCOMPARE(app.sent("DELETE", kCantieri + QLatin1Char('/') + QString::number(id)).size(), 1);
        const bool gone = !toast.startsWith(u'!');
        QVERIFY(waitUntil([&] {
            app.settle();
            // For "Commessa eliminata." `gone` is true and this waits until the name is absent;
            // for a toast with "!" it is false and the name has to be present.
            return app.texts().contains(site) != gone;
        }));
    }

    // The folder answers that cannot open the browser say why.
    void folderFailures_data() {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QString>("toast");
        // Site 2 is "Tetto box auto", the row that folderFailures() clicks, so the two must change
        // together.
        const QString path = kCantieri + QStringLiteral("/2/onedrive-folder-url");
        // The status is 200, so the request itself succeeds; the reason in the body is shown word
        // for word.
        QTest::newRow("the service's reason")
            << answer("GET", path, 200, {{"error", "Cartella non ancora creata."}})
            << "!Cartella non ancora creata.";
        QTest::newRow("neither path nor reason") << answer("GET", path, 200, Json::object())
                                                 << "!Impossibile aprire la cartella OneDrive.";
        QTest::newRow("a path without its account")
            << answer("GET", path, 200, {{"path", "/Commesse/Tetto"}})
            << "!Impossibile aprire la cartella OneDrive.";
        // With a failed status the body's "Gateway" is not shown; the toast gives the general
        // sentence and the hint about the account instead.
        QTest::newRow("request fails")
            << answer("GET", path, 502, {{"error", "Gateway"}})
            << "!Impossibile aprire la cartella OneDrive — verifica che un account Microsoft sia "
               "collegato.";
        // An answer that cannot be read fails as the request would, not later and unsaid.
        QTest::newRow("an account id that is not a number")
            << answer("GET", path, 200, {{"path", "/Commesse/Tetto"}, {"connectorId", "3"}})
            << "!Impossibile aprire la cartella OneDrive — verifica che un account Microsoft sia "
               "collegato.";
    }
    void folderFailures() {
        QFETCH(Json, rule);
        QFETCH(QString, toast);
        CantieriApp app;
        QVERIFY(app.start());
        // Added after the start because the folder is asked for only on the click.
        app.service.addRule(rule);
        app.click(app.iconButton(app.actionsOf(QStringLiteral("Tetto box auto")),
                                 QStringLiteral("Apri la cartella OneDrive di questa commessa")));
        QVERIFY2(waitUntil([&] {
                     app.settle();
                     return app.toasts().contains(toast);
                 }),
                 qPrintable(app.toasts().join(u" | ")));
    }

    // An edit never offers the client, never sends it, and sends an unknown status unchanged.
    // A new site needs a client and a name that is more than blanks; "clienteId" goes first.
    void form() {
        CantieriApp app;
        // One site with a status the form does not offer, so that opening and saving it shows what
        // happens to the word.
        app.service.addRule(answer(
            "GET", kCantieri, 200,
            {{"cantieri",
              {{{"id", 2}, {"nome", "Tetto"}, {"cliente_id", 1}, {"stato", "in_attesa"}}}}}));
        QVERIFY(app.start());
        app.click(
            app.iconButton(app.actionsOf(QStringLiteral("Tetto")), QStringLiteral("Modifica")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<CantiereFormDialog*>();
        QVERIFY(!app.field(form, QStringLiteral("Cliente")));
        // -1 means that no option is selected. The form still has to hold the word, since the
        // request below must carry it.
        QCOMPARE(app.field(form, QStringLiteral("Stato"))->findChild<VSelect*>()->selectedIndex(),
                 -1);
        app.service.addRule(
            answer("PATCH", kCantieri + QStringLiteral("/2"), 200, {{"cantiere", {{"id", 2}}}}));
        // Saved without touching a field, so the body shows what the form sends by itself.
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        const Json edited = app.sentBody("PATCH", kCantieri + QStringLiteral("/2"));
        QVERIFY(!edited.contains("clienteId"));
        COMPARE_JSON(edited["stato"], Json("in_attesa"));
        // The count catches a field that is added to the request or dropped from it without this
        // test being told.
        QCOMPARE(edited.size(), std::size_t(7));
        app.press(test::labelled<VButton>(app.screen(), QStringLiteral("Nuova commessa")));
        dialog = app.dialog();
        QVERIFY(dialog);
        // The first dialog has closed, so its form must not be used any more; both pointers are
        // taken anew.
        form = dialog->findChild<CantiereFormDialog*>();
        auto* name = app.field(form, QStringLiteral("Nome commessa"))->findChild<VTextField*>();
        app.type(name, QStringLiteral("Box"));
        // An empty onPressed is how the button is disabled. Here the name is filled in and only
        // the client is missing.
        QVERIFY(!form->saveButton()->options().onPressed);
        auto* cliente = app.field(form, QStringLiteral("Cliente"))->findChild<VSelect*>();
        cliente->chooseByText(QStringLiteral("1"));  // the client's id
        app.settle();
        // Now the client is chosen and the name is the part that fails, so each condition is seen
        // to block alone.
        app.type(name, QStringLiteral("  "));
        QVERIFY(!form->saveButton()->options().onPressed);
        // The blank at the end is deliberate: blanks are ignored when deciding whether there is a
        // name, but the text is sent as typed, "Box auto " included.
        app.type(name, QStringLiteral("Box auto "));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Commessa creata.")));
        const Json created = app.sentBody("POST", kCantieri);
        QCOMPARE(created.begin().key(), std::string("clienteId"));
        COMPARE_JSON(created["clienteId"], Json(1));
        COMPARE_JSON(created["nome"], Json("Box auto "));
        // Nobody touched the status, so this is the one a new site starts with.
        COMPARE_JSON(created["stato"], Json("attivo"));
    }
};

}  // namespace

// The class with Q_OBJECT is defined in this .cpp, so the .moc file has to be included after it;
// without it the meta-object code would be missing at link time.
VELLUTARA_TEST_MAIN(TestCantieriScreen)
#include "tst_cantieri_screen.moc"
