// The custom module page: the cell texts, the form's controls by field type and what edits
// write, the refusal of a number that does not read, the page for a known, empty and unknown
// module, saving the whole row for a new and an existing row, deleting a row at once,
// removing the module, and the failures, against the stand-in service.

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_date_field.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "controls/v_table.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "layout/module_scaffold.h"
#include "modulo_app.h"
#include "screens/moduli/moduli_providers.h"
#include "screens/moduli/riga_form.h"
#include "state/shared_state.h"
#include "suite_main.h"

#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using namespace vellutara::test;
using kit::AnimationDriver;

namespace {

using PlainJson = nlohmann::json;

// One field of each type, plus "note" with no type at all to cover the fallback. The empty label
// makes the module's name stand in for it. The field keyed "data" is a date and is not the "data"
// map that holds a record's values.
const char* kVerifiche = R"json({
    "id": 5, "module_name": "Verifiche ponteggi", "label": "",
    "fields": [
        {"key": "cantiere", "label": "Cantiere", "type": "text"},
        {"key": "esito", "label": "Esito", "type": "select",
         "options": ["Conforme", "Da sistemare"]},
        {"key": "data", "label": "Data verifica", "type": "date"},
        {"key": "altezza", "label": "Altezza (m)", "type": "number"},
        {"key": "firmato", "label": "Firmato", "type": "boolean"},
        {"key": "note", "label": "Note"}
    ]})json";

// Parsed again on each call, so no test can change the module another one uses.
Rec verifiche() {
    return Rec::of(Json::parse(kVerifiche));
}

// Wraps the values the way a stored record carries them, under "data" beside an id. The form tests
// send nothing, so the id's value does not matter to them.
Rec recordOf(const Json& data) {
    return Rec::of(Json{{"id", 9}, {"data", data}});
}

// What a control of the form shows: "checked" / "unchecked", the chosen option or the
// placeholder, the date, or the text.
QString stateOf(QWidget* control) {
    if (auto* box = qobject_cast<VCheckbox*>(control))
        return box->value() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // A negative index means nothing is chosen, and then the placeholder is what a person sees,
    // for example "Scegli...".
    if (auto* select = qobject_cast<VSelect*>(control))
        return select->selectedIndex() < 0 ? select->options().placeholder
                                           : select->selectedLabel();
    if (auto* date = qobject_cast<VDateField*>(control))
        return date->value();
    if (auto* text = qobject_cast<VTextField*>(control))
        return text->text();
    // Reached for a control of another type and also for a null one, since qobject_cast of null
    // gives null. No expected value is "?", so the comparison fails with a readable text.
    return QStringLiteral("?");
}

// The edits a person makes, written "how:argument".
void edit(RigaForm& form, const QString& key, const QString& how) {
    // The edit must fit the field's control type, because the result of each cast is used
    // directly. An unknown edit is recorded as a failure, but QFAIL returns only from this helper
    // and the calling test goes on.
    QWidget* control = form.control(key);
    // Takes everything after the first colon, so "choose:Da sistemare" gives "Da sistemare" and an
    // argument may hold colons itself. "type:" gives an empty text, which is how a field is
    // cleared.
    const QString argument = how.section(QLatin1Char(':'), 1);
    if (how == u"toggle")
        qobject_cast<VCheckbox*>(control)->activate();
    else if (how.startsWith(u"choose:"))
        qobject_cast<VSelect*>(control)->chooseByText(argument);
    else if (how.startsWith(u"date:"))
        qobject_cast<VDateField*>(control)->setFromAssistant(argument);
    else if (how.startsWith(u"type:"))
        qobject_cast<VTextField*>(control)->replaceText(argument);
    else
        QFAIL(qPrintable(QStringLiteral("unknown edit ") + how));
}

// JSON as its text, for comparisons that show both sides when they fail; key order counts.
QString dumpedJson(const Json& value) {
    return QString::fromStdString(value.dump());
}

// nlohmann::json sorts object keys, so with this overload the order in which keys were written
// does not matter. The number texts still differ between 10 and 10.0.
QString dumpedJson(const PlainJson& value) {
    return QString::fromStdString(value.dump());
}

// Both parse() and at() throw, so a body that is not JSON or has no "data" ends the test here and
// is not taken for an empty map.
PlainJson bodyData(const service::ReceivedRequest& request) {
    return PlainJson::parse(request.body.toStdString()).at("data");
}

// Animations are played out before the lookup, so the form is taken from a dialog that has
// finished opening. The result is null when no dialog is open or when it holds another kind of
// content, so callers check it first.
RigaForm* openForm(ModuloApp& app) {
    app.playOut();
    VDialogRoute* route = app.openDialog();
    return route ? route->page()->findChild<RigaForm*>() : nullptr;
}

// The button with `tooltip` on the table's row `row` (rows counted from the top of the view).
VIconButton* rowButton(VTable* table, int row, const QString& tooltip) {
    QList<VIconButton*> buttons;
    // findChildren follows the object tree, which need not match the order on screen, so the
    // matches are collected first and sorted by position afterwards.
    for (VIconButton* button : table->findChildren<VIconButton*>()) {
        // Hidden buttons are left out because they would shift the row count.
        if (button->isVisible() && button->options().tooltip == tooltip)
            buttons << button;
    }
    // A button's own y is relative to its parent, so positions are mapped to the table before they
    // are compared.
    std::sort(buttons.begin(), buttons.end(), [table](QWidget* a, QWidget* b) {
        return a->mapTo(table, QPoint()).y() < b->mapTo(table, QPoint()).y();
    });
    // Null when fewer rows are showing than asked for. Callers that activate the result at once
    // rely on the row being in view.
    return row < buttons.size() ? buttons[row] : nullptr;
}

