// The module customisation button and its dialog against the stand-in service: the rows of a
// visibility list from stored choices and schema defaults, the sections a schema names, the
// last visible row refused, moves across hidden rows, saving every kind of preference and the
// failed save; pictures of the button and the open dialog in light and dark, at desktop and
// phone width, when VELLUTARA_SHOTS names a folder.

#include "bells_app.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/module_customize_button.h"

#include <QTest>

using namespace vellutara;
using test::BellsApp;
using test::runTask;
using test::waitUntil;

namespace {

// Opens the customisation dialog in a signed-in window, works its switches, arrows, title field
// and density buttons, and checks both what the service received and what the dialog then shows.
// CustomizeApp prepares a test: it puts the schema into the service's store, saves the starting
// preferences, opens the dialog and clears the request log. A successful save runs in a circle,
// from the control to a POST, then a GET, then rows built from the answer, so tests wait on
// savedAndReread() and look the tiles up again. The merge test needs no window and fixes the row
// order that the dialog tests rely on.
const QString kModuleSlug = QStringLiteral("prova");
// Ends in kModuleSlug, and the two have to change together, since posted() and reads() filter the
// request log by this path.
const QString kModulePrefsPath = QStringLiteral("/api/webchat/module-ui-prefs/prova");

// Rows written "key:label" for a visible row and "-key:label" for a hidden one.
QStringList written(const std::vector<VisibilityRow>& rows) {
    // The minus puts visibility into the text, so one comparison covers key, label, order and
    // state: a hidden row with key "a" and label "Alfa" becomes "-a:Alfa".
    QStringList out;
    for (const VisibilityRow& row : rows)
        out << (row.visible ? QString() : QStringLiteral("-")) + row.key + u':' + row.label;
    return out;
}

// Reads the rows back from the tiles, so what the dialog shows can be compared in the same
// notation as what the merge returns.
QStringList writtenTiles(const QList<VisibilityTile*>& tiles) {
    std::vector<VisibilityRow> rows;
    for (const VisibilityTile* tile : tiles) rows.push_back(tile->row());
    return written(rows);
}

// The text "null" gives a null value, which open() takes as the sign to leave the service's schema
// as it is.
Json parsed(const QString& text) {
    return Json::parse(text.toStdString());
}

// JSON compared as its text, which a failure prints.
QString prefsText(const Json& value) {
    // Expected and received values both pass through the same dump(), so spacing in the request
    // can't cause a difference.
    return QString::fromStdString(value.dump());
}

// Toasts that have gone may still be children of the window, so only those being shown count. The
// "error: " prefix lets a comparison tell an error toast from a plain one with the same message.
QStringList toastsIn(QWidget* window) {
    QStringList messages;
    for (VToast* shown : window->findChildren<VToast*>()) {
        if (shown->isShown())
            messages << (shown->isError() ? QStringLiteral("error: ") : QString()) +
                            shown->message();
    }
    return messages;
}

// The window with the button in its strip, signed in, the module "prova" described by
// `schema` and its stored preferences set to `prefs` through the service's own route.
struct CustomizeApp : BellsApp {
    // Null until open() creates the button, or until a test that goes without open() sets it.
    ModuleCustomizeButton* button = nullptr;

    // False when the start, the sign-in or the loading of the dialog fails, so callers wrap it in
    // QVERIFY. A null schema keeps the one the service has for that module. For a module other
    // than kModuleSlug, posted(), reads() and savedAndReread() don't apply, since they look at
    // kModuleSlug alone.
    bool open(const Json& schema, const Json& prefs = Json::object(), ModuleLabels labels = {},
              QString module = kModuleSlug, QSize size = QSize(900, 760),
              const VTokens& tokens = VTokens::light()) {
        if (!schema.is_null()) {
            // Written before the app starts, so the dialog's first read finds the schema in place.
            Json& area = service.service().store().area(QStringLiteral("anagrafiche"));
            area["module_ui_schemas"][module.toStdString()] = schema;
        }
        if (!start({}, size, tokens) || !signIn(demo::kOfficeEmail))
            return false;
        const auto api = container().read(anagraficheApiProvider);
        // Saved after the sign-in, through the same api the application uses. With the default
        // empty object the loop does nothing and the module has no stored preferences.
        for (const auto& [key, value] : prefs.items()) {
            runTask(api->setModuleUiPref(module, QString::fromStdString(key), value));
        }
        // Drops the sign-in and the POSTs that saved `prefs`. The second clear, after loading,
        // drops the dialog's own first GET, so both counters start from zero.
        service.clearReceived();
        button = add(new ModuleCustomizeButton(module, std::move(labels)));
        button->activate();
        playOut();
        if (!dialog() || !waitUntil([this] { return !dialog()->isLoading(); }))
            return false;
        // From here on the requests are those of the user's changes.
        service.clearReceived();
        return true;
    }

