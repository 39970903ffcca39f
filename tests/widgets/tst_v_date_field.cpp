/*
 * Puts a date field in a window and checks it from three sides: the text it shows, the form
 * snapshot through which an assistant reads and writes it, and the picker a tap opens. A new date
 * never lands in the field by itself: a chosen day or an assistant's write goes to onChanged, so
 * the tests compare the reports and the text still shown separately. DateForm builds the labelled
 * form and collects those reports. Animations run on a manual clock, so a dialog is in place only
 * after advance() has moved it there.
 */
#include "controls/hoverable.h"
#include "controls/v_button.h"
#include "controls/v_date_field.h"
#include "controls/v_date_picker.h"
#include "controls/v_dialog.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;
using vellutara::test::PointerWindow;

namespace {

const QString kLabel = QStringLiteral("Data fattura");

// A labelled date field in a window tall enough for the picker, recording what it reports.
struct DateForm {
    PointerWindow window;
    QWidget* labelled = new QWidget;
    // Lives under labelled, so it dangles once a test has deleted that widget.
    VDateField* field;
    QStringList reported;

    explicit DateForm(const QString& value, bool enabled = true) {
        window.scope.resize(800, 600);
        auto* column = new QVBoxLayout(labelled);
        column->setContentsMargins(0, 0, 0, 0);
        // The callback captures this, so a form has to stay at the address where it was built.
        field = new VDateField({.value = value,
                                .onChanged = [this](const QString& iso) { reported << iso; },
                                .enabled = enabled});
        column->addWidget(field);
        // The label is set on the container, not on the field. The field is offered under the name
        // found around it.
        UiFieldLabel::set(labelled, kLabel);
        window.add(labelled, Qt::Alignment());
    }

    // Moves the animations first and lets the window settle afterwards, so the next check sees the
    // result of the step.
    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        window.settle();
    }

    // Looks for a picker whose route is still open, since a dialog may be in the widget tree while
    // its route is already closed. Gives null when there is none.
    DatePickerDialog* picker() {
        const auto dialogs = window.scope.findChildren<DatePickerDialog*>();
        for (DatePickerDialog* dialog : dialogs) {
            if (VDialogRoute* route = VDialogRoute::of(dialog); route && route->isOpen())
                return dialog;
        }
        return nullptr;
    }

    // Waits out the entry animation, so the cells can be clicked at once. Null means the tap
    // opened nothing, which is what the disabled field is checked for.
    DatePickerDialog* tapToOpen() {
        test::clickThroughWindow(field);
        advance(kDialogInPlaceMs);
        return picker();
    }

    void click(QWidget* widget) {
        test::clickThroughWindow(widget);
        window.settle();
    }
};

