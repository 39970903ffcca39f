/*
 * Draws the open date picker, the date fields and the month switcher in light and in dark, and
 * checks layout and legibility before saving each picture. Both tests take their rows from
 * addThemes, build a themed window on the stack, wait until it is exposed and grab it as an image.
 * The AnimationDriver they share runs on a manual clock from initTestCase to cleanupTestCase, so
 * the picker test steps the dialog's opening and closing itself with advance().
 */
#include "controls/hoverable.h"
#include "controls/month_navigator.h"
#include "controls/v_date_field.h"
#include "controls/v_date_picker.h"
#include "controls/v_dialog.h"
#include "core/app_fonts.h"
#include "core/palettes.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "shots.h"
#include "suite_main.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::Backdrop;
using vellutara::test::kDialogInPlaceMs;

namespace {

// The label comes back without a parent; the caller's layout takes it over. Its colour is copied
// from the tokens once, which is enough because each row builds a new window with its own tokens.
QLabel* pickerCaption(const QString& text, const VTokens& tokens) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.mutedForeground);
    label->setPalette(palette);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

// The column has to be added before the rows, and its name and type must match QFETCH(bool, dark)
// in both tests.
void addThemes() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

QString themeSuffix(bool dark) {
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

class TestDatePickerShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fonts come first because the captions ask for Inter by name and would otherwise be drawn
    // in a substitute. A failure here makes Qt Test skip the tests.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }

    // The open picker on this month: a selected day, today's ring, and the days past a
    // limit faded. Checked besides the picture: the card is 330 wide and centred.
    void pickerOpen_data() { addThemes(); }
    void pickerOpen() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        VThemeScope scope(tokens);
        auto* page = new Backdrop;
        scope.setChild(page);
        applyToolkitTheme(&scope, buildToolkitTheme(tokens));
        scope.resize(560, 560);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));

        const QDate today = QDate::currentDate();
        const QDate month(today.year(), today.month(), 1);
        VDatePickerLimits limits;
        QDate selected;
        // Selection and limit both follow today's date, so that the selected day stays in this
        // month and inside the limit. On the 20th it is the 23rd, with the last date on the 25th;
        // on the 21st it is the 18th, with the first date on the 6th.
        if (today.day() <= 20) {
            selected = today.addDays(3);
            limits.lastDate = QDateTime(month.addDays(24), QTime(0, 0));
        } else {
            selected = today.addDays(-3);
            limits.firstDate = QDateTime(month.addDays(5), QTime(0, 0));
        }
        // The task is held and not awaited, since it finishes with the dialog and the dialog must
        // stay open for the checks.
        QCoro::Task<std::optional<QDateTime>> picking =
            showVDatePicker(page, QDateTime(selected, QTime(15, 0)), limits);
        AnimationDriver::instance().advance(kDialogInPlaceMs);
        QCoreApplication::processEvents();
        auto* dialog = scope.findChild<DatePickerDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->dayCell(selected.day()));
        int faded = 0;
        for (int day = 1; day <= month.daysInMonth(); ++day)
            faded += dialog->dayCell(day)->isInteractive() ? 0 : 1;
        QVERIFY(faded >= 5);

        QWidget* card = dialog->card();
        const QRect box(card->mapTo(&scope, QPoint()), card->size());
        QCOMPARE(box.width(), DatePickerDialog::kCardWidth);
        // One pixel of tolerance for QRect::center, which rounds down: a 330 wide card at x 115 in
        // a 560 window has its centre at 279, not 280.
        QVERIFY(qAbs(box.center().x() - scope.width() / 2) <= 1);

        const QImage shot = scope.grab().toImage();
        // The days read clearly on the card.
        VERIFY_SHOT(test::contrastFault(shot, box));
        QVERIFY(test::saveShot(shot, "date-picker-" + themeSuffix(dark) + ".png"));
        // The dialog is closed while its window still exists, and the clock goes past the exit
        // time before the scope is destroyed.
        VDialogRoute::of(dialog)->pop();
        AnimationDriver::instance().advance(VDialogRoute::kExitMs + 32);
    }

    // Date fields (a date, none, disabled) and the month switcher.
    void fieldAndMonthSwitcher_data() { addThemes(); }
    void fieldAndMonthSwitcher() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        VThemeScope scope(tokens);
        auto* page = new Backdrop;
        scope.setChild(page);
        applyToolkitTheme(&scope, buildToolkitTheme(tokens));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(28, 28, 28, 28);
        column->setSpacing(10);
        const auto keep = [](const QString&) {
        };
        column->addWidget(
            pickerCaption(QStringLiteral("VDateField: data, vuoto, disattivato"), tokens));
        // Fixed dates keep this picture the same from day to day, unlike the open picker's.
        column->addWidget(
            new VDateField({.value = QStringLiteral("2025-03-07"), .onChanged = keep}));
        column->addWidget(new VDateField({.value = QString(), .onChanged = keep}));
        column->addWidget(new VDateField(
            {.value = QStringLiteral("2025-03-07"), .onChanged = keep, .enabled = false}));
        column->addSpacing(10);
        column->addWidget(pickerCaption(QStringLiteral("MonthNavigator"), tokens));
        auto* navigator = new MonthNavigator({.month = QDate(2025, 9, 1), .onChanged = [](QDate) {
                                              }});
        column->addWidget(navigator, 0, Qt::AlignLeft);
        column->addStretch(1);
        scope.resize(640, 330);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QCoreApplication::processEvents();
        // At 640 wide the navigator must have its wide form, or the picture would show the phone
        // layout.
        QVERIFY(!navigator->isPhoneForm());
        const QImage shot = scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(navigator, &scope)));
        QVERIFY(test::saveShot(shot, "date-field-" + themeSuffix(dark) + ".png"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestDatePickerShots)
#include "tst_date_picker_shots.moc"