    // Null when no route is open or when the open route holds another page, so it also serves to
    // ask whether the dialog is there.
    CustomizeDialog* dialog() const {
        VDialogRoute* route = openDialog();
        return route ? route->page()->findChild<CustomizeDialog*>() : nullptr;
    }

    // Needs an open dialog. The list is worth fetching again after a save, because the answer may
    // have replaced the tiles.
    QList<VisibilityTile*> tiles(const QString& kind = QStringLiteral("fields")) const {
        return dialog()->tiles(kind);
    }

    // The bodies in order of arrival since the last clear, so last() is the most recent save.
    QList<Json> posted() const {
        QList<Json> bodies;
        for (const auto& request : sent(QStringLiteral("POST"), kModulePrefsPath))
            bodies << parsed(request.body);
        return bodies;
    }

    int reads() const { return int(sent(QStringLiteral("GET"), kModulePrefsPath).size()); }

    // Waits for the POST and the read that follows it.
    bool savedAndReread(int posts = 1) {
        // `posts` is the running total since open(), not the number of new saves: a second save
        // waits for 2. Reads are compared with the same number, so a save without its read, or
        // with an extra one, fails the wait. The service logging the GET doesn't mean that its
        // answer has arrived, hence the second wait for the provider.
        return waitUntil([&] { return posted().size() == posts && reads() == posts; }) &&
               waitUntil(
                   [&] { return !container().read(moduleUiProvider(kModuleSlug)).isLoading(); });
    }
};

// The defaults are neither the first options nor next to each other, so the merged order nome,
// stato, data, cliente, localita can't be mistaken for the option order.
const Json kFiveFields{{"fields",
                        {{"options", {"data", "nome", "cliente", "localita", "stato"}},
                         {"default", {"nome", "stato"}}}}};

// QVERIFY and QCOMPARE return only from the function they stand in. The helpers of CustomizeApp
// therefore answer true or false, and the tests do the checking.
class TestModuleCustomize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this fails Qt Test skips the test functions, so no width is measured and no picture
    // taken with a substitute font.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void merged_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        // A fragment without its outer braces, so that a row can put "prefs" in front of it or
        // leave them out.
        const QString schema = R"("schema": {"fields": {"options": ["a", "b", "c", "d", "e"],
                                                        "default": ["b", "d"]},
                                             "widgets": {"options": ["w1", "w2"]}})";
        // No stored list, so the defaults b and d lead and are visible; a, c and e follow hidden,
        // in option order.
        QTest::newRow("nothing stored: the defaults, then the rest in option order")
            << "{" + schema + "}"
            << "fields" << QStringList{"b:Bi", "d:d", "-a:Alfa", "-c:c", "-e:e"};
        QTest::newRow("the stored order wins over the defaults")
            << R"({"prefs": {"fields": ["e", "a"]}, )" + schema + "}"
            << "fields" << QStringList{"e:e", "a:Alfa", "-b:Bi", "-c:c", "-d:d"};
        // A stored key is shown even when the schema doesn't offer it, here "zeta", which also has
        // no label and falls back to its key.
        QTest::newRow("a stored key unknown to the options keeps its row")
            << R"({"prefs": {"fields": ["zeta", "c"]}, )" + schema + "}"
            << "fields" << QStringList{"zeta:zeta", "c:c", "-a:Alfa", "-b:Bi", "-d:d", "-e:e"};
        // An empty stored list is a choice and differs from having none: the defaults b and d
        // don't come back.
        QTest::newRow("an empty stored list hides every option")
            << R"({"prefs": {"fields": []}, )" + schema + "}"
            << "fields" << QStringList{"-a:Alfa", "-b:Bi", "-c:c", "-d:d", "-e:e"};
        // The kinds don't mix: the stored "fields" leave the blocks alone, and without a default
        // both blocks start hidden.
        QTest::newRow("blocks read the stored widgets; no default shows none")
            << R"({"prefs": {"fields": ["a"]}, )" + schema + "}"
            << "widgets" << QStringList{"-w1:w1", "-w2:w2"};
        QTest::newRow("stored blocks") << R"({"prefs": {"widgets": ["w2"]}, )" + schema + "}"
                                       << "widgets" << QStringList{"w2:w2", "-w1:w1"};
        QTest::newRow("no schema entry: only what is stored")
            << R"({"prefs": {"widgets": ["w9"]}, "schema": {}})"
            << "widgets" << QStringList{"w9:w9"};
        QTest::newRow("no schema entry and nothing stored") << R"({"schema": {}})"
                                                            << "fields" << QStringList{};
        // The numbers turn into the keys "1" and "2.5". The default 2.5 matches its option after
        // that conversion, so it leads as the visible row.
        QTest::newRow("options and defaults that are not texts are read as text")
            << R"({"schema": {"fields": {"options": [1, "b", 2.5], "default": [2.5]}}})"
            << "fields" << QStringList{"2.5:2.5", "-1:1", "-b:Bi"};
        // A text or an object where a list belongs counts as empty rather than as an error.
        QTest::newRow("options that are no list give no rows")
            << R"({"schema": {"fields": {"options": "a", "default": {"x": 1}}}})"
            << "fields" << QStringList{};
    }

    void merged() {
        QFETCH(QString, answer);
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        const ModuleUi ui = ModuleUi::fromJson(parsed(answer));
        // Only two keys have labels, so the other rows show that a key without one serves as its
        // own label.
        const ModuleLabels labels{{"a", "Alfa"}, {"b", "Bi"}};
        QCOMPARE(written(_merged(ui, kind, labels)), rows);
    }

    // The button's look, and the dialog it opens: title, subtitle, width, and the sections the
    // schema names in their order.
    void buttonOpensTheDialogWithTheSchemasSections_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QStringList>("sections");
        // The schema text "null" leaves the service's own schema for this module in place; the row
        // below does the same.
        QTest::newRow("the demo clients: title, fields, density")
            << "clienti"
            << "null" << QStringList{"Titolo", "Campi visibili e ordine", "Densità righe"};
        QTest::newRow("the demo notifications: blocks only")
            << "notifications"
            << "null" << QStringList{"Widget visibili e ordine"};
        QTest::newRow("density alone") << "prova"
                                       << R"({"density": {"options": ["normale", "compatta"]}})"
                                       << QStringList{"Densità righe"};
        // The expected order is neither that of this text nor the alphabetical one, so it must
        // come from the dialog. An empty object is enough for a section to appear.
        QTest::newRow("all four, in their order")
            << "prova"
            << R"({"density": {}, "widgets": {}, "fields": {}, "title": {}})"
            << QStringList{"Titolo", "Campi visibili e ordine", "Widget visibili e ordine",
                           "Densità righe"};
        // A schema that names nothing still finishes loading and opens a dialog without sections,
        // unlike a failed read, which leaves the spinner.
        QTest::newRow("an empty schema") << "prova"
                                         << "{}" << QStringList{};
    }

    void buttonOpensTheDialogWithTheSchemasSections() {
        QFETCH(QString, module);
        QFETCH(QString, schema);
        QFETCH(QStringList, sections);
        CustomizeApp app;
        QVERIFY(app.open(parsed(schema), Json::object(), {}, module));
        const VButtonOptions& look = app.button->options();
        QCOMPARE(look.label, QStringLiteral("Personalizza"));
        QCOMPARE(look.icon, lucide::kSlidersHorizontal);
        QCOMPARE(look.variant, VVariant::outline);
        QCOMPARE(look.size, VSize::sm);

        CustomizeDialog* dialog = app.dialog();
        QCOMPARE(dialog->accessibleName(), QStringLiteral("Personalizza modulo"));
        QVERIFY(test::textsIn(dialog).contains(QStringLiteral(
            "Le stesse opzioni sono disponibili anche dalla chat — resta tutto reversibile in "
            "ogni momento.")));
        QCOMPARE(dialog->maxWidth(), 460.0);
        // The 460 include the room around the card, so the card itself has to be narrower by kRoom
        // on both sides.
        QVERIFY(dialog->card()->width() <= 460 - 2 * DialogCardPage::kRoom);
        QCOMPARE(dialog->sectionLabels(), sections);
        QVERIFY(dialog->findChildren<VSpinner*>().isEmpty());
        // The scrim closes it, with nothing to answer.
        QTest::mouseClick(app.scope->windowHandle(), Qt::LeftButton, {}, QPoint(4, 700));
        // The press went to (4, 700), near the left edge of a window 900 wide and clear of the
        // card. Closing is animated, so the route is looked for after the animation has played
        // out.
        app.playOut();
        QVERIFY(!app.openDialog());
    }

    // A read that fails before any value leaves the spinner; nothing breaks.
    void spinnerWhileThereIsNothingToShow() {
        // Built by hand instead of through open(), which waits for the loading to end and would
        // return false here.
        CustomizeApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        // Set after the sign-in and before the button is activated, so that the dialog's first
        // read meets the 500.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", kModulePrefsPath.toStdString()},
                                 {"action", "status"},
                                 {"status", 500}});
        app.button = app.add(new ModuleCustomizeButton(kModuleSlug, {}));
        app.button->activate();
        app.playOut();
        CustomizeDialog* dialog = app.dialog();
        QVERIFY(dialog);
        // The error has to reach the provider first; otherwise the spinner seen below could be
        // that of a read still on its way.
        QVERIFY(waitUntil(
            [&] { return app.container().read(moduleUiProvider(kModuleSlug)).hasError(); }));
        app.settle();
        QVERIFY(dialog->isLoading());
        const auto spinners = dialog->findChildren<VSpinner*>();
        QCOMPARE(spinners.size(), 1);
        QCOMPARE(spinners.first()->diameter(), 20.0);
        QVERIFY(dialog->sectionLabels().isEmpty());
    }

    // With nothing stored the defaults show, then the other options, hidden and struck
    // through; the ends cannot move further.
    void listShowsDefaultsThenHiddenOptions() {
        CustomizeApp app;
        QVERIFY(app.open(kFiveFields, Json::object(), {{"nome", "Nome"}, {"stato", "Stato"}}));
        const auto tiles = app.tiles();
        // Labels were given for nome and stato alone, so the hidden rows appear under their keys.
        QCOMPARE(writtenTiles(tiles), (QStringList{"nome:Nome", "stato:Stato", "-data:data",
                                                   "-cliente:cliente", "-localita:localita"}));
        const VTokens& tokens = VTokens::light();
        for (VisibilityTile* tile : tiles) {
            const bool visible = tile->row().visible;
            QCOMPARE(tile->visibleSwitch()->value(), visible);
            QCOMPARE(tile->labelWidget()->font().strikeOut(), !visible);
            // Plain text makes a label that contains markup appear as it is written.
            QCOMPARE(tile->labelWidget()->textFormat(), Qt::PlainText);
            QCOMPARE(tile->labelWidget()->palette().color(QPalette::WindowText),
                     visible ? tokens.foreground : tokens.mutedForeground);
            QCOMPARE(tile->accessibleName(), tile->row().label);
        }
        // An empty onPressed is how a button is disabled. The limits go by the place in the list,
        // not by visibility: the last row is hidden and can still move up.
        QVERIFY(!tiles.first()->upButton()->options().onPressed);
        QVERIFY(tiles.first()->downButton()->options().onPressed);
        QVERIFY(tiles.last()->upButton()->options().onPressed);
        QVERIFY(!tiles.last()->downButton()->options().onPressed);
    }

    // Switching off the only visible row is refused with a toast; nothing is sent and the
    // switch stays on.
    void theLastVisibleRowStays() {
        CustomizeApp app;
        // With "stato" stored the rows are stato, data, nome, cliente, localita, which is why
        // index 1 below is "data".
        QVERIFY(app.open(kFiveFields, Json{{"fields", {"stato"}}}));
        VisibilityTile* only = app.tiles().first();
        QCOMPARE(only->row().key, QStringLiteral("stato"));
        only->visibleSwitch()->activate();
        app.settle();
        QCOMPARE(toastsIn(app.scope.get()),
                 QStringList{"error: Deve restare visibile almeno un elemento."});
        QVERIFY(app.posted().isEmpty());
        QVERIFY(only->visibleSwitch()->value());
        // The same tile object must still be there: a refused change doesn't rebuild the list.
        QVERIFY(app.dialog()->tiles("fields").first() == only);

        // Another row can still be hidden while one stays.
        app.tiles()[1]->visibleSwitch()->activate();  // "data" on
        QVERIFY(app.savedAndReread());
        // The provider can have its answer before the tiles show it, so this waits for the tiles.
        // The size is tested first and guards the index.
        QVERIFY(
            waitUntil([&] { return app.tiles().size() == 5 && app.tiles()[1]->row().visible; }));
        // Now stato and data are both visible, so hiding stato is allowed and leaves ["data"].
        app.tiles().first()->visibleSwitch()->activate();  // "stato" off
        QVERIFY(app.savedAndReread(2));
        QCOMPARE(prefsText(app.posted().last()),
                 prefsText((Json{{"prefKey", "fields"}, {"value", {"data"}}})));
    }

    // Moves swap two rows and store the visible keys in the new order; hidden rows keep no
    // order, so moving past them changes nothing that is stored.
    void movesStoreTheVisibleOrder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        // The index counts the rows as shown, hidden ones included; a step of 1 presses the down
        // arrow and -1 the up arrow.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("after");
        // Moving stato down gives nome, data, stato, but without the hidden data the visible keys
        // are still nome, stato. The answer then puts stato back in second place.
        QTest::newRow("the last visible row down below a hidden one")
            << R"(["nome", "stato"])" << 1 << 1 << R"(["nome", "stato"])"
            << QStringList{"nome", "stato", "-data", "-cliente", "-localita"};
        QTest::newRow("the first visible row down below a hidden one")
            << R"(["nome"])" << 0 << 1 << R"(["nome"])"
            << QStringList{"nome", "-data", "-cliente", "-localita", "-stato"};
        // Row 2 is cliente; it changes places with stato, and nome, cliente, stato is stored.
        QTest::newRow("a visible row up past another")
            << R"(["nome", "stato", "cliente"])" << 2 << -1 << R"(["nome", "cliente", "stato"])"
            << QStringList{"nome", "cliente", "stato", "-data", "-localita"};
        QTest::newRow("a visible row down past another")
            << R"(["nome", "stato", "cliente"])" << 0 << 1 << R"(["stato", "nome", "cliente"])"
            << QStringList{"stato", "nome", "cliente", "-data", "-localita"};
        // data rises above stato but stays hidden, so the list that is sent doesn't change.
        QTest::newRow("a hidden row up above a visible one shows nothing new")
            << R"(["nome", "stato"])" << 2 << -1 << R"(["nome", "stato"])"
            << QStringList{"nome", "stato", "-data", "-cliente", "-localita"};
        // Row 2 is cliente, which changes places with localita. Neither is in the stored list, so
        // the next read lists them in option order again.
        QTest::newRow("two hidden rows swapped come back in option order")
            << R"(["nome"])" << 2 << 1 << R"(["nome"])"
            << QStringList{"nome", "-data", "-cliente", "-localita", "-stato"};
    }

    void movesStoreTheVisibleOrder() {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(QString, sent);
        QFETCH(QStringList, after);
        CustomizeApp app;
        QVERIFY(app.open(kFiveFields, Json{{"fields", parsed(stored)}}));
        VisibilityTile* tile = app.tiles()[index];
        (step < 0 ? tile->upButton() : tile->downButton())->activate();
        // A POST goes out even when the visible order is the same as before, so the wait holds for
        // every row of the data.
        QVERIFY(app.savedAndReread());
        QCOMPARE(prefsText(app.posted().first()),
                 prefsText((Json{{"prefKey", "fields"}, {"value", parsed(sent)}})));
        QStringList keys;
        // The condition runs repeatedly, so the keys are cleared at each try; otherwise they would
        // pile up and never match.
        QVERIFY(waitUntil([&] {
            keys.clear();
            for (VisibilityTile* each : app.tiles())
                keys << (each->row().visible ? QString() : QStringLiteral("-")) + each->row().key;
            return keys == after;
        }));
        QCOMPARE(keys, after);
    }

    // Every kind of preference goes to the service at once and the dialog follows what the
    // service then answers.
    void savingEachPreference() {
        // The blocks have no default and so start hidden, and the last density option is an empty
        // text, which needs a button all the same.
        const Json schema{
            {"title", {{"default", "Commesse"}}},
            {"fields", {{"options", {"nome", "stato"}}, {"default", {"nome"}}}},
            {"widgets", {{"options", {"kpi", "grafico"}}}},
            {"density", {{"options", {"normale", "compatta", ""}}, {"default", "normale"}}}};
        CustomizeApp app;
        QVERIFY(app.open(schema, Json::object(), {{"grafico", "Grafico"}}));
        CustomizeDialog* dialog = app.dialog();

        // Title: the hint is the schema's default; "Salva" waits for an edit, and only then.
        VTextField* title = dialog->titleField();
        QVERIFY(title);
        QCOMPARE(title->text(), QString());
        QCOMPARE(title->options().placeholder, QStringLiteral("Commesse"));
        // An empty onPressed means that the button is disabled: there is no edit to save yet.
        QVERIFY(!dialog->saveTitleButton()->options().onPressed);
        title->replaceText(QStringLiteral("Cantieri aperti"));
        QVERIFY(dialog->saveTitleButton()->options().onPressed);
        dialog->saveTitleButton()->activate();
        // Disabled at once, before the service has answered, so a second press can't send the same
        // title twice.
        QVERIFY(!dialog->saveTitleButton()->options().onPressed);
        QVERIFY(app.savedAndReread(1));
        QCOMPARE(prefsText(app.posted().last()),
                 prefsText((Json{{"prefKey", "title"}, {"value", "Cantieri aperti"}})));
        // The field is looked up at each try, and tested for null, because the answer may have
        // rebuilt the dialog.
        QVERIFY(waitUntil([&] {
            return app.dialog()->titleField() &&
                   app.dialog()->titleField()->text() == u"Cantieri aperti";
        }));
        QVERIFY(!app.dialog()->saveTitleButton()->options().onPressed);

        // Fields: showing a hidden row appends it.
        app.tiles("fields")[1]->visibleSwitch()->activate();
        // The 2 counts the title's save as well; the numbers go on rising through this test.
        QVERIFY(app.savedAndReread(2));
        QCOMPARE(prefsText(app.posted().last()),
                 prefsText((Json{{"prefKey", "fields"}, {"value", {"nome", "stato"}}})));

        // Blocks: stored under "widgets".
        QCOMPARE(writtenTiles(app.tiles("widgets")), (QStringList{"-kpi:kpi", "-grafico:Grafico"}));
        app.tiles("widgets")[1]->visibleSwitch()->activate();
        QVERIFY(app.savedAndReread(3));
        QCOMPARE(prefsText(app.posted().last()),
                 prefsText((Json{{"prefKey", "widgets"}, {"value", {"grafico"}}})));
        // Visible rows come first after the re-read, so grafico moves ahead of kpi, although the
        // options list it second.
        QVERIFY(waitUntil([&] {
            return writtenTiles(app.tiles("widgets")) ==
                   QStringList({"grafico:Grafico", "-kpi:kpi"});
        }));

        // Density: the default is current until one is stored; labels start upper case, an
        // empty option gives an empty label.
        auto density = [&] {
            // The star marks the primary button, which is the current density, so one list shows
            // the labels, their order and the choice.
            QStringList shown;
            for (VButton* button : app.dialog()->densityButtons())
                shown << (button->options().variant == VVariant::primary ? "*" : "") +
                             button->options().label;
            return shown;
        };
        QCOMPARE(density(), (QStringList{"*Normale", "Compatta", ""}));
        app.dialog()->densityButtons()[1]->activate();
        QVERIFY(app.savedAndReread(4));
        QCOMPARE(prefsText(app.posted().last()),
                 prefsText((Json{{"prefKey", "density"}, {"value", "compatta"}})));
        QVERIFY(waitUntil([&] { return density() == QStringList({"Normale", "*Compatta", ""}); }));
        // The provider the module page reads has the new density too, not just the dialog's
        // buttons.
        QVERIFY(app.container().read(moduleUiProvider(kModuleSlug)).value()->compact());
        // Successful saves are silent; a toast here would mean that one of the four had failed.
        QVERIFY(toastsIn(app.scope.get()).isEmpty());
    }

    // The edited title outlives a re-read caused by another change.
    void anEditedTitleSurvivesOtherSaves() {
        CustomizeApp app;
        QVERIFY(app.open(Json{{"title", Json::object()}, {"density", {{"options", {"a", "b"}}}}},
                         Json{{"title", "Vecchio"}}));
        QCOMPARE(app.dialog()->titleField()->text(), QStringLiteral("Vecchio"));
        app.dialog()->titleField()->replaceText(QStringLiteral("Nuovo"));
        app.dialog()->densityButtons()[1]->activate();
        QVERIFY(app.savedAndReread());
        // The highlighted button shows that the dialog has taken in the re-read. Checking the
        // title earlier could pass before the refresh had a chance to overwrite it.
        QVERIFY(waitUntil([&] {
            return app.dialog()->densityButtons()[1]->options().variant == VVariant::primary;
        }));
        QCOMPARE(app.dialog()->titleField()->text(), QStringLiteral("Nuovo"));
        // The new title is still unsaved, so "Salva" has to stay available.
        QVERIFY(app.dialog()->saveTitleButton()->options().onPressed);
    }

    // A failed save: an error toast, no re-read, the list as it was. After the dialog has
    // closed a failure says nothing.
    void aFailedSave() {
        CustomizeApp app;
        QVERIFY(app.open(kFiveFields));
        const QStringList before = writtenTiles(app.tiles());
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", kModulePrefsPath.toStdString()},
                                 {"action", "status"},
                                 {"status", 500}});
        // Row 2 is "data", hidden by default, so this tries to show it. After the failure its
        // switch must be off again.
        app.tiles()[2]->visibleSwitch()->activate();
        QVERIFY(waitUntil([&] { return !toastsIn(app.scope.get()).isEmpty(); }));
        QCOMPARE(toastsIn(app.scope.get()), QStringList{"error: Personalizzazione non salvata."});
        QCOMPARE(app.posted().size(), 1);
        // Gives a re-read sent by mistake the time to reach the log before the count is checked.
        app.settle();
        QCOMPARE(app.reads(), 0);
        QCOMPARE(writtenTiles(app.tiles()), before);
        QVERIFY(!app.tiles()[2]->visibleSwitch()->value());

        // The next one fails after the dialog has closed: the answer cannot come before the
        // event loop turns.
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", kModulePrefsPath.toStdString()},
                                 {"action", "status"},
                                 {"status", 503}});
        // Lets the first error toast run out. Left on screen, it would be taken for a message from
        // the second failure.
        app.advance(VToast::kErrorLifeMs + 1000);
        QVERIFY(toastsIn(app.scope.get()).isEmpty());
        app.tiles()[3]->visibleSwitch()->activate();
        app.dialog()->closeButton()->activate();
        app.playOut();
        QVERIFY(!app.openDialog());
        // Shows that the save did go out although the dialog has closed. The settle after it lets
        // the failure arrive, so the missing toast means silence and not an answer still to come.
        QVERIFY(waitUntil([&] { return app.posted().size() == 2; }));
        app.settle();
        QVERIFY(toastsIn(app.scope.get()).isEmpty());
    }

    // A save that succeeds after the dialog has closed still refreshes the module's
    // preferences, which the module page reads.
    void aSaveAfterClosingStillRefreshes() {
        CustomizeApp app;
        QVERIFY(app.open(kFiveFields));
        // Takes the part of the module page: it goes on listening once the dialog is gone, and its
        // value shows whether the refresh arrived.
        auto watch = app.container().watch(moduleUiProvider(kModuleSlug), [] {});
        app.tiles()[2]->visibleSwitch()->activate();
        app.dialog()->closeButton()->activate();
        app.playOut();
        QVERIFY(!app.openDialog());
        QVERIFY(app.savedAndReread());
        QVERIFY(waitUntil([&] {
            const auto ui = watch.read();
            // The defaults nome and stato were visible, and showing data appended it, so these
            // three are what the service should now hold.
            return ui.value() && ui.value()->fields == QStringList({"nome", "stato", "data"});
        }));
    }

    // The assistant finds the switches by their rows and the buttons by their own labels.
    void controlsAreNamedForTheAssistant() {
        CustomizeApp app;
        QVERIFY(app.open(Json{{"title", Json::object()},
                              {"fields", {{"options", {"nome"}}, {"default", {"nome"}}}},
                              {"density", {{"options", {"compatta"}}}}},
                         Json::object(), {{"nome", "Nome"}}));
        CustomizeDialog* dialog = app.dialog();
        // A switch has no text of its own and takes its row's label, not the key: "Nome", not
        // "nome".
        QCOMPARE(UiFieldLabel::of(app.tiles().first()->visibleSwitch()), QStringLiteral("Nome"));
        QCOMPARE(UiFieldLabel::of(dialog->densityButtons().first()), QStringLiteral("Compatta"));
        QCOMPARE(UiFieldLabel::of(dialog->saveTitleButton()), QStringLiteral("Salva"));
        QCOMPARE(UiFieldLabel::of(dialog->titleField()), QStringLiteral("Titolo"));
        // The widget around the tiles carries the section title, which tells the fields list from
        // the blocks list.
        QCOMPARE(app.tiles().first()->parentWidget()->accessibleName(),
                 QStringLiteral("Campi visibili e ordine"));
        QCOMPARE(app.tiles().first()->upButton()->accessibleName(), QStringLiteral("Sposta su"));
        QCOMPARE(app.tiles().first()->downButton()->accessibleName(), QStringLiteral("Sposta giù"));
    }

    // The widths decide the file names as well: below 600 px a picture is called "phone",
    // otherwise "desktop".
    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop, light") << false << QSize(960, 720);
        QTest::newRow("desktop, dark") << true << QSize(960, 720);
        QTest::newRow("phone, light") << false << QSize(390, 760);
        QTest::newRow("phone, dark") << true << QSize(390, 760);
    }

    // The demo clients with one field hidden, a title and the compact rows chosen.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Together with the palette this gives a name such as "phone-dark", a different one for
        // each of the four rows, so no picture overwrites another.
        const QString name = QStringLiteral("%1-%2")
                                 .arg(size.width() < 600 ? u"phone" : u"desktop")
                                 .arg(dark ? u"dark" : u"light");
        CustomizeApp app;
        // A null schema keeps the service's own for "clienti". The field indirizzo gets a label
        // but is missing from the stored list, so it is the one shown hidden.
        QVERIFY(app.open(
            Json(),
            Json{{"fields", {"contatti", "identita"}},
                 {"density", "compatta"},
                 {"title", "Clienti e committenti"}},
            {{"identita", "Identità"}, {"indirizzo", "Indirizzo"}, {"contatti", "Contatti"}},
            QStringLiteral("clienti"), size, test::paletteTokens(u"indaco", dark)));
        // Title, fields and density, as the section test expects for this module; a picture of a
        // half-loaded dialog would be of no use.
        QCOMPARE(app.dialog()->sectionLabels().size(), 3);
        // The page under the strip shows the router's location, which is no part of the picture.
        app.router->hide();
        // With the router hidden the layout would hand its height to the strip. The fixed vertical
        // policy keeps the strip at its natural height.
        app.strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        app.settle();
        QVERIFY(test::saveShot(app.scope->grab(),
                               QStringLiteral("module-customize-dialog-%1.png").arg(name)));
        app.dialog()->closeButton()->activate();
        app.playOut();
        QVERIFY(!app.openDialog());
        // Taken after the dialog has played out, so no scrim darkens the button. The strip's
        // corner is mapped to the scope because grab() expects the scope's coordinates.
        const QRect strip(app.strip->mapTo(app.scope.get(), QPoint()), app.strip->size());
        QVERIFY(test::saveShot(app.scope->grab(strip),
                               QStringLiteral("module-customize-button-%1.png").arg(name)));
    }
};

}  // namespace

// The moc include has to follow the class, which is defined in this source file and not in a
// header.
VELLUTARA_TEST_MAIN(TestModuleCustomize)
#include "tst_module_customize.moc"