QString jsonString(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// The result tells whether a field answered to the label, not whether it took the text: a
// malformed date still gives a value here, while a disabled field gives none.
std::optional<QString> setByAssistant(const QString& label, const QString& text) {
    return UiFields::apply(
        {{"action", "ui.set"}, {"campo", label.toStdString()}, {"valore", text.toStdString()}});
}

class TestVDateField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // The driver is one shared instance, and Qt Test runs init() and cleanup() around each data
    // row too, so the clock is switched for every row.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void showsTheValueAsItalianDate_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << ""
                              << "—";
        QTest::newRow("short month and day") << "2025-3-7"
                                             << "—";
        QTest::newRow("year and month only") << "2025-03"
                                             << "—";
        QTest::newRow("ISO date") << "2025-03-07"
                                  << "07/03/2025";
        // The time is dropped only from the shown text; value() still returns the whole string.
        QTest::newRow("ISO date and time") << "2025-03-07T10:30:00"
                                           << "07/03/2025";
    }
    void showsTheValueAsItalianDate() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(VDateField::shownText(value), shown);
        // Starts from a real date, so a setValue() that ignored the empty or malformed rows would
        // leave 31/12/1999 on show.
        VDateField field({.value = QStringLiteral("1999-12-31")});
        field.setValue(value);
        QCOMPARE(field.text(), shown);
        QCOMPARE(field.value(), value);
    }

    void offeredAsADateUnderItsFormLabel() {
        DateForm form(QStringLiteral("2025-03-07"));
        QVERIFY(form.window.ready());
        // An optional: with no field to offer it is empty, rather than holding an empty list.
        const auto snapshot = UiFields::snapshot();
        QVERIFY(snapshot);
        const Json& campi = (*snapshot)["campi"];
        QCOMPARE(int(campi.size()), 1);
        QCOMPARE(jsonString(campi[0]["tipo"]), "date");
        QCOMPARE(jsonString(campi[0]["etichetta"]), kLabel);
        QCOMPARE(jsonString(campi[0]["valore"]), "2025-03-07");

        // With no label around it, the field has none of its own to be offered under.
        UiFieldLabel::clear(form.labelled);
        QVERIFY(!UiFields::snapshot());
    }

    // The assistant may set any yyyy-mm-dd text, and nothing else; the field reports it and
    // waits for its owner to set it.
    void assistantSetsOnlyIsoDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applied");
        QTest::newRow("ISO date") << "2025-03-07" << true;
        QTest::newRow("Italian date") << "07/03/2025" << false;
        QTest::newRow("short month and day") << "2025-3-7" << false;
        QTest::newRow("date and time") << "2025-03-07T10:00" << false;
        // Catches a pattern ended with a plain $, which also matches before a final line break.
        QTest::newRow("trailing line break") << "2025-03-07\n" << false;
        // Full-width digits count as digits in Unicode, so a check by character class alone would
        // let them through.
        QTest::newRow("other digits") << QString::fromUtf8("２０２５-03-07") << false;
        QTest::newRow("empty") << "" << false;
    }
    void assistantSetsOnlyIsoDates() {
        QFETCH(QString, text);
        QFETCH(bool, applied);
        DateForm form{QString()};
        QVERIFY(form.window.ready());
        QVERIFY(setByAssistant(kLabel, text));
        QCOMPARE(form.reported, applied ? QStringList{text} : QStringList());
        // Even an accepted date leaves the dash, because this form's callback only records and
        // never calls setValue().
        QCOMPARE(form.field->text(), QStringLiteral("—"));
    }

    void disabledFieldIgnoresTapsAndTheAssistant() {
        DateForm form(QStringLiteral("2025-03-07"), false);
        QVERIFY(form.window.ready());
        QCOMPARE(form.field->drawOpacity(), 0.5);
        QVERIFY(!form.tapToOpen());
        // Stronger than finding no open picker: the tap must not have put anything on the overlay.
        QCOMPARE(kit::OverlayLayer::of(&form.window.scope)->entries().size(), size_t(0));
        QVERIFY(!UiFields::snapshot());
        QVERIFY(!setByAssistant(kLabel, QStringLiteral("2025-04-01")));
        // Goes straight to the field, past the lookup by label, so the field itself has to refuse
        // while disabled.
        form.field->setFromAssistant(QStringLiteral("2025-04-01"));
        QCOMPARE(form.reported, QStringList());

        form.field->setFieldEnabled(true);
        QCOMPARE(form.field->drawOpacity(), 1.0);
        QVERIFY(setByAssistant(kLabel, QStringLiteral("2025-04-01")));
        QCOMPARE(form.reported, QStringList{"2025-04-01"});
    }

    void tapOpensThePickerAtTheValueAndReportsTheChosenDay() {
        DateForm form(QStringLiteral("2025-03-07"));
        QVERIFY(form.window.ready());
        DatePickerDialog* picker = form.tapToOpen();
        QVERIFY(picker);
        // month() is given as the first day of the month, whatever day is selected.
        QCOMPARE(picker->month(), QDate(2025, 3, 1));
        QCOMPARE(picker->selected(), QDate(2025, 3, 7));
        // The default limits.
        QVERIFY(picker->isSelectable(QDate(2000, 1, 1)));
        QVERIFY(!picker->isSelectable(QDate(1999, 12, 31)));
        QVERIFY(picker->isSelectable(QDate(2100, 1, 1)));
        QVERIFY(!picker->isSelectable(QDate(2100, 1, 2)));
        form.click(picker->dayCell(12));
        form.click(picker->chooseButton());
        QCOMPARE(form.reported, QStringList{"2025-03-12"});
        // The owner sets what it stores.
        QCOMPARE(form.field->text(), QStringLiteral("07/03/2025"));
    }

    void cancellingChangesNothing() {
        DateForm form(QStringLiteral("2025-03-07"));
        QVERIFY(form.window.ready());
        DatePickerDialog* picker = form.tapToOpen();
        QVERIFY(picker);
        // Selects another day first, so an answer sent in spite of the cancel would show up as
        // 2025-03-12.
        form.click(picker->dayCell(12));
        form.click(picker->cancelButton());
        QCOMPARE(form.reported, QStringList());
    }

    void aValueThatIsNoDateOpensAtToday() {
        DateForm form(QStringLiteral("2025-3-7"));
        QVERIFY(form.window.ready());
        const QDate today = QDate::currentDate();
        DatePickerDialog* picker = form.tapToOpen();
        QVERIFY(picker);
        QCOMPARE(picker->selected(), today);
        QCOMPARE(picker->month(), QDate(today.year(), today.month(), 1));
    }

    // A form closed while its calendar is open takes no answer.
    void aFieldGoneBeforeTheAnswerReportsNothing() {
        DateForm form(QStringLiteral("2025-03-07"));
        QVERIFY(form.window.ready());
        // A QPointer turns null if deleting the form takes the dialog with it, so the check after
        // the deletion proves that the picker outlives its field.
        QPointer<DatePickerDialog> picker = form.tapToOpen();
        QVERIFY(picker);
        delete form.labelled;
        form.window.settle();
        QVERIFY(picker);
        form.click(picker->chooseButton());
        form.window.settle();
        QCOMPARE(form.reported, QStringList());
    }

    // Named by the label around it, the date its value: a screen reader says "Scadenza,
    // 07/03/2025", never a bare date or dash.
    void screenReadersHearTheLabelAndTheDate() {
        DateForm form(QStringLiteral("2025-03-07"));
        QVERIFY(form.window.ready());
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(form.field);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::ComboBox);
        QCOMPARE(access->text(QAccessible::Name), kLabel);
        QCOMPARE(access->text(QAccessible::Value), QStringLiteral("07/03/2025"));
        // With no date the spoken value is empty, although the field draws a dash.
        form.field->setValue(QString());
        QCOMPARE(access->text(QAccessible::Name), kLabel);
        QCOMPARE(access->text(QAccessible::Value), QString());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVDateField)
#include "tst_v_date_field.moc"