// The footer is recognised by the end of its text. Without one the result is a null string, which
// fails the comparison with "12 righe totali." instead of crashing.
QString footerText(VTable* table) {
    for (QLabel* label : table->findChildren<QLabel*>()) {
        if (label->text().endsWith(u" righe totali."))
            return label->text();
    }
    return {};
}

QList<VButton*> buttonsOf(QWidget* widget) {
    return widget->findChildren<VButton*>();
}

// The form tests build RigaForm on a bare container with no client behind it. The page tests start
// and sign in a new ModuloApp on each run, so rows added or deleted by one case are not seen by
// the next.
class TestModuloScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs none of the test functions when this check fails, so missing fonts show up as one
    // clear failure.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void cellText_data() {
        // QTest pairs this slot with cellText() by name. The column names and types must match the
        // QFETCH lines there, or the fetch aborts the test.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");  // JSON; "absent" for no value
        QTest::addColumn<QString>("expected");

        QTest::newRow("no value") << "text"
                                  << "absent"
                                  << "—";
        QTest::newRow("null") << "number"
                              << "null"
                              << "—";
        QTest::newRow("empty text") << "date"
                                    << R"("")"
                                    << "—";
        // Emptiness is settled before the type counts: an empty text gives the dash even for a
        // boolean, where any other unrecognised value gives "No".
        QTest::newRow("empty text, boolean") << "boolean"
                                             << R"("")"
                                             << "—";
        QTest::newRow("true") << "boolean"
                              << "true"
                              << "Sì";
        QTest::newRow("1") << "boolean"
                           << "1"
                           << "Sì";
        QTest::newRow("1.0") << "boolean"
                             << "1.0"
                             << "Sì";
        QTest::newRow("false") << "boolean"
                               << "false"
                               << "No";
        QTest::newRow("0") << "boolean"
                           << "0"
                           << "No";
        // Only true and a number equal to 1 read as "Sì". 2 is "No" although many languages would
        // take it as true, and so is the text "true".
        QTest::newRow("2") << "boolean"
                           << "2"
                           << "No";
        QTest::newRow("text true") << "boolean"
                                   << R"("true")"
                                   << "No";
        QTest::newRow("whole number") << "number"
                                      << "8"
                                      << "8";
        // Grouping begins at five whole digits: 1234.5 becomes 1234,5 with no dot, while 12345
        // becomes 12.345.
        QTest::newRow("four digits, no dot") << "number"
                                             << "1234.5"
                                             << "1234,5";
        QTest::newRow("five digits") << "number"
                                     << "12345"
                                     << "12.345";
        // 7.125 has an exact binary form, so this is a true tie at the third decimal. The expected
        // 7,13 rounds it up, where rounding to even would give 7,12.
        QTest::newRow("rounded to two") << "number"
                                        << "7.125"
                                        << "7,13";
        // A text stored under a number field is shown as it stands and not refused, so older or
        // free-form values stay readable.
        QTest::newRow("number as text") << "number"
                                        << R"("8 ore")"
                                        << "8 ore";
        QTest::newRow("date") << "date"
                              << R"("2026-03-02")"
                              << "02/03/2026";
        // Only the date part is shown. The time and its zone are dropped.
        QTest::newRow("date-time") << "date"
                                   << R"("2026-03-02T10:30:00Z")"
                                   << "02/03/2026";
        // A number under a date field is not read as a date, even when its digits look like one.
        QTest::newRow("date as number") << "date"
                                        << "20260302"
                                        << "20260302";
        QTest::newRow("select") << "select"
                                << R"("Gru")"
                                << "Gru";
        QTest::newRow("text") << "text"
                              << R"("Posa pignatte")"
                              << "Posa pignatte";
        // The field's type picks the format, not the value's: 12.5 under a text field keeps its
        // point, while a number field would show 12,5.
        QTest::newRow("text field, number") << "text"
                                            << "12.5"
                                            << "12.5";
        QTest::newRow("text field, boolean") << "text"
                                             << "true"
                                             << "true";
        QTest::newRow("untyped") << ""
                                 << R"("x")"
                                 << "x";
    }

    void cellText() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        Json field{{"key", "k"}, {"label", "K"}};
        // "type" is added only when the row gives one, so the "untyped" case has no such key at
        // all, which differs from an empty type.
        if (!type.isEmpty())
            field["type"] = type.toStdString();
        // "absent" becomes a JSON null here, so the "no value" and "null" rows hand the cell the
        // same value under different types.
        const Json stored = value == u"absent" ? Json() : Json::parse(value.toStdString());
        QCOMPARE(_cell(Rec::of(field), stored), expected);
    }

    void displayName_data() {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("expected");
        // Both names are present, so this row shows that the label wins. In the three that follow
        // an empty, null or missing label falls back to module_name.
        QTest::newRow("label") << R"({"label": "Presenze", "module_name": "Registro"})"
                               << "Presenze";
        QTest::newRow("empty label") << R"({"label": "", "module_name": "Registro"})"
                                     << "Registro";
        QTest::newRow("null label") << R"({"label": null, "module_name": "Registro"})"
                                    << "Registro";
        QTest::newRow("no label") << R"({"module_name": "Registro"})"
                                  << "Registro";
    }

    void displayName() {
        QFETCH(QString, instance);
        QFETCH(QString, expected);
        QCOMPARE(moduleDisplayName(Rec::of(Json::parse(instance.toStdString()))), expected);
    }

    // Pairs a stored value with what the control shows for it. Several rows store the wrong kind
    // of value, since the form must open on such data and must not alter it.
    void formStartsFromTheRow_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");  // JSON; "absent" for no value
        QTest::addColumn<QString>("expected");

        QTest::newRow("boolean true") << "firmato"
                                      << "true"
                                      << "checked";
        QTest::newRow("boolean 1") << "firmato"
                                   << "1"
                                   << "checked";
        QTest::newRow("boolean 1.0") << "firmato"
                                     << "1.0"
                                     << "checked";
        QTest::newRow("boolean false") << "firmato"
                                       << "false"
                                       << "unchecked";
        QTest::newRow("boolean 0") << "firmato"
                                   << "0"
                                   << "unchecked";
        // The same rule as in the table cells: the text "true" does not tick the box.
        QTest::newRow("boolean as text") << "firmato"
                                         << R"("true")"
                                         << "unchecked";
        QTest::newRow("boolean absent") << "firmato"
                                        << "absent"
                                        << "unchecked";
        QTest::newRow("select option") << "esito"
                                       << R"("Conforme")"
                                       << "Conforme";
        QTest::newRow("select not a text") << "esito"
                                           << "2"
                                           << "Scegli...";
        // A text that is not among the options selects nothing. The stored "Forse" still stays in
        // the values, as the last check of the test shows.
        QTest::newRow("select unknown text") << "esito"
                                             << R"("Forse")"
                                             << "Scegli...";
        QTest::newRow("select absent") << "esito"
                                       << "absent"
                                       << "Scegli...";
        QTest::newRow("date") << "data"
                              << R"("2026-03-02")"
                              << "2026-03-02";
        // The control stays empty here, while the table cell prints the same number as plain
        // digits.
        QTest::newRow("date not a text") << "data"
                                         << "20260302"
                                         << "";
        // A whole real loses its ".0" in the editor, and only there: the value behind it stays
        // 12.0.
        QTest::newRow("number 12.0") << "altezza"
                                     << "12.0"
                                     << "12";
        QTest::newRow("number 12") << "altezza"
                                   << "12"
                                   << "12";
        // The editor shows a decimal point where the table cell would show a comma.
        QTest::newRow("number 12.5, with a point") << "altezza"
                                                   << "12.5"
                                                   << "12.5";
        QTest::newRow("number -3.0") << "altezza"
                                     << "-3.0"
                                     << "-3";
        QTest::newRow("number null") << "altezza"
                                     << "null"
                                     << "";
        QTest::newRow("number as text") << "altezza"
                                        << R"("dodici")"
                                        << "dodici";
        QTest::newRow("number absent") << "altezza"
                                       << "absent"
                                       << "";
        QTest::newRow("text") << "cantiere"
                              << R"("Via Dante 14")"
                              << "Via Dante 14";
        QTest::newRow("text field, number") << "cantiere"
                                            << "7"
                                            << "7";
        QTest::newRow("text field, null") << "cantiere"
                                          << "null"
                                          << "";
        QTest::newRow("untyped field") << "note"
                                       << R"("Ok")"
                                       << "Ok";
    }

    void formStartsFromTheRow() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        Json data = Json::object();
        // "absent" leaves the key out of the map, while "null" stores it with a null value. The
        // form must keep the two apart.
        if (stored != u"absent")
            data[key.toStdString()] = Json::parse(stored.toStdString());
        kit::ProviderContainer container;
        RigaForm form(container, verifiche(), recordOf(data), {});
        QWidget* control = form.control(key);
        QVERIFY(control);
        QCOMPARE(stateOf(control), expected);
        // Opening changes nothing.
        QCOMPARE(dumpedJson(form.values()), dumpedJson(data));
    }

    void titlesAndButtons() {
        kit::ProviderContainer container;
        // No record means a new row, which sets both the title and the save label.
        RigaForm added(container, verifiche(), std::nullopt, {});
        QCOMPARE(added.title(), QStringLiteral("Nuova riga"));
        QCOMPARE(added.saveButton()->options().label, QStringLiteral("Aggiungi"));
        // A new row starts from an empty map. The unticked boolean and the empty fields add no
        // keys of their own until they are edited.
        QCOMPARE(dumpedJson(added.values()), QStringLiteral("{}"));
        RigaForm changed(container, verifiche(), recordOf({{"note", "x"}}), {});
        QCOMPARE(changed.title(), QStringLiteral("Modifica riga"));
        QCOMPARE(changed.saveButton()->options().label, QStringLiteral("Salva"));
        // The label is empty: the module's name describes the dialog.
        QCOMPARE(changed.subtitle(), QStringLiteral("Verifiche ponteggi"));
        QCOMPARE(changed.cancelButton()->options().label, QStringLiteral("Annulla"));
    }

    // Each edit writes its key and leaves every other key, those of no field included, alone.
    void editsWriteTheValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("written");  // JSON

        // The stored 1 counts as ticked, so one toggle unticks it, and what gets written is the
        // JSON false and not 0.
        QTest::newRow("untick a stored 1") << "firmato"
                                           << "toggle"
                                           << "false";
        QTest::newRow("choose") << "esito"
                                << "choose:Da sistemare"
                                << R"("Da sistemare")";
        QTest::newRow("date") << "data"
                              << "date:2026-04-01"
                              << R"("2026-04-01")";
        // The comma is the decimal mark when typing, so "1,5" is stored as 1.5.
        QTest::newRow("decimal comma") << "altezza"
                                       << "type:1,5"
                                       << "1.5";
        // With a comma present the point separates thousands: "1.234,5" loses its point, the comma
        // becomes the decimal mark, and 1234.5 is stored.
        QTest::newRow("Italian thousands") << "altezza"
                                           << "type:1.234,5"
                                           << "1234.5";
        // Typed numbers are stored as reals, so "12" is written as 12.0 and not as the integer 12.
        // The text comparison in the test sees that difference.
        QTest::newRow("whole number") << "altezza"
                                      << "type:12"
                                      << "12.0";
        // Clearing keeps the key and sets it to null. It does not remove the key.
        QTest::newRow("cleared number") << "altezza"
                                        << "type:"
                                        << "null";
        QTest::newRow("text") << "cantiere"
                              << "type:Via Roma 3"
                              << R"("Via Roma 3")";
        QTest::newRow("untyped field") << "note"
                                       << "type:Da rifare"
                                       << R"("Da rifare")";
    }

    void editsWriteTheValues() {
        QFETCH(QString, key);
        QFETCH(QString, how);
        QFETCH(QString, written);
        // registrato_da belongs to no field of the module, and firmato holds 1 where a boolean is
        // expected. Both must survive edits made to other keys.
        const Json stored{{"firmato", 1},
                          {"altezza", 12.0},
                          {"cantiere", "Via Dante 14"},
                          {"registrato_da", "chat AI"}};
        kit::ProviderContainer container;
        RigaForm form(container, verifiche(), recordOf(stored), {});
        edit(form, key, how);
        // The expectation is the stored map with one key set, so a form that drops, adds or
        // rewrites another key fails the comparison.
        Json expected = stored;
        expected[key.toStdString()] = Json::parse(written.toStdString());
        // Key order kept, and 12 and 12.0 told apart, as they are sent.
        QCOMPARE(dumpedJson(form.values()), dumpedJson(expected));
        QVERIFY(!form.fieldError(key));
        // The control shows what was written.
        if (how == u"toggle")
            QCOMPARE(stateOf(form.control(key)), QStringLiteral("unchecked"));
        if (how.startsWith(u"choose:") || how.startsWith(u"date:"))
            QCOMPARE(stateOf(form.control(key)), how.section(QLatin1Char(':'), 1));
    }

    // A number that does not read is refused at its field and blocks saving, keeping the
    // stored value, until the text reads again or is cleared.
    void anUnreadableNumberIsRefused() {
        kit::ProviderContainer container;
        RigaForm form(container, verifiche(), recordOf({{"altezza", 8}}), {});
        // An empty onPressed is how the form disables its save button, so the checks below read
        // this handler to learn whether saving is allowed.
        QVERIFY(form.saveButton()->options().onPressed);

        edit(form, QStringLiteral("altezza"), QStringLiteral("type:12abc"));
        QCOMPARE(form.fieldError(QStringLiteral("altezza")), RigaForm::numberError());
        // The stored 8 stays. The leading 12 of "12abc" is not taken as the number.
        QCOMPARE(dumpedJson(form.values()), QStringLiteral(R"({"altezza":8})"));
        QVERIFY(!form.saveButton()->options().onPressed);
        // Saving is not even attempted: no client is asked for (there is none here).
        runTask(form._save());
        // The save task was run directly, not through the disabled button, so the form itself must
        // turn back before it marks itself as saving.
        QVERIFY(!form.isSaving());

        // The refusal is written under the field.
        auto* error = form.findChild<FormError*>();
        QVERIFY(error);
        QCOMPARE(error->message(), RigaForm::numberError());

        // Text that reads again clears the error, writes 12.5 and brings the save handler back in
        // one step.
        edit(form, QStringLiteral("altezza"), QStringLiteral("type:12,5"));
        QVERIFY(!form.fieldError(QStringLiteral("altezza")));
        QCOMPARE(dumpedJson(form.values()), QStringLiteral(R"({"altezza":12.5})"));
        QVERIFY(form.saveButton()->options().onPressed);

        edit(form, QStringLiteral("altezza"), QStringLiteral("type:abc"));
        QVERIFY(form.fieldError(QStringLiteral("altezza")));
        // An empty text is an answer and not an unreadable number: it lifts the refusal left by
        // "abc" and stores null.
        edit(form, QStringLiteral("altezza"), QStringLiteral("type:"));
        QVERIFY(!form.fieldError(QStringLiteral("altezza")));
        QCOMPARE(dumpedJson(form.values()), QStringLiteral(R"({"altezza":null})"));
        QVERIFY(form.saveButton()->options().onPressed);
    }

    // A module list that cannot be read is not a module that is gone: the page says the read
    // failed, asks for no records, and reads the list again on "Riprova".
    void aFailedModuleListSaysSo() {
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        // The rule covers several requests, so a read that is tried again fails as well and the
        // page ends in its failed state.
        app.service.addRule(
            {.path = "/api/webchat/custom-modules/active", .status = 500, .times = 3});
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        QCOMPARE(page->shown(), ModuloScreen::Shown::failed);
        auto* failed = page->findChild<StatusViewBase*>();
        QVERIFY(failed && failed->shown() == StatusViewBase::Shown::error);
        QVERIFY(
            app.sent("GET", QStringLiteral("/api/webchat/custom-modules/11/records")).isEmpty());

        // The rule goes away before the press, otherwise a use left over could fail the new read
        // too.
        app.service.service().control().clearRules();
        auto* retry = failed->findChild<VButton*>();
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The new read is asynchronous, so the page is given time to leave its failed state before
        // the title is checked.
        QVERIFY(waitUntil([&] { return page->shown() == ModuloScreen::Shown::module; }));
        QCOMPARE(page->scaffold()->title(), QStringLiteral("Presenze in cantiere"));
    }

    // Choices that are not a list are read only when a row's form opens, a press after the
    // page was drawn: they fail the module's read instead, and the page says so; the press
    // a person makes next ends nothing.
    void choicesOfTheWrongKindFailTheRead() {
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        // The first field is well formed and only the options of the second are a single text
        // instead of a list, so one bad field must be enough to fail the module.
        const Json fields =
            Json::array({{{"key", "operaio"}, {"label", "Operaio"}, {"type", "text"}},
                         {{"key", "cantiere"},
                          {"label", "Cantiere"},
                          {"type", "select"},
                          {"options", "Via Dante 14 – Treviglio"}}});
        // The high count keeps this answer in place for later reads of the list, so no well-formed
        // list can arrive during the test.
        app.service.addRule(
            {.path = "/api/webchat/custom-modules/active",
             .status = 200,
             .body = Json{{"instances", Json::array({{{"id", 11},
                                                      {"module_name", "Registro presenze"},
                                                      {"label", "Presenze in cantiere"},
                                                      {"attivo", true},
                                                      {"fields", fields}}})}},
             .times = 1000});
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        // A page that failed as it should has no visible button, and the press is skipped. If the
        // page was drawn after all, this takes it as far as opening the form, and the checks below
        // then report it.
        if (VButton* add = page->newRowButton(); add && add->isVisible()) {
            QTest::mouseClick(add, Qt::LeftButton);
            app.playOut();
        }
        QCOMPARE(page->shown(), ModuloScreen::Shown::failed);
        auto* failed = page->findChild<StatusViewBase*>();
        QVERIFY(failed && failed->isVisible() && failed->shown() == StatusViewBase::Shown::error);
        QVERIFY(!app.openDialog());
    }

    void page_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");  // -1: no module

        QTest::newRow("with label and rows") << qint64(11) << "Presenze in cantiere" << 12;
        QTest::newRow("without label, empty") << qint64(12) << "Parco mezzi" << 0;
        QTest::newRow("unknown id") << qint64(99) << "Modulo non trovato" << -1;
        // Module 21 gives the same page as an id that does not exist, so the person is not told
        // that another company has it.
        QTest::newRow("of another company") << qint64(21) << "Modulo non trovato" << -1;
    }

    void page() {
        QFETCH(qint64, id);
        QFETCH(QString, title);
        QFETCH(int, rows);
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(id);
        QVERIFY(page);
        ModuleScaffold* frame = page->scaffold();
        QVERIFY(frame);
        QCOMPARE(frame->title(), title);
        QVERIFY(!frame->searchBox());

        if (rows < 0) {
            QCOMPARE(page->shown(), ModuloScreen::Shown::notFound);
            QCOMPARE(frame->description(),
                     QStringLiteral("Potrebbe essere stato disattivato o l'azienda attiva è "
                                    "cambiata."));
            // With no module there is nothing to add to or remove, so the frame must not hold a
            // single button.
            QVERIFY(buttonsOf(frame).isEmpty());
            QStringList texts;
            for (QLabel* label : frame->findChildren<QLabel*>()) {
                // A QLabel starts as Qt::AutoText, so this keeps only labels explicitly set to
                // plain text, and the hint checked below has to be one of them.
                if (label->textFormat() == Qt::PlainText)
                    texts << label->text();
            }
            QVERIFY(
                texts.contains(QStringLiteral("Torna alla sidebar e riprova, o chiedi alla "
                                              "chat AI di ricontrollare i moduli attivi.")));
            // No records are asked for a module that is not there.
            QVERIFY(
                app.sent("GET", QStringLiteral("/api/webchat/custom-modules/%1/records").arg(id))
                    .isEmpty());
            return;
        }

        QCOMPARE(page->shown(), ModuloScreen::Shown::module);
        QCOMPARE(frame->description(),
                 QStringLiteral("Modulo personalizzato creato dalla chat AI per la tua azienda."));
        QCOMPARE(page->newRowButton()->options().label, QStringLiteral("Nuova riga"));
        QCOMPARE(page->newRowButton()->options().variant, VVariant::primary);
        QCOMPARE(page->removeButton()->options().label, QStringLiteral("Rimuovi modulo"));
        QCOMPARE(page->removeButton()->options().variant, VVariant::ghost);
        const VTokens& tokens = VThemeX::v(page);
        // A ghost button has no warning colour of its own, so the page supplies one. It is
        // computed from the tokens, and the test evaluates it with the tokens in force at the
        // page.
        QCOMPARE(page->removeButton()->options().contentColor(tokens), tone::destructive(tokens));

        // The module exists but has no records. Header and buttons were checked above as for a
        // full page, and only the rows area shows its empty state.
        if (rows == 0) {
            QCOMPARE(page->rows()->shown(), StatusViewBase::Shown::empty);
            QStringList texts;
            for (QLabel* label : page->rows()->findChildren<QLabel*>()) texts << label->text();
            QVERIFY(texts.contains(QStringLiteral("Nessuna riga ancora")));
            QVERIFY(
                texts.contains(QStringLiteral("Aggiungine una col pulsante qui sopra, o "
                                              "chiedi alla chat AI di popolare questo "
                                              "modulo.")));
            return;
        }
        QCOMPARE(page->rows()->shown(), StatusViewBase::Shown::content);
        VTable* table = page->table();
        QVERIFY(table);
        QStringList headings;
        for (const VColumn& column : table->columns()) {
            headings << column.label;
            // The columns share the width equally, whatever their field type.
            QCOMPARE(column.flex, 1);
        }
        QCOMPARE(headings,
                 (QStringList{"Operaio", "Cantiere", "Data", "Ore", "Straordinario", "Note"}));
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(footerText(table), QStringLiteral("%1 righe totali.").arg(rows));
        QVERIFY(rowButton(table, 0, QStringLiteral("Modifica")));
        QCOMPARE(rowButton(table, 0, QStringLiteral("Elimina"))->options().size,
                 ModuloScreen::kRowButtonSize);
    }

    // The whole map goes out, keys of no field and untouched values as they were, by POST for
    // a new row and PATCH for an existing one; the table is fetched again.
    void saveSendsTheWholeMap_data() {
        QTest::addColumn<qint64>("record");  // 0: a new row
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("rowsAfter");

        QTest::newRow("new row") << qint64(0) << "POST"
                                 << "/api/webchat/custom-modules/11/records"
                                 << "Riga aggiunta." << 13;
        // An existing record is addressed by its own id, and the path does not name the module.
        QTest::newRow("existing row") << qint64(106) << "PATCH"
                                      << "/api/webchat/custom-modules/records/106"
                                      << "Riga aggiornata." << 12;
    }

    void saveSendsTheWholeMap() {
        QFETCH(qint64, record);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        QFETCH(int, rowsAfter);
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(11);
        QVERIFY(page);

        PlainJson expected = PlainJson::object();
        if (record == 0) {
            // expected stays empty here, so a new row sends only the two keys edited below. Fields
            // left alone, such as straordinario, are not sent as false or null.
            page->newRowButton()->activate();
        } else {
            // Row 106 is the sixth; it holds 1 for the boolean and a key of no field.
            rowButton(page->table(), 5, QStringLiteral("Modifica"))->activate();
            // This is the row as stored, and it must come back whole. straordinario stays the
            // number 1 because the box is not touched, even though the form shows it as ticked.
            expected = {{"operaio", "Andrea Pesenti"}, {"cantiere", "Scuola primaria Caravaggio"},
                        {"data", "2026-03-03"},        {"ore", 10},
                        {"straordinario", 1},          {"note", "Consegna serramenti"},
                        {"registrato_da", "chat AI"}};
        }
        RigaForm* form = openForm(app);
        QVERIFY(form);
        QCOMPARE(form->subtitle(), QStringLiteral("Presenze in cantiere"));
        QCOMPARE(stateOf(form->control(QStringLiteral("straordinario"))),
                 record ? QStringLiteral("checked") : QStringLiteral("unchecked"));

        edit(*form, QStringLiteral("ore"), QStringLiteral("type:7,5"));
        edit(*form, QStringLiteral("note"), QStringLiteral("type:Getto completato"));
        // "7,5" was typed and the number 7.5 must be sent. For row 106 it replaces the stored 10.
        expected["ore"] = 7.5;
        expected["note"] = "Getto completato";
        // The requests that loaded the page are forgotten here, so the counts below hold only what
        // the save causes.
        app.service.clearReceived();
        form->saveButton()->activate();
        // Checked without waiting, because the saving state must be set as soon as the button is
        // pressed. A later check could find the request already answered.
        QVERIFY(form->isSaving());
        QVERIFY(form->saveButton()->options().loading);

        // The dialog closes only when the save has succeeded, so its absence marks the point where
        // the request and the toast can be examined.
        QVERIFY(waitUntil([&] { return !app.openDialog(); }));
        const auto requests = app.sent(method, path);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(dumpedJson(bodyData(requests.front())), dumpedJson(expected));
        QVERIFY(app.toasts().contains(toast));

        // The rows are fetched again, once, and drawn from the new list.
        QVERIFY(waitUntil([&] {
            return !app.sent("GET", QStringLiteral("/api/webchat/custom-modules/11/records"))
                        .isEmpty();
        }));
        QVERIFY(waitUntil([&] {
            const auto cells = page->table()->findChildren<QWidget*>();
            // An edit leaves the count at 12, which was true before the reload too, so the new
            // text must be found in a visible cell. A new row is judged by its count alone.
            const bool edited = std::any_of(cells.begin(), cells.end(), [](const QWidget* c) {
                return c->isVisible() && c->accessibleName() == u"Getto completato";
            });
            return page->table()->rowCount() == rowsAfter && (edited || record == 0);
        }));
        QCOMPARE(footerText(page->table()), QStringLiteral("%1 righe totali.").arg(rowsAfter));
        // Counted at the end, once the table has been redrawn, so that a second, needless fetch
        // would be noticed.
        QCOMPARE(app.sent("GET", QStringLiteral("/api/webchat/custom-modules/11/records")).size(),
                 1);
    }

    void cancelSendsNothing() {
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        page->newRowButton()->activate();
        RigaForm* form = openForm(app);
        QVERIFY(form);
        // Something is typed first, so the test covers dropping real input and not just closing an
        // untouched form.
        edit(*form, QStringLiteral("operaio"), QStringLiteral("type:Nuovo"));
        app.service.clearReceived();
        form->cancelButton()->activate();
        app.playOut();
        QVERIFY(!app.openDialog());
        // No request of any kind may go out, which also rules out a reload of the table after
        // cancelling.
        QVERIFY(app.service.received().isEmpty());
        QVERIFY(app.toasts().isEmpty());
    }

    // The delete button acts at once: no dialog, the request, the toast, the table again.
    void deleteRowGoesAtOnce() {
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        // The top row is record 101, the id expected in the DELETE path below.
        rowButton(page->table(), 0, QStringLiteral("Elimina"))->activate();
        app.settle();
        QVERIFY(!app.openDialog());
        QVERIFY(
            waitUntil([&] { return app.toasts().contains(QStringLiteral("Riga eliminata.")); }));
        QCOMPARE(
            app.sent("DELETE", QStringLiteral("/api/webchat/custom-modules/records/101")).size(),
            1);
        QVERIFY(waitUntil([&] { return page->table()->rowCount() == 11; }));
        QCOMPARE(footerText(page->table()), QStringLiteral("11 righe totali."));
    }

    void removal_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("answer");  // JSON of a stand-in rule; empty: the service's
        QTest::addColumn<QString>("toast");

        // Together the rows cover the plural, the singular and the bare message. A count of zero
        // and a missing count give the same text.
        QTest::newRow("3 rows") << qint64(11) << R"({"ok": true, "recordsDeleted": 3})"
                                << "Modulo rimosso (3 righe cancellate).";
        QTest::newRow("1 row") << qint64(11) << R"({"ok": true, "recordsDeleted": 1})"
                               << "Modulo rimosso (1 riga cancellata).";
        QTest::newRow("0 rows") << qint64(11) << R"({"ok": true, "recordsDeleted": 0})"
                                << "Modulo rimosso.";
        QTest::newRow("no count") << qint64(11) << R"({"ok": true})"
                                  << "Modulo rimosso.";
        // The count may arrive as a real, so 2.0 must read as 2 and not be treated as missing.
        QTest::newRow("count as real") << qint64(11) << R"({"recordsDeleted": 2.0})"
                                       << "Modulo rimosso (2 righe cancellate).";
        QTest::newRow("the service's, with rows") << qint64(11) << ""
                                                  << "Modulo rimosso (12 righe cancellate).";
        QTest::newRow("the service's, empty") << qint64(12) << ""
                                              << "Modulo rimosso.";
    }

    void removal() {
        QFETCH(qint64, id);
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        // The sidebar's list is watched, as the shell does.
        auto sidebar = app.container().watch(customModulesProvider, [] {});
        // The first load must be over before the removal, so that the request seen afterwards can
        // only come from the list being read again.
        QVERIFY(waitUntil([&] { return sidebar.read().hasValue(); }));
        ModuloScreen* page = app.open(id);
        QVERIFY(page);
        const QString path = QStringLiteral("/api/webchat/custom-modules/%1").arg(id);
        if (!answer.isEmpty()) {
            app.service.addRule({.method = "DELETE",
                                 .path = path.toUtf8(),
                                 .status = 200,
                                 .body = Json::parse(answer.toStdString())});
        }
        // Cleared after the page and the sidebar have loaded, so the check that nothing is sent
        // before confirming starts from an empty list.
        app.service.clearReceived();

        page->removeButton()->activate();
        app.playOut();
        VDialogRoute* confirm = app.openDialog();
        QVERIFY(confirm);
        // The name is read while the page is still open, because a successful removal leaves it.
        const QString name = page->scaffold()->title();
        QStringList texts;
        // Both accessible names and label texts are collected, so the question is found whichever
        // way the dialog exposes it.
        for (QWidget* widget : confirm->page()->findChildren<QWidget*>()) {
            texts << widget->accessibleName();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
        }
        QVERIFY2(texts.contains(QStringLiteral("Rimuovere \"%1\"?").arg(name)),
                 qPrintable(texts.join(u'|')));
        QVERIFY(app.service.received().isEmpty());
        // The button is found by its object name and not its label, so the wording can change
        // without breaking this step.
        confirm->page()->findChild<VButton*>(QStringLiteral("confirm"))->activate();

        // Success leads away from the removed module's page to the start page.
        QVERIFY(waitUntil([&] { return app.location() == u"/"; }));
        QCOMPARE(app.sent("DELETE", path).size(), 1);
        QVERIFY(app.toasts().contains(toast));
        // The sidebar asks again.
        QVERIFY(waitUntil([&] {
            return !app.sent("GET", QStringLiteral("/api/webchat/custom-modules/active"))
                        .isEmpty() &&
                   !sidebar.read().isLoading();
        }));
        // Checked only where the service itself handled the deletion. A canned answer tells
        // nothing about which modules the list then holds.
        if (answer.isEmpty()) {
            const auto modules = *sidebar.read().value();
            QVERIFY(std::none_of(modules.begin(), modules.end(),
                                 [id](const CustomModuleInstance& m) { return m.id == id; }));
        }
    }

    void removalNeedsConfirmation() {
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        page->removeButton()->activate();
        app.playOut();
        VDialogRoute* confirm = app.openDialog();
        QVERIFY(confirm);
        // Dismissing counts as a refusal: the request must not go out, and the page must stay
        // where it was.
        confirm->dismiss();
        app.playOut();
        QVERIFY(app.sent("DELETE", QStringLiteral("/api/webchat/custom-modules/11")).isEmpty());
        QCOMPARE(app.location(), QStringLiteral("/moduli/11"));
        QVERIFY(app.toasts().isEmpty());
    }

    // Each failure: its error toast, and the page (or dialog) as it was.
    void failures_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("message");  // the service's; empty: none
        QTest::addColumn<QString>("toast");

        // The service's "Riga bloccata." is not shown for a row deletion, which has a fixed text
        // of its own. Removing and saving show the service's message. The leading "!" marks an
        // error toast.
        QTest::newRow("delete row")
            << "delete" << QByteArray("DELETE")
            << QByteArray("/api/webchat/custom-modules/records/101") << "Riga bloccata."
            << "!Impossibile eliminare la riga.";
        QTest::newRow("remove module, service's message")
            << "remove" << QByteArray("DELETE") << QByteArray("/api/webchat/custom-modules/11")
            << "Modulo in uso da un'automazione."
            << "!Modulo in uso da un'automazione.";
        // The connection is dropped, so there is no message to repeat. The empty toast column
        // means that just one toast is expected, with its wording left open.
        QTest::newRow("remove module, dropped")
            << "remove" << QByteArray("DELETE") << QByteArray("/api/webchat/custom-modules/11")
            << ""
            << "";
        QTest::newRow("save, service's message")
            << "save" << QByteArray("PATCH")
            << QByteArray("/api/webchat/custom-modules/records/101")
            << "Campo obbligatorio mancante."
            << "!Campo obbligatorio mancante.";
    }

    void failures() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        ModuloApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn());
        ModuloScreen* page = app.open(11);
        QVERIFY(page);
        // An empty message selects the dropped connection, and the rule covers two requests so
        // that a second attempt fails as well. Otherwise the service refuses with 422 and a
        // message.
        if (message.isEmpty()) {
            app.service.addRule({.method = method,
                                 .path = path,
                                 .action = service::ControlRule::Action::Drop,
                                 .times = 2});
        } else {
            app.service.addRule({.method = method,
                                 .path = path,
                                 .status = 422,
                                 .body = Json{{"message", message.toStdString()}}});
        }
        app.service.clearReceived();

        // Set only by the save case. Later it decides whether the dialog is checked as well.
        RigaForm* form = nullptr;
        if (operation == u"delete") {
            rowButton(page->table(), 0, QStringLiteral("Elimina"))->activate();
        } else if (operation == u"remove") {
            page->removeButton()->activate();
            app.playOut();
            // Removal has to pass the confirmation first, so the failure happens after the dialog
            // was answered.
            app.openDialog()->page()->findChild<VButton*>(QStringLiteral("confirm"))->activate();
        } else {
            rowButton(page->table(), 0, QStringLiteral("Modifica"))->activate();
            form = openForm(app);
            QVERIFY(form);
            edit(*form, QStringLiteral("note"), QStringLiteral("type:Da rivedere"));
            form->saveButton()->activate();
        }
        // Waits for an error toast in particular, so a success toast shown by mistake would not
        // end the wait.
        QVERIFY(waitUntil([&] {
            const QStringList shown = app.toasts();
            return std::any_of(shown.begin(), shown.end(),
                               [](const QString& t) { return t.startsWith(u'!'); });
        }));
        // The whole list is compared, so an extra toast next to the expected one, such as a
        // success message, is a failure too.
        if (!toast.isEmpty())
            QCOMPARE(app.toasts(), QStringList{toast});
        else
            QCOMPARE(app.toasts().size(), 1);
        app.playOut();

        // The location, the page state and the 12 rows show that a failure neither leaves the page
        // nor takes away a row the service kept.
        QCOMPARE(app.location(), QStringLiteral("/moduli/11"));
        QCOMPARE(page->shown(), ModuloScreen::Shown::module);
        QCOMPARE(page->table()->rowCount(), 12);
        if (form) {
            // The dialog stays open with the input, ready for another try.
            QVERIFY(app.openDialog());
            QVERIFY(!form->isSaving());
            // The handler is back after the failure, so the same input can be sent again without
            // retyping it.
            QVERIFY(form->saveButton()->options().onPressed);
            QCOMPARE(stateOf(form->control(QStringLiteral("note"))), QStringLiteral("Da rivedere"));
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestModuloScreen)
#include "tst_modulo_screen.moc"
